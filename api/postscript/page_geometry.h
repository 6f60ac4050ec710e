// The page a render produces: a bounding box in points, its sides scaled to pixels at the
// resolution and rounded to the nearest whole pixel, as Ghostscript's -dEPSCrop gives it.
#ifndef RUDUZU_POSTSCRIPT_PAGE_GEOMETRY_H
#define RUDUZU_POSTSCRIPT_PAGE_GEOMETRY_H

#include <cstdint>
#include <string>

#include "host_records.h"

namespace postscript {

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

// The paper of that name (a3, a4, a5, legal, letter, in any case) at the size Ghostscript
// gives it; false for any other name.
bool FindPaper(std::string name, DefaultPaper* paper);

struct PageGeometry {
  std::int64_t resolutionXMilli = 0;  // thousandths of a dot per inch, across
  std::int64_t resolutionYMilli = 0;  // and down
  double originX = 0;                 // the box's lower-left corner in points, as given
  double originY = 0;
  double widthPoints = 0;   // the box's sides in points, as the PostScript computes
  double heightPoints = 0;  // them (MakePageGeometry)
  std::int32_t width = 0;   // pixels
  std::int32_t height = 0;
};

// The scale the host asks for through LoadOptions (null: the default), in thousandths of a
// dot per inch on each axis.
struct RenderScale {
  std::int64_t xMilli = 0;
  std::int64_t yMilli = 0;
};

// STATUS_INVALID_PARAMETER when the options' resolution is outside 1..kMaxResolution dpi
// (0: the default), or their thousandths outside 1..kMaxResolution x 1000. With
// LOADRENDER_FIT_SIZE the scale is the largest at which the box's exact sides fit renderX x
// renderY pixels (0 sides free; one side is then exactly its count), the same on both axes.
std::int32_t ResolveScale(const LoadOptions* options, const BoundingBox& box, RenderScale* scale);

// STATUS_SUCCESS with the page: each side in pixels is its length in points (the corners as
// single-precision reals, as the PostScript reads them) times the scale over 72, rounded to the
// nearest with a half rounding up, and at least 1; the origin is the box's exact lower-left
// corner. STATUS_NOT_RECOGNISED for an empty or inverted box; STATUS_LIMIT_EXCEEDED when a
// coordinate or the raster is beyond the limits, with the limit left in the failure note.
std::int32_t MakePageGeometry(const BoundingBox& box, const RenderScale& scale, PageGeometry* page);

// Resolves the options' scale for the box and makes its page (the two steps above).
std::int32_t MakePageGeometry(const BoundingBox& box, const LoadOptions* options,
                              PageGeometry* page);

// "150" or "150.5x300": the page's resolution as Ghostscript's -r takes it.
std::string DescribeResolution(const PageGeometry& page);

}  // namespace postscript

#endif  // RUDUZU_POSTSCRIPT_PAGE_GEOMETRY_H
