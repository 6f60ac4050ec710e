// The preview scaler: source pixels summed into the preview pixel they fall in, a row of sums
// at a time, each preview row written as the rounded means once its last source row is in.
#include "codecs/preview_scaler.h"

#include <algorithm>

namespace host {
namespace {

// The side `side` of `longer` becomes, in proportion, when `longer` becomes `target`.
std::int32_t Scaled(std::int32_t side, std::int32_t longer, std::int32_t target) {
  const std::int64_t scaled = (static_cast<std::int64_t>(side) * target + longer / 2) / longer;
  return static_cast<std::int32_t>(std::max<std::int64_t>(1, scaled));
}

}  // namespace

PreviewScaler::PreviewScaler(std::int32_t width, std::int32_t height, std::int32_t channels,
                             std::int32_t maxSide)
    : sourceWidth_(width), sourceHeight_(height), channels_(channels) {
  const std::int32_t longer = std::max(width, height);
  width_ = longer <= maxSide ? width : Scaled(width, longer, maxSide);
  height_ = longer <= maxSide ? height : Scaled(height, longer, maxSide);
  column_.resize(static_cast<std::size_t>(width));
  for (std::int32_t x = 0; x < width; ++x) {
    column_[static_cast<std::size_t>(x)] =
        static_cast<std::int32_t>(static_cast<std::int64_t>(x) * width_ / width);
  }
  sums_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(channels_), 0);
  counts_.assign(static_cast<std::size_t>(width_), 0);
  pixels_.reserve(sums_.size() * static_cast<std::size_t>(height_));
}

void PreviewScaler::AddRow(const std::uint8_t* row) {
  if (sourceRow_ >= sourceHeight_) return;
  const auto channels = static_cast<std::size_t>(channels_);
  for (std::int32_t x = 0; x < sourceWidth_; ++x) {
    const auto column = static_cast<std::size_t>(column_[static_cast<std::size_t>(x)]);
    const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * channels;
    for (std::size_t c = 0; c < channels; ++c) sums_[column * channels + c] += pixel[c];
    ++counts_[column];
  }
  ++sourceRow_;
  // The preview row of the next source row: when it differs (or the source ends), this
  // preview row is complete.
  const std::int64_t next = static_cast<std::int64_t>(sourceRow_) * height_ / sourceHeight_;
  if (sourceRow_ == sourceHeight_ || next != previewRow_) EmitRow();
}

void PreviewScaler::EmitRow() {
  const auto channels = static_cast<std::size_t>(channels_);
  for (std::size_t column = 0; column < counts_.size(); ++column) {
    const std::uint64_t count = std::max<std::uint32_t>(1, counts_[column]);
    for (std::size_t c = 0; c < channels; ++c) {
      pixels_.push_back(
          static_cast<std::uint8_t>((sums_[column * channels + c] + count / 2) / count));
    }
  }
  std::fill(sums_.begin(), sums_.end(), 0);
  std::fill(counts_.begin(), counts_.end(), 0);
  ++previewRow_;
}

}  // namespace host
