// Loads the image module on first use.
#include "codecs/image_codecs.h"

#include <dlfcn.h>

#include <vector>

#include "system/module_folders.h"

namespace host {
namespace {

// Finds the image module in the folders of ModuleFolders() and keeps its codec table for the
// process, together with the outcome of the search, so that success and failure alike are settled
// once.
extern "C" typedef const ImageCodecs* (*CodecsEntry)();

struct LoadedCodecs {
  const ImageCodecs* codecs = nullptr;
  HostResult result;
};

LoadedCodecs LoadCodecs() {
  LoadedCodecs loaded;
  std::string tried;
  for (const std::string& folder : ModuleFolders()) {
    const std::string candidate = folder + "/" + kImageCodecsFileName;
    tried += (tried.empty() ? "" : ", ") + candidate;
    // RTLD_NOW makes an unresolved function fail here, not at a later codec call.
    void* library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) continue;
    const auto entry = reinterpret_cast<CodecsEntry>(dlsym(library, kImageCodecsEntry));
    loaded.codecs = entry != nullptr ? entry() : nullptr;
    // The first file that opens ends the search, even without a usable table; later folders are
    // not tried.
    if (loaded.codecs == nullptr)
      loaded.result = HostResult::Because(REASON_MODULE_INCOMPLETE, {candidate});
    return loaded;
  }
  loaded.result = HostResult::Because(REASON_IMAGE_MODULE_MISSING, {tried});
  return loaded;
}

}  // namespace

HostResult GetImageCodecs(const ImageCodecs** codecs) {
  static const LoadedCodecs loaded = LoadCodecs();  // made once, thread-safe
  *codecs = loaded.codecs;
  return loaded.result;
}

}  // namespace host
