// The hex image loader: round trips through the writer, row boundaries cut from the digit
// stream alone, depths and palettes, the bitmap fields, and every early end of a load.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "eps_image_host.h"
#include "hex_runs.h"

using epshost::GreyImage;
using epshost::LoadHost;
using testsupport::Bytes;
using testsupport::TempDir;
using testsupport::U16;
using namespace std::string_literals;

namespace {

const std::string kHeaderLine = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
const std::string kProc = " [] {currentfile picstr readhexstring pop} ";

std::uint32_t RowFlags(std::int32_t index, std::int32_t height) {
  return 3u | (index == 0 ? 4u : 0u) | (index == height - 1 ? 8u : 0u);
}

// Identifies and loads a file; rows keep rowBytes bytes each.
struct Load {
  FileInfo info{};
  BitmapDesc bitmap{};
  LoadHost host;
  std::int32_t identified = 0;
  std::int32_t result = 0;
  Load(const std::string& path, std::size_t rowBytes, std::int32_t bufferSize = 4096,
       std::uint32_t bitmapFlags = 0) {
    identified = epshost::IdentifyPath(path, info);
    host.rowBytes = rowBytes;
    bitmap.flags = bitmapFlags;
    result = epshost::LoadPath(path, info, host, bitmap, bufferSize);
  }
};

std::string HexFile(const std::string& operands, const std::string& data) {
  return kHeaderLine + operands + "\r\n" + data;
}

TEST(HexLoader, RoundTripsThroughTheWriter) {
  const std::pair<std::int32_t, std::int32_t> sizes[] = {
      {1, 1}, {2, 2}, {61, 3}, {100, 50}, {4000, 3000}};
  TempDir dir;
  for (const auto& [w, h] : sizes) {
    const GreyImage image = epshost::RandomImage(w, h, static_cast<std::uint32_t>(w * 31 + h));
    const std::string path = dir.Path("round.eps");
    ASSERT_EQ(epshost::SaveImage(image, path), STATUS_SUCCESS) << w;
    Load load(path, static_cast<std::size_t>(w), 65536, BITMAP_FLAG_ROWS_ONLY);
    EXPECT_EQ(load.identified, STATUS_SUCCESS) << w;
    EXPECT_EQ(load.info.format, EPS_FORMAT_HEX_IMAGE);
    EXPECT_EQ(load.info.width, w);
    EXPECT_EQ(load.info.height, h);
    EXPECT_EQ(load.info.bitsPerPixel, 8);
    EXPECT_EQ(FileInfoImageSize(load.info), static_cast<std::uint64_t>((w + 3) / 4 * 4) * h);
    ASSERT_EQ(load.result, STATUS_SUCCESS) << w;
    ASSERT_EQ(load.host.rows.size(), static_cast<std::size_t>(h));
    for (std::int32_t y = 0; y < h; ++y) {
      ASSERT_EQ(load.host.rows[y], Bytes(image.Row(y), image.Row(y) + w)) << w << " row " << y;
      ASSERT_EQ(load.host.flags[y], RowFlags(y, h)) << w << " row " << y;
      ASSERT_EQ(load.host.indexes[y], y);
    }
    if (h == 1) {
      EXPECT_EQ(load.host.flags[0], 15u);
    }
    if (h == 50) {
      EXPECT_EQ(load.host.flags.front(), 7u);
      EXPECT_EQ(load.host.flags[1], 3u);
      EXPECT_EQ(load.host.flags.back(), 11u);
    }
    EXPECT_EQ(load.bitmap.colors, 256);
    EXPECT_EQ(load.bitmap.rowOrder, ROW_ORDER_TOP_DOWN);
    EXPECT_EQ(load.bitmap.palette[200].red, 200);
    EXPECT_EQ(load.bitmap.palette[200].blue, 200);
  }
}

// Bytes 01 to 06 as 2 rows of 3, however the digits are spread; lower-case digits read as
// 10 to 15 and every PostScript white space byte is skipped.
TEST(HexLoader, RowsAreCutFromTheDigitStreamAlone) {
  const Bytes rows012 = {1, 2, 3, 4, 5, 6};
  const struct {
    const char* name;
    std::string data;
    Bytes expected;
  } cases[] = {
      {"one line", "010203040506\r\n", rows012},
      {"odd lines", "01\r\n0203\r\n04 05\r\n06\r\n", rows012},
      {"split digits", "0 1 0\r\n2 0\n3040\r\n\r\n50\r\n6", rows012},
      {"tabs, form feeds, NUL", "01\t02\f03\0 04\r\n05 06"s, rows012},
      {"lower case", "0a0b0c\r\nfdeeff", {0x0A, 0x0B, 0x0C, 0xFD, 0xEE, 0xFF}},
      {"more than needed", "010203040506070809\r\n%%Trailer\r\nshowpage\r\n", rows012},
  };
  TempDir dir;
  for (const auto& c : cases) {
    for (std::int32_t bufferSize : {1, 2, 3, 7, 4096}) {
      Load load(dir.Write("rows.ps", HexFile("3 2 8" + kProc + "image", c.data)), 3, bufferSize);
      ASSERT_EQ(load.result, STATUS_SUCCESS) << c.name << " " << bufferSize;
      ASSERT_EQ(load.host.rows.size(), 2u);
      Bytes got = load.host.rows[0];
      got.insert(got.end(), load.host.rows[1].begin(), load.host.rows[1].end());
      EXPECT_EQ(got, c.expected) << c.name << " " << bufferSize;
    }
  }
}

// The data starts exactly where the scan stopped: after the operator line's line break, or
// at the byte the line reader peeked after a closing "def" on that line.
TEST(HexLoader, DataStartsWhereTheScanStopped) {
  TempDir dir;
  Load afterBreak(dir.Write("a.ps", HexFile("2 1 8" + kProc + "image 1234", "ABCD\r\n")), 2);
  ASSERT_EQ(afterBreak.result, STATUS_SUCCESS);
  EXPECT_EQ(afterBreak.host.rows[0], (Bytes{0xAB, 0xCD}));
  Load afterPeek(dir.Write("b.ps", kHeaderLine + "2 1 8 [] {} image /x 1 def ABCD\r\n"), 2);
  ASSERT_EQ(afterPeek.identified, STATUS_SUCCESS);
  ASSERT_EQ(afterPeek.result, STATUS_SUCCESS);
  EXPECT_EQ(afterPeek.host.rows[0], (Bytes{0xAB, 0xCD}));
}

TEST(HexLoader, DepthsGiveRowSizesAndPalettes) {
  const struct {
    std::string operands;
    std::int32_t bits;
    std::size_t rowBytes;
    std::int32_t colors;
  } cases[] = {
      {"10 2 1" + kProc + "image", 1, 2, 2},
      {"3 2 4" + kProc + "image", 4, 2, 16},
      {"5 2 8" + kProc + "image", 8, 5, 256},
      {"3 2 8" + kProc + "false 3 colorimage", 24, 9, 0},
      {"3 2 8" + kProc + "false 4 colorimage", 32, 12, 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string data;
    for (std::size_t i = 0; i < 2 * c.rowBytes; ++i) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(i * 7 + 1) & 0xFF);
      data += pair;
    }
    Load load(dir.Write("depth.ps", HexFile(c.operands, data + "\r\n")), c.rowBytes);
    ASSERT_EQ(load.result, STATUS_SUCCESS) << c.bits;
    EXPECT_EQ(load.info.bitsPerPixel, c.bits);
    ASSERT_EQ(load.host.rows.size(), 2u);
    EXPECT_EQ(load.host.rows[1][0], static_cast<std::uint8_t>(c.rowBytes * 7 + 1)) << c.bits;
    EXPECT_EQ(load.bitmap.colors, c.colors) << c.bits;
  }
  Load one(dir.Write("p.ps", HexFile("8 1 1" + kProc + "image", "A5")), 1);
  EXPECT_EQ(one.bitmap.palette[0].red, 0);
  EXPECT_EQ(one.bitmap.palette[1].green, 255);
  Load four(dir.Write("p.ps", HexFile("2 1 4" + kProc + "image", "A5")), 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(four.bitmap.palette[i].red, 16 * i);
  EXPECT_EQ(four.bitmap.palette[16].red, 0);
}

TEST(HexLoader, UnsupportedDepthLeavesTheBitmapUntouched) {
  TempDir dir;
  for (const char* operands : {"4 2 2", "4 2 12"}) {
    const std::string path = dir.Write("d.ps", HexFile(operands + kProc + "image", "00112233"));
    FileInfo info{};
    ASSERT_EQ(epshost::IdentifyPath(path, info), STATUS_SUCCESS);
    BitmapDesc bitmap{};
    bitmap.width = 77;
    bitmap.componentOrder = 9;
    LoadHost host;
    EXPECT_EQ(epshost::LoadPath(path, info, host, bitmap), STATUS_INVALID_FORMAT) << operands;
    EXPECT_EQ(bitmap.width, 77);
    EXPECT_EQ(bitmap.componentOrder, 9);
    EXPECT_EQ(bitmap.rowOrder, 0);
  }
}

TEST(HexLoader, BitmapSetUpByTheHostKeepsItsGeometry) {
  TempDir dir;
  const std::string path = dir.Write("s.ps", HexFile("3 1 8" + kProc + "image", "010203"));
  for (std::int32_t order : {0, 1, 5}) {
    FileInfo info{};
    ASSERT_EQ(epshost::IdentifyPath(path, info), STATUS_SUCCESS);
    BitmapDesc bitmap{};
    bitmap.flags = BITMAP_FLAG_SET_UP;
    bitmap.width = 40;
    bitmap.componentOrder = order;
    LoadHost host;
    host.rowBytes = 3;
    EXPECT_EQ(epshost::LoadPath(path, info, host, bitmap), STATUS_SUCCESS);
    EXPECT_EQ(bitmap.width, 40);  // V_BitmapInit not called
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(bitmap.colors, 256);
    EXPECT_EQ(bitmap.rowOrder, ROW_ORDER_TOP_DOWN);
    EXPECT_EQ(bitmap.componentOrder, order == 5 ? 0 : order);
  }
}

// A host's own set-up may claim more colours than the palette's 256 entries.
TEST(HexLoader, HostColoursAbove256ReadNoFurtherThanThePalette) {
  TempDir dir;
  const std::string path =
      dir.Write("c.ps", HexFile("1 1 8" + kProc + "false 3 colorimage", "010203"));
  FileInfo info{};
  ASSERT_EQ(epshost::IdentifyPath(path, info), STATUS_SUCCESS);
  ASSERT_EQ(info.bitsPerPixel, 24);
  BitmapDesc bitmap{};
  bitmap.flags = BITMAP_FLAG_SET_UP;
  bitmap.colors = 100000;
  std::memset(bitmap.palette, 0x33, sizeof bitmap.palette);
  LoadHost host;
  host.rowBytes = 3;
  EXPECT_EQ(epshost::LoadPath(path, info, host, bitmap), STATUS_SUCCESS);
  EXPECT_EQ(bitmap.colors, 100000);
  EXPECT_EQ(bitmap.palette[255].red, 0);  // 256 black entries passed
}

TEST(HexLoader, EmptyImagesStillDeliverTheirRows) {
  TempDir dir;
  Load noRows(dir.Write("h0.ps", HexFile("5 0 8" + kProc + "image", "")), 5);
  EXPECT_EQ(noRows.result, STATUS_SUCCESS);
  EXPECT_TRUE(noRows.host.rows.empty());
  Load noColumns(dir.Write("w0.ps", HexFile("0 3 8" + kProc + "image", "")), 0);
  EXPECT_EQ(noColumns.result, STATUS_SUCCESS);
  EXPECT_EQ(noColumns.host.flags, (std::vector<std::uint32_t>{7, 3, 11}));
}

TEST(HexLoader, CallbackAnswerEndsTheLoad) {
  TempDir dir;
  const std::string path = dir.Write("r.ps", HexFile("1 5 8" + kProc + "image", "0102030405"));
  FileInfo info{};
  ASSERT_EQ(epshost::IdentifyPath(path, info), STATUS_SUCCESS);
  BitmapDesc bitmap{};
  LoadHost host;
  host.rowBytes = 1;
  host.stopAtRow = 2;
  host.stopAnswer = 0;
  EXPECT_EQ(epshost::LoadPath(path, info, host, bitmap), 0);
  EXPECT_EQ(host.indexes, (std::vector<std::int32_t>{0, 1, 2}));
  host = LoadHost{};
  host.rowBytes = 1;
  host.stopAtRow = 0;
  host.stopAnswer = -4242;
  EXPECT_EQ(epshost::LoadPath(path, info, host, bitmap), -4242);
}

// The data ends early, or holds a byte that is no digit: the complete rows are delivered,
// the incomplete one is not, and the load ends.
TEST(HexLoader, EarlyEndAndForeignBytesEndTheLoad) {
  const struct {
    const char* name;
    std::string data;
    std::int32_t result;
    std::size_t rows;
  } cases[] = {
      {"ends inside a row", "010203040506\r\n07", STATUS_FILE_READ, 2},
      {"ends between digits", "0102030405060", STATUS_FILE_READ, 2},
      {"only blanks after", "010203\r\n  \r\n \r\n", STATUS_FILE_READ, 1},
      {"no data", "", STATUS_FILE_READ, 0},
      {"foreign byte", "010203040G0607080", STATUS_INVALID_FORMAT, 1},
      {"ASCII85 data", "<~9jqo^BlbD-BleB1DJ+*+F(f,q~>", STATUS_INVALID_FORMAT, 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    for (std::int32_t bufferSize : {1, 5, 4096}) {
      Load load(dir.Write("e.ps", HexFile("3 3 8" + kProc + "image", c.data)), 3, bufferSize);
      EXPECT_EQ(load.result, c.result) << c.name << " " << bufferSize;
      EXPECT_EQ(load.host.rows.size(), c.rows) << c.name << " " << bufferSize;
    }
  }
}

// Long runs of digits take the loader's fast path: the same byte rules hold there, at every
// position of a run.
// Lines as writers break them, of every length around the decoders' windows, with each kind
// of line break, read in chunks that cut the lines and the breaks anywhere: the same rows.
TEST(HexLoader, LinesOfAnyLengthAndBreakGiveTheSameRows) {
  const GreyImage image = epshost::RandomImage(97, 13, 11);
  std::string digits;
  for (std::uint8_t b : image.pixels) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", b);
    digits += pair;
  }
  TempDir dir;
  for (std::size_t lineDigits : {1u, 7u, 63u, 64u, 65u, 120u, 121u, 128u}) {
    for (const char* lineBreak : {"\n", "\r\n", "\r"}) {
      std::string data;
      for (std::size_t at = 0; at < digits.size(); at += lineDigits) {
        data += digits.substr(at, lineDigits) + lineBreak;
      }
      const std::string path = dir.Write("lines.ps", HexFile("97 13 8" + kProc + "image", data));
      for (std::int32_t bufferSize : {1, 3, 63, 64, 65, 4096}) {
        Load load(path, 97, bufferSize);
        ASSERT_EQ(load.result, STATUS_SUCCESS) << lineDigits << " " << bufferSize;
        Bytes got;
        for (const Bytes& row : load.host.rows) got.insert(got.end(), row.begin(), row.end());
        EXPECT_EQ(got, image.pixels) << lineDigits << " " << bufferSize;
      }
    }
  }
}

TEST(HexLoader, LongDigitRunsKeepTheByteRules) {
  const GreyImage image = epshost::RandomImage(40, 1, 5);
  std::string digits;
  for (std::uint8_t b : image.pixels) {
    char pair[3];
    std::snprintf(pair, sizeof pair, (digits.size() % 4 == 0) ? "%02x" : "%02X", b);
    digits += pair;
  }
  const Bytes expected = image.pixels;
  TempDir dir;
  const auto load = [&](const std::string& data) {
    return Load(dir.Write("run.ps", HexFile("40 1 8" + kProc + "image", data)), 40, 4096);
  };
  Load mixedCase = load(digits);
  ASSERT_EQ(mixedCase.result, STATUS_SUCCESS);
  EXPECT_EQ(mixedCase.host.rows[0], expected);
  for (std::size_t at : {0u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 79u}) {
    std::string spaced = digits;
    spaced.insert(at, " \r\n\t");
    Load withBlanks = load(spaced);
    ASSERT_EQ(withBlanks.result, STATUS_SUCCESS) << at;
    EXPECT_EQ(withBlanks.host.rows[0], expected) << at;
    for (char foreign : {'/', ':', '@', 'G', '`', 'g', '\x7F', '\xB0', '\xC1', '\xE6'}) {
      std::string bad = digits;
      bad[at] = foreign;
      Load refused = load(bad);
      EXPECT_EQ(refused.result, STATUS_INVALID_FORMAT) << at << " " << int(foreign);
      EXPECT_TRUE(refused.host.rows.empty());
    }
  }
}

// The bytes a decoder consumed hold exactly the digits of the bytes it decoded, with line
// breaks only between pairs; an empty string when they do, else what is wrong.
std::string ConsumedMatchesDecoded(const std::vector<std::uint8_t>& text, eps::HexRun run,
                                   const std::vector<std::uint8_t>& out) {
  const auto digitValue = [](std::uint8_t c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<int> digits;
  for (std::uint32_t i = 0; i < run.textBytes; ++i) {
    const int v = digitValue(text[i]);
    if (v >= 0) {
      digits.push_back(v);
    } else if ((text[i] != '\r' && text[i] != '\n') || digits.size() % 2 != 0) {
      return "byte " + std::to_string(text[i]) + " consumed at " + std::to_string(i);
    }
  }
  if (digits.size() != 2 * std::size_t{run.bytes}) return "digits and bytes differ in number";
  for (std::uint32_t i = 0; i < run.bytes; ++i) {
    if (out[i] != digits[2 * i] * 16 + digits[2 * i + 1]) return "byte " + std::to_string(i);
  }
  return "";
}

// Every block decoder passes over line breaks between pairs and stops at any other byte that
// is not a digit (near the ends of text and out, at the block holding it), decodes what it
// passed exactly, and never reads or writes past the bytes it was given.
TEST(HexRuns, EveryDecoderStopsAtTheFirstForeignByteOfABlock) {
  std::vector<std::pair<const char*, eps::HexRunDecoder>> decoders = {
      {"baseline", eps::BaselineHexRunDecoder()}};
  if (eps::Avx2HexRunDecoder() != nullptr) decoders.push_back({"avx2", eps::Avx2HexRunDecoder()});
  const std::string kDigits = "0123456789ABCDEFabcdef";
  std::uint32_t seed = 7;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (const auto& [name, decode] : decoders) {
    for (int value = 0; value < 256; ++value) {
      const bool digit = kDigits.find(static_cast<char>(value)) != std::string::npos;
      const bool lineBreak = value == '\r' || value == '\n';
      for (std::uint32_t at = 0; at < 160; at += 1 + at / 40) {
        std::vector<std::uint8_t> text(160);
        for (auto& c : text) c = static_cast<std::uint8_t>(kDigits[next() % kDigits.size()]);
        text[at] = static_cast<std::uint8_t>(value);
        // The text and the output each end where a page guard would: sizes cut short.
        const std::uint32_t textBytes = 160 - next() % 3 * 16;
        const std::uint32_t outBytes = 80 - next() % 3 * 8;
        std::vector<std::uint8_t> out(outBytes + 8, 0xA5);
        const eps::HexRun run = decode(text.data(), textBytes, out.data(), outBytes);
        const std::string where =
            std::string(name) + " " + std::to_string(value) + " at " + std::to_string(at);
        ASSERT_LE(run.bytes, outBytes) << where;
        ASSERT_LE(run.textBytes, textBytes) << where;
        ASSERT_EQ(ConsumedMatchesDecoded(text, run, out), "") << where;
        if (!digit && !lineBreak) {
          ASSERT_LE(run.textBytes, at) << where;
        }
        // Inside the first window (32 digits or more), every pair before the byte is taken,
        // and a line break between pairs is passed.
        if (at < 32 && !digit) {
          if (lineBreak && at % 2 == 0) {
            ASSERT_GT(run.textBytes, at) << where;
          } else {
            ASSERT_EQ(run.bytes, at / 2) << where;
            ASSERT_EQ(run.textBytes, at / 2 * 2) << where;
          }
        }
        // Whole blocks of digits are all taken: less than a block of either side is left.
        const std::uint32_t stop =
            !digit && run.textBytes <= at ? std::min(at, textBytes) : textBytes;
        ASSERT_LT(std::min(stop - run.textBytes, 2 * (outBytes - run.bytes)), 32u) << where;
        // Past the result, out may hold scratch bytes, but never past outBytes.
        for (std::uint32_t i = outBytes; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << where;
      }
    }
  }
  // Lines of digits as writers break them: every whole window is taken, across the breaks;
  // a break inside a pair (lines of odd length) ends the decoding before that pair.
  struct Lines {
    std::uint32_t digits;
    const char* lineBreak;
    std::uint32_t minimumBytes;
  } lines[] = {{120, "\r\n", 236}, {120, "\n", 236}, {64, "\r", 124}, {121, "\n", 60}};
  for (const auto& [name, decode] : decoders) {
    for (const Lines& l : lines) {
      std::vector<std::uint8_t> text;
      for (int line = 0; line < 4; ++line) {
        for (std::uint32_t i = 0; i < l.digits; ++i)
          text.push_back(static_cast<std::uint8_t>(kDigits[next() % kDigits.size()]));
        text.insert(text.end(), l.lineBreak, l.lineBreak + std::strlen(l.lineBreak));
      }
      std::vector<std::uint8_t> out(2 * l.digits, 0);
      const eps::HexRun run = decode(text.data(), static_cast<std::uint32_t>(text.size()),
                                     out.data(), static_cast<std::uint32_t>(out.size()));
      EXPECT_EQ(ConsumedMatchesDecoded(text, run, out), "") << name << " " << l.digits;
      EXPECT_GE(run.bytes, l.minimumBytes) << name << " " << l.digits;
      if (l.digits % 2 != 0) {
        EXPECT_EQ(run.bytes, l.minimumBytes) << name;
      }
    }
  }
  // A clean run of digits is taken to the last whole block: 68 of 70 bytes.
  for (const auto& [name, decode] : decoders) {
    const std::string text(140, 'f');
    std::vector<std::uint8_t> out(70);
    const eps::HexRun run =
        decode(reinterpret_cast<const std::uint8_t*>(text.data()), 140, out.data(), 70);
    EXPECT_EQ(run.bytes, 68u) << name;
    EXPECT_EQ(run.textBytes, 136u) << name;
  }
}

#if defined(__linux__) && defined(__x86_64__)
// The processor check agrees with the system's own list of the processor's features.
TEST(HexRuns, TheAvx2DecoderIsOfferedExactlyWhereTheSystemListsAvx2) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  bool listed = false;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    listed = (line + " ").find(" avx2 ") != std::string::npos;
    break;
  }
  EXPECT_EQ(eps::Avx2HexRunDecoder() != nullptr, listed);
}
#endif

TEST(HexLoader, ArgumentsAndOpenAreCheckedFirst) {
  TempDir dir;
  const std::string path = dir.Write("a.ps", HexFile("1 1 8" + kProc + "image", "01"));
  const std::u16string name = U16(path);
  FileInfo info{};
  ASSERT_EQ(epshost::IdentifyPath(path, info), STATUS_SUCCESS);
  BitmapDesc bitmap{};
  LoadHost host;
  LoadRequest request{};
  request.fileName = name.c_str();
  request.bitmap = &bitmap;
  request.rowCallback = epshost::HostRow;
  request.userData = &host;
  request.bufferSize = 16;
  request.info = &info;
  LoadRequest copy = request;
  copy.rowCallback = nullptr;
  EXPECT_EQ(fltLoad(&copy), STATUS_INVALID_PARAMETER);
  copy = request;
  copy.bitmap = nullptr;
  EXPECT_EQ(fltLoad(&copy), STATUS_INVALID_PARAMETER);
  copy = request;
  copy.fileName = nullptr;
  EXPECT_EQ(fltLoad(&copy), STATUS_INVALID_PARAMETER);
  copy = request;
  copy.bufferSize = 0;  // decided: a chunk of no bytes is refused
  ZzTest_Reset();
  EXPECT_EQ(fltLoad(&copy), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ZzTest_AllocationCount(), 0);
  const std::u16string missing = U16(dir.Path("missing.ps"));
  copy = request;
  copy.fileName = missing.c_str();
  EXPECT_EQ(fltLoad(&copy), STATUS_FILE_OPEN);
  EXPECT_TRUE(host.rows.empty());
}

// Sizes from the text whose rows do not fit 32 bits are refused before the bitmap or any
// buffer of the loader is touched.
TEST(HexLoader, WidthsBeyondThirtyTwoBitRowsAreRefused) {
  const char* operands[] = {"1073741824 1 8 [] {} image", "1073741823 1 8 [] {} image",
                            "536870912 1 8 [] {} false 3 colorimage",
                            "2147483647 1 8 [] {} false 4 colorimage"};
  TempDir dir;
  for (const char* o : operands) {
    const std::string path = dir.Write("big.ps", HexFile(o, "00"));
    FileInfo info{};
    ASSERT_EQ(epshost::IdentifyPath(path, info), STATUS_SUCCESS) << o;
    BitmapDesc bitmap{};
    LoadHost host;
    EXPECT_EQ(epshost::LoadPath(path, info, host, bitmap), STATUS_INVALID_FORMAT) << o;
    EXPECT_EQ(bitmap.width, 0) << o;  // not set up
  }
  // A host bitmap too wide for a 32-bit row buffer.
  const std::string path = dir.Write("w.ps", HexFile("1 1 8 [] {} image", "00"));
  FileInfo info{};
  ASSERT_EQ(epshost::IdentifyPath(path, info), STATUS_SUCCESS);
  BitmapDesc bitmap{};
  bitmap.flags = BITMAP_FLAG_SET_UP;
  bitmap.width = 0x7FFFFFFF;
  LoadHost host;
  EXPECT_EQ(epshost::LoadPath(path, info, host, bitmap), STATUS_NO_MEMORY);
}

// A file the scan no longer recognises is loaded with the host's FileInfo as it stands: a
// negative height there is refused like a negative width, not loaded as an image of no rows.
TEST(HexLoader, NegativeSizesOfTheHostsFileInfoAreRefused) {
  TempDir dir;
  const std::string path = dir.Write("none.ps", "%!PS\n0011\n");
  for (const auto& [width, height] : {std::pair{2, -1}, std::pair{-2, 1}}) {
    FileInfo info{};
    info.format = EPS_FORMAT_HEX_IMAGE;
    info.width = width;
    info.height = height;
    info.bitsPerPixel = 8;
    BitmapDesc bitmap{};
    LoadHost host;
    EXPECT_EQ(epshost::LoadPath(path, info, host, bitmap), STATUS_INVALID_FORMAT) << height;
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(bitmap.width, 0);  // not set up
  }
}

// The re-run of the scan is confined to "%!PS" files: a file that has become a binary EPS
// file (or anything else) since it was identified is refused, never sent down the binary
// road with a request that has no options.
TEST(HexLoader, FileNoLongerPostScriptIsRefused) {
  TempDir dir;
  const std::string path = dir.Path("changed.eps");
  ASSERT_EQ(epshost::SaveImage(epshost::RandomImage(4, 4), path), STATUS_SUCCESS);
  FileInfo info{};
  ASSERT_EQ(epshost::IdentifyPath(path, info), STATUS_SUCCESS);
  Bytes binary = testsupport::BinaryHeader({.psOffset = 30, .psLength = 20});
  binary.resize(64, 0);
  for (const Bytes& content :
       {binary, testsupport::ToBytes(std::string(40, 'z')), testsupport::ToBytes("%!PS")}) {
    dir.Write("changed.eps", content);
    BitmapDesc bitmap{};
    LoadHost host;
    EXPECT_EQ(epshost::LoadPath(path, info, host, bitmap), STATUS_INVALID_FORMAT);
    EXPECT_TRUE(host.rows.empty());
  }
}

TEST(HexLoader, RefusedBlocksReleaseEverything) {
  TempDir dir;
  const std::string path = dir.Path("m.eps");
  ASSERT_EQ(epshost::SaveImage(epshost::RandomImage(5, 3), path), STATUS_SUCCESS);
  FileInfo info{};
  ASSERT_EQ(epshost::IdentifyPath(path, info), STATUS_SUCCESS);
  BitmapDesc bitmap{};
  LoadHost host;
  ZzTest_Reset();
  ASSERT_EQ(epshost::LoadPath(path, info, host, bitmap), STATUS_SUCCESS);
  const std::int32_t total = ZzTest_AllocationCount();  // work buffer, entries, chunk, row
  for (std::int32_t nth = 1; nth <= total; ++nth) {
    host = LoadHost{};
    ZzTest_FailAllocation(nth);
    EXPECT_EQ(epshost::LoadPath(path, info, host, bitmap), STATUS_NO_MEMORY) << nth;
    EXPECT_TRUE(host.rows.empty());
  }
}

TEST(HexLoader, ShortReadsNeverDecodeStaleBytes) {
  TempDir dir;
  const GreyImage image = epshost::RandomImage(50, 20);
  const std::string path = dir.Path("s.eps");
  ASSERT_EQ(epshost::SaveImage(image, path), STATUS_SUCCESS);
  for (std::int32_t nth : {1, 2, 3, 5, 9}) {
    FileInfo info{};
    ASSERT_EQ(epshost::IdentifyPath(path, info), STATUS_SUCCESS);
    BitmapDesc bitmap{};
    LoadHost host;
    host.rowBytes = 50;
    ZzTest_ShortRead(nth);
    const std::int32_t result = epshost::LoadPath(path, info, host, bitmap, 333);
    // A short read moves the rest of the file one byte on: the load either fails cleanly or
    // delivers only rows made of bytes that were read.
    for (std::size_t y = 0; y < host.rows.size() && result == STATUS_SUCCESS; ++y) {
      EXPECT_EQ(host.rows[y], Bytes(image.Row(static_cast<std::int32_t>(y)),
                                    image.Row(static_cast<std::int32_t>(y)) + 50));
    }
  }
}

}  // namespace
