// Loads the PostScript sibling through V_DllLoader, once per process.
#include "roads/postscript_sibling.h"

#include "zazuze.h"

namespace host {
namespace {

constexpr std::int32_t kPostScriptLibraryNumber = 50;
constexpr const char* kLoadEntry = "fltLoad";

FilterLoadEntry LoadEntry() {
  static V_DllLoader loader;  // unloaded when the process ends, after every user
  if (loader.LoadLib(VT_LIBID_FILTER, kPostScriptLibraryNumber, nullptr) == 0) return nullptr;
  loader.AddFunction(kLoadEntry);
  if (loader.IsFunctionOk(kLoadEntry) == 0) return nullptr;
  return reinterpret_cast<FilterLoadEntry>(loader.GetFunction(kLoadEntry));
}

}  // namespace

HostResult GetPostScriptLoad(FilterLoadEntry* entry) {
  static const FilterLoadEntry found = LoadEntry();  // C++ makes this once, thread-safe
  *entry = found;
  return found != nullptr ? HostResult::Success()
                          : HostResult::Because(REASON_POSTSCRIPT_FILTER_MISSING);
}

}  // namespace host
