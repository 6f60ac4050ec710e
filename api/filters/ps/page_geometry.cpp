// Bounding box to raster size: outward rounding to points, then points to pixels, rounded up.
#include "page_geometry.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "failure_reason.h"
#include "host_status.h"
#include "ruzivo_limits.h"

namespace ruzivo {

// Settles the resolution, turns a bounding box in points into a raster size, and writes numbers as
// text for messages. ResolveResolution and MakePageGeometry hand results back through a pointer,
// written only on success, so a failed call leaves the caller's value as it was. FindDefaultPaper
// supplies a box for PostScript without one, and that box has the same form as any other that
// MakePageGeometry takes. FormatNumber serves both DescribeBox and the limit reports.
std::int32_t ResolveResolution(std::int32_t requested, std::int32_t* resolution) {
  if (requested == 0) {
    *resolution = kDefaultResolution;
    return STATUS_SUCCESS;
  }
  if (requested < 1 || requested > kMaxResolution) return STATUS_INVALID_PARAMETER;
  *resolution = requested;
  return STATUS_SUCCESS;
}

namespace {

bool Usable(double v) {
  return std::isfinite(v) && std::fabs(v) <= kMaxBoxCoordinate;
}

// Pixels for a length in whole points, rounded up; the length is at most 2 x kMaxBoxCoordinate
// and the resolution at most kMaxResolution, so the product fits easily in 64 bits.
std::int64_t PointsToPixels(std::int64_t points, std::int32_t resolution) {
  // Adding 71 before the division rounds up for positive lengths: 595 points at 100 dpi give 59571
  // / 72 = 827, while 612 points give exactly 850.
  return (points * resolution + 71) / 72;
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
  // A set PAPERSIZE wins outright: when it names no listed paper the result is letter, and
  // /etc/papersize is not consulted.
  if (const char* given = std::getenv("PAPERSIZE"); given != nullptr) {
    name = given;
  } else if (std::FILE* file = std::fopen("/etc/papersize", "r"); file != nullptr) {
    char line[64] = {};
    while (std::fgets(line, sizeof line, file) != nullptr) {
      if (line[0] == '#') continue;
      // Room for the 15 characters sscanf may store and the terminating zero; the two numbers must
      // change together.
      char word[16] = {};
      if (std::sscanf(line, "%15s", word) == 1) {
        name = word;
        break;
      }
    }
    std::fclose(file);
  }
  // The cast to unsigned char matters, since tolower is undefined for negative values other than
  // EOF.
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
  // Seventeen digits identify any finite double, so the loop ends with an exact text at the latest
  // there; 10.5 fails at one and two digits and stops at three.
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

std::int32_t MakePageGeometry(const BoundingBox& box, std::int32_t resolution, PageGeometry* page) {
  // Must precede the casts below: converting NaN or a value too large for 64 bits to an integer is
  // undefined.
  if (!Usable(box.llx) || !Usable(box.lly) || !Usable(box.urx) || !Usable(box.ury)) {
    return ReportFailure(REASON_BOX_COORDINATE_LIMIT, {FormatNumber(kMaxBoxCoordinate)});
  }
  const auto left = static_cast<std::int64_t>(std::floor(box.llx));
  const auto bottom = static_cast<std::int64_t>(std::floor(box.lly));
  const auto right = static_cast<std::int64_t>(std::ceil(box.urx));
  const auto top = static_cast<std::int64_t>(std::ceil(box.ury));
  // Tested on the unrounded corners, because rounding outward would give a box from 10.2 to 10.2 a
  // width of one point.
  if (!(box.urx > box.llx) || !(box.ury > box.lly)) return STATUS_NOT_RECOGNISED;
  const std::int64_t width = PointsToPixels(right - left, resolution);
  const std::int64_t height = PointsToPixels(top - bottom, resolution);
  const std::string w = std::to_string(width), h = std::to_string(height);
  const std::string dpi = std::to_string(resolution);
  if (width > kMaxRasterSide || height > kMaxRasterSide) {
    return ReportFailure(REASON_PAGE_SIDE_LIMIT, {w, h, dpi, std::to_string(kMaxRasterSide)});
  }
  if (width * height > kMaxRasterPixels) {
    return ReportFailure(REASON_PAGE_PIXEL_LIMIT, {w, h, dpi, std::to_string(kMaxRasterPixels)});
  }
  page->resolution = resolution;
  page->originX = left;
  page->originY = bottom;
  page->width = static_cast<std::int32_t>(width);
  page->height = static_cast<std::int32_t>(height);
  return STATUS_SUCCESS;
}

}  // namespace ruzivo
