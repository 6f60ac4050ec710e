// Loads the PostScript sibling through V_DllLoader, once per process, and finds its entries.
#include "roads/postscript_sibling.h"

#include <mutex>

#include "zazuze.h"

namespace host {
namespace {

constexpr std::int32_t kPostScriptLibraryNumber = 50;
constexpr const char* kLoadEntry = "fltLoad";

// The sibling's entry of that name, or null.
GenericRoutine FindEntry(const char* entryName) {
  static V_DllLoader loader;  // unloaded when the process ends, after every user
  static const bool loaded =
      loader.LoadLib(VT_LIBID_FILTER, kPostScriptLibraryNumber, nullptr) != 0;
  if (!loaded) return nullptr;
  static std::mutex lock;  // the loader's list of functions is not safe to share
  const std::lock_guard<std::mutex> hold(lock);
  loader.AddFunction(entryName);
  if (loader.IsFunctionOk(entryName) == 0) return nullptr;
  return loader.GetFunction(entryName);
}

}  // namespace

HostResult GetPostScriptLoad(FilterLoadEntry* entry) {
  static const auto found = reinterpret_cast<FilterLoadEntry>(FindEntry(kLoadEntry));
  *entry = found;
  return found != nullptr ? HostResult::Success()
                          : HostResult::Because(REASON_POSTSCRIPT_FILTER_MISSING);
}

HostResult GetDrawnImages(DrawnImagesEntry* entry) {
  static const auto found = reinterpret_cast<DrawnImagesEntry>(FindEntry(kDrawnImagesEntryName));
  *entry = found;
  return found != nullptr ? HostResult::Success()
                          : HostResult::Because(REASON_POSTSCRIPT_FILTER_MISSING);
}

}  // namespace host
