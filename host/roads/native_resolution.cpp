// The recording pass through the sibling's entry, and the scale chosen from what it found.
#include "roads/native_resolution.h"

#include <algorithm>
#include <cmath>

#include "page_geometry.h"
#include "roads/postscript_sibling.h"
#include "settings_table.h"

namespace host {
namespace {

constexpr double kMilliPerSample = 72.0 * 1000;  // thousandths of a dpi x points an inch
// A sample's step that leans less than this share of its length is straight.
constexpr double kStraight = 1e-6;
// How far past the page an image that fills it may stand, in all, as its producer's rounding
// to whole points; and how near an edge counts as on it.
constexpr double kProducerRounding = 1;
constexpr double kEdge = 1e-3;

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

// Points a sample along one axis: the image's own step, or, when the image covers the page
// on that axis and overhangs it by less than kProducerRounding in all, the page's side over
// the samples (producers round an image's placement to whole points, so that it may stand a
// little past the page it fills; the page is then the image).
double PointsPerSample(std::int32_t samples, double step, double origin, double page) {
  const double low = std::min(origin, origin + samples * step);
  const double high = std::max(origin, origin + samples * step);
  const bool covers = low <= kEdge && high >= page - kEdge;
  if (covers && page > 0 && (high - low) - page < kProducerRounding) return page / samples;
  return std::fabs(step);
}

}  // namespace

NativeScale NativeScaleOf(const std::vector<DrawnImage>& images, double pageWidth,
                          double pageHeight) {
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
  const double* m = largest->matrix;
  const double across = PointsPerSample(largest->width, m[0], m[4], pageWidth);
  const double down = PointsPerSample(largest->height, m[3], m[5], pageHeight);
  bool clamped = false;
  scale.xMilli = MilliFor(across, &clamped);
  scale.yMilli = MilliFor(down, &clamped);
  if (clamped) {
    scale.warning =
        "the page's largest image (" + SizeOf(*largest) + ") has " + Dpi(kMilliPerSample / across) +
        " x " + Dpi(kMilliPerSample / down) + " of its own, beyond the resolutions from 0.001 to " +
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
  const NativeScale scale = NativeScaleOf(images, request.pageWidth, request.pageHeight);
  if (!scale.warning.empty()) id->warnings.push_back(scale.warning);
  if (scale.xMilli == 0) return;
  id->options.resolution = 0;
  id->options.renderX = static_cast<std::uint32_t>(scale.xMilli);
  id->options.renderY = static_cast<std::uint32_t>(scale.yMilli);
}

}  // namespace host
