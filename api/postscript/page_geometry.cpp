// Bounding box to raster size as Ghostscript's -dEPSCrop makes it: the box's sides in points,
// scaled to pixels and rounded to the nearest whole pixel.
#include "page_geometry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "failure_reason.h"
#include "host_status.h"
#include "page_limits.h"

namespace postscript {

namespace {

bool Usable(double v) {
  return std::isfinite(v) && std::fabs(v) <= kMaxBoxCoordinate;
}

constexpr std::int64_t kMilliPerInchPoints = 72 * 1000;  // thousandths of a dpi x 72 points

// A side of the box in points as the PostScript computes it: both corners as single-precision
// reals, subtracted in single precision. Zero or less for an empty side.
double SidePoints(double low, double high) {
  const float side = static_cast<float>(high) - static_cast<float>(low);
  return static_cast<double>(side);
}

// Pixels for a side in points at a scale, as Ghostscript sizes its device: the resolution as
// a single-precision real, the product over 72 in double precision, rounded to the nearest (a
// half rounds up). The side is at most 2 x kMaxBoxCoordinate and the scale
// at most kMaxFitMilli, so the product is far inside a double's whole numbers; the caller
// checks the result against kMaxRasterSide before it narrows it.
double PointsToPixels(double points, std::int64_t milli) {
  const auto dpi = static_cast<float>(static_cast<double>(milli) / 1000.0);
  return std::floor(points * static_cast<double>(dpi) / 72.0 + 0.5);
}

// A side that rounds to no pixel is made one pixel long, its page side then one pixel's length
// in points, so that the renderer still gives a page.
void AtLeastOnePixel(std::int64_t milli, double* points, double* pixels) {
  if (*pixels >= 1) return;
  *pixels = 1;
  *points = static_cast<double>(kMilliPerInchPoints) / static_cast<double>(milli);
}

// "150" or "150.5" for thousandths of a dpi.
std::string MilliText(std::int64_t milli) {
  std::string text = std::to_string(milli / 1000);
  std::int64_t rest = milli % 1000;
  if (rest == 0) return text;
  std::string digits = std::to_string(1000 + rest).substr(1);
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

}  // namespace

bool FindPaper(std::string name, DefaultPaper* paper) {
  static const struct {
    const char* name;
    double width, height;
  } kPapers[] = {{"a3", 842, 1191},
                 {"a4", 595, 842},
                 {"a5", 420, 595},
                 {"legal", 612, 1008},
                 {"letter", 612, 792}};
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& known : kPapers) {
    if (name == known.name) {
      *paper = {known.name, BoundingBox{0, 0, known.width, known.height}};
      return true;
    }
  }
  return false;
}

DefaultPaper FindDefaultPaper() {
  std::string name;
  if (const char* given = std::getenv("PAPERSIZE"); given != nullptr) {
    name = given;
  } else if (std::FILE* file = std::fopen("/etc/papersize", "r"); file != nullptr) {
    char line[64] = {};
    while (std::fgets(line, sizeof line, file) != nullptr) {
      if (line[0] == '#') continue;
      char word[16] = {};
      if (std::sscanf(line, "%15s", word) == 1) {
        name = word;
        break;
      }
    }
    std::fclose(file);
  }
  DefaultPaper paper;
  if (FindPaper(name, &paper)) return paper;
  return {"letter", BoundingBox{0, 0, 612, 792}};
}

std::string FormatNumber(double v) {
  char text[32];
  if (v == 0) return "0";  // also for -0
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
  }
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

std::string DescribeBox(const BoundingBox& box) {
  std::string text;
  for (const double v : {box.llx, box.lly, box.urx, box.ury}) {
    if (!text.empty()) text.push_back(' ');
    text += FormatNumber(v);
  }
  return text;
}

std::int32_t ResolveScale(const LoadOptions* options, const BoundingBox& box, RenderScale* scale) {
  const std::int64_t kMaxMilli = std::int64_t{kMaxResolution} * 1000;
  *scale =
      RenderScale{std::int64_t{kDefaultResolution} * 1000, std::int64_t{kDefaultResolution} * 1000};
  if (options == nullptr) return STATUS_SUCCESS;
  if ((options->renderFlags & LOADRENDER_FIT_SIZE) != 0) {
    if (!Usable(box.llx) || !Usable(box.lly) || !Usable(box.urx) || !Usable(box.ury) ||
        !(box.urx > box.llx) || !(box.ury > box.lly)) {
      return STATUS_SUCCESS;  // MakePageGeometry says what is wrong with the box
    }
    const double width = SidePoints(box.llx, box.urx);
    const double height = SidePoints(box.lly, box.ury);
    if (!(width > 0) || !(height > 0)) return STATUS_SUCCESS;  // an empty side, said later
    if (options->renderX > kMaxRasterSide || options->renderY > kMaxRasterSide ||
        (options->renderX == 0 && options->renderY == 0)) {
      return STATUS_INVALID_PARAMETER;
    }
    // The largest thousandths at which each fixed side's exact length in pixels is at most its
    // count; rounded to the nearest, it is then the count (short of it only for boxes of
    // more than 36000 points, where one thousandth moves a side by more than half a pixel).
    double milli = static_cast<double>(kMaxFitMilli);
    const auto limit = [&](std::int32_t count, double points) {
      milli = std::min(milli, std::floor(static_cast<double>(count) *
                                         static_cast<double>(kMilliPerInchPoints) / points));
    };
    if (options->renderX != 0) limit(options->renderX, width);
    if (options->renderY != 0) limit(options->renderY, height);
    if (milli < 1) return STATUS_INVALID_PARAMETER;
    const auto whole = static_cast<std::int64_t>(milli);
    *scale = RenderScale{whole, whole};
    return STATUS_SUCCESS;
  }
  if (options->renderX != 0 || options->renderY != 0) {
    const std::int64_t x = options->renderX != 0 ? options->renderX : options->renderY;
    const std::int64_t y = options->renderY != 0 ? options->renderY : options->renderX;
    if (x < 1 || x > kMaxMilli || y < 1 || y > kMaxMilli) return STATUS_INVALID_PARAMETER;
    *scale = RenderScale{x, y};
    return STATUS_SUCCESS;
  }
  if (options->resolution == 0) return STATUS_SUCCESS;
  if (options->resolution < 1 || options->resolution > kMaxResolution) {
    return STATUS_INVALID_PARAMETER;
  }
  *scale = RenderScale{std::int64_t{options->resolution} * 1000,
                       std::int64_t{options->resolution} * 1000};
  return STATUS_SUCCESS;
}

std::string DescribeResolution(const PageGeometry& page) {
  if (page.resolutionXMilli == page.resolutionYMilli) return MilliText(page.resolutionXMilli);
  return MilliText(page.resolutionXMilli) + "x" + MilliText(page.resolutionYMilli);
}

std::int32_t MakePageGeometry(const BoundingBox& box, const LoadOptions* options,
                              PageGeometry* page) {
  RenderScale scale;
  const std::int32_t status = ResolveScale(options, box, &scale);
  if (status != STATUS_SUCCESS) return status;
  return MakePageGeometry(box, scale, page);
}

std::int32_t MakePageGeometry(const BoundingBox& box, const RenderScale& scale,
                              PageGeometry* page) {
  if (!Usable(box.llx) || !Usable(box.lly) || !Usable(box.urx) || !Usable(box.ury)) {
    return ReportFailure(REASON_BOX_COORDINATE_LIMIT, {FormatNumber(kMaxBoxCoordinate)});
  }
  if (!(box.urx > box.llx) || !(box.ury > box.lly)) return STATUS_NOT_RECOGNISED;
  double points = SidePoints(box.llx, box.urx);
  double pointsDown = SidePoints(box.lly, box.ury);
  if (!(points > 0) || !(pointsDown > 0)) return STATUS_NOT_RECOGNISED;
  double width = PointsToPixels(points, scale.xMilli);
  double height = PointsToPixels(pointsDown, scale.yMilli);
  AtLeastOnePixel(scale.xMilli, &points, &width);
  AtLeastOnePixel(scale.yMilli, &pointsDown, &height);
  const std::string w = FormatNumber(width), h = FormatNumber(height);
  PageGeometry described;
  described.resolutionXMilli = scale.xMilli, described.resolutionYMilli = scale.yMilli;
  const std::string dpi = DescribeResolution(described);
  if (width > static_cast<double>(kMaxRasterSide) || height > static_cast<double>(kMaxRasterSide)) {
    return ReportFailure(REASON_PAGE_SIDE_LIMIT, {w, h, dpi, std::to_string(kMaxRasterSide)});
  }
  if (width * height > static_cast<double>(kMaxRasterPixels)) {
    return ReportFailure(REASON_PAGE_PIXEL_LIMIT, {w, h, dpi, std::to_string(kMaxRasterPixels)});
  }
  page->resolutionXMilli = scale.xMilli;
  page->resolutionYMilli = scale.yMilli;
  page->originX = box.llx;
  page->originY = box.lly;
  page->widthPoints = points;
  page->heightPoints = pointsDown;
  page->width = static_cast<std::int32_t>(width);
  page->height = static_cast<std::int32_t>(height);
  return STATUS_SUCCESS;
}

}  // namespace postscript
