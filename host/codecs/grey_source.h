// Images the host saves as EPS, read row by row as 8-bit grey (or RGB when colour is kept): netpbm
// (P1 to P6) and PNG, told apart by their first bytes. Inputs are untrusted: sizes are checked
// against the host's limits before anything is allocated, and every malformed or short file ends in
// a status with a message.
#ifndef RUDUZU_GREY_SOURCE_H
#define RUDUZU_GREY_SOURCE_H

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "base/host_result.h"

namespace host {

// The moment reading an input must be done by, and the limit that set it (its reason and
// seconds, for the failure). Never passes by default.
struct InputDeadline {
  std::chrono::steady_clock::time_point when = std::chrono::steady_clock::time_point::max();
  HostReason reason = REASON_SAVE_INPUT_TIME_LIMIT;
  std::uint32_t seconds = 0;

  // Asked before every row: read from the system's coarse clock where it has one (the same
  // clock as steady_clock's, to a tick: a deadline passes at most a tick late), a fraction
  // of the fine clock's cost.
  bool Passed() const {
    if (when == std::chrono::steady_clock::time_point::max()) return false;
#if defined(CLOCK_MONOTONIC_COARSE)
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) {
      const auto since = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
      return std::chrono::steady_clock::time_point(
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(since)) >= when;
    }
#endif
    return std::chrono::steady_clock::now() >= when;
  }
  HostResult Failure() const {
    return HostResult::Because(reason, {std::to_string(seconds)});
  }
  // This deadline, or `seconds` from `start` under `reason` when that comes first.
  InputDeadline Sooner(std::chrono::steady_clock::time_point start, std::uint32_t limitSeconds,
                       HostReason limitReason) const {
    const auto limit = start + std::chrono::seconds(limitSeconds);
    return limit < when ? InputDeadline{limit, limitReason, limitSeconds} : *this;
  }
};

// Time limits on reading an input for saving, in seconds from the open (0: none): every
// input's, and a TIFF input's own (the TIFF decode limit of the previews).
struct InputTimeLimits {
  std::uint32_t seconds = 0;
  std::uint32_t tiffSeconds = 0;
};

class GreySource {
 public:
  virtual ~GreySource() = default;
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  // True when samples had more than 8 bits and were scaled down to 8.
  bool precisionReduced() const { return precisionReduced_; }
  // True when the image is in colour, read here as its grey (luma) unless rgb().
  bool colour() const { return colour_; }
  // True when rows come as RGB, 3 bytes a pixel: a colour image whose reader was asked to
  // keep its colour (and can). Grey rows otherwise.
  bool rgb() const { return rgb_; }
  std::int32_t channels() const { return rgb_ ? 3 : 1; }
  // Fills `grey` (width x channels() bytes) with the next row, top row first.
  virtual HostResult ReadRow(std::uint8_t* grey) = 0;
  // Reading fails with the deadline's reason once it has passed: checked before every row
  // by the save road, and by the readers inside their longer steps (a TIFF band, a JPEG's
  // scans, an interlaced PNG's passes).
  void LimitTime(const InputDeadline& deadline) { deadline_ = deadline; }
  const InputDeadline& deadline() const { return deadline_; }

 protected:
  InputDeadline deadline_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool precisionReduced_ = false;
  bool colour_ = false;
  bool keepColour_ = false;  // asked before the header is read: a colour image read as RGB
  bool rgb_ = false;

  template <typename Reader, typename... Arguments>
  friend HostResult ReadHeaderInto(std::unique_ptr<GreySource>* source, bool keepColour,
                                   Arguments&&... arguments);
};

// Opens the file and reads its header. Netpbm colour becomes grey by Rec. 601 luma, PBM
// black is 0 and white 255, samples with another maxval are scaled to 0..255 (16-bit ones
// included, with precisionReduced set). PNG palette, colour, 16-bit and low-depth images are
// converted by libpng's transforms; transparency is composited over white.
// The source's deadline comes from `limits`, counted from this call. With `keepColour`, a
// colour image is read as RGB rows (rgb()), over white where it has alpha.
HostResult OpenGreySource(const std::string& path, std::unique_ptr<GreySource>* source,
                          const InputTimeLimits& limits = {}, bool keepColour = false);

// The readers alone, on an open stream that they own: netpbm after its two magic bytes
// ("P" and the kind digit, kind 1 to 6), PNG after its 8-byte signature.
HostResult OpenNetpbmSource(std::FILE* stream, int kind, std::unique_ptr<GreySource>* source,
                            bool keepColour = false);
HostResult OpenPngSource(std::FILE* stream, std::unique_ptr<GreySource>* source,
                         bool keepColour = false);
// JPEG through libjpeg (colour to grey by its Rec. 601 luma; more than kMaxJpegScans scans
// refused) and TIFF through libtiff (any layout libtiff's RGBA interface reads, over white):
// both on a stream at its start.
HostResult OpenJpegSource(std::FILE* stream, std::unique_ptr<GreySource>* source,
                          bool keepColour = false);
HostResult OpenTiffSource(std::FILE* stream, std::unique_ptr<GreySource>* source,
                          bool keepColour = false);

// A reader made of `arguments` whose header has been read: handed to `source` when the header
// reads, destroyed (its stream closed) when it does not. For the readers' own Open calls;
// `keepColour` is set before the header is read.
template <typename Reader, typename... Arguments>
HostResult ReadHeaderInto(std::unique_ptr<GreySource>* source, bool keepColour,
                          Arguments&&... arguments) {
  auto reader = std::make_unique<Reader>(std::forward<Arguments>(arguments)...);
  static_cast<GreySource&>(*reader).keepColour_ = keepColour;
  HostResult r = reader->ReadHeader();
  if (r.ok()) *source = std::move(reader);
  return r;
}

}  // namespace host

#endif  // RUDUZU_GREY_SOURCE_H
