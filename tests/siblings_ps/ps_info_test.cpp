// fltInfo of the PostScript sibling: bounding boxes in the header, at the end and at high
// resolution, the resolution the host asks for, and what is not ours or too large.
#include <gtest/gtest.h>

#include <string>

#include "ps_test_support.h"

namespace {

using pstest::Eps;
using pstest::Ruzivo;

// A binary EPS header that names no section.
std::string BinaryHeaderText() {
  const testsupport::Bytes header = testsupport::BinaryHeader({});
  // Built from the two iterators so that zero bytes inside the header are kept; a constructor that
  // takes a C string would stop at the first one.
  return std::string(header.begin(), header.end());
}

// What one info call answered. The record starts zeroed, so fields that a refusing call leaves
// alone read as zero and not as stray memory.
struct InfoResult {
  std::int32_t status = -1000;
  FileInfo info{};
};

// Writes the text to a file of its own, opens it and sends the handle through the module's info
// entry, as a host would. The handle is closed before the return, and the folder goes with its
// holder.
InfoResult Identify(const std::string& text, const LoadOptions& options, bool withOptions = true) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("in.eps", text);
  InfoResult result;
  const FileHandle file = testsupport::OpenForRead(path);
  // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. After
  // a failed open the call below still runs, but the test is already marked as failed.
  EXPECT_NE(file, INVALID_FILE_HANDLE);
  // The request points at this copy, which outlives the call, so the caller's const options stay
  // out of the module's reach.
  LoadOptions given = options;
  InfoRequest request{};
  request.file = file;
  request.info = &result.info;
  request.options = withOptions ? &given : nullptr;
  result.status = Ruzivo().info(&request);
  V_FileClose(file);
  return result;
}

// The short form for tests that care only about whole dpi. A call with the text alone lands here,
// since the other overload has no default for its options. With withOptions false the resolution
// is dropped, as the request then carries a null pointer.
InfoResult Identify(const std::string& text, std::int32_t resolution = 0, bool withOptions = true) {
  LoadOptions options{};
  options.resolution = resolution;
  return Identify(text, options, withOptions);
}

// The host's extension: thousandths of a dpi per axis, or a pixel box the page fits, keeping
// its aspect; the 100 x 50 point page of kBox.
TEST(RuzivoInfo, DecimalAndPerAxisScalesAndFittedSizes) {
  // Without the fit flag 72500 means 72.5 dpi: 100 * 72.5 / 72 = 100.7 gives 101, and 50 points
  // give 50.3, so 50; a zero renderY follows renderX. With the flag the numbers are pixels and the
  // tighter side decides: 1000 x 10 allows a scale of 10 / 50 = 0.2, hence 20 x 10. Fitting 7
  // across makes the height 3.5, expected as 3, not 4.
  struct Case {
    const char* name;
    std::uint32_t renderX, renderY, renderFlags;
    std::int32_t status, width, height;
  } cases[] = {
      {"72.5 dpi", 72500, 0, 0, STATUS_SUCCESS, 101, 50},
      {"36 across, 144 down", 36000, 144000, 0, STATUS_SUCCESS, 50, 100},
      {"fit 300 x 300", 300, 300, LOADRENDER_FIT_SIZE, STATUS_SUCCESS, 300, 150},
      {"fit 7 across", 7, 0, LOADRENDER_FIT_SIZE, STATUS_SUCCESS, 7, 3},
      {"fit 25 down", 0, 25, LOADRENDER_FIT_SIZE, STATUS_SUCCESS, 50, 25},
      {"fit 1000 x 10", 1000, 10, LOADRENDER_FIT_SIZE, STATUS_SUCCESS, 20, 10},
      {"transparent", 0, 0, LOADRENDER_TRANSPARENT, STATUS_SUCCESS, 100, 50},
      {"fit nothing", 0, 0, LOADRENDER_FIT_SIZE, STATUS_INVALID_PARAMETER, 0, 0},
      {"beyond the raster", 200000, 0, LOADRENDER_FIT_SIZE, STATUS_INVALID_PARAMETER, 0, 0},
      {"beyond 2400 dpi", 2400001, 0, 0, STATUS_INVALID_PARAMETER, 0, 0},
  };
  for (const Case& c : cases) {
    LoadOptions options{};
    options.renderX = c.renderX;
    options.renderY = c.renderY;
    options.renderFlags = c.renderFlags;
    const InfoResult r = Identify(Eps(pstest::kBox, pstest::kRectangle), options);
    // ASSERT leaves the whole test, so rows after the first wrong status are not tried; the name
    // tells which row it was.
    ASSERT_EQ(r.status, c.status) << c.name;
    // Refused rows hold 0 x 0 as filler, which is not compared.
    if (c.status != STATUS_SUCCESS) continue;
    EXPECT_EQ(r.info.width, c.width) << c.name;
    EXPECT_EQ(r.info.height, c.height) << c.name;
    const bool alpha = (c.renderFlags & LOADRENDER_TRANSPARENT) != 0;
    EXPECT_EQ(r.info.bitsPerPixel, alpha ? 32 : 24) << c.name;
  }
}

TEST(RuzivoInfo, EntriesArePresent) {
  ASSERT_NE(Ruzivo().info, nullptr);
  ASSERT_NE(Ruzivo().load, nullptr);
  // The sibling only reads: save answers unsupported even for a null request.
  EXPECT_EQ(Ruzivo().save(nullptr), STATUS_UNSUPPORTED);
  EXPECT_EQ(Ruzivo().freeData(nullptr, 0), 0);
  EXPECT_EQ(Ruzivo().info(nullptr), STATUS_INVALID_PARAMETER);
}

TEST(RuzivoInfo, FillsTheRecordFromTheBoundingBox) {
  const InfoResult r = Identify(Eps(pstest::kBox, pstest::kRectangle));
  ASSERT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(r.info.format, SIBLING_FORMAT_POSTSCRIPT);
  EXPECT_EQ(r.info.width, 100);
  EXPECT_EQ(r.info.height, 50);
  EXPECT_EQ(r.info.bitsPerPixel, 24);
  // 100 * 50 pixels * 3 bytes. A row is 300 bytes, already a multiple of four, so this number
  // would not show a change in row padding.
  EXPECT_EQ(FileInfoImageSize(r.info), 15000u);
  EXPECT_EQ(std::u16string(r.info.compression), u"PostScript");
}

// One header and the answer expected for it. Resolution is in whole dpi, unlike the thousandths in
// renderX, and 0 asks for the default. Width and height count only when status is STATUS_SUCCESS.
struct BoxCase {
  const char* name;
  std::string text;
  std::int32_t resolution;
  std::int32_t status;
  std::int32_t width;
  std::int32_t height;
};
// GoogleTest finds this by argument type and prints the name when a case fails, instead of dumping
// the bytes of the struct.
void PrintTo(const BoxCase& c, std::ostream* out) {
  *out << c.name;
}

class RuzivoInfoBoxes : public testing::TestWithParam<BoxCase> {};

TEST_P(RuzivoInfoBoxes, Identifies) {
  const BoxCase& c = GetParam();
  const InfoResult r = Identify(c.text, c.resolution);
  // Must come first and stop the test: the size means nothing if the status is wrong.
  ASSERT_EQ(r.status, c.status);
  if (c.status == STATUS_SUCCESS) {
    EXPECT_EQ(r.info.width, c.width);
    EXPECT_EQ(r.info.height, c.height);
  }
}

// Parentheses, not braces, which would be read as a list of characters. The case that uses it puts
// "%" in front, so the padding is one long PostScript comment.
const std::string kPadding(100 * 1024, ' ');  // pushes the trailer past the header window

// Sides are differences of corners, scaled by dpi / 72 and rounded: -10 to 62 is 72 wide, 10
// points at 100 dpi are 13.9 and become 14, and 9.5 goes up to 10. A missing, malformed or empty
// box is not recognised, while a well-formed one that is too large exceeds a limit: 4000 points at
// 2400 dpi would be 133333 pixels across. A resolution out of range is an invalid parameter
// instead. Case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuzivoInfoBoxes,
    testing::Values(
        BoxCase{"AtEnd",
                Eps("%%BoundingBox: (atend)\n",
                    "0 setgray\n%%Trailer\n%%BoundingBox: 0 0 30 40\n%%EOF\n"),
                0, STATUS_SUCCESS, 30, 40},
        BoxCase{"AtEndLastOneCounts",
                Eps("%%BoundingBox: (atend)\n",
                    "%%BoundingBox: 0 0 5 5\n%%Trailer\n%%BoundingBox: 0 0 30 40\n"),
                0, STATUS_SUCCESS, 30, 40},
        BoxCase{"AtEndFarAway",
                Eps("%%BoundingBox: (atend)\n",
                    "%" + kPadding + "\n%%Trailer\n%%BoundingBox: 0 0 30 40\n"),
                0, STATUS_SUCCESS, 30, 40},
        // 100.2 x 49.6 points, each side rounded to the nearest pixel as Ghostscript does.
        BoxCase{"HiResWinsRoundedToNearest",
                Eps("%%BoundingBox: 0 0 500 500\n%%HiResBoundingBox: 10.2 20.5 110.4 70.1\n", ""),
                0, STATUS_SUCCESS, 100, 50},
        BoxCase{"HiResFirst",
                Eps("%%HiResBoundingBox: 0 0 9.5 9.5\n%%BoundingBox: 0 0 90 90\n", ""), 0,
                STATUS_SUCCESS, 10, 10},
        BoxCase{"BadHiResFallsBack",
                Eps("%%HiResBoundingBox: 0 0 x 9\n%%BoundingBox: 0 0 90 90\n", ""), 0,
                STATUS_SUCCESS, 90, 90},
        BoxCase{"CarriageReturns", "%!PS-Adobe-3.0 EPSF-3.0\r%%BoundingBox: 0 0 72 36\r\r", 0,
                STATUS_SUCCESS, 72, 36},
        BoxCase{"PlainPostScript", "%!PS\r\n%%BoundingBox: -10 -10 62 26\r\n", 0, STATUS_SUCCESS,
                72, 36},
        BoxCase{"Resolution144", Eps(pstest::kBox, ""), 144, STATUS_SUCCESS, 200, 100},
        BoxCase{"Resolution100RoundsUp", Eps("%%BoundingBox: 0 0 10 10\n", ""), 100, STATUS_SUCCESS,
                14, 14},
        BoxCase{"NoBox", Eps("%%Title: none\n", "showpage\n"), 0, STATUS_NOT_RECOGNISED, 0, 0},
        BoxCase{"BoxAfterEndComments", Eps("", "%%BoundingBox: 0 0 10 10\n"), 0,
                STATUS_NOT_RECOGNISED, 0, 0},
        BoxCase{"AtEndWithoutTrailer", Eps("%%BoundingBox: (atend)\n", "showpage\n"), 0,
                STATUS_NOT_RECOGNISED, 0, 0},
        BoxCase{"ThreeNumbers", Eps("%%BoundingBox: 0 0 10\n", ""), 0, STATUS_NOT_RECOGNISED, 0, 0},
        BoxCase{"TrailingWord", Eps("%%BoundingBox: 0 0 10 10 x\n", ""), 0, STATUS_NOT_RECOGNISED,
                0, 0},
        BoxCase{"EmptyBox", Eps("%%BoundingBox: 10 10 10 50\n", ""), 0, STATUS_NOT_RECOGNISED, 0,
                0},
        BoxCase{"InvertedBox", Eps("%%BoundingBox: 50 50 10 10\n", ""), 0, STATUS_NOT_RECOGNISED, 0,
                0},
        BoxCase{"NotPostScript", "GIF89a%%BoundingBox: 0 0 10 10\n", 0, STATUS_NOT_RECOGNISED, 0,
                0},
        // An interpreter takes any first line "%!"; the host names it and --strict refuses it.
        BoxCase{"LowerCaseMagic", "%!ps\n%%BoundingBox: 0 0 10 10\n", 0, STATUS_SUCCESS, 10, 10},
        BoxCase{"BinaryEpsHeader", BinaryHeaderText(), 0, STATUS_NOT_RECOGNISED, 0, 0},
        BoxCase{"Empty", "", 0, STATUS_NOT_RECOGNISED, 0, 0},
        BoxCase{"AbsurdBox", Eps("%%BoundingBox: 0 0 1000000 1000000\n", ""), 0,
                STATUS_LIMIT_EXCEEDED, 0, 0},
        BoxCase{"HugeCoordinate", Eps("%%BoundingBox: 0 0 1e300 10\n", ""), 0,
                STATUS_LIMIT_EXCEEDED, 0, 0},
        BoxCase{"TooWideAtResolution", Eps("%%BoundingBox: 0 0 4000 1\n", ""), 2400,
                STATUS_LIMIT_EXCEEDED, 0, 0},
        BoxCase{"ResolutionTooHigh", Eps(pstest::kBox, ""), 2401, STATUS_INVALID_PARAMETER, 0, 0},
        BoxCase{"NegativeResolution", Eps(pstest::kBox, ""), -72, STATUS_INVALID_PARAMETER, 0, 0}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// Here the options pointer itself is null, which differs from options whose resolution is 0; both
// must give one pixel per point.
TEST(RuzivoInfo, NoOptionsMeans72Dpi) {
  const InfoResult r = Identify(Eps(pstest::kBox, ""), 0, false);
  ASSERT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(r.info.width, 100);
}

}  // namespace
