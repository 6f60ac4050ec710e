// The load row callback against filters that behave and filters that do not: rows checked
// against the bitmap they belong to, and an image accepted only when every row came.
#include <gtest/gtest.h>

#include <cstdio>

#include "roads/row_sink.h"
#include "test_support.h"

namespace {

using testsupport::Bytes;

// Both flags are needed for a row the sink accepts: ROW_FLAG_DATA alone is answered with
// STATUS_UNSUPPORTED in the "part of a row" case below.
constexpr std::uint32_t kWhole = ROW_FLAG_DATA | ROW_FLAG_WHOLE_ROW;

// The palette maps index i to grey i, so the row bytes are also the grey levels, and a PGM made
// from this bitmap should hold the row bytes unchanged. Tests change single fields of the result
// to get a bitmap the sink must refuse.
BitmapDesc GreyBitmap(std::int32_t width, std::int32_t height) {
  BitmapDesc b{};
  b.structSize = sizeof b;
  b.width = width;
  b.height = height;
  b.bitsPerPixel = 8;
  b.colors = 256;
  b.rowOrder = ROW_ORDER_TOP_DOWN;
  for (int i = 0; i < PALETTE_CAPACITY; ++i) {
    const auto g = static_cast<std::uint8_t>(i);
    b.palette[i] = PaletteEntry{g, g, g, 0};
  }
  return b;
}

class Sink : public testing::Test {
 protected:
  void SetUp() override { stream_ = std::tmpfile(); }
  void TearDown() override { std::fclose(stream_); }
  Bytes Written() {
    std::fflush(stream_);
    std::rewind(stream_);
    Bytes bytes;
    // The byte is held in an int so that 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(stream_)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
  }
  // The row is taken by value because the callback wants a writable pointer, which a braced list
  // at the call cannot give. The copy lives until the callback returns. One row is handed over at
  // a time, and the sink travels as the callback's last argument.
  std::int32_t Row(host::RowSink& sink, BitmapDesc& bitmap, Bytes row, std::int32_t index,
                   std::uint32_t flags = kWhole) {
    return host::SinkRowCallback(nullptr, &bitmap, row.data(), flags, index, 1, &sink);
  }
  std::FILE* stream_ = nullptr;
};

TEST_F(Sink, StreamsEveryRowOfAWellBehavedFilter) {
  host::RowSink sink(host::RasterFormat::kPgm, false, stream_);
  BitmapDesc bitmap = GreyBitmap(2, 2);
  ASSERT_EQ(Row(sink, bitmap, {1, 2}, 0, kWhole | ROW_FLAG_FIRST_ROW), STATUS_SUCCESS);
  ASSERT_EQ(Row(sink, bitmap, {3, 4}, 1, kWhole | ROW_FLAG_LAST_ROW), STATUS_SUCCESS);
  ASSERT_TRUE(sink.Finish().ok());
  // The header takes 11 bytes and the 2 x 2 pixels take 4, hence the length of 15.
  EXPECT_EQ(Written(), testsupport::ToBytes(std::string("P5\n2 2\n255\n\x01\x02\x03\x04", 15)));
}

// Rows go straight to the stream, so the first must be row 0 of a top-down bitmap and be complete.
// A wrong order or a partial row is STATUS_UNSUPPORTED, while an impossible index is
// STATUS_CORRUPT.
TEST_F(Sink, RefusesRowsThatCannotBeStreamedInOrder) {
  struct Case {
    const char* name;
    std::int32_t rowOrder;
    std::int32_t firstIndex;
    std::uint32_t flags;
    std::int32_t status;
  } cases[] = {
      {"bottom row first", ROW_ORDER_BOTTOM_UP, 0, kWhole, STATUS_UNSUPPORTED},
      {"index 1 first", ROW_ORDER_TOP_DOWN, 1, kWhole, STATUS_CORRUPT},
      {"negative index", ROW_ORDER_TOP_DOWN, -1, kWhole, STATUS_CORRUPT},
      {"part of a row", ROW_ORDER_TOP_DOWN, 0, ROW_FLAG_DATA, STATUS_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    host::RowSink sink(host::RasterFormat::kPng, false, stream_);
    BitmapDesc bitmap = GreyBitmap(2, 2);
    bitmap.rowOrder = c.rowOrder;
    EXPECT_EQ(Row(sink, bitmap, {1, 2}, c.firstIndex, c.flags), c.status) << c.name;
    EXPECT_EQ(sink.Finish().status, c.status) << c.name;  // the first failure stands
  }
}

// The bitmap's height decides, not the row flags: no call here sets ROW_FLAG_LAST_ROW. One row of
// three fails at Finish, whereas row 1 of a bitmap one row high fails at the row itself.
TEST_F(Sink, FailsAnImageWithMissingOrExtraRows) {
  {
    host::RowSink sink(host::RasterFormat::kPgm, false, stream_);
    BitmapDesc bitmap = GreyBitmap(2, 3);
    ASSERT_EQ(Row(sink, bitmap, {1, 2}, 0), STATUS_SUCCESS);
    EXPECT_EQ(sink.Finish().status, STATUS_CORRUPT);
  }
  {
    host::RowSink sink(host::RasterFormat::kPgm, false, stream_);
    BitmapDesc bitmap = GreyBitmap(2, 1);
    ASSERT_EQ(Row(sink, bitmap, {1, 2}, 0), STATUS_SUCCESS);
    EXPECT_EQ(Row(sink, bitmap, {3, 4}, 1), STATUS_CORRUPT);
  }
  {
    host::RowSink sink(host::RasterFormat::kPgm, false, stream_);
    EXPECT_EQ(sink.Finish().status, STATUS_CORRUPT);  // no row at all
  }
}

TEST_F(Sink, RefusesABitmapItCannotWriteBeforeWritingAnything) {
  host::RowSink sink(host::RasterFormat::kPgm, false, stream_);
  BitmapDesc bitmap = GreyBitmap(2, 1);
  bitmap.bitsPerPixel = 16;
  // The row holds two 16-bit pixels, so only the depth is at fault. The empty stream then shows
  // that the depth is checked before even the PGM header goes out.
  EXPECT_EQ(Row(sink, bitmap, {1, 2, 3, 4}, 0), STATUS_BITS_PER_PIXEL);
  EXPECT_TRUE(Written().empty());
  EXPECT_EQ(host::SinkRowCallback(nullptr, &bitmap, nullptr, kWhole, 0, 1, nullptr),
            STATUS_INVALID_PARAMETER);
}

}  // namespace
