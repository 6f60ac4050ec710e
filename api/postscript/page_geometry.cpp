// Bounding box to raster size: outward rounding to points, then points to pixels, rounded up.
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

// Pixels for a length in whole points, rounded up; the length is at most 2 x kMaxBoxCoordinate
// and the scale at most kMaxFitMilli, so the product fits easily in 64 bits.
std::int64_t PointsToPixels(std::int64_t points, std::int64_t milli) {
  return (points * milli + kMilliPerInchPoints - 1) / kMilliPerInchPoints;
}

// The box's corner and sides in whole points, rounded outward.
void WholePoints(const BoundingBox& box, std::int64_t* left, std::int64_t* bottom,
                 std::int64_t* width, std::int64_t* height) {
  *left = static_cast<std::int64_t>(std::floor(box.llx));
  *bottom = static_cast<std::int64_t>(std::floor(box.lly));
  *width = static_cast<std::int64_t>(std::ceil(box.urx)) - *left;
  *height = static_cast<std::int64_t>(std::ceil(box.ury)) - *bottom;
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

DefaultPaper FindDefaultPaper() {
  static const struct {
    const char* name;
    double width, height;
  } kPapers[] = {{"a3", 842, 1191},
                 {"a4", 595, 842},
                 {"a5", 420, 595},
                 {"legal", 612, 1008},
                 {"letter", 612, 792}};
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
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& paper : kPapers) {
    if (name == paper.name) return {paper.name, BoundingBox{0, 0, paper.width, paper.height}};
  }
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
    std::int64_t left = 0, bottom = 0, width = 0, height = 0;
    WholePoints(box, &left, &bottom, &width, &height);
    if (options->renderX > kMaxRasterSide || options->renderY > kMaxRasterSide ||
        (options->renderX == 0 && options->renderY == 0)) {
      return STATUS_INVALID_PARAMETER;
    }
    // The largest thousandths at which each fixed side rounds up to exactly its count.
    std::int64_t milli = kMaxFitMilli;
    if (options->renderX != 0) {
      milli = std::min(milli, std::int64_t{options->renderX} * kMilliPerInchPoints / width);
    }
    if (options->renderY != 0) {
      milli = std::min(milli, std::int64_t{options->renderY} * kMilliPerInchPoints / height);
    }
    if (milli < 1) return STATUS_INVALID_PARAMETER;
    *scale = RenderScale{milli, milli};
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
  std::int64_t left = 0, bottom = 0, points = 0, pointsDown = 0;
  WholePoints(box, &left, &bottom, &points, &pointsDown);
  const std::int64_t width = PointsToPixels(points, scale.xMilli);
  const std::int64_t height = PointsToPixels(pointsDown, scale.yMilli);
  const std::string w = std::to_string(width), h = std::to_string(height);
  PageGeometry described;
  described.resolutionXMilli = scale.xMilli, described.resolutionYMilli = scale.yMilli;
  const std::string dpi = DescribeResolution(described);
  if (width > kMaxRasterSide || height > kMaxRasterSide) {
    return ReportFailure(REASON_PAGE_SIDE_LIMIT, {w, h, dpi, std::to_string(kMaxRasterSide)});
  }
  if (width * height > kMaxRasterPixels) {
    return ReportFailure(REASON_PAGE_PIXEL_LIMIT, {w, h, dpi, std::to_string(kMaxRasterPixels)});
  }
  page->resolutionXMilli = scale.xMilli;
  page->resolutionYMilli = scale.yMilli;
  page->originX = left;
  page->originY = bottom;
  page->width = static_cast<std::int32_t>(width);
  page->height = static_cast<std::int32_t>(height);
  return STATUS_SUCCESS;
}

}  // namespace postscript
