// Ruzivo, the PostScript sibling filter: its exported entries. Nothing is thrown across them.
#include "call_settings.h"
#include "drawn_images.h"
#include "filter_entry.h"
#include "host_records.h"
#include "ps_filter.h"

namespace {

// The limits the host set for this call (call_settings.h), each of them its default when
// unset or out of range.
ruzivo::LoadSettings SettingsOfThisCall() {
  const CallSettings call = limits::ThisCall();
  ruzivo::LoadSettings settings;
  settings.timeout = std::chrono::seconds(
      limits::SettingOr(call.postScriptSeconds, ruzivo::kDefaultRenderTimeout.count() / 1000,
                        ruzivo::kMaxRenderTimeoutSeconds));
  settings.folderBytes =
      limits::SettingOr(call.rendererFolderBytes, ruzivo::kDefaultRendererFolderBytes,
                        ruzivo::kMaxRendererFolderBytes);
  settings.memoryBytes =
      limits::SettingOr(call.rendererMemoryBytes, ruzivo::kRendererAddressSpaceBytes,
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
  return GuardEntry([&] { return ruzivo::LoadPostScript(request, SettingsOfThisCall()); },
                    STATUS_RENDER_FAILED);
}

// The host's extension (drawn_images.h): the images the first page draws.
FILTER_EXPORT std::int32_t HOST_CALL fltDrawnImages(DrawnImagesRequest* request) {
  return GuardEntry([&] { return ruzivo::ListDrawnImages(request, SettingsOfThisCall()); },
                    STATUS_RENDER_FAILED);
}

// fltSave and fltFreeData: api/filters/read_only_entries.cpp (this sibling writes no
// PostScript).
}  // extern "C"
