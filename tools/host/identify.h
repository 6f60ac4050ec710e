// Identification of a file through the module's fltInfo, with the host's fall-back for plain
// EPSF files that the module's own scan does not take (they load with format 300, rendered
// by the PostScript sibling).
#ifndef RUDUZU_IDENTIFY_H
#define RUDUZU_IDENTIFY_H

#include <cstdint>
#include <string>

#include "host_limits.h"
#include "host_records.h"
#include "host_result.h"
#include "raster_format.h"

namespace host {

// How a load is asked for. LoadOptions carries flags and resolution to the module and the
// siblings, for both fltInfo and fltLoad.
struct LoadSettings {
  bool skipPostScript = false;  // LOADOPTION_SKIP_POSTSCRIPT: the previews decide
  std::int32_t bufferSize = 0;  // LoadRequest.bufferSize; 0: the default
  std::int32_t resolution = 0;  // LoadOptions.resolution (dpi); 0: the renderer's 72
  bool keepAlpha = false;       // PNG or TIFF output of 32-bit pixels keeps the fourth byte
  RasterOptions output;         // JPEG quality, TIFF compression
  std::uint64_t maxPixels = kDefaultMaxPixels;  // width x height a load may deliver
};

// REASON_PIXEL_BUDGET when width x height is above `budget`, else success.
HostResult CheckPixelBudget(std::int64_t width, std::int64_t height, std::uint64_t budget);

struct Identification {
  std::int32_t status = STATUS_NOT_RECOGNISED;  // what fltInfo answered
  HostResult failure;         // when status is not 1: why, in words (the siblings' note included)
  bool hostFallback = false;  // fltInfo said 0, but the file is plain EPSF: format 300
  FileInfo info{};
  ExtraData extra{};  // shared by fltInfo and fltLoad of one file
  LoadOptions options{};

  // True when the file can be loaded: fltInfo answered 1, or the fall-back applies.
  bool loadable() const { return status == STATUS_SUCCESS || hostFallback; }
};

// Opens the file through the kernel and runs fltInfo. The result fails only when the file
// cannot be asked at all (no module, a name that is not UTF-8, the file cannot be opened);
// the module's answer, whatever it is, is in `out`.
HostResult Identify(const std::string& path, const LoadSettings& settings, Identification* out);

// True when the first 30 bytes begin with "%!PS" and hold "EPSF" before any zero byte.
bool IsPlainEpsf(const std::uint8_t* start, std::size_t count);

// The host's name for a path: UTF-16, or a failure for a name that is not UTF-8.
HostResult HostFileName(const std::string& path, std::u16string* name);

// Why the file at `path` cannot be opened: no such file, a directory, or the system's words.
HostResult OpenFailure(const std::string& path);

// FileInfo.compression as UTF-8.
std::string CompressionName(const FileInfo& info);

}  // namespace host

#endif  // RUDUZU_IDENTIFY_H
