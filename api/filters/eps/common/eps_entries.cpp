// Exported entries of the EPS module, the identify worker, fltLoad's dispatch, and the
// module's one global (the sibling loaders).
#include "eps_entries.h"

#include <utility>

#include "binary_eps_header.h"
#include "delegation.h"
#include "eps_limits.h"
#include "eps_source.h"
#include "eps_writer.h"
#include "file_signatures.h"
#include "hex_loader.h"
#include "identify.h"
#include "image_scan.h"
#include "internal/kernel_guards.h"
#include "postscript_handoff.h"
#include "sibling_registry.h"
#include "zazuze.h"

namespace eps {

// Constructed in index order when the module is loaded and destroyed in reverse order when
// it is unloaded, as any array of objects with static storage.
V_DllLoader siblingLoaders[kSiblingCount];

std::int32_t IdentifyFile(InfoRequest* request) {
  if (request == nullptr || request->info == nullptr || request->file == INVALID_FILE_HANDLE) {
    return STATUS_INVALID_PARAMETER;
  }
  V_FileSeek(request->file, 0, 0, SEEK_ORIGIN_START);
  zazuze::Block work(kWorkBufferBytes, 1, kSourceFile);
  if (work.Get() == nullptr) return STATUS_NO_MEMORY;
  if (V_FileRead(request->file, work.Get(), formats::kBinaryHeaderBytes) !=
      formats::kBinaryHeaderBytes) {
    return STATUS_NOT_RECOGNISED;
  }
  if (formats::IsBinaryEps(work.Get(), formats::kBinaryHeaderBytes)) {
    return IdentifyBinaryEps(request, std::move(work));
  }
  if (formats::IsPostScriptText(work.Get(), formats::kBinaryHeaderBytes)) {
    return ScanPostScriptImage(request, std::move(work));
  }
  return STATUS_NOT_RECOGNISED;
}

}  // namespace eps

extern "C" {

std::int32_t HOST_CALL fltInfo(InfoRequest* request) {
  return eps::IdentifyFile(request);
}

std::int32_t HOST_CALL fltLoad(LoadRequest* request) {
  // A null info is refused rather than read.
  if (request == nullptr || request->info == nullptr) return STATUS_INVALID_PARAMETER;
  switch (request->info->format) {
    case EPS_FORMAT_HEX_IMAGE:
      return eps::LoadHexImage(request, request->info);
    case EPS_FORMAT_TIFF_PREVIEW:
    case EPS_FORMAT_WMF_PREVIEW:
      return eps::LoadPreview(request, request->info->format);
    case EPS_FORMAT_POSTSCRIPT:
      return eps::PostScriptHandOff(request);
    default:
      return STATUS_INVALID_FORMAT;
  }
}

std::int32_t HOST_CALL fltSave(SaveRequest* request) {
  return eps::WriteEps(request);
}

std::int32_t HOST_CALL VEXA_Load() {
  return V_RegisterModule(reinterpret_cast<void*>(&VEXA_Load));
}

}  // extern "C"

#if defined(_WIN32)
#include <windows.h>
// The library's entry routine succeeds for every reason and does nothing else.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
#endif
