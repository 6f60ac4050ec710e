// A preview of an image whose rows pass by once: each preview pixel the mean of the source
// pixels that fall in it, the long side at most a bound. For the TIFF preview of a saved EPS.
#ifndef RUDUZU_PREVIEW_SCALER_H
#define RUDUZU_PREVIEW_SCALER_H

#include <cstdint>
#include <vector>

namespace host {

// The most pixels a preview has along its longer side.
inline constexpr std::int32_t kMaxPreviewSide = 1024;

class PreviewScaler {
 public:
  // A source of width x height pixels of `channels` bytes (1 grey, 3 RGB), both sides at least
  // 1. The preview keeps the source's size when its longer side is within `maxSide`, else is
  // scaled to `maxSide` along it (the other side in proportion, rounded, at least 1).
  PreviewScaler(std::int32_t width, std::int32_t height, std::int32_t channels,
                std::int32_t maxSide = kMaxPreviewSide);

  // The next source row, top row first (width x channels bytes).
  void AddRow(const std::uint8_t* row);

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::int32_t channels() const { return channels_; }
  // The preview's rows, top first: complete once every source row has been added.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

 private:
  void EmitRow();

  std::int32_t sourceWidth_, sourceHeight_;
  std::int32_t width_, height_, channels_;
  std::vector<std::int32_t> column_;  // the preview column of each source column
  std::vector<std::uint64_t> sums_;   // the sums of the preview row being gathered
  std::vector<std::uint32_t> counts_;
  std::int32_t sourceRow_ = 0;
  std::int32_t previewRow_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace host

#endif  // RUDUZU_PREVIEW_SCALER_H
