// Small TIFF files that claim a great deal of work: tiled images that the RGBA reader would
// decode again for every band, a decode that outlasts its time limit, and pixels out of all
// proportion to the file's bytes.
#include <tiffio.h>
#include <zlib.h>

#include <chrono>

#include "call_settings.h"
#include "host_reasons.h"
#include "sibling_harness.h"

namespace {

using testsupport::TempDir;

struct TiledBomb {
  std::uint32_t width, height, tileWidth, tileLength;
  std::uint16_t compression = COMPRESSION_ADOBE_DEFLATE;
};

// Every tile holds zeros, compressed once and written raw, so that the file stays small and
// quick to make whatever it claims.
bool WriteTiledBomb(const std::string& path, const TiledBomb& bomb) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, bomb.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, bomb.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, bomb.compression);
  TIFFSetField(tiff, TIFFTAG_TILEWIDTH, bomb.tileWidth);
  TIFFSetField(tiff, TIFFTAG_TILELENGTH, bomb.tileLength);
  const std::vector<Bytef> zeros(std::size_t{bomb.tileWidth} * bomb.tileLength, 0);
  std::vector<Bytef> packed(compressBound(zeros.size()));
  uLongf packedBytes = packed.size();
  bool ok = compress(packed.data(), &packedBytes, zeros.data(), zeros.size()) == Z_OK;
  for (ttile_t t = 0; ok && t < TIFFNumberOfTiles(tiff); ++t) {
    ok = TIFFWriteRawTile(tiff, t, packed.data(), static_cast<tmsize_t>(packedBytes)) > 0;
  }
  TIFFClose(tiff);
  return ok;
}

// Counts rows and keeps none.
extern "C" std::int32_t HOST_CALL CountRow(FileInfo*, BitmapDesc*, std::uint8_t*, std::uint32_t,
                                           std::int32_t, std::int32_t, void* userData) {
  ++*static_cast<std::uint64_t*>(userData);
  return 1;
}

struct Outcome {
  std::int32_t status;
  std::uint64_t rows;
  double seconds;
};

Outcome LoadCountingRows(const std::string& path) {
  BitmapDesc bitmap{};
  bitmap.structSize = sizeof(BitmapDesc);
  bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
  FileInfo info{};
  ExtraData extra{};
  auto request = std::make_unique<LoadRequest>();
  std::memset(request.get(), 0, sizeof(LoadRequest));
  const std::u16string name = testsupport::U16(path);
  std::uint64_t rows = 0;
  request->fileName = name.c_str();
  request->bitmap = &bitmap;
  request->rowCallback = &CountRow;
  request->userData = &rows;
  request->info = &info;
  request->extra = &extra;
  const auto start = std::chrono::steady_clock::now();
  const std::int32_t status = harness::Tiff().load()(request.get());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  V_BitmapFree(&bitmap);
  return {status, rows, took.count()};
}

TEST(TiffBombs, ARowOfTilesBeyondTheBandIsRefusedBeforeAnyDecoding) {
  ASSERT_TRUE(harness::Tiff().loaded());
  TempDir dir;
  // 16 tiles of 16 MB each in a 270 KB file; bands of the old 16 MB would have decoded every
  // tile 64 times (16 GB of inflate).
  const std::string path = dir.Path("wide.tif");
  ASSERT_TRUE(WriteTiledBomb(path, {65536, 4096, 4096, 4096}));
  const Outcome outcome = LoadCountingRows(path);
  EXPECT_EQ(outcome.status, STATUS_LIMIT_EXCEEDED);
  char details[kMaxReasonDetailBytes];
  EXPECT_EQ(V_TakeFailureReason(details, sizeof details), REASON_TIFF_BAND_LIMIT);
  EXPECT_EQ(outcome.rows, 0u);
  EXPECT_LT(outcome.seconds, 5.0);
}

TEST(TiffBombs, ADecodePastItsTimeLimitEndsThere) {
  ASSERT_TRUE(harness::Tiff().loaded());
  TempDir dir;
  // Four gigapixels of 1 MB tiles, each read once: legal, but far longer than a second (a
  // fast machine inflates one gigapixel of zeros in less).
  constexpr std::uint32_t kHeight = 262144;
  const std::string path = dir.Path("tall.tif");
  ASSERT_TRUE(WriteTiledBomb(path, {16384, kHeight, 1024, 1024}));
  CallSettings oneSecond{};
  oneSecond.tiffSeconds = 1;
  const limits::CallSettingsScope limit(oneSecond);
  const Outcome outcome = LoadCountingRows(path);
  EXPECT_EQ(outcome.status, STATUS_RENDER_TIMEOUT);
  char details[kMaxReasonDetailBytes];
  EXPECT_EQ(V_TakeFailureReason(details, sizeof details), REASON_TIFF_TIME_LIMIT);
  EXPECT_STREQ(details, "1");
  EXPECT_GT(outcome.rows, 0u);
  EXPECT_LT(outcome.rows, kHeight);
  EXPECT_LT(outcome.seconds, 10.0);  // the limit plus one band, with a generous margin
}

TEST(TiffBombs, PixelsOutOfProportionToTheBytesAreRefusedAtIdentification) {
  ASSERT_TRUE(harness::Tiff().loaded());
  TempDir dir;
  // One 8-bit strip claimed for 2^32 pixels: a few hundred bytes of file.
  const std::string path = dir.Path("claims.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 65536u);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 65536u);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 65536u);
  const std::uint8_t garbage[64] = {};
  ASSERT_GT(TIFFWriteRawStrip(tiff, 0, const_cast<std::uint8_t*>(garbage), sizeof garbage), 0);
  TIFFClose(tiff);
  EXPECT_EQ(harness::RunInfo(harness::Tiff(), path).status, STATUS_LIMIT_EXCEEDED);
  EXPECT_EQ(LoadCountingRows(path).status, STATUS_LIMIT_EXCEEDED);
}

}  // namespace
