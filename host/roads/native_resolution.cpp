// The recording pass through the sibling's entry, and the scale chosen from what it found.
#include "roads/native_resolution.h"

#include <cmath>

#include "page_geometry.h"
#include "roads/postscript_sibling.h"
#include "settings_table.h"

namespace host {
namespace {

constexpr double kMilliPerSample = 72.0 * 1000;  // thousandths of a dpi x points an inch
// A sample's step that leans less than this share of its length is straight.
constexpr double kStraight = 1e-6;

std::string Dpi(double milli) {
  return postscript::FormatNumber(std::round(milli) / 1000) + " dpi";
}

std::string DefaultResolution() {
  return "rendering at the default resolution, " +
         postscript::FormatNumber(settings::kDefaultResolution) + " dpi";
}

std::string SizeOf(const DrawnImage& image) {
  return std::to_string(image.width) + " x " + std::to_string(image.height);
}

// Thousandths of a dpi at which `points` a sample is one pixel, within the renderer's range;
// `clamped` set when it was not.
std::int64_t MilliFor(double points, bool* clamped) {
  const double most = settings::kMaxResolution * 1000;
  const double milli = kMilliPerSample / points;  // points > 0, checked by the caller
  if (milli > most) {
    *clamped = true;
    return static_cast<std::int64_t>(most);
  }
  if (milli < 1) {
    *clamped = true;
    return 1;
  }
  return std::llround(milli);
}

}  // namespace

NativeScale NativeScaleOf(const std::vector<DrawnImage>& images) {
  NativeScale scale;
  if (images.empty()) {
    scale.warning = "no image on the page: " + DefaultResolution();
    return scale;
  }
  const DrawnImage* largest = &images.front();
  for (const DrawnImage& image : images) {
    if (std::int64_t{image.width} * image.height > std::int64_t{largest->width} * largest->height) {
      largest = &image;
    }
  }
  const double a = std::fabs(largest->matrix[0]), b = std::fabs(largest->matrix[1]);
  const double c = std::fabs(largest->matrix[2]), d = std::fabs(largest->matrix[3]);
  if (!(a > 0) || !(d > 0) || b > kStraight * a || c > kStraight * d) {
    scale.warning = "the page's largest image (" + SizeOf(*largest) +
                    ") is rotated or skewed: " + DefaultResolution();
    return scale;
  }
  bool clamped = false;
  scale.xMilli = MilliFor(a, &clamped);
  scale.yMilli = MilliFor(d, &clamped);
  if (clamped) {
    scale.warning =
        "the page's largest image (" + SizeOf(*largest) + ") has " + Dpi(kMilliPerSample / a) +
        " x " + Dpi(kMilliPerSample / d) + " of its own, beyond the resolutions from 0.001 to " +
        postscript::FormatNumber(settings::kMaxResolution) + " dpi: rendering at " +
        Dpi(static_cast<double>(scale.xMilli)) + " x " + Dpi(static_cast<double>(scale.yMilli));
  }
  return scale;
}

void ChooseNativeResolution(const std::u16string& name, Identification* id) {
  DrawnImagesEntry entry = nullptr;
  HostResult r = GetDrawnImages(&entry);
  std::vector<DrawnImage> images(kMaxDrawnImages);
  DrawnImagesRequest request{};
  if (r.ok()) {
    request.structSize = sizeof request;
    request.fileName = name.c_str();
    request.options = &id->options;
    request.images = images.data();
    request.capacity = kMaxDrawnImages;
    ClearFailureNote();
    const std::int32_t status = entry(&request);
    if (status != STATUS_SUCCESS) r = FilterResult(status);
  }
  if (!r.ok()) {
    id->warnings.push_back("the page's images could not be found (" + DescribeResult(r) +
                           "): " + DefaultResolution());
    return;
  }
  const auto kept = static_cast<std::size_t>(std::min(request.found, request.capacity));
  images.resize(kept);
  id->imagesRecorded = true;
  id->imagesFound = request.found;
  id->drawnImages = images;
  const NativeScale scale = NativeScaleOf(images);
  if (!scale.warning.empty()) id->warnings.push_back(scale.warning);
  if (scale.xMilli == 0) return;
  id->options.resolution = 0;
  id->options.renderX = static_cast<std::uint32_t>(scale.xMilli);
  id->options.renderY = static_cast<std::uint32_t>(scale.yMilli);
}

}  // namespace host
