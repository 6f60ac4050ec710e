// The host layer's raster pieces: netpbm and PNG input as 8-bit grey, the writers' exact
// bytes, row conversion from each filter depth, and outputs that appear only when complete.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "base/host_limits.h"
#include "codecs/grey_source.h"
#include "codecs/raster_writer.h"
#include "codecs/row_converter.h"
#include "system/output_file.h"
#include "system/utf_text.h"
#include "test_support.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// Reads every row of the file as grey; the status of the first failure, else success.
std::int32_t ReadAllGrey(const std::string& path, Bytes* pixels, std::int32_t* width = nullptr,
                         bool* reduced = nullptr) {
  // Rows are appended to pixels, so callers pass an empty buffer, and the rows read before a
  // failure stay in it. A failure to open and a failure in a later row come back through the same
  // status.
  std::unique_ptr<host::GreySource> source;
  host::HostResult r = host::OpenGreySource(path, &source);
  if (!r.ok()) return r.status;
  if (width != nullptr) *width = source->width();
  // Asked before the first ReadRow, so the source has to know from the header alone that samples
  // will lose precision.
  if (reduced != nullptr) *reduced = source->precisionReduced();
  Bytes row(static_cast<std::size_t>(source->width()));
  for (std::int32_t y = 0; y < source->height(); ++y) {
    r = source->ReadRow(row.data());
    if (!r.ok()) return r.status;
    pixels->insert(pixels->end(), row.begin(), row.end());
  }
  return STATUS_SUCCESS;
}

// In P1 and P4 a set bit is black, so the bytes A0 40 at width 10 give 0, 255, 0, seven-bit-wide
// runs of white and a final 0, with the last six bits being padding. Maxval 2 turns the sample 1
// into 127.5, rounded up to 128. Pure red, green and blue become 76, 150 and 29. The explicit
// string lengths keep zero bytes that would otherwise end the literal.
TEST(NetpbmInput, ReadsEveryKindAsGrey) {
  struct Case {
    const char* name;
    std::string file;
    Bytes grey;
  } cases[] = {
      {"P1 with comments and packed digits",
       "P1\n# c\n3 2 #x\n101\n0 1\n# mid\n0",
       {0, 255, 0, 255, 0, 255}},
      {"P2 maxval 15 scaled", "P2 2 1 15 0 15", {0, 255}},
      {"P2 maxval 2 rounds", "P2\n3 1\n2\n0 1 2\n", {0, 128, 255}},
      {"P3 colour by luma", "P3 2 1 255 255 0 0 0 0 255", {76, 29}},
      {"P4 width 10",
       std::string("P4\n10 1\n\xA0\x40", 10),
       {0, 255, 0, 255, 255, 255, 255, 255, 255, 0}},
      {"P5 comments between every token",
       std::string("P5#a\n2#b\n#c\n1 #d\n255\n\x10\xF0"),
       {0x10, 0xF0}},
      {"P5 comment right after the magic", std::string("P5\n#only\n1 1\n255\n\x7F"), {0x7F}},
      {"P6 raw colour", std::string("P6 1 1 255\n\x00\xFF\x00", 14), {150}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // A fresh buffer for each case, because ReadAllGrey appends to what it is given.
    Bytes grey;
    EXPECT_EQ(ReadAllGrey(dir.Write("in.pnm", c.file), &grey), STATUS_SUCCESS) << c.name;
    EXPECT_EQ(grey, c.grey) << c.name;
  }
}

// The generator's sequence is fixed by the C++ standard, so the same count and seed give the same
// bytes in each run and a failure can be repeated. One draw is spent on each byte, of which the
// low eight bits are kept.
Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Raw 8-bit rasters skip the per-sample road: their greys must be those of the file's bytes,
// and the same as the plain form of the image gives, across block boundaries, for a row
// longer than a block, and for rasters large enough to be read ahead (one cut short too).
TEST(NetpbmInput, RawEightBitRowsAreTheFilesGreys) {
  TempDir dir;
  // The header ends in a single newline, since exactly one whitespace byte separates the maxval
  // from raw samples. A second one would be taken as the first pixel.
  const auto header = [](const char* magic, std::int32_t w, std::int32_t h) {
    return testsupport::ToBytes(std::string(magic) + " " + std::to_string(w) + " " +
                                std::to_string(h) + " 255\n");
  };
  const auto plain = [](const char* magic, std::int32_t w, std::int32_t h, const Bytes& samples) {
    std::string text =
        std::string(magic) + " " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
    // The separator is a newline when the text before the sample has a length divisible by 60 and
    // a space otherwise, so the plain reader meets both kinds of whitespace between samples.
    for (std::uint8_t v : samples) text += std::to_string(v) + (text.size() % 60 ? " " : "\n");
    return text;
  };
  const auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    std::int32_t width, height;
  } greyCases[] = {{1201, 900}, {host::kMaxImageWidth, 2}, {3, 1}, {2500, 2000}};
  for (const Case& c : greyCases) {
    // With maxval 255 no scaling applies, so the random bytes are themselves the expected greys
    // and a lost, repeated or shifted byte shows up in the comparison.
    const Bytes pixels = RandomBytes(static_cast<std::size_t>(c.width) * c.height, 7);
    Bytes grey;
    ASSERT_EQ(
        ReadAllGrey(dir.Write("in.pgm", join(header("P5", c.width, c.height), pixels)), &grey),
        STATUS_SUCCESS)
        << c.width;
    EXPECT_TRUE(grey == pixels) << c.width;
  }
  {
    // The header still promises 2000 rows of 2500 bytes, but the last 1000 bytes are gone. As that
    // is less than a row, the first 1999 rows are whole and the failure has to be reported for the
    // last one.
    const Bytes pixels = RandomBytes(std::size_t{2500} * 2000, 5);
    Bytes cut = join(header("P5", 2500, 2000), pixels);
    cut.resize(cut.size() - 1000);
    Bytes grey;
    EXPECT_EQ(ReadAllGrey(dir.Write("cut.pgm", cut), &grey), STATUS_CORRUPT);
  }
  const Case colourCases[] = {{1201, 300}, {5, 2}, {1500, 1000}};
  for (const Case& c : colourCases) {
    const Bytes samples = RandomBytes(static_cast<std::size_t>(c.width) * c.height * 3, 11);
    Bytes expected;
    for (std::size_t i = 0; i < samples.size(); i += 3) {
      // Three samples become one grey, computed by the same host::Luma for both forms of the file,
      // so the raw and the plain reader are held to one formula as well as to each other.
      expected.push_back(host::Luma(samples[i], samples[i + 1], samples[i + 2]));
    }
    Bytes raw, general;
    ASSERT_EQ(
        ReadAllGrey(dir.Write("in.ppm", join(header("P6", c.width, c.height), samples)), &raw),
        STATUS_SUCCESS);
    // Overwrites the raw file with the plain text of the same samples. The first source was closed
    // when ReadAllGrey returned.
    ASSERT_EQ(ReadAllGrey(dir.Write("in.ppm", plain("P3", c.width, c.height, samples)), &general),
              STATUS_SUCCESS);
    EXPECT_TRUE(raw == expected) << c.width;
    EXPECT_TRUE(general == expected) << c.width;
  }
}

// Samples wider than a byte are stored high byte first. The middle one is 0x8000 = 32768, and
// 32768 * 255 / 65535 is just above 127.5, so it rounds to 128, while 0xFFFF gives 255.
TEST(NetpbmInput, ScalesSixteenBitSamplesAndSaysSo) {
  TempDir dir;
  Bytes grey;
  bool reduced = false;
  const std::string file = std::string("P5 3 1 65535\n\x00\x00\x80\x00\xFF\xFF", 19);
  ASSERT_EQ(ReadAllGrey(dir.Write("in.pgm", file), &grey, nullptr, &reduced), STATUS_SUCCESS);
  EXPECT_EQ(grey, (Bytes{0, 128, 255}));
  EXPECT_TRUE(reduced);
}

// The status tells the kinds of refusal apart: a width outside the limits, an unknown magic, and
// damage of other sorts. The two width cases carry no pixel data, so the limit must be checked
// from the header, before a missing row could be reported as corrupt. The thirteen-digit number
// has the value 1 and is refused for its length, and "P5 1 1 255" lacks the whitespace that ends a
// header.
TEST(NetpbmInput, RefusesMalformedTruncatedAndOversizedFiles) {
  const std::string wide = "P5 " + std::to_string(host::kMaxImageWidth + 1) + " 1 255\n";
  struct Case {
    const char* name;
    std::string file;
    std::int32_t status;
  } cases[] = {
      {"truncated raw rows", std::string("P5 2 2 255\n\x01\x02\x03", 14), STATUS_CORRUPT},
      {"truncated plain rows", "P2 2 2 255 1 2 3", STATUS_CORRUPT},
      {"truncated raw colour rows", std::string("P6 1 2 255\n\x01\x02\x03\x04", 15),
       STATUS_CORRUPT},
      {"truncated 16-bit rows", std::string("P5 1 2 65535\n\x01\x02\x03", 16), STATUS_CORRUPT},
      {"sample above maxval", "P2 1 1 10 11", STATUS_CORRUPT},
      {"raw sample above maxval", std::string("P5 1 1 10\n\x0B", 11), STATUS_CORRUPT},
      {"width zero", "P5 0 1 255\n", STATUS_LIMIT_EXCEEDED},
      {"width beyond the limit", wide, STATUS_LIMIT_EXCEEDED},
      {"maxval zero", "P2 1 1 0 0", STATUS_CORRUPT},
      {"maxval above 16 bits", "P2 1 1 65536 0", STATUS_CORRUPT},
      {"number too long", "P5 0000000000001 1 255\n", STATUS_CORRUPT},
      {"letters for a size", "P5 a 1 255\n", STATUS_CORRUPT},
      {"digit glued to junk", "P5 2x 1 255\n", STATUS_CORRUPT},
      {"no header end", "P5 1 1 255", STATUS_CORRUPT},
      {"bad P1 digit", "P1 1 1 2", STATUS_CORRUPT},
      {"not an image", "GIF89a....", STATUS_INVALID_FORMAT},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Bytes grey;
    EXPECT_EQ(ReadAllGrey(dir.Write("in.pnm", c.file), &grey), c.status) << c.name;
  }
}

// A PNG written directly with libpng, so that every colour type can be given.
struct PngForm {
  // One of libpng's PNG_COLOR_TYPE_ constants, which together with depth decides how the bytes in
  // rows are laid out.
  int colorType;
  int depth;
  std::uint32_t width;
  // Rows as they are packed in the file: three 1-bit pixels share one byte, and a 16-bit sample
  // takes two bytes, high one first. The number of rows is the image's height, so it has no field
  // of its own.
  std::vector<Bytes> rows;
  std::vector<png_color> palette;
  Bytes transparency;  // tRNS alpha per palette entry
  // Kept last with a default, so that the brace lists of the test cases can leave it out.
  bool interlaced = false;
};

// Returns nothing because the fatal gtest assertions used here can stand only in a function
// returning void.
void WritePng(const std::string& path, const PngForm& launch) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point with a nonzero value, so the structures
  // and the stream are released here as well as at the normal end.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    FAIL() << "libpng refused the test image";
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, launch.width, static_cast<png_uint_32>(launch.rows.size()), launch.depth,
               launch.colorType, launch.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette and its transparency must be set before png_write_info, which writes their chunks
  // ahead of the image data. They are left out when empty, as for the grey and direct colour
  // types.
  if (!launch.palette.empty()) {
    png_set_PLTE(png, info, launch.palette.data(), static_cast<int>(launch.palette.size()));
  }
  if (!launch.transparency.empty()) {
    png_set_tRNS(png, info, launch.transparency.data(),
                 static_cast<int>(launch.transparency.size()), nullptr);
  }
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // libpng's row pointer type is not const, hence the cast. The pointers lead into the caller's
  // rows, which outlive the write.
  for (const Bytes& row : launch.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  // Takes the whole image at once and makes the Adam7 passes by itself, so the interlaced case
  // needs no loop of its own.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Unlike PBM, a set bit in a 1-bit grey PNG is white: 0xA0 starts with 1, 0, 1 and gives 255, 0,
// 255. In both alpha cases the colour is black throughout, so the 255 can come only from the white
// behind a pixel with alpha 0. The interlaced image must come back in plain row order although the
// file stores it in passes.
TEST(PngInput, ConvertsEveryColourTypeToGrey) {
  struct Case {
    const char* name;
    PngForm launch;
    Bytes grey;
  } cases[] = {
      {"grey 8", {PNG_COLOR_TYPE_GRAY, 8, 3, {{0, 100, 255}}, {}, {}}, {0, 100, 255}},
      {"grey 1", {PNG_COLOR_TYPE_GRAY, 1, 3, {{0xA0}}, {}, {}}, {255, 0, 255}},
      {"grey 16", {PNG_COLOR_TYPE_GRAY, 16, 2, {{0x00, 0x00, 0x80, 0x00}}, {}, {}}, {0, 128}},
      {"rgb by 601 weights",
       {PNG_COLOR_TYPE_RGB, 8, 2, {{255, 0, 0, 0, 0, 255}}, {}, {}},
       {76, 29}},
      {"palette",
       {PNG_COLOR_TYPE_PALETTE, 8, 2, {{1, 0}}, {{0, 0, 0}, {255, 255, 255}}, {}},
       {255, 0}},
      {"palette transparency over white",
       {PNG_COLOR_TYPE_PALETTE, 8, 2, {{0, 1}}, {{0, 0, 0}, {0, 0, 0}}, {0, 255}},
       {255, 0}},
      {"grey alpha over white",
       {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, {{0, 0, 0, 255}}, {}, {}},
       {255, 0}},
      {"interlaced",
       {PNG_COLOR_TYPE_GRAY, 8, 2, {{1, 2}, {3, 4}, {5, 6}}, {}, {}, true},
       {1, 2, 3, 4, 5, 6}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.Path("in.png");
    WritePng(path, c.launch);
    Bytes grey;
    EXPECT_EQ(ReadAllGrey(path, &grey), STATUS_SUCCESS) << c.name;
    EXPECT_EQ(grey, c.grey) << c.name;
  }
}

// A valid file is written first and then cut to half its bytes, so the missing data is its only
// defect. Whether opening or a later row notices it makes no difference here, since ReadAllGrey
// returns either status.
TEST(PngInput, RefusesATruncatedFile) {
  TempDir dir;
  const std::string path = dir.Path("in.png");
  PngForm launch{PNG_COLOR_TYPE_GRAY, 8, 64, std::vector<Bytes>(64, Bytes(64, 7)), {}, {}};
  WritePng(path, launch);
  Bytes whole = testsupport::ReadFileBytes(path);
  whole.resize(whole.size() / 2);
  dir.Write("in.png", whole);
  Bytes grey;
  EXPECT_EQ(ReadAllGrey(path, &grey), STATUS_CORRUPT);
}

// Takes a writer through its whole life in the order it needs: Begin with the geometry, the rows
// from top to bottom, then End. The caller must give as many rows as the geometry's height says. A
// second call with the same format and folder overwrites the first file.
std::string WriteWithWriter(const TempDir& dir, host::RasterFormat format,
                            const host::RasterGeometry& geometry, const std::vector<Bytes>& rows,
                            const host::RasterOptions& options = {}) {
  const std::string path = dir.Path(std::string("out.") + host::RasterFormatExtension(format));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  auto writer = host::MakeRasterWriter(format, f, options);
  EXPECT_TRUE(writer->Begin(geometry).ok());
  for (const Bytes& row : rows) EXPECT_TRUE(writer->WriteRow(row.data()).ok());
  EXPECT_TRUE(writer->End().ok());
  // The writer was made with the stream, so it is destroyed before the stream is closed. Closing
  // also flushes what stdio still holds, so the returned path can be read at once.
  writer.reset();
  std::fclose(f);
  return path;
}

TEST(RasterOutput, NetpbmBytesAreExact) {
  TempDir dir;
  using host::PixelLayout;
  using host::RasterFormat;
  // The height is taken from the number of rows, so the geometry and the data cannot disagree.
  auto bytes = [&](RasterFormat format, PixelLayout layout, std::int32_t w,
                   std::vector<Bytes> rows) {
    const host::RasterGeometry g{w, static_cast<std::int32_t>(rows.size()), layout};
    return testsupport::ReadFileBytes(WriteWithWriter(dir, format, g, rows));
  };
  // The length 13 counts eleven header bytes and two pixels. It is given explicitly because the
  // first pixel is a zero byte, which would otherwise end the string.
  EXPECT_EQ(bytes(RasterFormat::kPgm, PixelLayout::kGrey8, 2, {{0, 255}}),
            testsupport::ToBytes(std::string("P5\n2 1\n255\n\x00\xFF", 13)));
  EXPECT_EQ(bytes(RasterFormat::kPpm, PixelLayout::kRgb8, 1, {{1, 2, 3}}),
            testsupport::ToBytes(std::string("P6\n1 1\n255\n\x01\x02\x03", 14)));
  // PBM: grey below 128 is black; rows padded to whole bytes.
  EXPECT_EQ(bytes(RasterFormat::kPbm, PixelLayout::kGrey8, 9, {{0, 255, 127, 128, 0, 0, 0, 0, 0}}),
            testsupport::ToBytes(std::string("P4\n9 1\n\xAF\x80", 9)));
}

// Joins the two halves of the host layer: the file made by the writer with default options goes
// through the reader used for input. Grey needs no conversion, so the six values must return
// unchanged.
TEST(RasterOutput, PngRoundTripsThroughTheReader) {
  TempDir dir;
  const std::vector<Bytes> rows = {{0, 50, 100}, {150, 200, 250}};
  const std::string path =
      WriteWithWriter(dir, host::RasterFormat::kPng, {3, 2, host::PixelLayout::kGrey8}, rows);
  Bytes grey;
  ASSERT_EQ(ReadAllGrey(path, &grey), STATUS_SUCCESS);
  EXPECT_EQ(grey, (Bytes{0, 50, 100, 150, 200, 250}));
}

// The rows of a PNG as libpng decodes them, without transforms (its CRC and zlib checks on).
std::vector<Bytes> DecodedPngRows(const std::string& path, int* colorType) {
  // An empty result means that the file could not be opened or decoded, which never equals the
  // rows of a test image. In that case colorType may be left as the caller set it.
  std::vector<Bytes> rows;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    rows.clear();
    return rows;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  *colorType = png_get_color_type(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // All rows are sized from libpng's own row length, which covers the channels and depth found in
  // the file, so a file with the wrong layout gives rows of another size and fails the comparison.
  rows.assign(height, Bytes(png_get_rowbytes(png, info)));
  for (Bytes& row : rows) png_read_row(png, row.data(), nullptr);
  // Reads on through the closing chunk, so that damage after the last row is an error too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return rows;
}

// Both PNG roads, every layout, rows narrower than a pixel's filter step and images whose
// compressed data spans many IDAT chunks: libpng decodes the very pixels written.
TEST(RasterOutput, PngWritersGiveValidFilesOfThePixelsWritten) {
  using host::PixelLayout;
  struct Shape {
    std::int32_t width, height;
  } shapes[] = {{1, 1}, {5, 3}, {17, 2}, {700, 400}};  // 17: one whole vector of grey
  const std::pair<PixelLayout, int> layouts[] = {{PixelLayout::kGrey8, PNG_COLOR_TYPE_GRAY},
                                                 {PixelLayout::kRgb8, PNG_COLOR_TYPE_RGB},
                                                 {PixelLayout::kRgba8, PNG_COLOR_TYPE_RGB_ALPHA}};
  TempDir dir;
  // The level selects the road through the PNG writer, so both are run over the same layouts and
  // shapes.
  for (int level : {host::kFastPngLevel, 6}) {
    for (const auto& [layout, colorType] : layouts) {
      for (const Shape& shape : shapes) {
        std::vector<Bytes> rows;
        for (std::int32_t y = 0; y < shape.height; ++y) {
          // A layout's numeric value is its bytes per pixel, which gives the row length. The row
          // number is the seed, so rows differ and a swapped or repeated one is caught. Random
          // bytes hardly compress, which keeps the data of the 700 x 400 image large.
          rows.push_back(
              RandomBytes(static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(layout),
                          static_cast<std::uint32_t>(y)));
        }
        const std::string path =
            WriteWithWriter(dir, host::RasterFormat::kPng, {shape.width, shape.height, layout},
                            rows, {.pngLevel = level});
        // No PNG colour type is -1, so a decode that fails before reading the header cannot pass
        // the colour check below.
        int decodedType = -1;
        EXPECT_TRUE(DecodedPngRows(path, &decodedType) == rows)
            << "level " << level << ", layout " << static_cast<int>(layout) << ", " << shape.width
            << " x " << shape.height;
        EXPECT_EQ(decodedType, colorType);
      }
    }
  }
}

// On Linux /dev/full opens normally and fails each write with "no space left on device". Buffering
// may put off that failure, so the test accepts it from Begin, from a row or from End, and checks
// both the status and the reason.
TEST(RasterOutput, WritersReportAFullDevice) {
  struct Case {
    host::RasterFormat format;
    int pngLevel;
  } cases[] = {{host::RasterFormat::kPng, host::kFastPngLevel},
               {host::RasterFormat::kPng, 6},
               {host::RasterFormat::kPgm, 0}};  // blocks written while the next fills
  for (const Case& c : cases) {
    std::FILE* f = std::fopen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    auto writer = host::MakeRasterWriter(c.format, f, {.pngLevel = c.pngLevel});
    const Bytes row = RandomBytes(4096, 3);
    host::HostResult r = writer->Begin({4096, 1024, host::PixelLayout::kGrey8});
    // Stops at the first failure so that r keeps that result. End is called only if no row has
    // failed, and must then report what was still buffered.
    for (int y = 0; y < 1024 && r.ok(); ++y) r = writer->WriteRow(row.data());
    if (r.ok()) r = writer->End();
    EXPECT_EQ(r.status, STATUS_FILE_WRITE) << static_cast<int>(c.format) << " " << c.pngLevel;
    // What the system said, the output's folder left for its caller to name.
    EXPECT_EQ(r.reason, REASON_NO_SPACE) << static_cast<int>(c.format) << " " << r.message;
    writer.reset();
    std::fclose(f);
  }
}

// Describes a bitmap of one row, enough for the converter tests. For depths up to 8 the palette is
// an even grey ramp; direct colour passes 0 for colors.
BitmapDesc Bitmap(std::int32_t bits, std::int32_t width, std::int32_t colors,
                  std::int32_t order = COMPONENT_ORDER_RGB) {
  BitmapDesc b{};
  b.structSize = sizeof b;
  b.width = width;
  b.height = 1;
  b.bitsPerPixel = bits;
  b.colors = colors;
  b.componentOrder = order;
  b.rowOrder = ROW_ORDER_TOP_DOWN;
  for (int i = 0; i < PALETTE_CAPACITY; ++i) {
    // Spreads the indexes of the depth over 0 to 255: with 2 bits the steps are 0, 85, 170 and
    // 255, and with 4 bits index 8 gives 136. Later entries wrap around, but no pixel of that
    // depth can name them.
    const auto g = static_cast<std::uint8_t>(bits <= 8 ? i * 255 / ((1 << bits) - 1) : 0);
    b.palette[i] = PaletteEntry{g, g, g, 0};
  }
  return b;
}

Bytes Converted(const BitmapDesc& bitmap, const Bytes& row, host::PixelLayout layout) {
  host::RowConverter converter;
  EXPECT_TRUE(converter.Configure(bitmap).ok());
  const std::uint8_t* out = converter.Convert(row.data(), layout);
  // The pixels are copied into a vector of their own before the local converter goes out of scope.
  // The length is the width times the layout's bytes per pixel.
  return Bytes(out,
               out + static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(layout));
}

// Pixels are taken from the high bits down. 0xA5 is 10100101 and the next byte adds 1 and 0, ten
// pixels in all; 0x1B holds the 2-bit indexes 0, 1, 2, 3; and 0x0F 0x80 holds the 4-bit indexes 0,
// 15, 8, with the last half byte unused.
TEST(RowConversion, ExpandsEachDepthAsThePaletteSays) {
  using host::PixelLayout;
  EXPECT_EQ(Converted(Bitmap(1, 10, 2), {0xA5, 0x80}, PixelLayout::kGrey8),
            (Bytes{255, 0, 255, 0, 0, 255, 0, 255, 255, 0}));
  EXPECT_EQ(Converted(Bitmap(2, 5, 4), {0x1B, 0xC0}, PixelLayout::kGrey8),
            (Bytes{0, 85, 170, 255, 255}));
  EXPECT_EQ(Converted(Bitmap(4, 3, 16), {0x0F, 0x80}, PixelLayout::kGrey8), (Bytes{0, 255, 136}));
  EXPECT_EQ(Converted(Bitmap(8, 2, 256), {7, 200}, PixelLayout::kRgb8),
            (Bytes{7, 7, 7, 200, 200, 200}));
  // Indexes at or beyond colors are black.
  EXPECT_EQ(Converted(Bitmap(8, 2, 100), {99, 100}, PixelLayout::kGrey8), (Bytes{99, 0}));
  // A colour palette entry: red, green, blue from the palette's blue-green-red bytes.
  BitmapDesc colour = Bitmap(8, 1, 256);
  colour.palette[3] = PaletteEntry{30, 20, 10, 0};
  EXPECT_EQ(Converted(colour, {3}, PixelLayout::kRgb8), (Bytes{10, 20, 30}));
}

// With blue first, 1, 2, 3, 9 becomes 3, 2, 1, 9: the outer two colours change places and alpha
// stays fourth. The same four bytes asked for as RGB lose the 9 without being blended with it.
TEST(RowConversion, ReordersDirectColourAndKeepsAlphaOnlyWhenAsked) {
  using host::PixelLayout;
  EXPECT_EQ(Converted(Bitmap(24, 1, 0, COMPONENT_ORDER_RGB), {1, 2, 3}, PixelLayout::kRgb8),
            (Bytes{1, 2, 3}));
  EXPECT_EQ(Converted(Bitmap(24, 1, 0, COMPONENT_ORDER_BGR), {1, 2, 3}, PixelLayout::kRgb8),
            (Bytes{3, 2, 1}));
  EXPECT_EQ(Converted(Bitmap(32, 1, 0, COMPONENT_ORDER_BGR), {1, 2, 3, 9}, PixelLayout::kRgba8),
            (Bytes{3, 2, 1, 9}));
  EXPECT_EQ(Converted(Bitmap(32, 1, 0), {1, 2, 3, 9}, PixelLayout::kRgb8), (Bytes{1, 2, 3}));
  EXPECT_EQ(Converted(Bitmap(24, 1, 0), {255, 0, 0}, PixelLayout::kGrey8), (Bytes{76}));
}

// Tries all 16,777,216 colours, so the equality is proven and not sampled. Differences are counted
// and checked once at the end, which spares an assertion for each colour.
TEST(RowConversion, TableLumaIsLumaForEveryColour) {
  int differing = 0;
  for (std::uint32_t rgb = 0; rgb < (1u << 24); ++rgb) {
    const auto r = static_cast<std::uint8_t>(rgb >> 16);
    const auto g = static_cast<std::uint8_t>(rgb >> 8);
    const auto b = static_cast<std::uint8_t>(rgb);
    differing += host::TableLuma(r, g, b) != host::Luma(r, g, b);
  }
  EXPECT_EQ(differing, 0);
}

// Every depth, palette kind, component order and layout: the fast roads give the bytes of
// the pixel-by-pixel road, at widths that end inside a byte and on its edge.
TEST(RowConversion, FastRoadsGiveThePixelByPixelBytes) {
  using host::PixelLayout;
  // One generator with a fixed seed supplies both the palettes and the row seeds, so adding or
  // moving a source changes the random data of those after it.
  std::mt19937 random(5);
  const auto colourPalette = [&](BitmapDesc b) {
    for (PaletteEntry& p : b.palette) {
      p = PaletteEntry{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                       static_cast<std::uint8_t>(random()), 0};
    }
    return b;
  };
  const auto shuffledGreys = [&](BitmapDesc b) {
    // Exchanging entries 0 and 200 leaves the palette wholly grey but no longer a ramp, so a road
    // that copies indexes straight through as greys would give wrong bytes here.
    std::swap(b.palette[0], b.palette[200]);
    return b;
  };
  std::vector<std::pair<std::string, BitmapDesc>> sources;
  for (std::int32_t width : {1, 7, 8, 9, 33, 1000}) {
    for (std::int32_t bits : {1, 2, 4, 8}) {
      const std::string name = std::to_string(bits) + "-bit, width " + std::to_string(width);
      sources.push_back({name + " grey ramp", Bitmap(bits, width, 1 << bits)});
      sources.push_back({name + " colour palette", colourPalette(Bitmap(bits, width, 1 << bits))});
      // Just over half the palette counts: 129 of 256 entries at 8 bits, 9 of 16 at 4. Random rows
      // then hold indexes past the end, which must come out black on both roads. At 1 bit the
      // formula gives 2, the full palette.
      sources.push_back({name + " short palette", Bitmap(bits, width, (1 << bits) / 2 + 1)});
    }
    sources.push_back({"8-bit shuffled greys", shuffledGreys(Bitmap(8, width, 256))});
    for (std::int32_t bits : {24, 32}) {
      for (std::int32_t order : {COMPONENT_ORDER_RGB, COMPONENT_ORDER_BGR}) {
        sources.push_back({std::to_string(bits) + "-bit order " + std::to_string(order),
                           Bitmap(bits, width, 0, order)});
      }
    }
  }
  for (const auto& [name, bitmap] : sources) {
    host::RowConverter converter;
    ASSERT_TRUE(converter.Configure(bitmap).ok()) << name;
    // The row covers the whole source length, so when the width ends inside a byte the unused bits
    // are random too and must not affect the result.
    const Bytes row = RandomBytes(converter.sourceRowBytes(), static_cast<std::uint32_t>(random()));
    for (PixelLayout layout : {PixelLayout::kGrey8, PixelLayout::kRgb8, PixelLayout::kRgba8}) {
      const std::size_t size =
          static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(layout);
      const std::uint8_t* fast = converter.Convert(row.data(), layout);
      // Copied before the second conversion, so the comparison stays meaningful even if both roads
      // return the same buffer.
      const Bytes fastBytes(fast, fast + size);
      const std::uint8_t* general = converter.ConvertPixelByPixel(row.data(), layout);
      EXPECT_TRUE(fastBytes == Bytes(general, general + size))
          << name << ", layout " << static_cast<int>(layout);
    }
  }
}

// One converter is configured again and again, so the answer must follow the latest bitmap. A
// single red entry, the last of 16, is enough to make the palette count as colour. The refusals
// then cover an unsupported depth, widths of zero and one past the limit, and an unknown component
// order.
TEST(RowConversion, TellsGreyPalettesAndRefusesWhatItCannotWrite) {
  host::RowConverter converter;
  ASSERT_TRUE(converter.Configure(Bitmap(8, 4, 256)).ok());
  EXPECT_TRUE(converter.sourceIsGrey());
  BitmapDesc colour = Bitmap(4, 4, 16);
  colour.palette[15] = PaletteEntry{0, 0, 255, 0};
  ASSERT_TRUE(converter.Configure(colour).ok());
  EXPECT_FALSE(converter.sourceIsGrey());
  EXPECT_EQ(converter.Configure(Bitmap(16, 4, 0)).status, STATUS_BITS_PER_PIXEL);
  EXPECT_EQ(converter.Configure(Bitmap(8, 0, 256)).status, STATUS_LIMIT_EXCEEDED);
  EXPECT_EQ(converter.Configure(Bitmap(8, host::kMaxImageWidth + 1, 256)).status,
            STATUS_LIMIT_EXCEEDED);
  EXPECT_EQ(converter.Configure(Bitmap(24, 4, 0, 7)).status, STATUS_UNSUPPORTED);
}

// Counts files, links and folders directly inside dir without going into subfolders, so a private
// folder left behind counts as one entry.
std::size_t EntriesIn(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(PendingOutput, AppearsOnlyOnCommitAndLeavesAnEarlierFileAloneOtherwise) {
  TempDir dir;
  const std::string target = dir.Write("out.pgm", "earlier");
  {
    host::PendingOutput out;
    ASSERT_TRUE(out.Create(target).ok());
    std::fputs("half", out.stream());
    // The earlier file and one entry for the pending output. The half-written text is not under
    // the target's name.
    EXPECT_EQ(EntriesIn(dir.Path("")), 2u);
  }  // dropped without Commit
  EXPECT_EQ(testsupport::ReadFileBytes(target), testsupport::ToBytes("earlier"));
  EXPECT_EQ(EntriesIn(dir.Path("")), 1u);

  host::PendingOutput out;
  ASSERT_TRUE(out.Create(target).ok());
  std::fputs("whole", out.stream());
  // The text may still be in the stream's buffer, as the test never flushes it, so Commit has to
  // bring it to the file before the target shows the new content.
  ASSERT_TRUE(out.Commit().ok());
  EXPECT_EQ(testsupport::ReadFileBytes(target), testsupport::ToBytes("whole"));
  EXPECT_EQ(EntriesIn(dir.Path("")), 1u);
}

// A host-written output has no name at all until its commit: nothing shows in the folder,
// a dropped one leaves nothing, and an existing target (a symbolic link included) is
// replaced whole, the file the link led to untouched.
TEST(PendingOutput, AnUnnamedOutputShowsOnlyOnCommitAndReplacesWhole) {
  TempDir dir;
  TempDir elsewhere;
  const std::string fresh = dir.Path("fresh.pgm");
  {
    host::PendingOutput out;
    ASSERT_TRUE(out.CreateUnnamed(fresh).ok());
    std::fputs("half", out.stream());
    // Unlike Create, which adds an entry to the folder at once, CreateUnnamed leaves it empty
    // while the output is being written.
    EXPECT_EQ(EntriesIn(dir.Path("")), 0u);
  }  // dropped without Commit
  EXPECT_EQ(EntriesIn(dir.Path("")), 0u);
  // The link's destination lives in another folder, so the entry counts of dir are not affected by
  // it and a write through the link would show in this file.
  const std::string victim = elsewhere.Write("victim.pgm", "precious");
  const std::string linked = dir.Path("linked.pgm");
  std::filesystem::create_symlink(victim, linked);
  const std::string earlier = dir.Write("earlier.pgm", "earlier");
  // The three targets are a free name, a symbolic link and an ordinary file. After each commit the
  // name must hold a regular file with the new text.
  for (const std::string& target : {fresh, linked, earlier}) {
    host::PendingOutput out;
    ASSERT_TRUE(out.CreateUnnamed(target).ok()) << target;
    std::fputs("whole", out.stream());
    ASSERT_TRUE(out.Commit().ok()) << target;
    struct stat st {};
    // Uses lstat because stat would follow a link that was still there and report the victim as a
    // regular file.
    ASSERT_EQ(::lstat(target.c_str(), &st), 0) << target;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << target;
    EXPECT_EQ(testsupport::ReadFileBytes(target), testsupport::ToBytes("whole")) << target;
  }
  EXPECT_EQ(testsupport::ReadFileBytes(victim), testsupport::ToBytes("precious"));
  EXPECT_EQ(EntriesIn(dir.Path("")), 3u);  // no private folder left behind
}

// The name is 125 two-byte characters, and with ".eps" it takes 254 bytes, one below the usual
// Linux limit of 255. A temporary name cannot simply add to it and must be shortened, without
// splitting a character.
TEST(PendingOutput, WorksForTheLongestNames) {
  TempDir dir;
  std::string name;
  while (name.size() < 250) name += "\xC3\xA9";  // 2-byte characters up to 250 bytes
  const std::string target = dir.Path(name + ".eps");
  host::PendingOutput out;
  ASSERT_TRUE(out.Create(target).ok());
  EXPECT_TRUE(host::Utf8ToUtf16(out.temporaryPath()));  // cut at a character boundary
  ASSERT_TRUE(out.Commit().ok());
  EXPECT_TRUE(std::filesystem::exists(target));
}

// What the interrupt handler does: outputs made on several threads at once, some half
// written, some committed, leave only the committed files, and no output is begun after it.
TEST(PendingOutput, AnInterruptLeavesOnlyCommittedFilesAndBeginsNoOutput) {
  TempDir dir;
  constexpr int kThreads = 8;
  // Sized before the threads start, so that each thread touches only its own slot and the vector
  // is never resized while they run.
  std::vector<std::unique_ptr<host::PendingOutput>> outputs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop variable changes while the threads
    // run. It also goes into the file names, so no two threads share a target.
    threads.emplace_back([&outputs, &dir, t] {
      for (int round = 0; round < 20; ++round) {
        auto out = std::make_unique<host::PendingOutput>();
        const std::string target =
            dir.Path("out" + std::to_string(t) + "-" + std::to_string(round) + ".pgm");
        if (!out->Create(target).ok()) return;
        std::fputs("pixels", out->stream());
        if (round % 2 == 0) {
          ASSERT_TRUE(out->Commit().ok());
        } else {
          // Storing a new output destroys the one kept from the round before, which drops it
          // uncommitted. After the last round one pending output is left for each thread, eight in
          // all, for DiscardAll to remove.
          outputs[t] = std::move(out);  // still pending when the interrupt comes
        }
      }
    });
  }
  // All threads have ended before the discard, so no commit can race with it and the expected file
  // count is exact.
  for (std::thread& t : threads) t.join();
  host::PendingOutput::DiscardAll();
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path(""))) {
    EXPECT_TRUE(e.is_regular_file()) << e.path();  // no private folder is left
    EXPECT_EQ(testsupport::ReadFileBytes(e.path().string()), testsupport::ToBytes("pixels"));
    ++files;
  }
  // Ten of the twenty rounds are even and commit, so eight threads leave 80 files.
  EXPECT_EQ(files, std::size_t{kThreads} * 10);
  // A new object is refused as well, so the interrupt state belongs to the whole process and not
  // to the outputs that existed at the time.
  host::PendingOutput late;
  EXPECT_FALSE(late.Create(dir.Path("late.pgm")).ok());
  EXPECT_FALSE(std::filesystem::exists(dir.Path("late.pgm")));
}

// An empty name makes the path that of the folder itself. Both ways of creating must report the
// failure at once, before anything is written, and the same object can be tried again after a
// refusal.
TEST(PendingOutput, RefusesADirectoryOrAMissingFolder) {
  TempDir dir;
  host::PendingOutput out;
  EXPECT_EQ(out.Create(dir.Path("")).status, STATUS_FILE_CREATE);
  EXPECT_EQ(out.Create(dir.Path("missing/out.png")).status, STATUS_FILE_CREATE);
  EXPECT_EQ(out.CreateUnnamed(dir.Path("")).status, STATUS_FILE_CREATE);
  EXPECT_EQ(out.CreateUnnamed(dir.Path("missing/out.png")).status, STATUS_FILE_CREATE);
}

}  // namespace
