// The kernel's bitmaps: set-up with reachable pixel storage, and palettes.
#include <gtest/gtest.h>

#include "test_support.h"
#include "zazuze.h"

namespace {

TEST(KernelBitmaps, InitSetsGeometryAndStorage) {
  BitmapDesc bitmap{};
  bitmap.structSize = sizeof bitmap;
  ASSERT_EQ(V_BitmapInit(&bitmap, bitmap.structSize, 10, 3, 24), STATUS_SUCCESS);
  EXPECT_EQ(bitmap.width, 10);
  EXPECT_EQ(bitmap.height, 3);
  // 10 pixels of 24 bits take 30 bytes, padded to 32.
  EXPECT_EQ(bitmap.bytesPerRow, 32u);
  EXPECT_EQ(bitmap.colors, 0);
  ASSERT_NE(bitmap.pixels, nullptr);
  bitmap.pixels[bitmap.pixelBytes - 1] = 7;  // reachable storage
  ASSERT_EQ(V_BitmapInit(&bitmap, bitmap.structSize, 5, 5, 8), STATUS_SUCCESS);
  EXPECT_EQ(bitmap.colors, 256);
  // Five one-byte pixels pad to 8 bytes a row, and 5 rows make 40.
  EXPECT_EQ(bitmap.pixelBytes, 40u);
  V_BitmapFree(&bitmap);
  EXPECT_EQ(bitmap.pixels, nullptr);
}

TEST(KernelBitmaps, RowsOnlyAndRefusedSizes) {
  BitmapDesc bitmap{};
  bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
  // This size would need 400,000 bytes a row and 40,000,000,000 in all, more than 32 bits can
  // count; with rows only, no pixels are allocated and it succeeds.
  EXPECT_EQ(V_BitmapInit(&bitmap, sizeof bitmap, 100000, 100000, 32), STATUS_SUCCESS);
  EXPECT_EQ(bitmap.pixels, nullptr);
  bitmap.flags = 0;
  // The same size without the flag must be refused, leaving pixels null.
  EXPECT_EQ(V_BitmapInit(&bitmap, sizeof bitmap, 100000, 100000, 32), STATUS_NO_MEMORY);
  EXPECT_EQ(bitmap.pixels, nullptr);
  EXPECT_EQ(V_BitmapInit(&bitmap, sizeof bitmap, -1, 1, 8), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(V_BitmapInit(&bitmap, sizeof bitmap, 1, 1, 7), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(V_BitmapInit(nullptr, 0, 1, 1, 8), STATUS_INVALID_PARAMETER);
}

TEST(KernelBitmaps, PaletteIsCopiedUpToCapacity) {
  BitmapDesc bitmap{};
  PaletteEntry colours[300] = {};
  // The cast wraps at 256, so entry 255 has red 255 and entry 256 starts again at 0.
  for (int i = 0; i < 300; ++i) colours[i].red = static_cast<std::uint8_t>(i);
  EXPECT_EQ(V_BitmapSetPalette(&bitmap, colours, 2), STATUS_SUCCESS);
  EXPECT_EQ(bitmap.palette[1].red, 1);
  // The source's third entry has red 2, so 0 here shows the copy stopped after two.
  EXPECT_EQ(bitmap.palette[2].red, 0);
  // Too many entries are reported, yet the 256 that fit are still copied, as the last entry shows.
  EXPECT_EQ(V_BitmapSetPalette(&bitmap, colours, 300), STATUS_LIMIT_EXCEEDED);
  EXPECT_EQ(bitmap.palette[255].red, 255);
}

}  // namespace
