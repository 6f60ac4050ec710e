// Ruzivo, the PostScript sibling filter: its exported entries. Nothing is thrown across them.
#include "filter_entry.h"
#include "host_records.h"
#include "limit_settings.h"
#include "ps_filter.h"

namespace {

// The user's limits, read at each load (they may change between loads of a host).
ruzivo::LoadSettings SettingsFromEnvironment() {
  ruzivo::LoadSettings settings;
  settings.timeout = std::chrono::seconds(limits::FromEnvironment(
      limits::kPostScriptSecondsVariable, ruzivo::kDefaultRenderTimeout.count() / 1000,
      ruzivo::kMaxRenderTimeoutSeconds));
  settings.folderBytes =
      limits::FromEnvironment(limits::kRendererFolderVariable, ruzivo::kDefaultRendererFolderBytes,
                              ruzivo::kMaxRendererFolderBytes);
  settings.memoryBytes =
      limits::FromEnvironment(limits::kRendererMemoryVariable, ruzivo::kRendererAddressSpaceBytes,
                              ruzivo::kRendererAddressSpaceBytes);
  if (settings.memoryBytes < ruzivo::kMinRendererAddressSpaceBytes) {
    settings.memoryBytes = ruzivo::kMinRendererAddressSpaceBytes;
  }
  return settings;
}

}  // namespace

extern "C" {

FILTER_EXPORT std::int32_t HOST_CALL fltInfo(InfoRequest* request) {
  return GuardEntry([&] { return ruzivo::InfoPostScript(request); }, STATUS_NOT_RECOGNISED);
}

FILTER_EXPORT std::int32_t HOST_CALL fltLoad(LoadRequest* request) {
  return GuardEntry([&] { return ruzivo::LoadPostScript(request, SettingsFromEnvironment()); },
                    STATUS_RENDER_FAILED);
}

// fltSave and fltFreeData: api/filters/read_only_entries.cpp (this sibling writes no
// PostScript).
}  // extern "C"
