// The PostScript reader: logical lines, words and numbers, and the image operator scan,
// each against its table of cases, with the file position the loader relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "eps_image_host.h"

using testsupport::Bytes;
using testsupport::OpenForRead;
using testsupport::TempDir;

namespace {

// ---- Logical lines ------------------------------------------------------------------------

struct LineCall {
  // The name the reader takes as another closing word beside "def". With "bd", "/x 10 bd /y 20 bd"
  // is split after the first "bd". An empty string means no such name.
  std::string procName;
  std::int32_t result;
  // With result -1 and an empty string here, the buffer is not compared, so such a row settles the
  // result alone.
  std::string line;
};

// The calls of one case run in order on one open file and one buffer, so each starts at the byte
// where the call before it stopped.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<LineCall> calls;
  // Shows how much the look-ahead after a closing "def" consumes. "/width 100 def" is 14 bytes and
  // its CR LF is taken too, giving 16. In "/a 1 def /b 2 def" the position is 8, just after "def",
  // so the blank is left to open the next line.
  std::int64_t positionAfterFirst;  // -1: not checked
};

using testsupport::Position;

TEST(LineReader, EdgeCaseTable) {
  // Eight physical lines that must come back as one logical line: the slash opens a definition, so
  // line breaks turn into blanks until the closing "def". The braces are dropped, and the blanks
  // around them do not pile up.
  const std::string dopic =
      "/dopic {\r\ngsave\r\nwidth height 8\r\n[width 0 0 height neg 0 height]\r\n"
      "{currentfile picstr readhexstring pop}\r\nimage\r\ngrestore\r\n} def\r\n";
  // Some rows pin behaviour that is easy to break. A line without a letter is joined to the next
  // with no blank, so "200" and "8" become "2008". Runs of blanks shrink by one at the start of a
  // line ("   x" gives "  x") and to a single blank inside it. A slash opens a definition before a
  // letter but not before a digit: "1/2 x" ends at its line break, while "a/b" in a comment
  // swallows the later lines up to the end of the file and yields -1.
  const LineCase cases[] = {
      {"closing def then CR LF", "/width 100 def\r\n", {{"", 1, "/width 100 def"}}, 16},
      {"procedure joined",
       dopic,
       {{"", 1,
         "/dopic gsave width height 8 [width 0 0 height neg 0 height] currentfile picstr "
         "readhexstring pop image grestore def"}},
       static_cast<std::int64_t>(dopic.size())},
      {"open definition joins",
       "/x 10\r\n  20 add def\r\nnext\r\n",
       {{"", 1, "/x 10 20 add def"}, {"", 1, "next"}},
       -1},
      {"look-ahead ends at a blank",
       "/a 1 def /b 2 def\r\nx\r\n",
       {{"", 1, "/a 1 def"}, {"", 1, " /b 2 def"}, {"", 1, "x"}},
       8},
      {"tab after def goes on", "/x 1 def\tfoo\r\n", {{"", 1, "/x 1 def foo"}}, -1},
      {"no letter, break dropped", "100 200\r\n8 image\r\n", {{"", 1, "100 2008 image"}}, -1},
      {"leading blank kept", "   x  y\r\n", {{"", 1, "  x y"}}, -1},
      {"empty lines skipped", "\r\n\r\nabc\r\n", {{"", 1, "abc"}}, -1},
      {"slash before digit", "1/2 x\r\n", {{"", 1, "1/2 x"}}, -1},
      {"def inside braces, slash at 0", "/p {1 2 def} def\r\n", {{"", 1, "/p 1 2 def def"}}, -1},
      {"inner definition closes", "/p {/q 1 def} def\r\n", {{"", 1, "/p /q 1 def def"}}, -1},
      {"captured name, two blanks",
       "/bd {bind def} bind def\r\n/x 10 bd /y 20 bd\r\n",
       {{"", 1, "/bd bind def bind def"}, {"bd", 1, "/x 10 bd"}, {"bd", 1, " /y 20 bd"}},
       -1},
      {"captured name, three blanks",
       "/a /b 10 bd\r\nq bd\r\n",
       {{"bd", 1, "/a /b 10 bd q bd"}},
       -1},
      {"slash in comment",
       "%%Creator: a/b\r\n/w 10 def\r\n/h 20 def\r\nabc\r\n",
       {{"", -1, "%%Creator: a/b /w 10 def /h 20 def abc"}},
       -1},
      {"bare CR", "a\rb\r\n", {{"", -1, ""}}, -1},
      {"end of file", "abc", {{"", -1, "abc"}}, -1},
  };
  TempDir dir;
  for (const LineCase& c : cases) {
    const std::string path = dir.Write("lines", c.bytes);
    const FileHandle file = OpenForRead(path);
    // Zero-filled, so the buffer is a terminated string even if the first call stores nothing. It
    // is not cleared between the calls of a case.
    std::vector<std::uint8_t> line(eps::kLineBufferBytes, 0);
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      const LineCall& call = c.calls[i];
      EXPECT_EQ(eps::ReadLogicalLine(file, line.data(), call.procName.c_str()), call.result)
          << c.name << " call " << i;
      if (call.result == 1 || !call.line.empty()) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(line.data())), call.line)
            << c.name << " call " << i;
      }
      // Later calls move the file on, so the position means something only right after the first
      // one.
      if (i == 0 && c.positionAfterFirst >= 0) {
        EXPECT_EQ(Position(file), c.positionAfterFirst) << c.name;
      }
    }
    V_FileClose(file);
  }
}

// A result of -1 does not imply an empty buffer. When the file holds nothing but line breaks, the
// reader writes not even a terminator, and a caller that looks at the buffer sees the line from
// before.
TEST(LineReader, NothingStoredLeavesThePreviousLine) {
  TempDir dir;
  const FileHandle file = OpenForRead(dir.Write("f", "\r\n\r\n"));
  std::uint8_t line[eps::kLineBufferBytes];
  std::strcpy(reinterpret_cast<char*>(line), "previous");
  EXPECT_EQ(eps::ReadLogicalLine(file, line, ""), -1);
  EXPECT_STREQ(reinterpret_cast<char*>(line), "previous");
  EXPECT_EQ(eps::ReadLogicalLine(INVALID_FILE_HANDLE, line, ""), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(eps::ReadLogicalLine(file, nullptr, ""), STATUS_INVALID_PARAMETER);
  V_FileClose(file);
}

// The buffer is exactly 5000 bytes on the heap, so that a write past it is caught.
TEST(LineReader, LongLinesStopAtTheLimit) {
  // The limit is tested before a byte is stored: with 4997 bytes held one more goes in, with 4998
  // held the next byte ends the reading. That is why 6000 letters leave 4998. A blank, a slash and
  // the byte after it are stored together or not at all: 4996 + 3 = 4999 leaves room for the
  // terminator in 5000 bytes, 4997 + 3 does not.
  const struct {
    std::string bytes;
    std::size_t storedLength;
  } cases[] = {
      {std::string(4998, 'a') + "b\r\n", 4998},    // a byte read beyond 4997 bytes
      {std::string(4997, 'a') + " /x\r\n", 4997},  // blank, slash and byte would not fit
      {std::string(4996, 'a') + " /x", 4999},      // fits: 4999 bytes and the terminator
      {std::string(6000, 'z'), 4998},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const FileHandle file = OpenForRead(dir.Write("long", c.bytes));
    // The fill has no zero byte, so the length measured below is right only if the reader wrote
    // the terminator itself.
    std::vector<std::uint8_t> line(eps::kLineBufferBytes, 0xEE);
    EXPECT_EQ(eps::ReadLogicalLine(file, line.data(), ""), -1);
    EXPECT_EQ(std::strlen(reinterpret_cast<char*>(line.data())), c.storedLength);
    V_FileClose(file);
  }
}

// ---- Words and numbers --------------------------------------------------------------------

TEST(Words, GetWordTable) {
  // Longer than the 99 bytes a numbered word may hold, so that the cut shows in the table.
  const std::string longWord(120, 'q');
  // Words are numbered from 1 and each single blank separates two of them, so a leading or doubled
  // blank makes an empty word: in "a  b" word 2 is empty and "b" is word 3. Index -1 asks for the
  // text after the last blank, but a blank at the very start does not count, hence " image" comes
  // back whole. Index 0 and -2 are refused. An empty text with -1 answers 1 and still writes
  // nothing, so a result of 1 is no proof that the word was set.
  const struct {
    std::string text;
    std::int32_t index;
    std::int32_t result;
    std::string word;  // "<unchanged>" when not written
  } cases[] = {
      {"100 50 8", 2, 1, "50"},
      {"100 50 8", 4, -1, "<unchanged>"},
      {" 100 50", 1, 1, ""},
      {" 100 50", 2, 1, "100"},
      {"a  b", 2, 1, ""},
      {"a  b", 3, 1, "b"},
      {longWord, 1, 1, std::string(99, 'q')},
      {"x y image", -1, 1, "image"},
      {"image", -1, 1, "image"},
      {" image", -1, 1, " image"},
      {"abc ", -1, 1, ""},
      {"a ", 2, -1, "<unchanged>"},
      {"", -1, 1, "<unchanged>"},
      {"", 1, -1, "<unchanged>"},
      {"a b", 0, -1, "<unchanged>"},
      {"a b", -2, -1, "<unchanged>"},
      {"x", -1, 1, "x"},
  };
  for (const auto& c : cases) {
    char word[200];
    // The marker tells a word left alone from one written as an empty string; the table has both.
    std::strcpy(word, "<unchanged>");
    EXPECT_EQ(eps::GetWord(c.text.c_str(), word, c.index), c.result) << c.text << " " << c.index;
    EXPECT_EQ(std::string(word), c.word) << c.text << " " << c.index;
  }
  char word[8];
  EXPECT_EQ(eps::GetWord(nullptr, word, 1), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(eps::GetWord("a", nullptr, 1), STATUS_INVALID_PARAMETER);
}

// Square brackets are skipped wherever they stand, so "[1]2" is 12 and "[]" is 0 like the empty
// string. Any other character that is no digit gives -1, the minus sign included: "-50" is -1, not
// -50. Digits wrap modulo 2^32, so 4294967297 gives 1 and 2147483648 turns negative.
TEST(Words, ParseNumberTable) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {{"100", 100}, {"[100", 100}, {"50]", 50},       {"[1]2", 12},
               {"", 0},      {"[]", 0},     {"0", 0},          {"-50", -1},
               {"3.5", -1},  {"neg", -1},   {"4294967297", 1}, {"2147483648", INT32_MIN},
               {"12 3", -1}};
  for (const auto& c : cases) EXPECT_EQ(eps::ParseNumber(c.text), c.value) << c.text;
  EXPECT_EQ(eps::ParseNumber(nullptr), STATUS_INVALID_PARAMETER);
}

// ---- Image operator scan ------------------------------------------------------------------

constexpr std::int32_t kUntouched = 0x5A5A5A5A;
const std::string kHeaderLine = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
const std::string kProc = "{currentfile picstr readhexstring pop}";

// Every byte is 0x5A, so a 32-bit field the scan did not write reads as kUntouched. Zeros would
// not do, because zero is a valid result for width, height and bits here. The fill relies on
// FileInfo being a plain struct.
FileInfo SentinelInfo() {
  FileInfo info;
  std::memset(&info, 0x5A, sizeof info);
  return info;
}

struct ScanExpect {
  std::int32_t result;
  // The scan stores each value as soon as it is resolved, so a refused file can leave some of them
  // written: "two definitions on one line" ends with 0 and a width of 40.
  std::int32_t width, height, bits;  // kUntouched: not written
  std::uint64_t imageSize;           // checked only with result 1
};

struct ScanCase {
  const char* name;
  std::string text;  // after the header line
  ScanExpect expect;
};

std::int32_t ScanText(const TempDir& dir, const std::string& text, FileInfo& info,
                      std::int64_t* position = nullptr) {
  InfoRequest request{};
  request.file = OpenForRead(dir.Write("scan.ps", kHeaderLine + text));
  request.info = &info;
  const std::int32_t result = fltInfo(&request);
  // Taken before the handle is closed; a load depends on where the scan leaves the file.
  if (position != nullptr) *position = Position(request.file);
  // Each call writes the same file name again, so the handle must not stay open past this point.
  V_FileClose(request.file);
  return result;
}

void ExpectScan(const TempDir& dir, const ScanCase& c) {
  FileInfo info = SentinelInfo();
  const std::int32_t result = ScanText(dir, c.text, info);
  EXPECT_EQ(result, c.expect.result) << c.name;
  EXPECT_EQ(info.width, c.expect.width) << c.name;
  EXPECT_EQ(info.height, c.expect.height) << c.name;
  EXPECT_EQ(info.bitsPerPixel, c.expect.bits) << c.name;
  if (result == 1) {
    EXPECT_EQ(info.format, EPS_FORMAT_HEX_IMAGE) << c.name;
    EXPECT_EQ(FileInfoImageSize(info), c.expect.imageSize) << c.name;
    EXPECT_EQ(std::u16string(info.compression), u"None") << c.name;
  } else {
    // Unlike the sizes, the format stays unwritten on every refusal in the table, even when width
    // and height are already set.
    EXPECT_EQ(info.format, kUntouched) << c.name;
  }
}

// Sizes follow from rows padded to 4 bytes: 100 pixels of 4 bits are 50 bytes, padded to 52, times
// 50 rows is 2600. For "colorimage" a depth of 8 is multiplied by the component count (8 x 3 =
// 24), while a depth of 4 stays 4. Names are resolved through the table step by step, w to a to
// 40, and the first definition of a name counts. A line closed by a captured name is not stored as
// a definition, so in "captured bd" w has no value and the scan finds no image.
TEST(ImageScan, EdgeCaseTable) {
  // Both strings begin with a blank and sit between the bits operand and the operator. The second
  // has the name w inside its brackets, for the cases where the width is a definition.
  const std::string m = " [100 0 0 -50 0 50] " + kProc;
  const std::string wm = " [w 0 0 -30 0 30] " + kProc;
  const int U = kUntouched;
  const ScanCase cases[] = {
      {"plain", "100 50 8" + m + " image\r\n", {1, 100, 50, 8, 5000}},
      {"colorimage 3",
       "64 32 8 [64 0 0 -32 0 32] " + kProc + " false 3 colorimage\r\n",
       {1, 64, 32, 24, 6144}},
      {"bits other than 8", "100 50 4" + m + " false 3 colorimage\r\n", {1, 100, 50, 4, 2600}},
      {"gsave shifts",
       "gsave 10 20 1 [10 0 0 -20 0 20] " + kProc + " image grestore\r\n",
       {1, 10, 20, 1, 80}},
      {"bits through an entry",
       "/bpc 8 def\r\n100 50 bpc" + m + " false 4 colorimage\r\n",
       {1, 100, 50, 32, 20000}},
      {"name to name", "/a 40 def\r\n/w a def\r\nw 30 4" + wm + " image\r\n", {1, 40, 30, 4, 600}},
      {"first definition wins",
       "/w 40 def\r\n/w 80 def\r\nw 30 8" + wm + " image\r\n",
       {1, 40, 30, 8, 1200}},
      {"whole procedure substituted",
       "/doimage {64 32 8 [64 0 0 -32 0 32] " + kProc + " image} def\r\ndoimage\r\n",
       {1, 64, 32, 8, 2048}},
      {"data on the operator line", "100 50 8" + m + " image FFEE00\r\n", {1, 100, 50, 8, 5000}},
      {"captured bd",
       "/bd {bind def} bind def\r\n/w 40 bd\r\n/h 30 bd\r\nw h 8" + wm + " image\r\n",
       {0, U, U, U, 0}},
      {"two definitions on one line",
       "/w 40 def /h 30 def\r\nw h 8" + wm + " image\r\n",
       {0, 40, U, U, 0}},
      {"operands on their own lines",
       "100 50 8 [100 0 0 -50 0 50]\r\n" + kProc + "\r\nimage\r\n",
       {0, U, U, U, 0}},
      {"slash in a comment",
       "%%Creator: a/b\r\n/w 40 def\r\nw 30 8" + wm + " image\r\n",
       {0, U, U, U, 0}},
      {"no operator", "/w 40 def\r\nnewpath 0 0 moveto\r\nshowpage\r\n%%EOF\r\n", {0, U, U, U, 0}},
      {"partial last line", "%c\r\n100 50 8", {1, 100, 50, 0, 0}},
      {"bits 0", "100 50 0" + m + " image\r\n", {0, 100, 50, U, 0}},
      // Decided here: a zero width or height is the value, never a stale field.
      {"zero width", "0 50 8" + m + " image\r\n", {1, 0, 50, 8, 0}},
      {"zero height", "100 0 8" + m + " image\r\n", {1, 100, 0, 8, 0}},
      // A name of 10 characters is not captured: its uses are ordinary words, and a line
      // closed by "def" after it is a definition. A 9-character name is captured.
      {"ten-character name not captured",
       "/bdbdbdbdbd {bind def} bind def\r\n/w 40 bdbdbdbdbd def\r\nw 30 8" + wm + " image\r\n",
       {1, 40, 30, 8, 1200}},
      {"nine-character name captured",
       "/bdbdbdbdb {bind def} bind def\r\n/w 40 bdbdbdbdb def\r\nw 30 8" + wm + " image\r\n",
       {0, U, U, U, 0}},
      // Empty and nameless entries are never matched; a name without a value resolves to
      // nothing and substitutes nothing.
      {"empty and nameless entries",
       "/def\r\n/xdef\r\n/ def\r\n100 50 8" + m + " image\r\n",
       {1, 100, 50, 8, 5000}},
      {"name without a value", "/w def\r\nw 30 8" + wm + " image\r\n", {0, U, U, U, 0}},
      {"name without a value as a line",
       "/w def\r\nw\r\n100 50 8" + m + " image\r\n",
       {1, 100, 50, 8, 5000}},
      // Cycles end the scan with 0.
      {"substitution cycle",
       "/loop {foo loop} def\r\nloop\r\n100 50 8" + m + " image\r\n",
       {0, U, U, U, 0}},
      {"self substitution", "/x {x} def\r\nx\r\n", {0, U, U, U, 0}},
      {"lookup cycle", "/a b def\r\n/b a def\r\na 30 8" + wm + " image\r\n", {0, U, U, U, 0}},
      {"bits lookup cycle", "/c c def\r\n100 50 c" + m + " image\r\n", {0, 100, 50, U, 0}},
      // "colorimage" alone on its line: no count byte before the buffer; the count is 0.
      {"short colorimage line", "/colorimage 8 def\r\ncolorimage\r\n", {1, 8, 8, 0, 0}},
  };
  TempDir dir;
  for (const ScanCase& c : cases) ExpectScan(dir, c);
}

TEST(ImageScan, WritersFileIdentifiesAndStopsAtTheFirstRow) {
  TempDir dir;
  const std::string path = dir.Path("w.eps");
  ASSERT_EQ(epshost::SaveImage(epshost::RandomImage(100, 50), path), STATUS_SUCCESS);
  FileInfo info = SentinelInfo();
  InfoRequest request{};
  request.file = OpenForRead(path);
  request.info = &info;
  EXPECT_EQ(fltInfo(&request), STATUS_SUCCESS);
  const std::string text = [&] {
    const Bytes b = testsupport::ReadFileBytes(path);
    return std::string(b.begin(), b.end());
  }();
  // The 9 bytes are the CR LF before "dopic", its five letters and the CR LF after it, so the
  // position is the first byte of the first row. The break in front of the word keeps the search
  // from hitting the definition "/dopic".
  EXPECT_EQ(Position(request.file), static_cast<std::int64_t>(text.find("\r\ndopic\r\n") + 9));
  V_FileClose(request.file);
  EXPECT_EQ(info.width, 100);
  EXPECT_EQ(info.height, 50);
  EXPECT_EQ(info.bitsPerPixel, 8);
  EXPECT_EQ(FileInfoImageSize(info), 5000u);
}

// Hex digits that share the operator's line are passed over with it: the position is past "FFEE00"
// and its line break, at "0011". The 4 counts the bytes of "%c" and its CR LF.
TEST(ImageScan, PositionAfterTheOperatorLine) {
  TempDir dir;
  const std::string line = "100 50 8 [100 0 0 -50 0 50] " + kProc + " image FFEE00\r\n";
  FileInfo info = SentinelInfo();
  std::int64_t position = 0;
  ASSERT_EQ(ScanText(dir, "%c\r\n" + line + "0011\r\n", info, &position), STATUS_SUCCESS);
  EXPECT_EQ(position, static_cast<std::int64_t>(kHeaderLine.size() + 4 + line.size()));
}

// The row size is a 32-bit value, and only its product with the height is 64 bits wide. The first
// image wraps: 32 x 2000000000 leaves 3870457856, which makes a row of 483807232 bytes. The second
// does not: a row of 1000000 bytes times 1000000 rows gives 10^12, more than 32 bits could hold.
TEST(ImageScan, ImageSizeIsAThirtyTwoByThirtyTwoProduct) {
  TempDir dir;
  FileInfo info = SentinelInfo();
  ASSERT_EQ(ScanText(dir, "2000000000 3 32 [] {} image\r\n", info), STATUS_SUCCESS);
  // 32 x 2e9 wraps in 32 bits before the row is padded.
  const std::uint32_t row = ((32u * 2000000000u + 31u) >> 3) & 0x1FFFFFFCu;
  EXPECT_EQ(FileInfoImageSize(info), static_cast<std::uint64_t>(row) * 3u);
  ASSERT_EQ(ScanText(dir, "1000000 1000000 8 [] {} image\r\n", info), STATUS_SUCCESS);
  EXPECT_EQ(FileInfoImageSize(info), 1000000000000u);
}

TEST(ImageScan, TableHoldsAtMost501DefinitionsFurtherOnesIgnored) {
  TempDir dir;
  std::string fillers;
  // With 500 fillers the next definition takes the last place. Putting /extra in front of /w
  // pushes /w out, and the operand w then has no value.
  for (int i = 0; i < 500; ++i) fillers += "/d" + std::to_string(i) + " 1 def\r\n";
  const std::string image = "w 30 8 [w 0 0 -30 0 30] " + kProc + " image\r\n";
  FileInfo info = SentinelInfo();
  EXPECT_EQ(ScanText(dir, fillers + "/w 40 def\r\n" + image, info), STATUS_SUCCESS);  // 501st
  EXPECT_EQ(info.width, 40);
  info = SentinelInfo();
  EXPECT_EQ(ScanText(dir, fillers + "/extra 1 def\r\n/w 40 def\r\n" + image, info),
            STATUS_NOT_RECOGNISED);  // 502nd: ignored
  fillers.clear();
  // A full table does not stop the scan: after 3000 definitions an image line made of plain
  // numbers is still recognised.
  for (int i = 0; i < 3000; ++i) fillers += "/d" + std::to_string(i) + " 1 def\r\n";
  EXPECT_EQ(ScanText(dir, fillers + "100 50 8 [] {} image\r\n", info), STATUS_SUCCESS);
}

TEST(ImageScan, RefusedEntryReleasesEverything) {
  TempDir dir;
  FileInfo info = SentinelInfo();
  // Set before the call because the count includes the work buffer that fltInfo allocates first.
  // The refusal at /b ends the scan before the image line is reached, so no field is written and
  // the result is the memory error, not "not recognised".
  ZzTest_FailAllocation(3);  // the work buffer, /a, then /b
  EXPECT_EQ(ScanText(dir, "/a 1 def\r\n/b 2 def\r\n100 50 8 [] {} image\r\n", info),
            STATUS_NO_MEMORY);
  EXPECT_EQ(info.width, kUntouched);
  EXPECT_EQ(info.format, kUntouched);
}

}  // namespace
