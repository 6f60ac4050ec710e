// The page a render produces: a bounding box in points, rounded outward to whole points,
// scaled to whole pixels at the resolution.
#ifndef RUZIVO_PAGE_GEOMETRY_H
#define RUZIVO_PAGE_GEOMETRY_H

#include <cstdint>
#include <string>

namespace ruzivo {

struct BoundingBox {
  double llx = 0, lly = 0, urx = 0, ury = 0;
};

// The shortest decimal that reads back as the same double: whole numbers without a point
// or exponent ("612"), others as %g gives them ("10.5", "1e-07").
std::string FormatNumber(double v);

// "0 0 612 792": the corners, each as FormatNumber gives it.
std::string DescribeBox(const BoundingBox& box);

// The page for PostScript that gives no bounding box: the paper named by $PAPERSIZE, else
// by the first word of /etc/papersize (a3, a4, a5, legal, letter), else US Letter; the size
// Ghostscript itself would give such a page.
struct DefaultPaper {
  std::string name;
  BoundingBox box;
};
DefaultPaper FindDefaultPaper();

struct PageGeometry {
  std::int32_t resolution = 0;  // dots per inch
  std::int64_t originX = 0;     // lower-left corner in whole points
  std::int64_t originY = 0;
  std::int32_t width = 0;  // pixels
  std::int32_t height = 0;
};

// The resolution the host asks for: 0 means the default; STATUS_INVALID_PARAMETER outside
// 1..kMaxResolution.
std::int32_t ResolveResolution(std::int32_t requested, std::int32_t* resolution);

// STATUS_SUCCESS with the page; STATUS_NOT_RECOGNISED for an empty or inverted box;
// STATUS_LIMIT_EXCEEDED when a coordinate or the raster is beyond the limits, with the limit
// left in the failure note.
std::int32_t MakePageGeometry(const BoundingBox& box, std::int32_t resolution, PageGeometry* page);

}  // namespace ruzivo

#endif  // RUZIVO_PAGE_GEOMETRY_H
