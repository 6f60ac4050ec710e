// Loads the EPS module with dlopen, next to the kernel first and then next to the program.
#include "roads/eps_module.h"

#include <dlfcn.h>

#include <vector>

#include "system/module_folders.h"
#include "zazuze.h"

namespace host {
namespace {

extern "C" typedef std::int32_t(HOST_CALL* RegisterEntry)();

}  // namespace

namespace {

// `module` counts only while `result` is ok: after a failed lookup or registration its path and
// some entries are already filled in.
struct LoadedModule {
  EpsModule module;
  HostResult result;
};

// The first file that dlopen accepts settles the search: if it lacks an entry or its registration
// fails, that is the result, and later folders are not tried.
LoadedModule LoadModule() {
  LoadedModule loaded;
  std::vector<std::string> tried;
  void* library = nullptr;
  for (const std::string& dir : ModuleFolders()) {
    const std::string candidate = dir + "/" + EpsModuleFileName();
    tried.push_back(candidate);
    // RTLD_NOW binds the functions the library needs at once, so an unresolved one fails here and
    // the next folder gets its turn, rather than failing in the middle of a later call.
    library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
      loaded.module.path = candidate;
      break;
    }
  }
  if (library == nullptr) {
    std::string where;
    for (const std::string& t : tried) where += (where.empty() ? "" : ", ") + t;
    loaded.result = HostResult::Because(REASON_MODULE_MISSING, {where});
    return loaded;
  }
  loaded.module.info = reinterpret_cast<FilterInfoEntry>(dlsym(library, "fltInfo"));
  loaded.module.load = reinterpret_cast<FilterLoadEntry>(dlsym(library, "fltLoad"));
  loaded.module.save = reinterpret_cast<FilterSaveEntry>(dlsym(library, "fltSave"));
  const auto registerEntry = reinterpret_cast<RegisterEntry>(dlsym(library, "VEXA_Load"));
  if (loaded.module.info == nullptr || loaded.module.load == nullptr ||
      loaded.module.save == nullptr || registerEntry == nullptr) {
    loaded.result = HostResult::Because(REASON_MODULE_INCOMPLETE, {loaded.module.path});
    return loaded;
  }
  // Registration runs only after all four entries were found, so an incomplete module is refused
  // before any of its code is called through them.
  const std::int32_t registered = registerEntry();
  if (registered != STATUS_SUCCESS) {
    loaded.result = HostResult::Because(REASON_MODULE_NOT_REGISTERED);
    // The module's own answer replaces the status that came with the reason, so the caller sees
    // both.
    loaded.result.status = registered;
  }
  return loaded;
}

}  // namespace

const char* EpsModuleFileName() {
  return "Ruduzu.so";
}

// On success `*module` points into the static record, which callers share and must not free; on
// failure it is null.
HostResult GetEpsModule(const EpsModule** module) {
  static const LoadedModule loaded = LoadModule();  // C++ makes this once, thread-safe
  *module = loaded.result.ok() ? &loaded.module : nullptr;
  return loaded.result;
}

}  // namespace host
