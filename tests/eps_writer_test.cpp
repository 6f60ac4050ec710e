// The EPS writer: its exact bytes, the 120-digit cut, the callback and release order of
// every road, every write examined, and a rendering by Ghostscript of what it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "eps_image_host.h"

using epshost::GreyImage;
using epshost::SaveHost;
using testsupport::Bytes;
using testsupport::TempDir;
using testsupport::U16;

namespace {

std::string ReadText(const std::string& path) {
  const Bytes bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Builds the 19 header lines the writer must put out, one write each. The prepared bitmap's size
// goes into the template box, /width and /height; the size in points goes into the bounding box,
// /pixwidth and /pixheight. dopic draws into a unit square, which the scale before it stretches to
// the size in points, so the two pairs may differ. Tests also use the length of this text to find
// where the rows begin, so each CR LF counts.
std::string Header(int width, int height, int pixWidth, int pixHeight, int templateWidth,
                   int templateHeight) {
  const std::string w = std::to_string(templateWidth), h = std::to_string(templateHeight);
  const std::string pw = std::to_string(pixWidth), ph = std::to_string(pixHeight);
  (void)width;
  (void)height;
  return "%!PS-Adobe-3.0 EPSF-3.0\r\n"
         "%%TemplateBox:0 0 " +
         w + " " + h +
         "\r\n"
         "%%BoundingBox: 0 0 " +
         pw + " " + ph +
         "\r\n"
         "%%PageOrigin:0 0\r\n"
         "/width " +
         w +
         " def\r\n"
         "/height " +
         h +
         " def\r\n"
         "/pixwidth " +
         pw +
         " def\r\n"
         "/pixheight " +
         ph +
         " def\r\n"
         "/picstr width string def\r\n"
         "/dopic {\r\n"
         "gsave\r\n"
         "width height 8\r\n"
         "[width 0 0 height neg 0 height]\r\n"
         "{currentfile picstr readhexstring pop}\r\n"
         "image\r\n"
         "grestore\r\n"
         "} def\r\n"
         "pixwidth pixheight scale\r\n"
         "dopic\r\n";
}

// Two lines and so two writes, the last two of a complete save.
const std::string kTrailer = "%%Trailer\r\nshowpage\r\n";

// Row 0 is 00 FF and row 1 is 80 7F: four different values, so swapped rows or columns show in the
// hex text.
GreyImage TwoByTwo() {
  return GreyImage{2, 2, {0x00, 0xFF, 0x80, 0x7F}};
}

// One save into a directory of its own. Members are initialised in declaration order: path needs
// dir, name needs path, and the constructor body then fills the request from name. A test that
// assigns name afresh must set request.fileName again, because the assignment can move the
// characters.
struct Save {
  TempDir dir;
  std::string path = dir.Path("out.eps");
  std::u16string name = U16(path);
  SaveHost host;
  SaveRequest request{};
  explicit Save(const GreyImage& image) { epshost::SetUpSave(host, image, request, name); }
  std::int32_t Run() { return fltSave(&request); }
  std::string Text() const { return ReadText(path); }
};

TEST(EpsWriter, TwoByTwoImageIsWrittenByteForByte) {
  const GreyImage image = TwoByTwo();
  Save save(image);
  // The writer adds 0x800 to the caller's flags before the prepare callback sees them: 0x3 becomes
  // 0x803, which the event text shows as decimal 2051. The bit stays set during the fetches and
  // after the save.
  save.request.flags = 0x3;
  EXPECT_EQ(save.Run(), STATUS_SUCCESS);
  // Two pixels at 3/4 point each are 1.5, cut to 1 point.
  EXPECT_EQ(save.Text(), Header(2, 2, 1, 1, 2, 2) + "00FF\r\n807F\r\n" + kTrailer);
  EXPECT_EQ(save.host.fetchedRows, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(save.host.events,
            (std::vector<std::string>{"prepare bits=8 rows=1 flags=2051", "finish"}));
  EXPECT_EQ(save.request.flags, 0x803u);
  EXPECT_EQ(save.host.fetchFlags, (std::vector<std::uint32_t>{0x803u, 0x803u}));
}

TEST(EpsWriter, BottomUpBitmapIsFetchedLastRowFirst) {
  const GreyImage image = TwoByTwo();
  Save save(image);
  // Rows go into the file from the top of the picture down, so with this order the highest row
  // number is fetched and written first.
  save.host.caller.rowOrder = ROW_ORDER_BOTTOM_UP;
  EXPECT_EQ(save.Run(), STATUS_SUCCESS);
  EXPECT_EQ(save.host.fetchedRows, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(save.Text(), Header(2, 2, 1, 1, 2, 2) + "807F\r\n00FF\r\n" + kTrailer);
}

TEST(EpsWriter, BoundingBoxComesFromCallersBitmapTemplateFromPrepared) {
  const GreyImage image = epshost::RandomImage(7, 33);
  Save save(image);
  save.host.caller.width = 101;  // the caller's bitmap: 101 x 33
  save.host.prepared.width = 7;
  save.host.prepared.height = 5;
  EXPECT_EQ(save.Run(), STATUS_SUCCESS);
  const std::string text = save.Text();
  // 101 x 33 pixels are 75.75 x 24.75 points, cut to 75 x 24. Only the header is compared here,
  // not the rows.
  EXPECT_EQ(text.substr(0, Header(0, 0, 75, 24, 7, 5).size()), Header(0, 0, 75, 24, 7, 5));
  EXPECT_NE(text.find("%%BoundingBox: 0 0 75 24\r\n"), std::string::npos);
}

TEST(EpsWriter, PointSizeTakesTheSinglePrecisionStep) {
  // Points are 3/4 of the pixels with the fraction cut off: 50 gives 37.5 and so 37. The last case
  // tells single precision from exact arithmetic: 16777219 x 3/4 is 12582914.25, which would give
  // 12582914, but the nearest float to 16777219 is 16777220, and 3/4 of that is 12582915.
  const struct {
    std::int32_t pixels;
    std::int32_t points;
  } cases[] = {{100, 75},           {101, 75}, {50, 37}, {1, 0}, {0, 0}, {16777216, 12582912},
               {16777219, 12582915}};
  for (const auto& c : cases) {
    const GreyImage image{0, 0, {}};
    Save save(image);
    save.host.caller.width = c.pixels;  // height 0: no rows
    EXPECT_EQ(save.Run(), STATUS_SUCCESS) << c.pixels;
    const std::string expected = "%%BoundingBox: 0 0 " + std::to_string(c.points) + " 0\r\n";
    EXPECT_NE(save.Text().find(expected), std::string::npos) << c.pixels;
  }
}

TEST(EpsWriter, RowsAreCutAt120Digits) {
  // A line ends after 120 digits, which is 60 pixels, and the row's end adds a CR LF of its own
  // even when no digits are left. So 60 pixels give a full line and an empty one, 61 give 120 and
  // 2 digits, and a row of width 0 is one empty line.
  const struct {
    std::int32_t width;
    std::vector<std::size_t> lineLengths;  // of one row, CR LF excluded
  } cases[] = {{100, {120, 80}}, {60, {120, 0}}, {61, {120, 2}},
               {0, {0}},         {1, {2}},       {180, {120, 120, 120, 0}}};
  for (const auto& c : cases) {
    const GreyImage image = epshost::RandomImage(c.width, 2);
    Save save(image);
    ASSERT_EQ(save.Run(), STATUS_SUCCESS);
    std::string text = save.Text();
    const std::string header = Header(0, 0, c.width * 3 / 4, 1, c.width, 2);
    ASSERT_EQ(text.substr(0, header.size()), header) << c.width;
    // Keeps only the rows' text, between the checked header and the trailer.
    text = text.substr(header.size(), text.size() - header.size() - kTrailer.size());
    std::string expected;
    for (int y = 0; y < 2; ++y) {
      // Counts pixels across all lines of one row, so a line goes on where the cut fell; it starts
      // again at 0 for the next row.
      std::size_t at = 0;
      for (std::size_t length : c.lineLengths) {
        for (std::size_t i = 0; i < length / 2; ++i, ++at) {
          char pair[3];
          std::snprintf(pair, sizeof pair, "%02X", image.Row(y)[at]);
          expected += pair;
        }
        expected += "\r\n";
      }
    }
    EXPECT_EQ(text, expected) << c.width;
  }
}

TEST(EpsWriter, ArgumentsAreCheckedBeforeAnyCallbackOrFile) {
  const GreyImage image = TwoByTwo();
  Save save(image);
  save.request.flags = 5;
  EXPECT_EQ(fltSave(nullptr), STATUS_INVALID_PARAMETER);
  // Each null is set in a fresh copy, so that one bad field at a time causes the refusal.
  SaveRequest copy = save.request;
  copy.fileName = nullptr;
  EXPECT_EQ(fltSave(&copy), STATUS_INVALID_PARAMETER);
  copy = save.request;
  copy.bitmap = nullptr;
  EXPECT_EQ(fltSave(&copy), STATUS_INVALID_PARAMETER);
  copy = save.request;
  copy.getRowCallback = nullptr;  // would be called blind
  EXPECT_EQ(fltSave(&copy), STATUS_INVALID_PARAMETER);
  save.request.bitsPerPixel = 24;
  EXPECT_EQ(save.Run(), STATUS_BITS_PER_PIXEL);
  EXPECT_TRUE(save.host.events.empty());
  // A save that had got as far as marking the request would have left 0x805 here.
  EXPECT_EQ(save.request.flags, 5u);
  EXPECT_FALSE(std::filesystem::exists(save.path));
}

// An answer below 1 from prepare becomes the save's result unchanged, be it 0 or negative. Finish
// is still called once, and the request keeps the 0x800 bit.
TEST(EpsWriter, PrepareBelowOneEndsTheSaveAfterFinish) {
  for (std::int32_t answer : {0, -77}) {
    const GreyImage image = TwoByTwo();
    Save save(image);
    save.host.prepareResult = answer;
    EXPECT_EQ(save.Run(), answer);
    EXPECT_EQ(save.host.events,
              (std::vector<std::string>{"prepare bits=8 rows=1 flags=2048", "finish"}));
    EXPECT_EQ(save.request.flags, 0x800u);
    // The output file is created only after prepare has succeeded, so a refused save leaves none
    // behind.
    EXPECT_FALSE(std::filesystem::exists(save.path));
  }
}

TEST(EpsWriter, NoRowsGivesHeaderTrailerAndThePrepareResult) {
  const GreyImage image{3, 0, {}};
  Save save(image);
  // An answer above 1 also lets the save go on. With no row fetched, it is returned as it stands
  // instead of STATUS_SUCCESS.
  save.host.prepareResult = 2;
  EXPECT_EQ(save.Run(), 2);
  EXPECT_TRUE(save.host.fetchedRows.empty());
  EXPECT_EQ(save.Text(), Header(0, 0, 2, 0, 3, 0) + kTrailer);
}

TEST(EpsWriter, FileThatCannotBeCreatedGivesFileCreate) {
  const GreyImage image = TwoByTwo();
  Save save(image);
  save.name = U16(save.dir.Path("missing/dir/out.eps"));
  // The constructor's pointer was taken from the old string, so it has to be set again after the
  // assignment.
  save.request.fileName = save.name.c_str();
  EXPECT_EQ(save.Run(), STATUS_FILE_CREATE);
  EXPECT_EQ(save.host.finishCalls, 1);
  EXPECT_TRUE(save.host.fetchedRows.empty());
}

TEST(EpsWriter, LineBufferRefusedLeavesLineOneOnly) {
  const GreyImage image = TwoByTwo();
  Save save(image);
  ZzTest_FailAllocation(1);
  EXPECT_EQ(save.Run(), STATUS_NO_MEMORY);
  EXPECT_EQ(save.host.finishCalls, 1);
  // The line buffer is requested after the first line is written, so that line is already in the
  // file. This road writes no trailer.
  EXPECT_EQ(save.Text(), "%!PS-Adobe-3.0 EPSF-3.0\r\n");
}

TEST(EpsWriter, FailedFetchEndsWithoutTrailer) {
  const GreyImage image = epshost::RandomImage(3, 6);
  Save save(image);
  save.host.failFetchAt = 3;
  EXPECT_EQ(save.Run(), 0);
  EXPECT_EQ(save.host.fetchedRows, (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(save.host.finishCalls, 1);
  const std::string text = save.Text();
  // Three pixels make 6 digits and a CR LF, 8 bytes a row. Rows 0 to 2 were written before the
  // fetch of row 3 failed. Unlike a short write, a failed fetch leaves the trailer out.
  EXPECT_EQ(text.size(), Header(0, 0, 2, 4, 3, 6).size() + 3 * 8);
  EXPECT_EQ(text.find("%%Trailer"), std::string::npos);
}

// A negative height is an argument error: refused before any callback, block or file.
TEST(EpsWriter, NegativeHeightEndsTheSaveWithInvalidParameter) {
  for (std::int32_t order : {ROW_ORDER_TOP_DOWN, ROW_ORDER_BOTTOM_UP}) {
    const GreyImage image = TwoByTwo();
    Save save(image);
    save.host.caller.height = -3;
    save.host.caller.rowOrder = order;
    EXPECT_EQ(save.Run(), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(save.host.events.empty());
    EXPECT_TRUE(save.host.fetchedRows.empty());
    // Finish is owed only once prepare has been called; here neither runs.
    EXPECT_EQ(save.host.finishCalls, 0);
    EXPECT_FALSE(std::filesystem::exists(save.path));
  }
}

// Width 100 and 3 rows: writes 1-19 the header, 20-25 the rows (two lines each), 26 and 27
// the trailer. A short write anywhere makes the save fail, stops the rows, and still
// attempts the trailer.
TEST(EpsWriter, EveryShortWriteFailsTheSave) {
  const GreyImage image = epshost::RandomImage(100, 3);
  Save good(image);
  ASSERT_EQ(good.Run(), STATUS_SUCCESS);
  const std::string complete = good.Text();
  for (std::int32_t nth = 1; nth <= 27; ++nth) {
    Save save(image);
    ZzTest_ShortWrite(nth);
    EXPECT_EQ(save.Run(), STATUS_FILE_WRITE) << nth;
    EXPECT_EQ(save.host.finishCalls, 1) << nth;
    const std::size_t rowsFetched = save.host.fetchedRows.size();
    // Each row takes two writes: 20 and 21 belong to the first row, 22 and 23 to the second, 24
    // and 25 to the third. The minimum covers 26 and 27, where the formula gives 4. Writes up to
    // 19 need their own branch, as the formula would go negative and turn into a huge unsigned
    // number.
    EXPECT_EQ(rowsFetched, nth <= 19 ? 0u : std::min<std::size_t>(3, (nth - 20) / 2 + 1)) << nth;
    const std::string text = save.Text();
    // Only one write is cut short, so the trailer is whole unless that write is one of its own
    // two.
    if (nth < 26) {
      EXPECT_EQ(text.substr(text.size() - kTrailer.size()), kTrailer) << nth;
    }
    EXPECT_LT(text.size(), complete.size()) << nth;
  }
}

TEST(EpsWriter, FullDeviceIsReportedAsShortWrite) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const GreyImage image = epshost::RandomImage(16, 4);
  Save save(image);
  save.name = U16("/dev/full");
  save.request.fileName = save.name.c_str();
  EXPECT_EQ(save.Run(), STATUS_FILE_WRITE);
  EXPECT_EQ(save.host.finishCalls, 1);
}

// A disk with room for `capacity` bytes of the file, beneath the kernel: a reservation past
// the room is refused, and a write stores what still fits.
struct SmallDisk {
  // The routines beneath, which do the real work; table is the copy with the replaced entries that
  // gets installed.
  IORoutineTable inner{};
  IORoutineTable table{};
  std::int64_t capacity = 0;
  // Seeks by 0 from the current position through the routine beneath, which reports the position
  // without moving it.
  std::int64_t PositionOf(std::int32_t handle) const {
    const IORoutineEntry& seek = inner.entries[IO_ROUTINE_SEEK];
    return reinterpret_cast<IoSeekRoutine>(seek.routine)(handle, 0, 0, SEEK_ORIGIN_CURRENT,
                                                         seek.routineData);
  }
};

extern "C" std::int32_t HOST_CALL SmallDiskWrite(std::int32_t handle, const void* buffer,
                                                 std::uint32_t count, void* data) {
  const auto* disk = static_cast<const SmallDisk*>(data);
  // The position may already lie past the capacity, hence the floor of 0. With capacity 26 and
  // position 25, a write of 10 bytes stores 1.
  const std::int64_t room = std::max<std::int64_t>(0, disk->capacity - disk->PositionOf(handle));
  const auto stored = static_cast<std::uint32_t>(std::min<std::int64_t>(count, room));
  // A write of nothing succeeds on a full disk; otherwise having no room at all is a failure, not
  // a short count.
  if (stored == 0) return count == 0 ? 0 : -1;
  const IORoutineEntry& write = disk->inner.entries[IO_ROUTINE_WRITE];
  return reinterpret_cast<IoWriteRoutine>(write.routine)(handle, buffer, stored, write.routineData);
}

extern "C" std::int32_t HOST_CALL SmallDiskReserve(std::int32_t handle, std::uint32_t count,
                                                   void* data) {
  const auto* disk = static_cast<const SmallDisk*>(data);
  // Filling the disk to its last byte is allowed. The sum is taken in 64 bits, so a large count
  // can't wrap.
  return disk->PositionOf(handle) + count <= disk->capacity ? 1 : -1;
}

// Whatever byte the disk fills at, the save fails: the kernel holds no byte it has not made
// room for, so the write that cannot land comes up short where it is made (never at a close
// that the writer does not examine). The image is larger than the room the kernel reserves
// at a time (1 MiB), so that reservations succeed and fail at several positions.
TEST(EpsWriter, ADiskThatFillsAtAnyByteFailsTheSave) {
  constexpr std::int64_t kAhead = 1 << 20;
  // A row of 1200 pixels is 20 full lines of 122 bytes and an empty one of 2, 2442 bytes in all. A
  // thousand rows pass two reservations of 1 MiB, which the assertion below confirms.
  const GreyImage image = epshost::RandomImage(1200, 1000);
  Save good(image);
  ASSERT_EQ(good.Run(), STATUS_SUCCESS);
  const auto size = static_cast<std::int64_t>(good.Text().size());
  ASSERT_GT(size, 2 * kAhead);
  // The first line is 25 bytes long, so 25 and 26 stop the file just at its end and one byte into
  // the second line. Only the last entry has room for the whole file.
  std::vector<std::int64_t> capacities = {0,      1,          25,         26,       kAhead - 1,
                                          kAhead, kAhead + 1, 2 * kAhead, size - 1, size};
  for (std::int64_t c = 997; c < size; c += 104729) capacities.push_back(c);
  for (const std::int64_t capacity : capacities) {
    SmallDisk disk;
    disk.capacity = capacity;
    // Must be read before the swap: taken afterwards, inner would hold the replacements and they
    // would call themselves.
    V_GetIORoutines(&disk.inner, sizeof disk.inner, 0, 0);
    disk.table = disk.inner;
    disk.table.entries[IO_ROUTINE_WRITE] = {reinterpret_cast<GenericRoutine>(&SmallDiskWrite),
                                            &disk};
    disk.table.entries[IO_ROUTINE_RESERVE] = {reinterpret_cast<GenericRoutine>(&SmallDiskReserve),
                                              &disk};
    Save save(image);
    V_SwapIORoutines(&disk.table, 0, 0);
    const std::int32_t result = save.Run();
    // Has to run before disk goes out of scope, because the installed entries carry its address.
    V_SwapIORoutines(&disk.table, 0, 0);
    EXPECT_EQ(result, capacity >= size ? STATUS_SUCCESS : STATUS_FILE_WRITE) << capacity;
    EXPECT_EQ(save.host.finishCalls, 1) << capacity;
  }
}

TEST(EpsWriter, WriteTextLineWritesOnceAndReportsShortWrites) {
  TempDir dir;
  const std::u16string name = U16(dir.Path("t"));
  const FileHandle file = V_FileOpen(name.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE);
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  EXPECT_EQ(eps::WriteTextLine(file, nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(eps::WriteTextLine(INVALID_FILE_HANDLE, "x"), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(eps::WriteTextLine(file, "abc\r\n"), 1);
  // The short write drops the last byte: four of the five bytes of "def" and its CR LF reach the
  // file, and the answer is 0 where a whole line gives 1.
  ZzTest_ShortWrite(1);
  EXPECT_EQ(eps::WriteTextLine(file, "def\r\n"), 0);
  EXPECT_KERNEL_ANSWER(V_FileClose(file), STATUS_SUCCESS);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.Path("t")), testsupport::ToBytes("abc\r\ndef\r"));
}

// Ghostscript renders the saved file at 96 dpi, one device pixel per image pixel.
TEST(EpsWriter, GhostscriptRendersTheSavedPixels) {
  if (std::system("command -v gs >/dev/null 2>&1") != 0) GTEST_SKIP() << "gs is absent";
  // 16 x 12 pixels are exactly 12 x 9 points, so nothing is cut off, and at 96 dpi the page comes
  // back as 16 x 12 device pixels.
  const GreyImage image = epshost::RandomImage(16, 12, 99);
  Save save(image);
  ASSERT_EQ(save.Run(), STATUS_SUCCESS);
  const std::string pgm = save.dir.Path("out.pgm");
  const std::string command =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r96 -dEPSCrop "
      "-sOutputFile=" +
      pgm + " " + save.path + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Bytes rendered = testsupport::ReadFileBytes(pgm);
  // P5, width, height, maxval, each after white space or comments, then one white space.
  std::size_t at = 0;
  std::vector<std::string> fields;
  // Stops right after the fourth field, so no pixel byte is taken for header text. A comment is
  // skipped up to its newline, which the white space branch then consumes.
  while (fields.size() < 4 && at < rendered.size()) {
    if (rendered[at] == '#') {
      while (at < rendered.size() && rendered[at] != '\n') ++at;
    } else if (std::isspace(rendered[at])) {
      ++at;
    } else {
      std::string field;
      while (at < rendered.size() && !std::isspace(rendered[at])) field += rendered[at++];
      fields.push_back(field);
    }
  }
  // Exactly one byte is skipped: the first pixels may have the value of a white space character.
  ++at;
  ASSERT_EQ(fields, (std::vector<std::string>{"P5", "16", "12", "255"}));
  ASSERT_EQ(rendered.size() - at, image.pixels.size());
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    EXPECT_NEAR(rendered[at + i], image.pixels[i], 1) << "pixel " << i;
  }
}

}  // namespace
