// The host layer's text pieces: UTF-8 / UTF-16 names, JSON strings, the command line and the
// progress bar's line.
#include <gtest/gtest.h>

#include "cli_options.h"
#include "progress_bar.h"
#include "system/utf_text.h"

namespace {

// The refused texts are a two-byte sequence cut short, an overlong slash, an encoded surrogate
// (U+D800), a value past U+10FFFF, a byte that UTF-8 does not use, and a three-byte sequence cut
// short.
TEST(Utf8ToUtf16, ConvertsValidTextAndRefusesInvalid) {
  EXPECT_EQ(host::Utf8ToUtf16("scan.eps"), std::u16string(u"scan.eps"));
  EXPECT_EQ(host::Utf8ToUtf16("\xC3\xA9t\xC3\xA9"), std::u16string(u"\u00E9t\u00E9"));
  EXPECT_EQ(host::Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
  const char* invalid[] = {"\xC3", "a\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                           "\xFF", "\xE2\x82"};
  for (const char* text : invalid) EXPECT_FALSE(host::Utf8ToUtf16(text)) << text;
  // The explicit length carries the NUL into the string; a plain literal would end at "a" and
  // convert.
  EXPECT_FALSE(host::Utf8ToUtf16(std::string("a\0b", 3)));
}

// A byte b that is not part of valid UTF-8 becomes the unit 0xDC00 + b, so 0xE9 gives 0xDCE9 and
// the name keeps its information. The encoded surrogate ED A0 80 is invalid as a whole and gives
// three units. Empty names and names with a NUL are still refused.
TEST(FileNameToUtf16, KeepsUtf8AndCarriesOtherBytesAsLoneSurrogates) {
  EXPECT_EQ(host::FileNameToUtf16("caf\xC3\xA9"), std::u16string(u"caf\u00E9"));
  EXPECT_EQ(host::FileNameToUtf16("caf\xE9"), std::u16string(u"caf\xDCE9"));
  EXPECT_EQ(host::FileNameToUtf16("\xED\xA0\x80z"), std::u16string(u"\xDCED\xDCA0\xDC80z"));
  EXPECT_EQ(host::FileNameToUtf16("\xF0\x9F\x98\x80\xFF"), std::u16string(u"\U0001F600\xDCFF"));
  EXPECT_FALSE(host::FileNameToUtf16(""));
  EXPECT_FALSE(host::FileNameToUtf16(std::string("a\0b", 3)));
}

TEST(Utf16ToUtf8, StopsAtTheBoundAndReplacesLoneSurrogates) {
  EXPECT_EQ(host::Utf16ToUtf8(u"None", 20), "None");
  // The array has no terminator, so the bound of 3 units alone ends the read, and the "!" must not
  // appear.
  const char16_t unterminated[4] = {u'L', u'Z', u'W', u'!'};
  EXPECT_EQ(host::Utf16ToUtf8(unterminated, 3), "LZW");
  // A lone surrogate has no UTF-8 form and comes out as U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(host::Utf16ToUtf8(u"a\xD800z", 20), "a\xEF\xBF\xBDz");
}

TEST(JsonString, EscapesWhatJsonRequires) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain.eps", "\"plain.eps\""},           {"we\"ird\\name", "\"we\\\"ird\\\\name\""},
      {"tab\there\nnl", "\"tab\\there\\nnl\""}, {std::string("\x01\x1F", 2), "\"\\u0001\\u001F\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},       {"bad\xFFname", "\"bad\xEF\xBF\xBDname\""},
  };
  for (const Case& c : cases) EXPECT_EQ(host::JsonString(c.in), c.out) << c.in;
}

TEST(CommandLine, AcceptsTheDocumentedForms) {
  auto load = cli::ParseCommandLine({"load", "--skip-postscript", "--buffer-size", "1",
                                     "--resolution", "150", "in.eps", "-o", "out.PNG"});
  ASSERT_TRUE(load.options) << load.error;
  EXPECT_EQ(load.options->command, cli::Command::kLoad);
  EXPECT_TRUE(load.options->load.skipPostScript);
  EXPECT_EQ(load.options->load.bufferSize, 1);
  EXPECT_EQ(load.options->load.resolution, 150);
  // The upper-case extension shows that letter case does not matter when the output's name is
  // checked, and the name itself is kept as typed.
  EXPECT_EQ(load.options->output, "out.PNG");

  auto convert =
      cli::ParseCommandLine({"convert", "-j", "8", "--to", "pgm", "-d", "out", "a", "b"});
  ASSERT_TRUE(convert.options) << convert.error;
  EXPECT_EQ(convert.options->jobs, 8);
  EXPECT_EQ(convert.options->rasterFormat, "pgm");
  EXPECT_EQ(convert.options->files.size(), 2u);

  // After "--" a leading dash no longer marks an option, so "-odd.eps" is a file.
  auto dashes = cli::ParseCommandLine({"info", "--json", "--", "-odd.eps"});
  ASSERT_TRUE(dashes.options);
  EXPECT_EQ(dashes.options->files, std::vector<std::string>{"-odd.eps"});
}

TEST(CommandLine, RefusesMalformedForms) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"info"},
      {"load", "in.eps"},
      {"load", "in.eps", "-o", "out.gif"},
      {"load", "--to", "png", "in.eps", "-o", "out.tif"},
      {"load", "--quality", "101", "in.eps", "-o", "out.jpg"},
      {"load", "--compression", "zip", "in.eps", "-o", "out.tif"},
      {"load", "a.eps", "b.eps", "-o", "out.png"},
      {"load", "--buffer-size", "0", "in.eps", "-o", "o.png"},
      {"load", "--buffer-size", "12x", "in.eps", "-o", "o.png"},
      {"load", "--resolution", "0", "in.eps", "-o", "o.png"},
      {"save", "in.pgm", "-o", "out.png"},
      {"save", "in.pgm"},
      {"convert", "-j", "0", "a.eps"},
      {"convert", "--to", "eps", "a.eps"},
      {"convert", "-d"},
      {"info", "--bogus", "a.eps"},
      {"save", "--resolution", "72", "a.pgm", "-o", "a.eps"},
  };
  // A refusal leaves the options unset and gives both an error and the usage text. The empty
  // command line is among the cases, hence the guard before arguments[0] is printed.
  for (const auto& arguments : bad) {
    const cli::ParseResult r = cli::ParseCommandLine(arguments);
    EXPECT_FALSE(r.options) << (arguments.empty() ? "(none)" : arguments[0]);
    EXPECT_FALSE(r.error.empty());
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(r.usage.rfind("usage: ruduzu", 0), 0u) << r.usage;
  }
}

// The arguments are done, total, failed and the bar's width in cells: 2 of 4 fills 2 of 4 cells.
// Failed items count as done, and the failure note appears only above zero. A total of 0 draws a
// full bar, a case a plain division could not serve.
TEST(ProgressBar, RendersDoneTotalAndFailures) {
  EXPECT_EQ(cli::ProgressBar::Render(0, 4, 0, 4), "[....] 0/4");
  EXPECT_EQ(cli::ProgressBar::Render(2, 4, 0, 4), "[##..] 2/4");
  EXPECT_EQ(cli::ProgressBar::Render(4, 4, 1, 4), "[####] 4/4  1 failed");
  EXPECT_EQ(cli::ProgressBar::Render(0, 0, 0, 2), "[##] 0/0");
}

}  // namespace
