// The PNG writer against libpng's reader: every level, every layout, widths from one byte
// to a few thousand, and pieces small enough that each image is cut into many (each primed
// with the data before it) as large images are.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/png_row_filter.h"
#include "codecs/png_thread_share.h"
#include "codecs/raster_writer.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using host::PixelLayout;

// Rows that make every filter win somewhere: flat runs, ramps across and down, noise, and
// edges, varying from row to row.
std::vector<Bytes> MixedRows(std::size_t rowBytes, std::int32_t height, std::uint32_t seed) {
  std::vector<Bytes> rows(static_cast<std::size_t>(height), Bytes(rowBytes));
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < rowBytes; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const std::uint32_t kind = (static_cast<std::uint32_t>(y) / 3 + x / 40) % 4;
      std::uint32_t v = 0;
      if (kind == 0) v = 200;                                              // flat
      if (kind == 1) v = static_cast<std::uint32_t>(x * 3 + y);            // ramp
      if (kind == 2) v = state;                                            // noise
      if (kind == 3) v = static_cast<std::uint32_t>(y * 7) + (state & 7);  // ramp down, grain
      rows[static_cast<std::size_t>(y)][x] = static_cast<std::uint8_t>(v);
    }
  }
  return rows;
}

// libpng's decoding of the open file, its CRC and Adler-32 checks on; empty when it fails.
std::vector<Bytes> DecodedFrom(std::FILE* f, int* colorType) {
  std::vector<Bytes> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  *colorType = png_get_color_type(png, info);
  rows.assign(png_get_image_height(png, info), Bytes(png_get_rowbytes(png, info)));
  for (Bytes& row : rows) png_read_row(png, row.data(), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return rows;
}

// Writes the rows through the writer to a new file at `path`: true when every call
// succeeded.
bool WrittenPng(const std::string& path, int level, std::size_t pieceBytes,
                const host::RasterGeometry& geometry, const std::vector<Bytes>& rows) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  auto writer = host::MakePngWriter(f, level, pieceBytes);
  host::HostResult r = writer->Begin(geometry);
  for (const Bytes& row : rows) {
    if (r.ok()) r = writer->WriteRow(row.data());
  }
  if (r.ok()) r = writer->End();
  writer.reset();
  return std::fclose(f) == 0 && r.ok();
}

std::vector<Bytes> Decoded(const std::string& path, int* colorType) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  std::vector<Bytes> rows = DecodedFrom(f, colorType);
  std::fclose(f);
  return rows;
}

TEST(PngWriter, EveryLevelLayoutAndWidthDecodesToThePixelsWritten) {
  const std::pair<PixelLayout, int> layouts[] = {{PixelLayout::kGrey8, PNG_COLOR_TYPE_GRAY},
                                                 {PixelLayout::kRgb8, PNG_COLOR_TYPE_RGB},
                                                 {PixelLayout::kRgba8, PNG_COLOR_TYPE_RGB_ALPHA}};
  std::vector<std::int32_t> widths;
  for (std::int32_t w = 1; w <= 70; ++w) widths.push_back(w);
  widths.push_back(2999);
  testsupport::TempDir dir;
  const std::string path = dir.Path("out.png");
  for (int level = 1; level <= 9; ++level) {
    for (const auto& [layout, colorType] : layouts) {
      for (const std::int32_t width : widths) {
        const std::size_t rowBytes =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(layout);
        const std::int32_t height = width < 70 ? 9 : 40;
        const std::vector<Bytes> rows =
            MixedRows(rowBytes, height, static_cast<std::uint32_t>(width));
        // Pieces of a few rows (the window's worth of rows before each as its dictionary
        // for narrow ones), and the writer's own size (one piece).
        for (const std::size_t pieceBytes : {rowBytes * 2 + 1, std::size_t{0}}) {
          const bool written = WrittenPng(path, level, pieceBytes, {width, height, layout}, rows);
          const std::string what = "level " + std::to_string(level) + ", " +
                                   std::to_string(static_cast<int>(layout)) + " bytes a pixel, " +
                                   std::to_string(width) + " wide, pieces " +
                                   std::to_string(pieceBytes);
          ASSERT_TRUE(written) << what;
          int decodedType = -1;
          ASSERT_TRUE(Decoded(path, &decodedType) == rows) << what;
          EXPECT_EQ(decodedType, colorType) << what;
        }
      }
    }
  }
}

// A narrow image cut into thousands of pieces, each needing thousands of rows before it to
// fill its dictionary.
TEST(PngWriter, ANarrowTallImageInManyPiecesDecodes) {
  testsupport::TempDir dir;
  const std::string path = dir.Path("tall.png");
  const std::vector<Bytes> rows = MixedRows(2, 60000, 3);
  for (const int level : {1, 6}) {
    const bool written = WrittenPng(path, level, 4001, {2, 60000, PixelLayout::kGrey8}, rows);
    ASSERT_TRUE(written) << level;
    int decodedType = -1;
    EXPECT_TRUE(Decoded(path, &decodedType) == rows) << level;
  }
}

// Pieces large enough to be sampled, of noise (a quicker coder taken), flat rows, ramps and
// a repeated tile (the search, or both strategies), one after another, each primed with the
// one before.
TEST(PngWriter, PiecesOfEachCoderJoinIntoOneStream) {
  testsupport::TempDir dir;
  const std::string path = dir.Path("mixed.png");
  constexpr std::int32_t kWidth = 1500;
  constexpr std::int32_t kHeight = 1800;
  std::vector<Bytes> rows = MixedRows(kWidth, kHeight, 9);
  std::uint32_t state = 12345;
  for (std::int32_t y = 0; y < kHeight; ++y) {
    Bytes& row = rows[static_cast<std::size_t>(y)];
    for (std::int32_t x = 0; x < kWidth; ++x) {
      state = state * 1103515245u + 12345u;
      const std::int32_t band = y / 300;
      auto& byte = row[static_cast<std::size_t>(x)];
      if (band % 4 == 0) byte = static_cast<std::uint8_t>(state >> 24);
      if (band % 4 == 1) byte = x < kWidth / 2 ? 255 : 0;
      // A tile of noise repeated across and down: repeats beyond runs, for the search.
      if (band % 4 == 3) byte = static_cast<std::uint8_t>((x % 37) * 2654435761u >> (y % 5 + 20));
    }
  }
  for (const int level : {2, 6, 9}) {
    const bool written =
        WrittenPng(path, level, 300 * 1024, {kWidth, kHeight, PixelLayout::kGrey8}, rows);
    ASSERT_TRUE(written) << level;
    int decodedType = -1;
    EXPECT_TRUE(Decoded(path, &decodedType) == rows) << level;
  }
}

// Writers side by side: each counts itself, and takes job threads only from processors
// left free, none once they are all held, and they come back as writers leave.
TEST(PngThreadShare, WritersTakeNoMoreThreadsThanProcessorsLeftFree) {
  const unsigned processors = host::PngThreadShare::Processors();
  {
    host::PngThreadShare first(processors + 5);
    EXPECT_EQ(first.threads(), processors - 1);
    host::PngThreadShare second(3);
    EXPECT_EQ(second.threads(), 0u);
  }
  host::PngThreadShare again(2);
  EXPECT_EQ(again.threads(), std::min(2u, processors - 1));
}

// With every processor held by other writers, a writer of many pieces compresses them all
// on its own thread, one after another, into the same stream.
TEST(PngWriter, WithNoThreadsFreeEveryPieceIsCompressedInTurn) {
  const host::PngThreadShare others(host::PngThreadShare::Processors());
  testsupport::TempDir dir;
  const std::string path = dir.Path("alone.png");
  const std::vector<Bytes> rows = MixedRows(3 * 300, 200, 5);
  for (const int level : {1, 6}) {
    const bool written = WrittenPng(path, level, 3 * 300 * 7, {300, 200, PixelLayout::kRgb8}, rows);
    ASSERT_TRUE(written) << level;
    int decodedType = -1;
    EXPECT_TRUE(Decoded(path, &decodedType) == rows) << level;
  }
}

// Each of PNG's five filters of a row, written the plain way, byte by byte.
std::vector<Bytes> EveryFilter(const Bytes& row, const Bytes& prior, std::size_t step) {
  std::vector<Bytes> out(5, Bytes(row.size()));
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int x = row[i];
    const int a = i >= step ? row[i - step] : 0;
    const int b = prior[i];
    const int c = i >= step ? prior[i - step] : 0;
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    const int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    const int predicted[5] = {0, a, b, (a + b) / 2, paeth};
    for (int f = 0; f < 5; ++f) out[f][i] = static_cast<std::uint8_t>(x - predicted[f]);
  }
  return out;
}

std::uint64_t Score(const Bytes& bytes) {
  std::uint64_t sum = 0;
  for (const std::uint8_t byte : bytes)
    sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(byte)));
  return sum;
}

// Against the plain filters: the filter chosen has the least score, and its bytes are
// written, at every width around the vector loops' edges, for each pixel size and each set of
// loops, into a row apart and in place, on the first row (nothing above), on rows unlike and
// like the one above.
TEST(PngRowFilter, ChoosesTheLeastScoreAndWritesThatFiltersBytes) {
  using host::PngRowLanes;
  for (const PngRowLanes lanes : {PngRowLanes::kWidest, PngRowLanes::kSse2, PngRowLanes::kBytes}) {
    for (const std::size_t pixelBytes : {1u, 3u, 4u}) {
      for (std::size_t width = 1; width <= 90; width += (width < 40 ? 1 : 7)) {
        const std::size_t rowBytes = width * pixelBytes;
        std::vector<Bytes> rows = MixedRows(rowBytes, 40, static_cast<std::uint32_t>(width));
        rows[7] = rows[6];
        host::PngRowFilter filter(rowBytes, pixelBytes, lanes);
        for (std::size_t y = 0; y < rows.size(); ++y) {
          const Bytes prior = y > 0 ? rows[y - 1] : Bytes(rowBytes, 0);
          const std::vector<Bytes> expected = EveryFilter(rows[y], prior, pixelBytes);
          std::uint64_t least = Score(expected[0]);
          for (const Bytes& e : expected) least = std::min(least, Score(e));
          Bytes apart(rowBytes + 1);
          filter.Filter(rows[y].data(), y > 0 ? prior.data() : nullptr, apart.data());
          Bytes inPlace(1);
          inPlace.insert(inPlace.end(), rows[y].begin(), rows[y].end());
          filter.Filter(inPlace.data() + 1, y > 0 ? prior.data() : nullptr, inPlace.data());
          const std::string what = "lanes " + std::to_string(static_cast<int>(lanes)) + ", " +
                                   std::to_string(pixelBytes) + " bytes a pixel, " +
                                   std::to_string(width) + " wide, row " + std::to_string(y);
          ASSERT_LT(apart[0], 5) << what;
          EXPECT_EQ(Score(expected[apart[0]]), least) << what;
          EXPECT_TRUE(Bytes(apart.begin() + 1, apart.end()) == expected[apart[0]]) << what;
          EXPECT_TRUE(inPlace == apart) << what;
        }
      }
    }
  }
}

}  // namespace
