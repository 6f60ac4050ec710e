// The TIFF sibling Vuzari through its entries: identification, rows of every form libtiff
// writes, a TIFF shown through a section window, hostile files, and the load's roads.
#include <tiffio.h>

#include <functional>
#include <thread>

#include "samples.h"
#include "sibling_harness.h"
#include "tiff_writer.h"

namespace {

using fixtures::TiffForm;
using harness::Bytes;
using testsupport::TempDir;

// Writes the file's pixel of a case, and the pixel the host should receive.
using FilePixel = std::function<void(std::uint32_t x, std::uint32_t y, std::uint8_t* row)>;
using HostPixel = std::function<void(std::uint32_t x, std::uint32_t y, std::uint8_t* out)>;

// One parameter of TiffForms. The file is described by launch and filePixel, and the expected
// result by hostPixel on its own, so the sibling's rows are compared with a formula and not with a
// second decoder. Cases() runs filePixel once per row to fill launch.rows; the test writes that
// form, identifies it, loads it and calls hostPixel for each delivered pixel.
struct TiffCase {
  const char* name;
  TiffForm launch;      // geometry, tags; rows filled from filePixel
  FilePixel filePixel;  // fills one row (all pixels) of the file
  HostPixel hostPixel;  // one delivered pixel
  // What identification reports: bits per sample times samples in the file. It can differ from the
  // delivered depth, as in palette4_none, which is 4 in the file and 24 at the host.
  std::int32_t fileBitsPerPixel;
  std::int32_t deliveredBitsPerPixel;
  const char* compressionName;
  // Largest difference allowed per delivered byte. The default of 0 asks for an exact match.
  int tolerance = 0;  // lossy forms
};

// Cases print as their names (gtest would otherwise dump their bytes, padding included).
void PrintTo(const TiffCase& c, std::ostream* out) {
  *out << c.name;
}

// Sets only the basic geometry and tags; everything else keeps TiffForm's defaults, and rows stay
// empty until the loop at the end of Cases(). The helpers below take a form by value and return
// the changed copy, so calls can be nested.
TiffForm Form(std::uint32_t w, std::uint32_t h, std::uint16_t bits, std::uint16_t samples,
              std::uint16_t photometric, std::uint16_t compression) {
  TiffForm launch;
  launch.width = w;
  launch.height = h;
  launch.bitsPerSample = bits;
  launch.samplesPerPixel = samples;
  launch.photometric = photometric;
  launch.compression = compression;
  return launch;
}

// Makes square tiles. TIFF wants tile sides in multiples of 16, which is the size the cases pass.
TiffForm Tiled(TiffForm launch, std::uint32_t tile) {
  launch.tileWidth = launch.tileLength = tile;
  return launch;
}

// Sets the tag alone and moves no rows. With ORIENTATION_BOTLEFT the first row written is
// therefore the bottom of the picture, and the case's hostPixel has to flip y itself.
TiffForm Oriented(TiffForm launch, std::uint16_t orientation) {
  launch.orientation = orientation;
  return launch;
}

// The samples given to Form must already count the alpha sample: 4 for RGB with alpha, 2 for grey
// with alpha. The kind is one of libtiff's EXTRASAMPLE values.
TiffForm WithAlpha(TiffForm launch, std::uint16_t kind) {
  launch.alpha = true;
  launch.alphaKind = kind;
  return launch;
}

// Builds the colour map as TIFF stores it: all reds, then all greens, then all blues, each plane
// with one entry per index. PaletteColour computes the same colours in 8 bits for the host side,
// so the two must change together. With 4 bits, index 5 gets red 5 * 255 / 15 = 85, green 170 and
// blue 15.
TiffForm WithPalette(TiffForm launch) {
  const std::size_t count = std::size_t{1} << launch.bitsPerSample;
  launch.colormap.resize(3 * count);
  for (std::size_t i = 0; i < count; ++i) {
    // Colour map entries have 16 bits. Multiplying by 257 repeats the byte, so 85 becomes 21845
    // (0x5555) and 255 becomes 65535, and reducing an entry to 8 bits gives the first value back
    // exactly.
    launch.colormap[i] = static_cast<std::uint16_t>((i * 255 / (count - 1)) * 257);
    launch.colormap[count + i] = static_cast<std::uint16_t>((255 - i * 255 / (count - 1)) * 257);
    launch.colormap[2 * count + i] = static_cast<std::uint16_t>(((i * 3) & 255) * 257);
  }
  return launch;
}

// Pixel patterns.
std::uint8_t Level(std::uint32_t x, std::uint32_t y) {
  // Wraps at 256: x = 7, y = 0 gives 259, stored as 3. Neighbours differ by 37 across and 11 down,
  // so a row or column out of place shows up.
  return static_cast<std::uint8_t>((x * 37 + y * 11) & 255);
}
// A gentle slope, which lossy compression can follow. Larger images do wrap: x = 36, y = 20,
// channel 2 gives 304, stored as 48. That is harmless in the lossless cases, where both sides use
// this function, but the 16 x 16 JPEG case peaks at 205 and must stay below 256.
std::uint8_t Smooth(std::uint32_t x, std::uint32_t y, int channel) {
  return static_cast<std::uint8_t>(40 + 4 * x + 3 * y + 30 * channel);
}
// The modulo keeps the index inside the palette. It matters for 16 entries, where x = 3, y = 1
// gives 18 and so index 2; the 8 x 5 image with 256 entries never gets past 47.
unsigned Index(std::uint32_t x, std::uint32_t y, unsigned count) {
  return (x * 5 + y * 3) % count;
}
// True on every third diagonal. Both bilevel cases draw this pattern, with opposite bit values.
bool Ink(std::uint32_t x, std::uint32_t y) {
  return (x + y) % 3 == 0;
}
// No entry is 0, because a colour multiplied by an alpha of 0 could not be recovered.
std::uint8_t AlphaOf(std::uint32_t x, std::uint32_t y) {
  static const std::uint8_t alphas[] = {255, 200, 128, 64};
  return alphas[(x + 2 * y) % 4];
}

// Puts one sample into a packed row, highest bits first. It has nothing to do with the PackBits
// compression. It ORs, so the row must start as zeros; bits must divide 8, and value must fit in
// them. For x = 2 with 4 bits the sample starts at bit 12 - 4 = 8, so it goes to the upper half of
// byte 1; x = 3 goes to the lower half.
void PackBits(std::uint8_t* row, std::uint32_t x, unsigned bits, unsigned value) {
  const unsigned bit = x * bits;
  row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - bits - bit % 8));
}

// Makes a row filler for samples smaller than a byte. The width is given apart from the form's own
// and must equal it, or pixels are left out or written past the row.
FilePixel Packed(unsigned bits, std::function<unsigned(std::uint32_t, std::uint32_t)> value,
                 std::uint32_t width) {
  // Captures by value, since the filler is stored in a TiffCase and runs after this function's
  // parameters are gone. The unnamed x is ignored: one call fills a whole row.
  return [=](std::uint32_t, std::uint32_t y, std::uint8_t* row) {
    for (std::uint32_t x = 0; x < width; ++x) PackBits(row, x, bits, value(x, y));
  };
}

// Makes a row filler from a writer of single pixels, handing it the address of each pixel in turn.
// The samples are those of the file. Where file and host share a layout, the same writer can also
// serve as hostPixel, as grey8 and rgb8 do.
FilePixel Bytewise(std::uint32_t width, int samples,
                   std::function<void(std::uint32_t, std::uint32_t, std::uint8_t*)> pixel) {
  return [=](std::uint32_t, std::uint32_t y, std::uint8_t* row) {
    for (std::uint32_t x = 0; x < width; ++x) pixel(x, y, row + x * samples);
  };
}

// Makes a row filler for 16-bit samples out of 8-bit values. A value of 40 is stored as 10280
// (0x2828) and comes back as 40, so these cases can use the 8-bit writers for the host side.
FilePixel Sixteen(std::uint32_t width, int samples,
                  std::function<std::uint8_t(std::uint32_t, std::uint32_t, int)> value) {
  return [=](std::uint32_t, std::uint32_t y, std::uint8_t* row) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < samples; ++c) {
        const unsigned v = value(x, y, c) * 257u;         // exactly representable in 8 bits
        std::memcpy(row + 2 * (x * samples + c), &v, 2);  // host order, as libtiff expects
      }
    }
  };
}

// The expected colour of an index, by the formulas of WithPalette without the widening to 16 bits.
// Index 15 of 16 gives 255, 0, 45.
void PaletteColour(unsigned index, unsigned count, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(index * 255 / (count - 1));
  out[1] = static_cast<std::uint8_t>(255 - index * 255 / (count - 1));
  out[2] = static_cast<std::uint8_t>((index * 3) & 255);
}

// Lists the cases first and fills in their rows at the end, once geometry and tags are settled.
// The writers declared at the top serve the file side, the host side or both.
std::vector<TiffCase> Cases() {
  const auto grey8 = [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) { p[0] = Level(x, y); };
  const auto rgb8 = [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
    for (int c = 0; c < 3; ++c) p[c] = Smooth(x, y, c);
  };
  const auto rgba8 = [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
    for (int c = 0; c < 3; ++c) p[c] = Smooth(x, y, c);
    p[3] = AlphaOf(x, y);
  };
  // Ink reaches the host as black and the rest as white, whichever way the file codes its bits.
  const auto inkWhite = [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
    p[0] = Ink(x, y) ? 0 : 255;
  };
  std::vector<TiffCase> cases;
  cases.push_back({"grey8_none", Form(7, 5, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE),
                   Bytewise(7, 1, grey8), grey8, 8, 8, "None"});
  // In a min-is-white file 0 means white, so the host must receive each level inverted: a stored 0
  // arrives as 255.
  cases.push_back({"grey8_miniswhite_lzw",
                   Form(9, 4, 8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW), Bytewise(9, 1, grey8),
                   [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
                     p[0] = static_cast<std::uint8_t>(255 - Level(x, y));
                   },
                   8, 8, "LZW"});
  // A single row is the first and the last at once, which the flags check of the test has to see
  // in one callback.
  cases.push_back({"grey8_single_row", Form(6, 1, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE),
                   Bytewise(6, 1, grey8), grey8, 8, 8, "None"});
  // Eleven 4-bit pixels take 44 bits, so each row ends in half a byte of padding that must not
  // reach the host.
  cases.push_back({"grey4_packbits",
                   Form(11, 5, 4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS),
                   Packed(
                       4, [](std::uint32_t x, std::uint32_t y) { return (x + y) % 16; }, 11),
                   [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
                     // Scales 0..15 to 0..255: 15 * 17 = 255.
                     p[0] = static_cast<std::uint8_t>((x + y) % 16 * 17);
                   },
                   4, 8, "PackBits"});
  cases.push_back({"bilevel_miniswhite_g4",
                   Form(13, 6, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4),
                   Packed(
                       1, [](std::uint32_t x, std::uint32_t y) { return Ink(x, y) ? 1u : 0u; }, 13),
                   inkWhite, 1, 8, "CCITT G4"});
  // The same picture as the G4 case with the bits turned round, 0 for ink. Equal host pixels show
  // that the photometric tag is obeyed and the bits are not just copied.
  cases.push_back({"bilevel_minisblack_deflate",
                   Form(10, 3, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE),
                   Packed(
                       1, [](std::uint32_t x, std::uint32_t y) { return Ink(x, y) ? 0u : 1u; }, 10),
                   inkWhite, 1, 8, "Deflate"});
  // Palette images are delivered as 24-bit colours and not as indices, so the host side goes
  // through PaletteColour.
  cases.push_back({"palette8_lzw",
                   WithPalette(Form(8, 5, 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW)),
                   Bytewise(8, 1,
                            [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
                              p[0] = static_cast<std::uint8_t>(Index(x, y, 256));
                            }),
                   [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
                     PaletteColour(Index(x, y, 256), 256, p);
                   },
                   8, 24, "LZW"});
  cases.push_back({"palette4_none",
                   WithPalette(Form(9, 4, 4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE)),
                   Packed(
                       4, [](std::uint32_t x, std::uint32_t y) { return Index(x, y, 16); }, 9),
                   [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
                     PaletteColour(Index(x, y, 16), 16, p);
                   },
                   4, 24, "None"});
  cases.push_back({"rgb8_deflate", Form(10, 7, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE),
                   Bytewise(10, 3, rgb8), rgb8, 24, 24, "Deflate"});
  // Three by two tiles of 16 cover 37 x 21 pixels. The right column holds only 5 pixels across and
  // the bottom row only 5 lines, so padding inside the tiles has to be dropped.
  cases.push_back({"rgb8_tiled_lzw",
                   Tiled(Form(37, 21, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW), 16),
                   Bytewise(37, 3, rgb8), rgb8, 24, 24, "LZW"});
  cases.push_back({"grey8_tiled_packbits",
                   Tiled(Form(20, 18, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS), 16),
                   Bytewise(20, 1, grey8), grey8, 8, 8, "PackBits"});
  cases.push_back(
      {"rgba8_unassociated_lzw",
       WithAlpha(Form(9, 6, 8, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW), EXTRASAMPLE_UNASSALPHA),
       Bytewise(9, 4, rgba8), rgba8, 32, 32, "LZW"});
  // The same kind of alpha as the strip case above, but a difference of 2 is allowed here, while
  // the strip case must match exactly.
  cases.push_back({"rgba8_unassociated_tiled",
                   Tiled(WithAlpha(Form(18, 17, 8, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE),
                                   EXTRASAMPLE_UNASSALPHA),
                         16),
                   Bytewise(18, 4, rgba8), rgba8, 32, 32, "None", 2});
  // File row 0 is the bottom row: the host still receives the top row first.
  cases.push_back(
      {"grey8_bottom_left",
       Oriented(Form(7, 5, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE), ORIENTATION_BOTLEFT),
       Bytewise(7, 1, grey8),
       [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) { p[0] = Level(x, 4 - y); }, 8, 8,
       "None"});
  // Thirty-five rows in tiles of 16 leave a last tile row of only 3 lines. With the bottom row
  // stored first, that short tile row is the top of the picture, so it has to be delivered first:
  // host row 0 is file row 34.
  cases.push_back(
      {"rgb8_bottom_left_tiled",
       Tiled(Oriented(Form(19, 35, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW), ORIENTATION_BOTLEFT),
             16),
       Bytewise(19, 3, rgb8),
       [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
         for (int c = 0; c < 3; ++c) p[c] = Smooth(x, 34 - y, c);
       },
       24, 24, "LZW"});
  cases.push_back({"cmyk8_none", Form(6, 4, 8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE),
                   Bytewise(6, 4,
                            [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
                              for (int c = 0; c < 4; ++c) p[c] = Smooth(x, y, c);
                            }),
                   [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
                     // Each colour is (255 - ink) * (255 - black) / 255, rounded down. At pixel
                     // 0,0 the inks are 40, 70, 100 and black 130, so red is 125 * 215 / 255 =
                     // 105, green 90 and blue 75. The tolerance is 0, so the rounding has to agree
                     // too.
                     const unsigned black = 255u - Smooth(x, y, 3);
                     for (int c = 0; c < 3; ++c) {
                       p[c] = static_cast<std::uint8_t>(black * (255u - Smooth(x, y, c)) / 255u);
                     }
                   },
                   32, 24, "None"});
  // Grey with alpha grows from 16 bits in the file to 32 at the host, with the grey repeated in
  // all three colours.
  cases.push_back(
      {"grey8_alpha_lzw",
       WithAlpha(Form(7, 5, 8, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW), EXTRASAMPLE_UNASSALPHA),
       Bytewise(7, 2,
                [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
                  p[0] = Level(x, y);
                  p[1] = AlphaOf(x, y);
                }),
       [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
         p[0] = p[1] = p[2] = Level(x, y);
         p[3] = AlphaOf(x, y);
       },
       16, 32, "LZW"});
  // Associated alpha: the file holds colours multiplied by alpha; hosts get them straight.
  const auto premultiplied = [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
    // Opaque and half-transparent pixels alternate like a chessboard. The writer named straight
    // repeats this rule for its alpha and must stay in step with it.
    const unsigned alpha = (x + y) % 2 == 0 ? 255u : 128u;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(Smooth(x, y, c) * alpha / 255u);
    p[3] = static_cast<std::uint8_t>(alpha);
  };
  const auto straight = [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
    for (int c = 0; c < 3; ++c) p[c] = Smooth(x, y, c);
    p[3] = (x + y) % 2 == 0 ? 255 : 128;
  };
  // Rounding costs a little here: 40 at alpha 128 is stored as 20, and 20 * 255 / 128 is 39.8. A
  // fraction lost in the stored value nearly doubles when alpha is divided out again, hence the
  // tolerance of 2.
  cases.push_back(
      {"rgba8_associated_lzw",
       WithAlpha(Form(8, 5, 8, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW), EXTRASAMPLE_ASSOCALPHA),
       Bytewise(8, 4, premultiplied), straight, 32, 32, "LZW", 2});
  // Seventeen columns leave a second tile column with a single pixel in use.
  cases.push_back({"rgba8_associated_tiled",
                   Tiled(WithAlpha(Form(17, 5, 8, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE),
                                   EXTRASAMPLE_ASSOCALPHA),
                         16),
                   Bytewise(17, 4, premultiplied), straight, 32, 32, "None", 2});
  // Smooth already has the signature Sixteen wants. The host gets 8 bits per sample, so 48 bits in
  // the file become 24.
  cases.push_back({"rgb16_none", Form(5, 4, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE),
                   Sixteen(5, 3, Smooth), rgb8, 48, 24, "None"});
  cases.push_back({"grey16_deflate",
                   Form(6, 5, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE),
                   Sixteen(6, 1, [](std::uint32_t x, std::uint32_t y, int) { return Level(x, y); }),
                   grey8, 16, 8, "Deflate"});
  // The only case with lossy compression, so each byte may be off by up to 24.
  cases.push_back({"rgb8_jpeg", Form(16, 16, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG),
                   Bytewise(16, 3, rgb8), rgb8, 24, 24, "JPEG", 24});
  // Turns each filePixel into real rows; without this loop the forms would have nothing to write.
  for (TiffCase& c : cases) {
    // JPEG strips have to hold whole rows of blocks; 16 puts the entire 16-row image in one strip.
    if (c.launch.compression == COMPRESSION_JPEG) c.launch.rowsPerStrip = 16;
    // Rounded up to whole bytes: 13 bilevel pixels need 2 bytes, 11 pixels of 4 bits need 6.
    const std::size_t lineBytes =
        (std::size_t{c.launch.width} * c.launch.bitsPerSample * c.launch.samplesPerPixel + 7) / 8;
    for (std::uint32_t y = 0; y < c.launch.height; ++y) {
      // The zeros are needed, since PackBits only ORs its samples in; they also set the padding
      // bits.
      std::vector<std::uint8_t> row(lineBytes, 0);
      c.filePixel(0, y, row.data());
      c.launch.rows.push_back(row);
    }
  }
  return cases;
}

// Runs the one test below for every entry of Cases().
class TiffForms : public testing::TestWithParam<TiffCase> {};

// Identification and load are checked against the same case, so both must agree on size and on
// delivered depth. The ASSERTs guard what later lines index; the EXPECTs let the remaining checks
// go on.
TEST_P(TiffForms, InfoAndRowsMatchTheWrittenPixels) {
  ASSERT_TRUE(harness::Tiff().loaded());
  const TiffCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.Path("image.tif");
  ASSERT_TRUE(fixtures::WriteTiff(path, c.launch));

  const harness::InfoResult info = harness::RunInfo(harness::Tiff(), path);
  ASSERT_EQ(info.status, STATUS_SUCCESS);
  EXPECT_EQ(info.info.format, SIBLING_FORMAT_TIFF);
  EXPECT_EQ(info.info.width, static_cast<std::int32_t>(c.launch.width));
  EXPECT_EQ(info.info.height, static_cast<std::int32_t>(c.launch.height));
  EXPECT_EQ(info.info.bitsPerPixel, c.fileBitsPerPixel);
  // Rows are counted in delivered bytes with no padding at the end: palette4_none has 9 * 3 = 27
  // bytes a row, though its file row takes 5.
  const std::size_t rowBytes =
      c.launch.width * static_cast<std::size_t>(c.deliveredBitsPerPixel / 8);
  EXPECT_EQ(FileInfoImageSize(info.info), rowBytes * c.launch.height);
  EXPECT_EQ(std::u16string(info.info.compression), testsupport::U16(c.compressionName));

  harness::LoadResult load;
  harness::RunLoad(harness::Tiff(), path, &load);
  ASSERT_EQ(load.status, STATUS_SUCCESS);
  EXPECT_EQ(load.bitmap.width, static_cast<std::int32_t>(c.launch.width));
  EXPECT_EQ(load.bitmap.height, static_cast<std::int32_t>(c.launch.height));
  EXPECT_EQ(load.bitmap.bitsPerPixel, c.deliveredBitsPerPixel);
  EXPECT_EQ(load.bitmap.rowOrder, ROW_ORDER_TOP_DOWN);
  EXPECT_EQ(load.bitmap.componentOrder, COMPONENT_ORDER_RGB);
  // Eight-bit rows must come with a full grey ramp as their palette. Steps of 51 sample it at 0,
  // 51, 102, 153, 204 and 255.
  if (c.deliveredBitsPerPixel == 8) {
    EXPECT_EQ(load.bitmap.colors, 256);
    for (int i = 0; i < 256; i += 51) {
      EXPECT_EQ(load.bitmap.palette[i].red, i);
      EXPECT_EQ(load.bitmap.palette[i].green, i);
      EXPECT_EQ(load.bitmap.palette[i].blue, i);
    }
  }
  ASSERT_EQ(load.rows.size(), c.launch.height);
  const int pixelBytes = c.deliveredBitsPerPixel / 8;
  for (std::uint32_t y = 0; y < c.launch.height; ++y) {
    // Rows must arrive one per callback and in order from the top.
    EXPECT_EQ(load.indices[y], static_cast<std::int32_t>(y));
    EXPECT_EQ(load.counts[y], 1);
    EXPECT_EQ(load.flags[y], harness::ExpectedFlags(y, c.launch.height)) << "row " << y;
    ASSERT_EQ(load.rows[y].size(), rowBytes);
    for (std::uint32_t x = 0; x < c.launch.width; ++x) {
      // hostPixel fills 1, 3 or 4 of these bytes, and only the delivered ones are compared.
      std::uint8_t want[4] = {};
      c.hostPixel(x, y, want);
      for (int k = 0; k < pixelBytes; ++k) {
        const int got = load.rows[y][x * pixelBytes + k];
        ASSERT_NEAR(got, want[k], c.tolerance) << "pixel " << x << "," << y << " byte " << k;
      }
    }
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, TiffForms, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TiffCase>& info) {
                           return std::string(info.param.name);
                         });

// A hand-made little-endian TIFF: header, one directory at 8, then one strip of data.
Bytes HandTiff(std::uint32_t width, std::uint32_t height, std::uint16_t compression,
               const Bytes& strip, std::uint32_t declaredStripBytes,
               std::uint16_t bitsPerSample = 8) {
  // One directory entry. In the file each takes 12 bytes, as the count of 1 is written between
  // type and value.
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  // TIFF wants the tags in ascending order. Type 3 is a 16-bit and type 4 a 32-bit value. Rows per
  // strip (278) equals the height, which makes a single strip, and its size (279) is whatever the
  // caller declares, even if the data is shorter.
  const std::vector<Entry> entries = {
      {256, 4, width},       {257, 4, height}, {258, 3, bitsPerSample},
      {259, 3, compression}, {262, 3, 1},      {273, 4, 0},
      {277, 3, 1},           {278, 4, height}, {279, 4, declaredStripBytes}};
  Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&out](unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  // With nine entries this is 8 + 2 + 108 + 4 = 122: header, entry count, entries and the link to
  // the next directory. It must follow any change to the layout.
  const std::uint32_t dataOffset = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  put16(static_cast<unsigned>(entries.size()));
  for (const Entry& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(1);
    // Tag 273 is the strip's offset, known only once the entries are counted. A 16-bit value can
    // be written as 32 bits because in little-endian order its low half comes first, where readers
    // look for it.
    put32(e.tag == 273 ? dataOffset : e.value);
  }
  // A link of 0 ends the chain of directories.
  put32(0);
  out.insert(out.end(), strip.begin(), strip.end());
  return out;
}

// Each of these must get the status for a foreign file and not an error. The three bytes are a
// correct but incomplete start, and wrong_version differs from a real header only in 41 for 42.
TEST(TiffIdentify, FilesThatAreNotTiffsAreNotRecognised) {
  ASSERT_TRUE(harness::Tiff().loaded());
  TempDir dir;
  const std::vector<std::pair<const char*, Bytes>> files = {
      {"empty", {}},
      {"text", testsupport::ToBytes("%!PS-Adobe-3.0\n")},
      {"three_bytes", {'I', 'I', 42}},
      {"wrong_version", {'I', 'I', 41, 0, 8, 0, 0, 0}},
      {"metafile", fixtures::SampleWmf(false)}};
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(harness::RunInfo(harness::Tiff(), dir.Write(name, bytes)).status,
              STATUS_NOT_RECOGNISED)
        << name;
  }
}

// These have a valid header, so they count as TIFFs and must fail with a status that tells why.
// The limits are tried separately: too_wide is 16777217 x 1, few pixels but one column over 2^24,
// while too_many_pixels has modest sides whose product is 10^10.
TEST(TiffIdentify, BrokenOrOversizedTiffsFailWithTheirOwnStatus) {
  ASSERT_TRUE(harness::Tiff().loaded());
  TempDir dir;
  const Bytes pixels(12, 0x80);
  struct Broken {
    const char* name;
    Bytes bytes;
    std::int32_t status;
  };
  const std::vector<Broken> files = {
      {"directory_past_end", {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}, STATUS_CORRUPT},
      {"big_endian_header_only", {'M', 'M', 0, 42, 0, 0, 0, 8}, STATUS_CORRUPT},
      {"zero_width", HandTiff(0, 3, 1, pixels, 12), STATUS_CORRUPT},
      {"too_wide", HandTiff((1u << 24) + 1, 1, 1, pixels, 12), STATUS_LIMIT_EXCEEDED},
      {"too_many_pixels", HandTiff(100000, 100000, 1, pixels, 12), STATUS_LIMIT_EXCEEDED},
      {"unknown_compression", HandTiff(4, 3, 7777, pixels, 12), STATUS_UNSUPPORTED}};
  for (const Broken& f : files) {
    EXPECT_EQ(harness::RunInfo(harness::Tiff(), dir.Write(f.name, f.bytes)).status, f.status)
        << f.name;
  }
}

TEST(TiffLoad, DamagedOrOversizedStripsFailCleanly) {
  ASSERT_TRUE(harness::Tiff().loaded());
  TempDir dir;
  Bytes pixels(4 * 6);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 9);
  // The strip is cut short of what the directory declares.
  const Bytes truncated(pixels.begin(), pixels.begin() + 9);
  // Nine bytes hold two full rows of 4 and one byte of the third, so at most two rows may be
  // delivered before the load fails. Which error it reports is left open.
  harness::LoadResult cut;
  harness::RunLoad(harness::Tiff(), dir.Write("cut.tif", HandTiff(4, 6, 1, truncated, 24)), &cut);
  EXPECT_LT(cut.status, 0);
  EXPECT_LE(cut.rows.size(), 2u);

  // One strip whose decoded size (16-bit grey, 10000 x 7000) is beyond what a band may
  // decode: refused before anything is decoded.
  harness::LoadResult huge;
  // 10000 * 7000 * 2 is 140 million decoded bytes, claimed by a strip of 24.
  harness::RunLoad(harness::Tiff(), dir.Write("huge.tif", HandTiff(10000, 7000, 5, pixels, 24, 16)),
                   &huge);
  EXPECT_EQ(huge.status, STATUS_LIMIT_EXCEEDED);
  EXPECT_TRUE(huge.rows.empty());

  // LZW data that is not LZW.
  const Bytes garbage(40, 0xFF);
  harness::LoadResult lzw;
  harness::RunLoad(harness::Tiff(), dir.Write("lzw.tif", HandTiff(4, 6, 5, garbage, 40)), &lzw);
  EXPECT_LT(lzw.status, 0);
}

// Load reports a foreign file as an invalid format, where identification says not recognised, and
// keeps a file that cannot be opened apart from both.
TEST(TiffLoad, AFileThatIsNoLongerATiffIsRefused) {
  ASSERT_TRUE(harness::Tiff().loaded());
  TempDir dir;
  harness::LoadResult load;
  harness::RunLoad(harness::Tiff(), dir.Write("text.tif", std::string("not a tiff at all")), &load);
  EXPECT_EQ(load.status, STATUS_INVALID_FORMAT);
  harness::LoadResult missing;
  harness::RunLoad(harness::Tiff(), dir.Path("absent.tif"), &missing);
  EXPECT_EQ(missing.status, STATUS_FILE_OPEN);
  EXPECT_TRUE(load.rows.empty());
}

// Writes the sample picture as an LZW TIFF and loads it once before each test. The first test
// below compares that load with the picture itself; later ones only compare their rows with it, so
// they rely on the first.
class TiffSample : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness::Tiff().loaded());
    path_ = dir_.Path("sample.tif");
    ASSERT_TRUE(fixtures::WriteSampleTiff(path_, COMPRESSION_LZW));
    harness::RunLoad(harness::Tiff(), path_, &reference_);
    ASSERT_EQ(reference_.status, STATUS_SUCCESS);
  }
  TempDir dir_;
  std::string path_;
  harness::LoadResult reference_;
};

TEST_F(TiffSample, RowsShowThePictureTopRowFirst) {
  const fixtures::SamplePicture picture = fixtures::MakeSamplePicture();
  ASSERT_EQ(reference_.rows.size(), static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      std::uint8_t want[3];
      picture.ColourAt(x, y, want);
      ASSERT_EQ(0, std::memcmp(reference_.rows[y].data() + 3 * x, want, 3)) << x << "," << y;
    }
  }
}

TEST_F(TiffSample, ASectionWindowShowsTheTiffInsideABiggerFile) {
  const Bytes tiff = testsupport::ReadFileBytes(path_);
  // The offset of 1000 must match the one given to SectionWindow below.
  const std::string outer = dir_.Write("outer.bin", harness::Embed(tiff, 1000, 517));
  const harness::InfoResult plain = harness::RunInfo(harness::Tiff(), path_);
  // The given size, no size (-1: the end of the whole file), and a size of 0, which reaches a
  // sibling unchanged: libtiff is told the size but never clips by it.
  for (const std::int32_t length : {static_cast<std::int32_t>(tiff.size()), -1, 0}) {
    const FileHandle file = testsupport::OpenForRead(outer);
    ASSERT_NE(file, INVALID_FILE_HANDLE);
    {
      // The inner scope ends the window before the file it uses is closed.
      harness::SectionWindow window(file, 1000, length);
      const harness::InfoResult windowed = harness::RunInfo(harness::Tiff(), file);
      EXPECT_EQ(windowed.status, STATUS_SUCCESS);
      EXPECT_EQ(windowed.info.width, plain.info.width);
      EXPECT_EQ(windowed.info.height, plain.info.height);
      EXPECT_EQ(FileInfoImageSize(windowed.info), FileInfoImageSize(plain.info));
      harness::LoadResult load;
      // The name matches no file, so the load can succeed only by reading through the window.
      harness::RunLoad(harness::Tiff(), "any name at all", &load);
      EXPECT_EQ(load.status, STATUS_SUCCESS);
      EXPECT_TRUE(load.rows == reference_.rows);
      // Checked after both calls: identification gets the handle, and only the load opens by name.
      EXPECT_EQ(window.opens(), 1);
    }
    EXPECT_EQ(V_FileClose(file), STATUS_SUCCESS);
  }
}

TEST_F(TiffSample, ACallbackResultOtherThanOneEndsTheLoadWithIt) {
  // Only 1 means go on. A positive 2 must end the load just as 0 and a negative value do, and must
  // come back unchanged as the status.
  for (const std::int32_t stop : {0, -77, 2}) {
    harness::LoadResult load;
    load.stopAfter = 3;
    load.stopWith = stop;
    harness::RunLoad(harness::Tiff(), path_, &load);
    EXPECT_EQ(load.status, stop);
    // The row whose callback asks to stop is counted, so there are three and not two.
    EXPECT_EQ(load.rows.size(), 3u);
  }
}

TEST_F(TiffSample, AHostBitmapIsUsedOnlyWhenItHasTheDeliveredGeometry) {
  harness::LoadResult matching;
  matching.bitmap.structSize = sizeof(BitmapDesc);
  // Tells the sibling that the host has already prepared the bitmap; the size and depth that
  // follow are those of the sample.
  matching.bitmap.flags = BITMAP_FLAG_SET_UP;
  matching.bitmap.width = 64;
  matching.bitmap.height = 48;
  matching.bitmap.bitsPerPixel = 24;
  harness::RunLoad(harness::Tiff(), path_, &matching);
  EXPECT_EQ(matching.status, STATUS_SUCCESS);
  EXPECT_EQ(matching.bitmap.pixels, nullptr);  // not set up again
  EXPECT_TRUE(matching.rows == reference_.rows);

  harness::LoadResult other;
  // Starts from the accepted bitmap, so the depth is the only thing that can cause the refusal.
  other.bitmap = matching.bitmap;
  other.bitmap.bitsPerPixel = 8;
  harness::RunLoad(harness::Tiff(), path_, &other);
  EXPECT_EQ(other.status, STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(other.rows.empty());
}

TEST_F(TiffSample, ShortKernelReadsAreReadAgain) {
  // Each round arms the hook with another number, so that the short read falls at a different
  // point of the load.
  for (int nth = 1; nth <= 12; ++nth) {
    ZzTest_ShortRead(nth);
    harness::LoadResult load;
    harness::RunLoad(harness::Tiff(), path_, &load);
    // Cleared right after the load, so the setting does not carry over into other reads.
    ZzTest_ShortRead(0);
    EXPECT_EQ(load.status, STATUS_SUCCESS) << nth;
    EXPECT_TRUE(load.rows == reference_.rows) << nth;
  }
}

// Both files hold the same picture under different compressions, so one reference serves all
// threads. Even threads read the LZW file and odd ones the Deflate file.
TEST_F(TiffSample, ThreadsLoadDifferentFilesAtOnce) {
  const std::string other = dir_.Path("other.tif");
  ASSERT_TRUE(fixtures::WriteSampleTiff(other, COMPRESSION_ADOBE_DEFLATE));
  // One counter per thread, so they need no lock; they are read only after every thread has been
  // joined.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads are running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        harness::LoadResult load;
        harness::RunLoad(harness::Tiff(), t % 2 == 0 ? path_ : other, &load);
        if (load.status != STATUS_SUCCESS || load.rows != reference_.rows) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// The entries exist but have little to do: saving is refused, freeing nothing returns 0, and a
// null request to info or load gets an error status.
TEST(TiffEntries, SaveIsUnsupportedAndThereIsNoDataToFree) {
  ASSERT_TRUE(harness::Tiff().loaded());
  SaveRequest save{};
  EXPECT_EQ(harness::Tiff().save()(&save), STATUS_UNSUPPORTED);
  EXPECT_EQ(harness::Tiff().freeData()(nullptr, 0), 0);
  EXPECT_EQ(harness::Tiff().info()(nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(harness::Tiff().load()(nullptr), STATUS_INVALID_PARAMETER);
}

}  // namespace
