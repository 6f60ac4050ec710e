// Fuzz target for the native resolution's untrusted half: the recording pass's output, read
// line by line against a known token, and the scale chosen from the images it gives. The first
// four bytes are the page's sides in points (1 to 65535 each); the rest is the pass's output.
// Every record kept must be within its bounds, and every scale within the renderer's range.
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "image_recording.h"
#include "roads/native_resolution.h"
#include "settings_table.h"

using fuzzsupport::Require;

namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

void RequireWithinBounds(const DrawnImage& image) {
  Require(image.width >= 1 && image.width <= kMaxDrawnImageSide);
  Require(image.height >= 1 && image.height <= kMaxDrawnImageSide);
  Require(image.colours >= 1 && image.colours <= 4);
  Require(image.bits == 1 || image.bits == 2 || image.bits == 4 || image.bits == 8 ||
          image.bits == 12 || image.bits == 16);
  for (const double v : image.matrix) Require(std::isfinite(v) && std::fabs(v) <= 1e9);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const double pageWidth = 1 + (data[0] << 8 | data[1]) % 65535;
  const double pageHeight = 1 + (data[2] << 8 | data[3]) % 65535;
  const std::string_view output(reinterpret_cast<const char*>(data + 4), size - 4);
  std::vector<DrawnImage> images;
  std::size_t start = 0;
  while (start < output.size() && images.size() < kMaxDrawnImages) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    DrawnImage image{};
    const ruzivo::RecordLine kind =
        ruzivo::ParseRecordLine(output.substr(start, end - start), kToken, &image);
    if (kind == ruzivo::RecordLine::kPageEnd) break;
    if (kind == ruzivo::RecordLine::kImage) {
      RequireWithinBounds(image);
      images.push_back(image);
    }
    start = end + 1;
  }
  const host::NativeScale scale = host::NativeScaleOf(images, pageWidth, pageHeight);
  const std::int64_t most = static_cast<std::int64_t>(settings::kMaxResolution * 1000);
  if (scale.xMilli == 0 || scale.yMilli == 0) {
    Require(scale.xMilli == 0 && scale.yMilli == 0 && !scale.warning.empty());
  } else {
    Require(scale.xMilli >= 1 && scale.xMilli <= most);
    Require(scale.yMilli >= 1 && scale.yMilli <= most);
  }
  return 0;
}
