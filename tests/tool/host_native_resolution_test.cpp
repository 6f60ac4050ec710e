// The scale chosen from a page's images: the largest one's points a sample, across and down
// apart, its turns and skews refused, and the renderer's range kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roads/native_resolution.h"

namespace {

// Checks how a resolution in thousandths of a dpi is derived from the images drawn on a page. The
// helper builds an 8-bit image with one component from its size in samples and the six numbers of
// its placement matrix. A table pairs lists of such images and a page size with the expected scale
// and warning. One loop feeds the table to host::NativeScaleOf, so a new case needs a table entry
// and no new code.
DrawnImage Image(int width, int height, double a, double b, double c, double d, double tx = 0,
                 double ty = 0) {
  DrawnImage image{};
  image.width = width;
  image.height = height;
  image.bits = 8;
  image.colours = 1;
  const double matrix[6] = {a, b, c, d, tx, ty};
  std::copy(std::begin(matrix), std::end(matrix), image.matrix);
  return image;
}

// The expected number is 72000 divided by the points one sample covers, with the sign dropped:
// 0.72 gives 100000 and -0.48 gives 150000. An image that overshoots the page by a rounding is
// measured by the page instead: 120 samples over 86.4 points are 0.72 each, not 87 / 120 = 0.725.
// The cropped image overhangs by 10 points on each side, too much for a rounding, and keeps its
// own 72 dpi.
TEST(NativeScale, TheLargestStraightImageGivesOneSampleAPixel) {
  struct Case {
    const char* what;
    std::vector<DrawnImage> images;
    std::int64_t xMilli, yMilli;
    std::string warning;  // a part of it; empty: none
    double pageWidth = 10000, pageHeight = 10000;
  } cases[] = {
      {"one sample a point", {Image(37, 23, 1, 0, 0, -1)}, 72000, 72000, ""},
      {"100 dpi, flipped", {Image(37, 23, 0.72, 0, 0, -0.72)}, 100000, 100000, ""},
      {"mirrored", {Image(10, 10, -0.48, 0, 0, 0.48)}, 150000, 150000, ""},
      {"across and down apart", {Image(37, 23, 0.72973, 0, 0, -0.73913)}, 98667, 97412, ""},
      {"the largest of three",
       {Image(5, 5, 2, 0, 0, 2), Image(100, 50, 0.36, 0, 0, -0.36), Image(60, 60, 1, 0, 0, 1)},
       200000,
       200000,
       ""},
      {"no image", {}, 0, 0, "no image on the page: rendering at the default resolution, 72 dpi"},
      {"turned a quarter", {Image(8, 4, 0, 1, -1, 0)}, 0, 0, "(8 x 4) is rotated or skewed"},
      {"turned a little", {Image(8, 4, 0.99, 0.01, -0.01, 0.99)}, 0, 0, "rotated or skewed"},
      {"skewed", {Image(8, 4, 1, 0, 0.5, 1)}, 0, 0, "rotated or skewed"},
      {"a smaller turned image does not count",
       {Image(2, 2, 0, 1, 1, 0), Image(8, 4, 0.5, 0, 0, 0.5)},
       144000,
       144000,
       ""},
      {"finer than the renderer",
       {Image(4, 4, 0.01, 0, 0, 0.72)},
       2400000,
       100000,
       "has 7200 dpi x 100 dpi of its own, beyond the resolutions from 0.001 to 2400 dpi: "
       "rendering at 2400 dpi x 100 dpi"},
      {"coarser than the renderer",
       {Image(1, 1, 1e8, 0, 0, 1)},
       1,
       72000,
       "rendering at 0.001 dpi"},
      // 120 x 90 samples meant for 100 dpi, placed at 87 x 65 points on an 86.4 x 64.8 page.
      {"filling the page past its edges by a rounding",
       {Image(120, 90, 87.0 / 120, 0, 0, -65.0 / 90, -0.3, 65)},
       100000,
       100000,
       "",
       86.4,
       64.8},
      {"filling it across only",
       {Image(120, 90, 87.0 / 120, 0, 0, -0.72, 0, 70)},
       100000,
       100000,
       "",
       86.4,
       80},
      {"cropped by the page", {Image(100, 100, 1, 0, 0, 1, -10, -10)}, 72000, 72000, "", 80, 80},
      {"inside a page rounded out",
       {Image(37, 23, 0.72, 0, 0, -0.72, 0.1, 16.7)},
       100000,
       100000,
       "",
       27,
       17},
  };
  for (const Case& c : cases) {
    const host::NativeScale scale = host::NativeScaleOf(c.images, c.pageWidth, c.pageHeight);
    EXPECT_EQ(scale.xMilli, c.xMilli) << c.what;
    EXPECT_EQ(scale.yMilli, c.yMilli) << c.what;
    // An empty expectation needs its own check, because a search for an empty string succeeds in
    // any text and would let an unwanted warning pass.
    if (c.warning.empty()) {
      EXPECT_EQ(scale.warning, "") << c.what;
    } else {
      EXPECT_NE(scale.warning.find(c.warning), std::string::npos)
          << c.what << ": " << scale.warning;
    }
  }
}

}  // namespace
