// Images given to `save` that are made to exhaust their reader: TIFF strips decoded once in
// every layout, JPEG scans counted, and the time limit on reading any input. The hostile
// files are made here, a few KB each.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/grey_source.h"
#include "test_support.h"
#include "tool_run.h"

namespace {

using testsupport::TempDir;
using namespace testsupport::tool;

// ---- TIFF ----

struct TiffForm {
  const char* name;
  std::uint16_t photometric;
  std::uint16_t bits;
  std::uint16_t samples;
  std::uint32_t rowsPerStrip = 5;  // 0: tiles of 16 x 16
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  // The last sample's meaning: 0 (none), EXTRASAMPLE_UNASSALPHA or EXTRASAMPLE_ASSOCALPHA
  // (colours stored multiplied by it).
  std::uint16_t alpha = 0;
  bool eightBitColourMap = false;  // a colour map whose entries stay below 256
};

// Sample s of pixel (x, y): every row, column and sample differs.
std::uint32_t SampleAt(std::uint32_t x, std::uint32_t y, std::uint32_t s, std::uint16_t bits) {
  return (x * 7 + y * 13 + s * 101) & ((1u << bits) - 1u);
}

// The file's rows (or one sample plane's), packed at `bits` a sample.
std::vector<std::uint8_t> PackedRow(const TiffForm& form, std::uint32_t width, std::uint32_t y,
                                    int plane) {
  const std::uint32_t perPixel = form.planar == PLANARCONFIG_CONTIG ? form.samples : 1;
  std::vector<std::uint8_t> row((width * perPixel * form.bits + 7) / 8 + 2, 0);
  std::uint64_t bit = 0;
  for (std::uint32_t x = 0; x < width; ++x) {
    for (std::uint32_t s = 0; s < perPixel; ++s, bit += form.bits) {
      std::uint32_t value = SampleAt(x, y, plane >= 0 ? plane : s, form.bits);
      if (form.alpha == EXTRASAMPLE_ASSOCALPHA && s + 1 < perPixel) {
        value = (value * SampleAt(x, y, perPixel - 1, form.bits) + 127) / 255;
      }
      if (form.bits == 16) {
        row[bit / 8] = static_cast<std::uint8_t>(value);
        row[bit / 8 + 1] = static_cast<std::uint8_t>(value >> 8);
      } else {
        row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - form.bits - bit % 8));
      }
    }
  }
  return row;
}

bool WriteTiff(const std::string& path, const TiffForm& form, std::uint32_t width,
               std::uint32_t height) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, form.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, form.samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, form.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, form.planar);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, form.orientation);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  if (form.alpha != 0) {
    const std::uint16_t extra[] = {form.alpha};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  std::vector<std::uint16_t> map[3];
  if (form.photometric == PHOTOMETRIC_PALETTE) {
    for (int c = 0; c < 3; ++c) {
      for (std::uint32_t i = 0; i < (1u << form.bits); ++i) {
        const std::uint32_t level = (i * 37 + static_cast<std::uint32_t>(c) * 91) & 0xFF;
        map[c].push_back(static_cast<std::uint16_t>(form.eightBitColourMap ? level : level * 257));
      }
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
  }
  const int planes = form.planar == PLANARCONFIG_CONTIG ? 1 : form.samples;
  bool ok = true;
  if (form.rowsPerStrip == 0) {
    constexpr std::uint32_t kTile = 16;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
    const std::size_t pixelBytes = form.samples * form.bits / 8;
    std::vector<std::uint8_t> tile(kTile * kTile * pixelBytes);
    for (std::uint32_t ty = 0; ok && ty < height; ty += kTile) {
      for (std::uint32_t tx = 0; ok && tx < width; tx += kTile) {
        std::fill(tile.begin(), tile.end(), 0);
        for (std::uint32_t y = ty; y < std::min(height, ty + kTile); ++y) {
          const std::vector<std::uint8_t> row = PackedRow(form, width, y, -1);
          for (std::uint32_t x = tx; x < std::min(width, tx + kTile); ++x) {
            std::copy_n(row.data() + x * pixelBytes, pixelBytes,
                        tile.data() + ((y - ty) * kTile + (x - tx)) * pixelBytes);
          }
        }
        ok = TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0) > 0;
      }
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, form.rowsPerStrip);
    for (int plane = 0; plane < planes; ++plane) {
      for (std::uint32_t y = 0; ok && y < height; ++y) {
        std::vector<std::uint8_t> row = PackedRow(form, width, y, planes > 1 ? plane : -1);
        ok = TIFFWriteScanline(tiff, row.data(), y, static_cast<std::uint16_t>(plane)) == 1;
      }
    }
  }
  TIFFClose(tiff);
  return ok;
}

// The file's greys as libtiff's RGBA interface gives the whole image, by luma over white.
std::vector<std::uint8_t> ReferenceGreys(const std::string& path, std::uint32_t width,
                                         std::uint32_t height) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
  const int read =
      TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tiff);
  if (read != 1) return {};
  std::vector<std::uint8_t> greys;
  for (const std::uint32_t p : raster) {
    const unsigned luma =
        (299u * TIFFGetR(p) + 587u * TIFFGetG(p) + 114u * TIFFGetB(p) + 500u) / 1000u;
    const unsigned a = TIFFGetA(p);
    greys.push_back(static_cast<std::uint8_t>((luma * a + 255u * (255u - a) + 127u) / 255u));
  }
  return greys;
}

std::vector<std::uint8_t> HostGreys(const std::string& path) {
  std::unique_ptr<host::GreySource> source;
  const host::HostResult opened = host::OpenGreySource(path, &source);
  EXPECT_TRUE(opened.ok()) << path << ": " << host::DescribeResult(opened);
  if (!source) return {};
  std::vector<std::uint8_t> all, row(static_cast<std::size_t>(source->width()));
  for (std::int32_t y = 0; y < source->height(); ++y) {
    const host::HostResult r = source->ReadRow(row.data());
    EXPECT_TRUE(r.ok()) << path << " row " << y << ": " << host::DescribeResult(r);
    if (!r.ok()) return {};
    all.insert(all.end(), row.begin(), row.end());
  }
  return all;
}

TEST(SaveInputs, EveryTiffLayoutReadsAsLibtiffsWholeImage) {
  TempDir dir;
  const TiffForm forms[] = {
      {"grey1", PHOTOMETRIC_MINISBLACK, 1, 1},
      {"grey2", PHOTOMETRIC_MINISBLACK, 2, 1},
      {"grey4-white", PHOTOMETRIC_MINISWHITE, 4, 1},
      {"grey8-one-strip", PHOTOMETRIC_MINISBLACK, 8, 1, 1000},
      {"palette4", PHOTOMETRIC_PALETTE, 4, 1},
      {"palette8-8bit-map", PHOTOMETRIC_PALETTE, 8, 1, 5, ORIENTATION_TOPLEFT, PLANARCONFIG_CONTIG,
       false, true},
      {"rgb8", PHOTOMETRIC_RGB, 8, 3, 3},
      // Through the RGBA interface, in bands:
      {"grey16", PHOTOMETRIC_MINISBLACK, 16, 1},
      {"grey8-tiles", PHOTOMETRIC_MINISBLACK, 8, 1, 0},
      {"rgb8-tiles", PHOTOMETRIC_RGB, 8, 3, 0},
      {"grey8-bottom-up", PHOTOMETRIC_MINISBLACK, 8, 1, 4, ORIENTATION_BOTLEFT},
      {"rgb8-planes", PHOTOMETRIC_RGB, 8, 3, 5, ORIENTATION_TOPLEFT, PLANARCONFIG_SEPARATE},
  };
  constexpr std::uint32_t kWidth = 37, kHeight = 23;
  for (const TiffForm& form : forms) {
    const std::string path = dir.Path(std::string(form.name) + ".tif");
    ASSERT_TRUE(WriteTiff(path, form, kWidth, kHeight)) << form.name;
    const std::vector<std::uint8_t> expected = ReferenceGreys(path, kWidth, kHeight);
    ASSERT_EQ(expected.size(), kWidth * kHeight) << form.name;
    EXPECT_EQ(HostGreys(path), expected) << form.name;
  }
}

TEST(SaveInputs, ATiffWithAlphaIsCompositedOverWhite) {
  // Grey over white: colour c at alpha a gives (luma(c) a + 255 (255 - a)) / 255, whether the
  // file stores its colours multiplied by alpha or not (libtiff hands RGB multiplied either
  // way, grey as stored). They came out as if multiplied twice: 177 for 200 at 128, not 227.
  TempDir dir;
  const TiffForm forms[] = {
      {"rgba", PHOTOMETRIC_RGB, 8, 4, 5, ORIENTATION_TOPLEFT, PLANARCONFIG_CONTIG,
       EXTRASAMPLE_UNASSALPHA},
      {"rgba-associated", PHOTOMETRIC_RGB, 8, 4, 5, ORIENTATION_TOPLEFT, PLANARCONFIG_CONTIG,
       EXTRASAMPLE_ASSOCALPHA},
      {"grey-alpha", PHOTOMETRIC_MINISBLACK, 8, 2, 5, ORIENTATION_TOPLEFT, PLANARCONFIG_CONTIG,
       EXTRASAMPLE_UNASSALPHA},
      {"grey-alpha-associated", PHOTOMETRIC_MINISBLACK, 8, 2, 5, ORIENTATION_TOPLEFT,
       PLANARCONFIG_CONTIG, EXTRASAMPLE_ASSOCALPHA},
  };
  constexpr std::uint32_t kWidth = 37, kHeight = 23;
  for (const TiffForm& form : forms) {
    const std::string path = dir.Path(std::string(form.name) + ".tif");
    ASSERT_TRUE(WriteTiff(path, form, kWidth, kHeight)) << form.name;
    const std::vector<std::uint8_t> greys = HostGreys(path);
    ASSERT_EQ(greys.size(), kWidth * kHeight) << form.name;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const std::uint32_t a = SampleAt(x, y, form.samples - 1u, 8);
        const std::uint32_t luma = form.samples == 2
                                       ? SampleAt(x, y, 0, 8)
                                       : (299 * SampleAt(x, y, 0, 8) + 587 * SampleAt(x, y, 1, 8) +
                                          114 * SampleAt(x, y, 2, 8) + 500) /
                                             1000;
        const int expected = static_cast<int>((luma * a + 255 * (255 - a) + 127) / 255);
        // Colours multiplied by alpha, in the file or by libtiff, are rounded once.
        EXPECT_NEAR(greys[y * kWidth + x], expected, 1)
            << form.name << " at " << x << ", " << y << " (alpha " << a << ")";
      }
    }
  }
}

// Runs the tool, ended after `seconds` should it hang (then the exit status is 124).
RunResult RuduzuWithin(int seconds, const std::vector<std::string>& arguments, const TempDir& dir) {
  std::vector<std::string> all{std::to_string(seconds), BinDir() + "/ruduzu"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunProgram("timeout", all, dir);
}

TEST(SaveInputs, AOneStripDeflateTiffDecodesEachStripOnce) {
  // 4096 x 4096 zeros in one deflate strip, 16 KB at 8 bits (read a scanline at a time) and
  // at 16 bits (read through the RGBA interface, the strip one band). Decoding the strip again
  // for every row kept a save of the 8-bit one going for minutes.
  TempDir dir;
  for (const std::uint16_t bits : {8, 16}) {
    const TiffForm form{"zeros", PHOTOMETRIC_MINISBLACK, bits, 1, 4096};
    TIFF* tiff = TIFFOpen(dir.Path("zeros.tif").c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4096);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4096);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, form.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, form.rowsPerStrip);
    const std::vector<std::uint8_t> row(4096 * bits / 8, 0);
    for (std::uint32_t y = 0; y < 4096; ++y) {
      ASSERT_EQ(TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(row.data()), y, 0), 1);
    }
    TIFFClose(tiff);
    ASSERT_LT(std::filesystem::file_size(dir.Path("zeros.tif")), 64u * 1024);
    const RunResult save =
        RuduzuWithin(60, {"save", dir.Path("zeros.tif"), "-o", dir.Path("zeros.eps")}, dir);
    EXPECT_EQ(save.exitCode, 0) << bits << " bits: " << save.err;
    EXPECT_GT(std::filesystem::file_size(dir.Path("zeros.eps")), 2u * 4096 * 4096);
  }
}

// ---- JPEG ----

void Marker(std::string* out, int code, const std::string& payload) {
  const std::size_t length = payload.size() + 2;
  *out += {'\xFF', static_cast<char>(code), static_cast<char>(length >> 8),
           static_cast<char>(length & 0xFF)};
  *out += payload;
}

// A progressive grey JPEG whose `scans` scans hold no data (libjpeg reads each as zeros up to
// the next marker, still passing over every block): a DC scan, then AC scans of 1..63.
std::string EmptyScansJpeg(int width, int height, int scans) {
  using namespace std::string_literals;
  std::string jpeg = "\xFF\xD8"s;
  Marker(&jpeg, 0xDB, "\x00"s + std::string(64, '\x01'));
  Marker(&jpeg, 0xC2,
         "\x08"s + static_cast<char>(height >> 8) + static_cast<char>(height & 0xFF) +
             static_cast<char>(width >> 8) + static_cast<char>(width & 0xFF) + "\x01\x01\x11\x00"s);
  const std::string oneCode = "\x01"s + std::string(15, '\x00') + "\x00"s;
  Marker(&jpeg, 0xC4, "\x00"s + oneCode);  // DC table 0
  Marker(&jpeg, 0xC4, "\x10"s + oneCode);  // AC table 0
  Marker(&jpeg, 0xDA, "\x01\x01\x00\x00\x00\x00"s);
  for (int i = 1; i < scans; ++i) Marker(&jpeg, 0xDA, "\x01\x01\x00\x01\x3F\x00"s);
  return jpeg + "\xFF\xD9"s;
}

TEST(SaveInputs, AJpegWithMoreScansThanTheLimitIsRefused) {
  TempDir dir;
  const RunResult many = RuduzuWithin(
      60, {"save", dir.Write("many.jpg", EmptyScansJpeg(64, 64, 600)), "-o", dir.Path("m.eps")},
      dir);
  EXPECT_EQ(many.exitCode, 1);
  EXPECT_NE(many.err.find("status -605 (STATUS_LIMIT_EXCEEDED): the JPEG has more than 500 scans"),
            std::string::npos)
      << many.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("m.eps")));
  const RunResult few = RuduzuWithin(
      60, {"save", dir.Write("few.jpg", EmptyScansJpeg(64, 64, 500)), "-o", dir.Path("f.eps")},
      dir);
  EXPECT_EQ(few.exitCode, 0) << few.err;
}

TEST(SaveInputs, ReadingAnInputPastTheTimeLimitEndsThere) {
  // 8192 x 16384 pixels (the default budget) in 499 empty scans, a few seconds of decoding:
  // past a limit of 1 s the save fails and leaves nothing.
  TempDir dir;
  const std::string jpeg = dir.Write("slow.jpg", EmptyScansJpeg(8192, 16384, 499));
  ::setenv("RUDUZU_SAVE_INPUT_SECONDS", "1", 1);
  const RunResult save = RuduzuWithin(60, {"save", jpeg, "-o", dir.Path("slow.eps")}, dir);
  ::unsetenv("RUDUZU_SAVE_INPUT_SECONDS");
  EXPECT_EQ(save.exitCode, 1);
  EXPECT_NE(save.err.find("status -602 (STATUS_RENDER_TIMEOUT): reading the image took longer "
                          "than the limit of 1 seconds"),
            std::string::npos)
      << save.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("slow.eps")));
}

}  // namespace
