// Compares delivered 24-bit rows with the sample picture scaled to the rendered size.
#ifndef SIBLINGS_RASTER_PICTURE_CHECK_H
#define SIBLINGS_RASTER_PICTURE_CHECK_H

#include <gtest/gtest.h>

#include <cstring>

#include "samples.h"
#include "sibling_harness.h"

namespace harness {

// Checks every pixel whose whole 5 x 5 neighbourhood has one colour in the picture, with the
// picture scaled to the rendered size: edges may be anti-aliased or rounded either way.
inline void ExpectPicture(const harness::LoadResult& load, const fixtures::SamplePicture& picture) {
  const int width = load.bitmap.width;
  const int height = load.bitmap.height;
  ASSERT_EQ(load.rows.size(), static_cast<std::size_t>(height));
  int checked = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int px = x * picture.width / width;
      const int py = y * picture.height / height;
      std::uint8_t want[3];
      picture.ColourAt(px, py, want);
      bool uniform = true;
      for (int dy = -2; dy <= 2 && uniform; ++dy) {
        for (int dx = -2; dx <= 2 && uniform; ++dx) {
          std::uint8_t near[3];
          picture.ColourAt(px + dx, py + dy, near);
          uniform = std::memcmp(near, want, 3) == 0 && px + dx >= 0 && py + dy >= 0 &&
                    px + dx < picture.width && py + dy < picture.height;
        }
      }
      if (!uniform) continue;
      ++checked;
      ASSERT_EQ(0, std::memcmp(load.rows[y].data() + 3 * x, want, 3))
          << "pixel " << x << "," << y << " is " << int(load.rows[y][3 * x]) << ","
          << int(load.rows[y][3 * x + 1]) << "," << int(load.rows[y][3 * x + 2]);
    }
  }
  EXPECT_GT(checked, width * height / 2);
}

}  // namespace harness

#endif  // SIBLINGS_RASTER_PICTURE_CHECK_H
