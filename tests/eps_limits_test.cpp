// The module's size limits in one table: sizes taken from file text, the binary header and
// the host's records around 2^31, 2^32, the file size and the buffers' sizes. Each case says
// the status, the allocations made before the decision (counted exactly), the callbacks and
// sibling calls made, and that nothing is left live.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "delegation_fixture.h"
#include "eps_entries.h"
#include "eps_image_host.h"

using namespace delegation;
using testsupport::OpenForRead;
using testsupport::U16;

namespace {

// Blocks above this many bytes are refused by the kernel as if memory ran out: a size that
// passes the module's own checks then meets the allocator, and no case asks for gigabytes.
constexpr std::uint32_t kAllocatorLimit = 1u << 20;

constexpr std::int32_t kUnset = 0x5A5A5A5A;  // a FileInfo field the scan did not write
constexpr std::int32_t kNotLoaded = 2;       // fltInfo refused: no load is tried
const std::string kHeaderLine = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
const std::string kProc = " [] {currentfile picstr readhexstring pop} ";

class SizeLimits : public SiblingTest {
 protected:
  // Counters from zero, and the allocator's limit (a reset clears it).
  static void Restart() {
    ZzTest_Reset();
    ZzTest_SetAllocationLimit(kAllocatorLimit);
  }
  static std::int32_t Allocations() { return ZzTest_OperationCount(ZZ_OP_ALLOCATION); }
  static void ExpectNothingLive(const char* name) {
    EXPECT_EQ(ZzTest_LiveBlocks(), 0) << name;
    EXPECT_EQ(ZzTest_OpenFiles(), 0) << name;
    EXPECT_EQ(ZzTest_LiveMemFiles(), 0) << name;
    EXPECT_EQ(ZzTest_LiveBitmaps(), 0) << name;
  }

  // fltInfo on the file; allocations counts those of the call alone.
  std::int32_t Identify(const std::string& path, FileInfo& info, std::int32_t& allocations,
                        LoadOptions* options = nullptr) {
    InfoRequest request{};
    request.file = OpenForRead(path);
    request.info = &info;
    request.options = options;
    Restart();
    const std::int32_t result = fltInfo(&request);
    allocations = Allocations();
    V_FileClose(request.file);
    return result;
  }

  // fltLoad of the file with `info`; the bitmap takes rows only (no pixel storage).
  struct Loaded {
    std::int32_t result;
    std::int32_t allocations;
    std::size_t rows;
    bool bitmapTouched;  // the loader got past its size checks to the bitmap's fields
  };
  Loaded Load(const std::string& path, FileInfo& info, std::int32_t bufferSize = 4096,
              std::uint32_t bitmapFlags = 0, std::int32_t bitmapWidth = 0) {
    const std::u16string name = U16(path);
    BitmapDesc bitmap{};
    bitmap.flags = bitmapFlags | BITMAP_FLAG_ROWS_ONLY;
    bitmap.width = bitmapWidth;
    bitmap.rowOrder = 0;
    epshost::LoadHost host;
    LoadRequest request{};
    request.fileName = name.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = epshost::HostRow;
    request.userData = &host;
    request.bufferSize = bufferSize;
    request.info = &info;
    Restart();
    const std::int32_t result = fltLoad(&request);
    const std::int32_t allocations = Allocations();
    V_BitmapFree(&bitmap);
    return {result, allocations, host.rows.size(), bitmap.rowOrder == ROW_ORDER_TOP_DOWN};
  }
};

std::string Operands(const std::string& w, const std::string& h, const std::string& bits,
                     const std::string& op = "image") {
  return w + " " + h + " " + bits + kProc + op;
}

// ---- Width, height and bits from the operator line ----------------------------------------

// fltInfo makes one allocation here, the 5000-byte work buffer, before the scan. A load
// reruns the scan (its work buffer: 1), refuses sizes before the bitmap set-up, and
// otherwise allocates the chunk and the row buffer (3), the allocator refusing above its
// limit.
TEST_F(SizeLimits, ImageOperandsFromTheText) {
  const struct {
    const char* name;
    std::string line;  // the operator line
    std::string data;  // after it
    std::int32_t info;
    std::int32_t width;  // FileInfo.width after fltInfo
    std::int32_t load;   // kNotLoaded when fltInfo refused
    std::int32_t loadAllocations;
    std::size_t rows;
  } cases[] = {
      // Numbers wrap modulo 2^32 and a negative result is no number.
      {"width 2^31-1", Operands("2147483647", "1", "8"), "00", 1, 0x7FFFFFFF, -9, 1, 0},
      {"width 2^31", Operands("2147483648", "1", "8"), "00", 0, kUnset, kNotLoaded, 0, 0},
      {"width 2^32-1", Operands("4294967295", "1", "8"), "00", 0, kUnset, kNotLoaded, 0, 0},
      {"width 2^32 wraps to 0", Operands("4294967296", "1", "8"), "", 1, 0, 1, 3, 1},
      {"width 2^32+1 wraps to 1", Operands("4294967297", "1", "8"), "AB", 1, 1, 1, 3, 1},
      {"ten digits wrap to a positive width", Operands("9999999999", "1", "8"), "00", 1, 1410065407,
       -9, 1, 0},
      {"negative width", Operands("-1", "1", "8"), "00", 0, kUnset, kNotLoaded, 0, 0},
      {"negative height", Operands("1", "-1", "8"), "00", 0, 1, kNotLoaded, 0, 0},
      {"negative bits", Operands("1", "1", "-8"), "00", 0, 1, kNotLoaded, 0, 0},
      {"height 2^31", Operands("1", "2147483648", "8"), "00", 0, 1, kNotLoaded, 0, 0},
      {"bits 2^31", Operands("1", "1", "2147483648"), "00", 0, 1, kNotLoaded, 0, 0},
      {"bits 2^31-1: no such depth", Operands("1", "1", "2147483647"), "00", 1, 1, -9, 1, 0},
      // Rows are streamed: neither the height nor width x height is ever allocated.
      {"height 2^31-1: data ends after row 0", Operands("1", "2147483647", "8"), "AB", 1, 1, -7, 3,
       1},
      {"65536 x 65536 x 32 bits", Operands("65536", "65536", "8", "false 4 colorimage"), "", 1,
       65536, -7, 3, 0},
      // Row buffer 4 x width + 16 within 32 bits: 0xFFFFFFFC passes, 2^32 does not.
      {"x1 row buffer at 2^32-4", Operands("1073741819", "1", "8"), "00", 1, 1073741819, -1, 3, 0},
      {"x1 row buffer at 2^32", Operands("1073741820", "1", "8"), "00", 1, 1073741820, -9, 1, 0},
      {"1-bit width 2^31-1", Operands("2147483647", "1", "1"), "00", 1, 0x7FFFFFFF, -9, 1, 0},
      // Bytes per row within 0x3FFFFFFF, so that twice it is a positive int.
      {"x3 row bytes at 0x3FFFFFFF", Operands("357913941", "1", "8", "false 3 colorimage"), "00", 1,
       357913941, -1, 3, 0},
      {"x3 row bytes one pixel beyond", Operands("357913942", "1", "8", "false 3 colorimage"), "00",
       1, 357913942, -9, 1, 0},
      {"x4 row bytes at 0x3FFFFFFC", Operands("268435455", "1", "8", "false 4 colorimage"), "00", 1,
       268435455, -1, 3, 0},
      {"x4 row bytes at 2^30", Operands("268435456", "1", "8", "false 4 colorimage"), "00", 1,
       268435456, -9, 1, 0},
      {"24 bits from the text, 3 x width wraps 32 bits", Operands("1431655766", "1", "24"), "00", 1,
       1431655766, -9, 1, 0},
      // A numbered word holds at most 99 bytes: a longer digit string counts by its first 99.
      {"99-digit width", Operands(std::string(96, '0') + "100", "0", "8"), "", 1, 100, 1, 3, 0},
      {"100-digit width is cut to 99", Operands(std::string(97, '0') + "100", "0", "8"), "", 1, 10,
       1, 3, 0},
      {"4000-digit width", Operands(std::string(3998, '0') + "12", "0", "8"), "", 1, 0, 1, 3, 0},
      {"4000-digit bits", Operands("1", "1", std::string(3999, '0') + "8"), "00", 0, 1, kNotLoaded,
       0, 0},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.Write("image.ps", kHeaderLine + c.line + "\r\n" + c.data);
    FileInfo info{};
    info.width = kUnset;
    std::int32_t allocations = 0;
    EXPECT_EQ(Identify(path, info, allocations), c.info) << c.name;
    EXPECT_EQ(info.width, c.width) << c.name;
    EXPECT_EQ(allocations, 1) << c.name;  // the work buffer
    ExpectNothingLive(c.name);
    if (c.load == kNotLoaded) continue;
    const Loaded loaded = Load(path, info);
    EXPECT_EQ(loaded.result, c.load) << c.name;
    EXPECT_EQ(loaded.allocations, c.loadAllocations) << c.name;
    EXPECT_EQ(loaded.rows, c.rows) << c.name;
    // Refused at the size checks: the bitmap untouched (rescan's work buffer only).
    EXPECT_EQ(loaded.bitmapTouched, c.loadAllocations > 1) << c.name;
    ExpectNothingLive(c.name);
  }
}

// ---- The load request and a FileInfo the rescan leaves as the host gave it ----------------

// The file holds no operator, so the rescan writes no field (its result is not examined) and
// the loader works from the host's FileInfo. Refusals at the size checks come after the
// rescan's work buffer only; a chunk the allocator refuses comes after the bitmap set-up.
TEST_F(SizeLimits, LoadRequestAndHostFileInfo) {
  const std::string path = dir_.Write("host.ps", kHeaderLine + "%%EOF\r\n");
  const struct {
    const char* name;
    std::int32_t width, height, bits;
    std::int32_t bufferSize;
    std::uint32_t bitmapFlags;
    std::int32_t bitmapWidth;
    std::int32_t result;
    std::int32_t allocations;
    bool bitmapTouched;
  } cases[] = {
      // Decided: a chunk of no bytes is an invalid argument, refused before the file opens.
      {"bufferSize 0", 1, 1, 8, 0, 0, 0, -13, 0, false},
      {"bufferSize 1", 4, 0, 8, 1, 0, 0, 1, 3, true},
      {"bufferSize at the allocator's limit", 4, 0, 8, kAllocatorLimit, 0, 0, 1, 3, true},
      {"bufferSize beyond the allocator's limit", 4, 0, 8, kAllocatorLimit + 1, 0, 0, -1, 2, true},
      {"bufferSize 2^31 as unsigned", 4, 0, 8, INT32_MIN, 0, 0, -1, 2, true},
      {"bufferSize 2^32-1 as unsigned", 4, 0, 8, -1, 0, 0, -1, 2, true},
      {"width -1", -1, 1, 8, 4096, 0, 0, -9, 1, false},
      {"width -2^31, 1 bit", INT32_MIN, 1, 1, 4096, 0, 0, -9, 1, false},
      {"width 2^31-1, 4 bits", 0x7FFFFFFF, 1, 4, 4096, 0, 0, -9, 1, false},
      {"32 bits, 4 x width wraps to 0", 0x40000000, 1, 32, 4096, 0, 0, -9, 1, false},
      {"bits 0", 4, 1, 0, 4096, 0, 0, -9, 1, false},
      {"bits -8", 4, 1, -8, 4096, 0, 0, -9, 1, false},
      {"bits -2^31", 4, 1, INT32_MIN, 4096, 0, 0, -9, 1, false},
      // A negative height is refused like a negative width, not loaded as no rows.
      {"height -1", 4, -1, 8, 4096, 0, 0, -9, 1, false},
      {"height -2^31", 4, INT32_MIN, 8, 4096, 0, 0, -9, 1, false},
      {"height 2^31-1, no data", 1, 0x7FFFFFFF, 8, 4096, 0, 0, -7, 3, true},
      // The row buffer takes the wider of FileInfo and a host's own set-up: too wide for a
      // 32-bit count is refused before either buffer (-1, as a row buffer that cannot be had).
      {"host bitmap width 2^31-1", 4, 1, 8, 4096, BITMAP_FLAG_SET_UP, 0x7FFFFFFF, -1, 1, true},
      {"host bitmap row buffer at 2^32", 4, 1, 8, 4096, BITMAP_FLAG_SET_UP, 0x3FFFFFFC, -1, 1,
       true},
      {"host bitmap row buffer at 2^32-4", 4, 1, 8, 4096, BITMAP_FLAG_SET_UP, 0x3FFFFFFB, -1, 3,
       true},
      {"host bitmap width negative", 4, 0, 8, 4096, BITMAP_FLAG_SET_UP, -5, 1, 3, true},
  };
  for (const auto& c : cases) {
    FileInfo info{};
    info.format = EPS_FORMAT_HEX_IMAGE;
    info.width = c.width;
    info.height = c.height;
    info.bitsPerPixel = c.bits;
    const Loaded loaded = Load(path, info, c.bufferSize, c.bitmapFlags, c.bitmapWidth);
    EXPECT_EQ(loaded.result, c.result) << c.name;
    EXPECT_EQ(loaded.allocations, c.allocations) << c.name;
    EXPECT_EQ(loaded.rows, 0u) << c.name;
    EXPECT_EQ(loaded.bitmapTouched, c.bitmapTouched) << c.name;
    EXPECT_EQ(info.width, c.width) << c.name;  // the rescan wrote nothing
    ExpectNothingLive(c.name);
  }
}

// ---- Sections of the binary header --------------------------------------------------------

enum class Road { kIdentify, kHandOff, kTiffLoad, kWmfLoad };

// A 1000-byte binary EPS file; a PostScript section at 100 begins "%!PS". fltInfo allocates
// the work buffer, and the probe when a PostScript offset is named; the hand-off allocates
// the section only once it fits the file; a preview load allocates nothing of its own.
TEST_F(SizeLimits, BinaryHeaderSections) {
  constexpr std::size_t kFileBytes = 1000;
  constexpr std::uint32_t kPs = 100, kTiff = 400, kWmf = 600;
  using Calls = std::array<std::int32_t, 3>;  // PostScript, TIFF and WMF sibling calls
  const Calls none{0, 0, 0}, ps{1, 0, 0}, tiff{0, 1, 0}, wmf{0, 0, 1};
  const struct {
    const char* name;
    Road road;
    SectionWords words;
    std::int32_t result;
    std::int32_t allocations;
    Calls calls;
  } cases[] = {
      // The probe reads 30 bytes at the offset: at or beyond the end it reads none, and the
      // previews are not tried.
      {"PostScript offset at the file size",
       Road::kIdentify,
       {1000, 10, 0, 0, kTiff, 100},
       0,
       2,
       none},
      {"PostScript offset 2^31-1", Road::kIdentify, {0x7FFFFFFF, 10, 0, 0, kTiff, 100}, 0, 2, none},
      {"PostScript offset 2^31", Road::kIdentify, {0x80000000, 10, 0, 0, kTiff, 100}, 0, 2, none},
      {"PostScript offset 2^32-1", Road::kIdentify, {0xFFFFFFFF, 10, 0, 0, kTiff, 100}, 0, 2, none},
      // Section lengths are not held against the file size; the window must reach the end.
      {"PostScript section ends at the file size", Road::kIdentify, {kPs, 900}, 1, 2, ps},
      {"PostScript section one byte past the file", Road::kIdentify, {kPs, 901}, 1, 2, ps},
      {"PostScript length 2^31-1: out of reach",
       Road::kIdentify,
       {kPs, 0x7FFFFFFF, 0, 0, kTiff, 100},
       1,
       2,
       tiff},
      {"PostScript length 2^31: out of reach",
       Road::kIdentify,
       {kPs, 0x80000000, 0, 0, kTiff, 100},
       1,
       2,
       tiff},
      {"PostScript start + length wraps 32 bits",
       Road::kIdentify,
       {kPs, 0xFFFFFF9C, 0, 0, kTiff, 100},
       1,
       2,
       tiff},
      // Decided: a length of 2^32-1 reads as -1, a section without a given size.
      {"PostScript length 2^32-1: to the end of the file",
       Road::kIdentify,
       {kPs, 0xFFFFFFFF},
       1,
       2,
       ps},
      {"TIFF ends at 2^31-1: the last reachable",
       Road::kIdentify,
       {0, 0, 0, 0, 0x7FFFFFFF, 0},
       1,
       1,
       tiff},
      {"TIFF ends at 2^31", Road::kIdentify, {0, 0, 0, 0, 0x7FFFFFFF, 1}, -520, 1, none},
      {"TIFF start 2^31", Road::kIdentify, {0, 0, 0, 0, 0x80000000, 10}, -520, 1, none},
      {"TIFF start 2^32-1", Road::kIdentify, {0, 0, 0, 0, 0xFFFFFFFF, 10}, -520, 1, none},
      {"TIFF length 2^31-1", Road::kIdentify, {0, 0, 0, 0, kTiff, 0x7FFFFFFF}, -520, 1, none},
      {"TIFF length 2^31", Road::kIdentify, {0, 0, 0, 0, kTiff, 0x80000000}, -520, 1, none},
      {"TIFF start + length is 2^32",
       Road::kIdentify,
       {0, 0, 0, 0, 0x100, 0xFFFFFF00},
       -520,
       1,
       none},
      {"TIFF start + length wraps past 2^32",
       Road::kIdentify,
       {0, 0, 0, 0, 0xFFFFFF00, 0x200},
       -520,
       1,
       none},
      {"TIFF length 2^32-1", Road::kIdentify, {0, 0, 0, 0, kTiff, 0xFFFFFFFF}, 1, 1, tiff},
      {"WMF ends at the file size", Road::kIdentify, {0, 0, kWmf, 400}, 1, 1, wmf},
      {"WMF one byte past the file", Road::kIdentify, {0, 0, kWmf, 401}, 1, 1, wmf},
      {"WMF start 2^31", Road::kIdentify, {0, 0, 0x80000000, 10}, -520, 1, none},
      {"WMF length 2^31", Road::kIdentify, {0, 0, kWmf, 0x80000000}, -520, 1, none},
      // The hand-off reads the section whole: one that the file ends inside answers -7, in
      // 64 bits, having cost one first piece and never a block of its claimed size (the
      // road runs under an allocation limit of that piece).
      {"hand-off: section ends at the file size", Road::kHandOff, {kPs, 900}, 1, 1, ps},
      {"hand-off: one byte past the file", Road::kHandOff, {kPs, 901}, -7, 1, none},
      {"hand-off: offset at the file size", Road::kHandOff, {1000, 1}, -7, 1, none},
      {"hand-off: offset 2^31-1", Road::kHandOff, {0x7FFFFFFF, 1}, -7, 1, none},
      {"hand-off: offset 2^31", Road::kHandOff, {0x80000000, 1}, -7, 1, none},
      {"hand-off: offset 2^32-1", Road::kHandOff, {0xFFFFFFFF, 1}, -7, 1, none},
      {"hand-off: length 2^31-1", Road::kHandOff, {kPs, 0x7FFFFFFF}, -7, 1, none},
      {"hand-off: length 2^31", Road::kHandOff, {kPs, 0x80000000}, -7, 1, none},
      {"hand-off: length 2^32-1", Road::kHandOff, {kPs, 0xFFFFFFFF}, -7, 1, none},
      {"hand-off: start + length wraps to 16", Road::kHandOff, {0xFFFFFFF0, 0x20}, -7, 1, none},
      {"hand-off: start + length wraps to 0",
       Road::kHandOff,
       {0x80000000, 0x80000000},
       -7,
       1,
       none},
      // Decided: a preview the window cannot reach is refused (-13) before any sibling loads.
      {"TIFF load", Road::kTiffLoad, {0, 0, 0, 0, kTiff, 100}, 1, 0, tiff},
      {"TIFF load: ends at 2^31", Road::kTiffLoad, {0, 0, 0, 0, 0x7FFFFFFF, 1}, -13, 0, none},
      {"TIFF load: start 2^31", Road::kTiffLoad, {0, 0, 0, 0, 0x80000000, 10}, -13, 0, none},
      {"TIFF load: length 2^31", Road::kTiffLoad, {0, 0, 0, 0, kTiff, 0x80000000}, -13, 0, none},
      {"TIFF load: length 2^32-1", Road::kTiffLoad, {0, 0, 0, 0, kTiff, 0xFFFFFFFF}, 1, 0, tiff},
      {"WMF load: start 2^32-1", Road::kWmfLoad, {0, 0, 0xFFFFFFFF, 10}, -13, 0, none},
      {"WMF load: start + length wraps", Road::kWmfLoad, {0, 0, 0xFFFFFF00, 0x200}, -13, 0, none},
  };
  for (const auto& c : cases) {
    UseFakes(kComplete);
    std::vector<std::pair<std::size_t, std::string>> pieces;
    if (c.words.psOffset == kPs) pieces.push_back({kPs, kHeaderLine});
    const std::string path = dir_.Write("f.eps", BinaryEps(c.words, kFileBytes, pieces));
    std::int32_t result = 0, allocations = 0;
    Calls calls{};
    if (c.road == Road::kIdentify) {
      FileInfo info{};
      result = Identify(path, info, allocations);
      for (int i = 0; i < 3; ++i) calls[i] = Fake(i).infoCalls;
    } else {
      const std::u16string name = U16(path);
      FileInfo info{};
      info.format = c.road == Road::kHandOff    ? EPS_FORMAT_POSTSCRIPT
                    : c.road == Road::kTiffLoad ? EPS_FORMAT_TIFF_PREVIEW
                                                : EPS_FORMAT_WMF_PREVIEW;
      LoadRequest request{};
      request.fileName = name.c_str();
      request.info = &info;
      Restart();
      if (c.road == Road::kHandOff) ZzTest_SetAllocationLimit(eps::kSectionFirstPieceBytes);
      result = fltLoad(&request);
      allocations = Allocations();
      ZzTest_SetAllocationLimit(0);
      for (int i = 0; i < 3; ++i) calls[i] = Fake(i).loadCalls;
    }
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(allocations, c.allocations) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
    if (c.calls == none) {
      EXPECT_EQ(ZzTest_LoadAttempts(), 0) << c.name;
    }
    ExpectNothingLive(c.name);
  }
}

// ---- The definition table, the line buffer and the procedure name -------------------------

// Each stored definition is one block after the work buffer; the line buffer is the work
// buffer (5000 bytes): a byte read while it holds more than 4997 bytes ends the reading.
TEST_F(SizeLimits, DefinitionTableAndLineBuffer) {
  std::string defs500, defs600;
  for (int i = 0; i < 600; ++i) {
    const std::string d = "/d" + std::to_string(i) + " 1 def\r\n";
    if (i < 500) defs500 += d;
    defs600 += d;
  }
  const std::string wImage = Operands("w", "30", "8") + "\r\n";
  const std::string plain = Operands("100", "50", "8") + "\r\n";
  const auto operatorLine = [](std::size_t bytes) {  // "100 50 8 xx...x image"
    return "100 50 8 " + std::string(bytes - 15, 'x') + " image\r\n";
  };
  const auto definition = [](std::size_t bytes) {  // "/w 40 xx...x def"
    return "/w 40 " + std::string(bytes - 10, 'x') + " def\r\n";
  };
  const struct {
    const char* name;
    std::string text;  // after the header line
    std::int32_t result;
    std::int32_t width, bits;
    std::int32_t allocations;
  } cases[] = {
      {"501 definitions fill the table", defs500 + "/w 40 def\r\n" + wImage, 1, 40, 8, 502},
      // Decided: further definitions are ignored and cost nothing.
      {"600 definitions: 501 blocks", defs600 + plain, 1, 100, 8, 502},
      {"the 502nd definition is not seen", defs500 + "/x 1 def\r\n/w 40 def\r\n" + wImage, 0,
       kUnset, kUnset, 502},
      {"operator line of 4997 bytes", operatorLine(4997), 1, 100, 8, 1},
      // Its CR is read beyond the limit: the scan decides on the line as stored, three numbers
      // and no operator count, so the bits per pixel are 0 (and no load accepts that depth).
      {"operator line of 4998 bytes", operatorLine(4998), 1, 100, 0, 1},
      {"definition of 4997 bytes", definition(4997) + wImage, 1, 40, 8, 2},
      {"definition of 4998 bytes ends the reading", definition(4998) + wImage, 0, kUnset, kUnset,
       1},
      {"definition joined past the buffer",
       "/w 40\r\n" + std::string(3000, 'x') + "\r\n" + std::string(3000, 'y') + " def\r\n" + wImage,
       0, kUnset, kUnset, 1},
      // A captured name holds 9 characters: a name of 9 is captured (its uses end their lines,
      // so "/w 40 bdbdbdbdb" is no definition); a name of 10 is kept as an ordinary entry.
      {"procedure name of 9 characters",
       "/bdbdbdbdb {bind def} bind def\r\n/w 40 bdbdbdbdb def\r\n" + wImage, 0, kUnset, kUnset, 2},
      {"procedure name of 10 characters",
       "/bdbdbdbdbd {bind def} bind def\r\n/w 40 bdbdbdbdbd def\r\n" + wImage, 1, 40, 8, 3},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.Write("defs.ps", kHeaderLine + c.text);
    FileInfo info{};
    info.width = kUnset;
    info.bitsPerPixel = kUnset;
    std::int32_t allocations = 0;
    EXPECT_EQ(Identify(path, info, allocations), c.result) << c.name;
    EXPECT_EQ(info.width, c.width) << c.name;
    EXPECT_EQ(info.bitsPerPixel, c.bits) << c.name;
    EXPECT_EQ(allocations, c.allocations) << c.name;
    ExpectNothingLive(c.name);
  }
}

// ---- fltSave sizes ------------------------------------------------------------------------

// The longest number a header line holds is ten digits ("%u" of 2^32-1): 41 bytes, within the
// 130-byte line buffer. The writer's one block is that line buffer.
TEST_F(SizeLimits, SaveSizes) {
  const struct {
    const char* name;
    std::int32_t callerWidth, callerHeight;
    std::int32_t preparedWidth, preparedHeight;
    std::int32_t failFetchAt;  // getRowCallback answers 0 on this call; -1 never
    std::int32_t result;
    std::int32_t allocations;
    std::size_t events;  // prepare, then finish
    std::size_t fetches;
    std::vector<std::string> lines;  // header lines the file holds
  } cases[] = {
      {"caller height -1", 2, -1, 2, 2, -1, -13, 0, 0, 0, {}},
      {"caller height -2^31", 2, INT32_MIN, 2, 2, -1, -13, 0, 0, 0, {}},
      {"2^31-1 x 2^31-1",
       0x7FFFFFFF,
       0x7FFFFFFF,
       0x7FFFFFFF,
       0x7FFFFFFF,
       0,
       0,
       1,
       2,
       1,
       {"%%TemplateBox:0 0 2147483647 2147483647\r\n",
        "%%BoundingBox: 0 0 1610612736 1610612736\r\n", "/pixwidth 1610612736 def\r\n"}},
      // A prepared width of 0 or less gives rows of no bytes, each an empty line.
      {"prepared sizes of 2^32-1 as unsigned",
       2,
       2,
       -1,
       -1,
       -1,
       1,
       1,
       2,
       2,
       {"%%TemplateBox:0 0 4294967295 4294967295\r\n", "/width 4294967295 def\r\n",
        "dopic\r\n\r\n\r\n%%Trailer\r\n"}},
      {"prepared width -2^31",
       2,
       1,
       INT32_MIN,
       1,
       -1,
       1,
       1,
       2,
       1,
       {"/width 2147483648 def\r\n", "dopic\r\n\r\n%%Trailer\r\n"}},
      {"caller width negative",
       -4,
       1,
       1,
       1,
       -1,
       1,
       1,
       2,
       1,
       {"%%BoundingBox: 0 0 -3 0\r\n", "/pixwidth 4294967293 def\r\n"}},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.Path("out.eps");
    std::filesystem::remove(path);
    const epshost::GreyImage image{1, 1, {0x5A}};
    epshost::SaveHost host;
    SaveRequest request;
    const std::u16string name = U16(path);
    epshost::SetUpSave(host, image, request, name);
    host.caller.width = c.callerWidth;
    host.caller.height = c.callerHeight;
    host.prepared.width = c.preparedWidth;
    host.prepared.height = c.preparedHeight;
    host.failFetchAt = c.failFetchAt;
    Restart();
    EXPECT_EQ(fltSave(&request), c.result) << c.name;
    EXPECT_EQ(Allocations(), c.allocations) << c.name;
    EXPECT_EQ(host.events.size(), c.events) << c.name;
    EXPECT_EQ(host.fetchedRows.size(), c.fetches) << c.name;
    EXPECT_EQ(std::filesystem::exists(path), c.events > 0) << c.name;
    if (c.events > 0) {
      const testsupport::Bytes bytes = testsupport::ReadFileBytes(path);
      const std::string text(bytes.begin(), bytes.end());
      for (const std::string& line : c.lines) {
        EXPECT_NE(text.find(line), std::string::npos) << c.name << ": " << line;
      }
    }
    ExpectNothingLive(c.name);
  }
}

}  // namespace
