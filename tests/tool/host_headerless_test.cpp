// The name and the first bytes by which the host takes a file with no "%!" line for
// PostScript.
#include <gtest/gtest.h>

#include <string>

#include "roads/headerless_program.h"

namespace {

// Checks which texts and names the host takes for PostScript when no "%!" line announces it. Each
// table row goes through Taken, which passes the string's bytes with their length, so that a NUL
// counts as content. The whole flag says that the bytes are the entire file; only the last two
// checks of the first test turn it off.
bool Taken(const std::string& text, bool whole = true) {
  return host::IsHeaderlessProgram(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                   whole);
}

TEST(HeaderlessProgram, TakesTheShowpageOperatorOnlyAsAWordOfItsOwn) {
  // The NUL row states its length, 10, since a plain literal would end at the NUL. The UTF-8 row
  // splits its literal because an "e" right after \x9F would be read as another hex digit.
  struct Case {
    const char* what;
    std::string text;
    bool taken;
  } cases[] = {
      {"on its own line", "/r 0 def\n100 100 moveto (a) show\nshowpage\n", true},
      {"in a procedure", "/page {showpage} def page", true},
      {"after a delimiter", "[1]showpage", true},
      {"at the very end", "0 0 moveto showpage", true},
      {"UTF-8 in a comment",
       "% gr\xC3\xBC\xC3\x9F"
       "e\n\fshowpage\r\n",
       true},
      {"no showpage", "no EPS here\n", false},
      {"part of a longer name", "/myshowpage {} def myshowpage showpages\n", false},
      {"a literal name", "/showpage {} def\n", false},
      {"in a comment", "% ends with showpage\n1 1 moveto\n", false},
      {"in a string", "(no showpage \\) here (nested showpage)) show\n", false},
      {"with a NUL", std::string("showpage\n\0", 10), false},
      {"with an escape byte", "\x1B[0m showpage\n", false},
      {"with DEL", "showpage \x7F\n", false},
      {"a \"%!\" line further down", "\n\nhello\n  %!PS\nshowpage\n", false},
      {"\"%!\" inside a line", "(50%!) show % 100%!\nshowpage\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Taken(c.text), c.taken) << c.what;
  // A word cut where the bytes read end may go on in the file.
  EXPECT_FALSE(Taken("0 0 moveto showpage", false));
  // The newline already ends the word, so nothing later in the file can lengthen it.
  EXPECT_TRUE(Taken("showpage\n", false));
}

TEST(HeaderlessProgram, NamesEndingAsPostScriptInAnyCase) {
  for (const char* name : {"a.ps", "dir/b.EPS", "c.epsf", "d.EpsI", ".ps"}) {
    EXPECT_TRUE(host::HasPostScriptName(name)) << name;
  }
  // The dot is required and the ending must come last.
  for (const char* name : {"a.txt", "a.ps.gz", "aps", "a.pdf", "eps", ""}) {
    EXPECT_FALSE(host::HasPostScriptName(name)) << name;
  }
}

}  // namespace
