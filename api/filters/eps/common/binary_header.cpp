// The binary EPS road of fltInfo: chooses the PostScript section, the TIFF preview or the WMF
// preview by asking each section's sibling in turn, and records the choice in FileInfo.

#include "binary_eps_header.h"
#include "delegation.h"
#include "eps_limits.h"
#include "eps_source.h"
#include "file_signatures.h"
#include "identify.h"
#include "sibling_registry.h"

namespace eps {

namespace {

// A null options record reads as flags 0.
bool SkipsPostScript(const InfoRequest& request) {
  return request.options != nullptr && (request.options->flags & LOADOPTION_SKIP_POSTSCRIPT) != 0;
}

// What the probe of the PostScript section found: whether it begins "%!PS" and has a
// length, or that its first 30 bytes cannot be read, or that the probe cannot be allocated.
// The file is back at offset 0 after the first two.
enum class Probe { kQualifies, kDoesNotQualify, kUnreadable, kNoMemory };

Probe ProbePostScriptSection(FileHandle file, std::uint32_t offset, std::uint32_t length) {
  zazuze::Block probe(kSectionProbeBytes, 1, kSourceFile);
  if (probe.Get() == nullptr) return Probe::kNoMemory;
  V_FileSeek(file, offset, 0, SEEK_ORIGIN_START);
  if (V_FileRead(file, probe.Get(), formats::kBinaryHeaderBytes) != formats::kBinaryHeaderBytes) {
    return Probe::kUnreadable;
  }
  const bool qualifies =
      formats::IsPostScriptText(probe.Get(), formats::kBinaryHeaderBytes) && length != 0;
  probe.Release();
  V_FileSeek(file, 0, 0, SEEK_ORIGIN_START);
  return qualifies ? Probe::kQualifies : Probe::kDoesNotQualify;
}

// Header words go to the window as its signed 32-bit fields. Words of 2^31 or more turn
// negative there and the delegation refuses them, except a length of 0xFFFFFFFF, which
// reads as -1: a section without a given size, ending with the file.
std::int32_t AsSectionField(std::uint32_t word) {
  return static_cast<std::int32_t>(word);
}

}  // namespace

std::int32_t IdentifyBinaryEps(InfoRequest* request, zazuze::Block work) {
  const formats::BinaryEpsHeader header = formats::ReadBinaryEpsHeader(work.Get());
  const formats::Section& ps = header.postScript;
  const formats::Section& tiff = header.tiff;
  const formats::Section& wmf = header.wmf;

  if (ps.offset != 0 && !SkipsPostScript(*request)) {
    switch (ProbePostScriptSection(request->file, ps.offset, ps.length)) {
      case Probe::kNoMemory:
        return STATUS_NO_MEMORY;
      case Probe::kUnreadable:
        return STATUS_NOT_RECOGNISED;  // the previews are not tried either
      case Probe::kQualifies:
        if (DelegateInfo(request, SIBLING_POSTSCRIPT, AsSectionField(ps.offset),
                         AsSectionField(ps.length)) == STATUS_SUCCESS) {
          request->info->format = EPS_FORMAT_POSTSCRIPT;
          return STATUS_SUCCESS;
        }
        break;
      case Probe::kDoesNotQualify:
        break;
    }
  }

  // Only a result of exactly 1 counts; a sibling's own status (missing ones included) is a
  // refusal. A file that names a TIFF preview is never tried with its WMF preview.
  if (tiff.offset != 0) {
    if (DelegateInfo(request, SIBLING_TIFF, AsSectionField(tiff.offset),
                     AsSectionField(tiff.length)) != STATUS_SUCCESS) {
      return STATUS_EPS_NO_SECTION;
    }
    request->info->format = EPS_FORMAT_TIFF_PREVIEW;
    request->info->tiffPreviewMark = 1;
    return STATUS_SUCCESS;
  }
  if (wmf.offset != 0 && DelegateInfo(request, SIBLING_WMF, AsSectionField(wmf.offset),
                                      AsSectionField(wmf.length)) == STATUS_SUCCESS) {
    request->info->format = EPS_FORMAT_WMF_PREVIEW;
    return STATUS_SUCCESS;
  }
  return STATUS_EPS_NO_SECTION;
}

}  // namespace eps
