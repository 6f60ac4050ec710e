// The operator line before a hex image's data, as the host reads it back: where the data
// may start, and the filters named on the operator's logical line.
#include <gtest/gtest.h>

#include <string>

#include "postscript_start.h"
#include "roads/image_operator_line.h"
#include "system/input_source.h"
#include "system/served_input.h"

namespace {

// Checks two readings of PostScript text: whether hex data really follows an unfiltered image
// operator, and where a program's first line starts. Doubt joins before and data, serves the text
// from memory under the name doubt.eps and gives the length of before as the data's offset. Each
// row therefore moves the supposed start of the data by where its before ends. An empty answer
// means no doubt.
std::string Doubt(const std::string& before, const std::string& data = "00ff\n") {
  const std::string text = before + data;
  host::MemorySource source(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const host::ServedInput served(u"doubt.eps", source);
  return host::DoubtAboutHexData(u"doubt.eps", static_cast<std::int64_t>(before.size()));
}

TEST(HexDoubt, TheDataMustFollowAnOperatorLineThatNamesNoFilter) {
  const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n2 1 8 [2 0 0 -1 0 1]\n";
  // Without a final newline the offset falls inside the line "image00ff"; with "abcdef" in
  // between, the line before the offset holds digits and no operator.
  const std::string after = "the image data does not follow the image operator's line";
  struct Case {
    std::string before;
    std::string doubt;
  } cases[] = {
      {head + "{currentfile 2 string readhexstring pop} image\n", ""},
      {head + "{currentfile 2 string readhexstring pop} image\r\n", ""},
      {head + "{ pic } bind im % a comment naming filter\n", ""},
      {head + "{currentfile 2 string readhexstring pop} image", after},  // within the line
      {head + "colorimage\nabcdef\n", after},                            // among the digits
      {head + "{ currentfile /RunLengthDecode filter } image\n",
       "the image data is read through a PostScript filter (/RunLengthDecode)"},
      {head + "{ currentfile dec filter }\nfalse 3 colorimage\n",
       "the image data is read through a PostScript filter (filter)"},
      {head + "{ currentfile /LZWDecode\n0 get }\nimage\n",
       "the image data is read through a PostScript filter (/LZWDecode)"},
      {head + "/LZWDecode pop\n{ currentfile } image\n", ""},  // a statement of its own
      {"/DCTDecode pop\n1\n2\n3\n4\nimage\n", ""},             // too far back
  };
  for (const Case& c : cases) EXPECT_EQ(Doubt(c.before), c.doubt) << c.before;
}

TEST(PostScriptStart, TheFirstLineAndThePrefixesTaken) {
  const auto find = [](const std::string& text) {
    return formats::FindPostScriptStart(reinterpret_cast<const std::uint8_t*>(text.data()),
                                        text.size());
  };
  EXPECT_TRUE(find("%!PS-Adobe-3.0\n").found);
  EXPECT_EQ(find("%!PS-Adobe-3.0\n").skipped, "");
  // The two line-break bytes before "%!" are passed over, so the offset is 2.
  EXPECT_EQ(find("\r\n%!\n").offset, 2u);
  EXPECT_EQ(find("%!").offset, 0u);
  // These are accepted, but skipped must not be empty, unlike for the regular header above.
  for (const char* taken : {"%! made by hand\n", "%!ps\n", "%!Pnot\n", "%%!\n"}) {
    EXPECT_TRUE(find(taken).found) << taken;
    EXPECT_NE(find(taken).skipped, "") << taken;
  }
  // A good "%!PS" on the second line does not help when the first line is other text.
  for (const char* refused : {"hello\n%!PS\n", "", "\xEF\xBB\xBF", "%%", "%", "%P!"}) {
    EXPECT_FALSE(find(refused).found) << refused;
  }
  const std::uint8_t gzip[] = {0x1F, 0x8B, 8};
  EXPECT_TRUE(formats::IsGzip(gzip, 3));
  // The same array with length 1 must fail: one byte does not complete the two-byte gzip mark.
  EXPECT_FALSE(formats::IsGzip(gzip, 1));
}

}  // namespace
