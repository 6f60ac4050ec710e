// PostScript as an interpreter takes it: prefixes passed over before "%!", a named program
// with no "%!" line at all, gzip input inflated, each named in the answer, and --strict's
// refusal of them; what info says a binary EPS file's failed render falls back to.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "tool_run.h"

namespace {

using testsupport::TempDir;
using namespace testsupport::tool;

// The box is 60 by 40 units, which the tests look for as width 60 and height 40 in info's JSON.
// The text has no "%!" line of its own, so each test puts its own start in front of it.
constexpr const char* kBody =
    "%%BoundingBox: 0 0 60 40\n0 setgray 10 10 30 20 rectfill\nshowpage\n";

// Both halves are needed to render: the module next to the program and the gs it relies on. The
// tests that call this skip when either is missing, since their comparisons need a finished image.
bool CanRender() {
  return HaveModule("Ruzivo.so") && HaveProgram("gs");
}

// The body is first rendered under a full "%!PS-Adobe-3.0" line. Each case then puts a different
// start before the same body and must give the same PPM byte for byte, so a prefix that leaked
// into the page or moved it would show.
TEST(ToolPostScriptStart, EachPrefixAnInterpreterPassesOverRendersAsThePlainFile) {
  if (!CanRender()) GTEST_SKIP() << "the PostScript sibling or Ghostscript is missing";
  TempDir dir;
  const std::string plain = dir.Write("plain.ps", std::string("%!PS-Adobe-3.0\n") + kBody);
  // An assertion and not an expectation: the image made here is the reference for the cases below.
  ASSERT_EQ(Ruduzu({"load", plain, "-o", dir.Path("plain.ppm")}, dir).exitCode, 0);
  const std::string want = Slurp(dir.Path("plain.ppm"));
  struct Case {
    const char* name;
    std::string start;
    // The text as it stands in info's JSON, so a quote is written as backslash and quote. Null
    // means that nothing is passed over, and then no warning and no strict refusal is looked for.
    const char* skipped;
  } cases[] = {
      {"bare", "%!\n", "a first line \\\"%!\\\" that is not \\\"%!PS\\\""},
      {"double", "%%!\n", "a first line \\\"%%!\\\" that is not \\\"%!PS\\\""},
      {"adobe-less", "%!PS\n", nullptr},
      {"words", "%!Postscript by hand\n",
       "a first line \\\"%!Postscript by hand\\\" that is not \\\"%!PS\\\""},
      {"lower case", "%!ps-adobe-3.0\n",
       "a first line \\\"%!ps-adobe-3.0\\\" that is not \\\"%!PS\\\""},
      {"blank", "\n\n  \t%!PS-Adobe-3.0\n", "5 blank bytes"},
      {"bom", "\xEF\xBB\xBF%!PS-Adobe-3.0 EPSF-3.0\n", "a UTF-8 byte-order mark"},
      {"job", "\x1B%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n%!PS-Adobe-3.0\n",
       "a printer job header (53 bytes)"},
      {"bom-job-blank", "\xEF\xBB\xBF\x1B%-12345X@PJL\n\n%!\n",
       "a UTF-8 byte-order mark, a printer job header (14 bytes), 1 blank byte and a first "
       "line \\\"%!\\\" that is not \\\"%!PS\\\""},
  };
  // The byte counts in the table can be checked by hand. "blank" is two line feeds, two spaces and
  // a tab, 5 bytes. "job" is 19 bytes up to the first line end and 34 for the second line, 53
  // together. In "bom-job-blank" the job header is 14 bytes and the line feed after it is the 1
  // blank byte.
  for (const Case& c : cases) {
    std::string text = c.start + kBody;
    // Both names that hold "job" get a closing job trailer after showpage as well, so text behind
    // the program must not change the image either.
    if (std::string(c.name).find("job") != std::string::npos) text += "\x1B%-12345X@PJL EOJ\r\n";
    const std::string file = dir.Write(std::string(c.name) + ".ps", text);
    const RunResult info = Ruduzu({"info", "--json", file}, dir);
    EXPECT_EQ(info.exitCode, 0) << c.name << ": " << info.err;
    EXPECT_NE(info.out.find("\"width\":60,\"height\":40,"), std::string::npos) << info.out;
    if (c.skipped != nullptr) {
      // The quotes on both sides make this a match of the whole value. A list of prefixes with one
      // too many or too few would not pass.
      EXPECT_NE(info.out.find(std::string("\"skipped\":\"") + c.skipped + "\""), std::string::npos)
          << c.name << ": " << info.out;
    }
    const RunResult loaded = Ruduzu({"load", file, "-o", dir.Path("o.ppm")}, dir);
    ASSERT_EQ(loaded.exitCode, 0) << c.name << ": " << loaded.err;
    EXPECT_EQ(Slurp(dir.Path("o.ppm")), want) << c.name;
    if (c.skipped != nullptr) {
      EXPECT_NE(loaded.err.find("warning: read as PostScript past "), std::string::npos)
          << c.name << ": " << loaded.err;
      // --strict keeps the refusal of text that does not begin "%!PS".
      const RunResult strict = Ruduzu({"load", "--strict", file, "-o", dir.Path("s.ppm")}, dir);
      EXPECT_EQ(strict.exitCode, 1) << c.name;
      EXPECT_NE(strict.err.find("not an EPS file that this module serves"), std::string::npos)
          << c.name << ": " << strict.err;
    }
  }
  // Text that reaches no "%!" stays refused.
  const std::string prose = dir.Write("prose.ps", std::string("\n\nhello\n%!PS\n") + kBody);
  // The blank bytes may be passed over, but "hello" may not, although a "%!PS" line follows it.
  // The .ps name and the showpage in the body do not rescue the file.
  EXPECT_EQ(Ruduzu({"info", prose}, dir).exitCode, 1);
}

// A program written by hand with no "%!" line: taken only for a file whose name says
// PostScript and whose first bytes are text that calls showpage. It is a document with no
// DSC header (its page the default paper, as an interpreter gives it), rendered as the same
// program under a "%!PS" line is.
TEST(ToolPostScriptStart, NamedProgramWithoutStartLineIsTakenForItsShowpage) {
  if (!CanRender()) GTEST_SKIP() << "the PostScript sibling or Ghostscript is missing";
  TempDir dir;
  const std::string program = "/square { 10 10 30 20 rectfill } def\nsquare\nshowpage\n";
  // With no bounding box the page is a whole sheet of paper. At 18 dpi a point is a quarter of a
  // pixel, so a 612 by 792 point sheet is just 153 by 198 pixels.
  const std::vector<std::string> small = {"--resolution", "18"};
  const std::string plain = dir.Write("plain.ps", "%!PS\n" + program);
  std::vector<std::string> args = {"load", plain, "-o", dir.Path("plain.ppm")};
  args.insert(args.end(), small.begin(), small.end());
  ASSERT_EQ(Ruduzu(args, dir).exitCode, 0);
  const std::string want = Slurp(dir.Path("plain.ppm"));
  int width = 0, height = 0;
  // The page size is read from the reference image and not written down here, because the default
  // paper depends on how Ghostscript is set up.
  ASSERT_EQ(std::sscanf(want.c_str(), "P6\n%d %d", &width, &height), 2);
  const std::string size =
      "\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + ",";
  const std::string words = "no \"%!\" line: taken as PostScript for its name and its showpage";
  // Procedures defined at length before the page (24 KB), and past the 64 KiB looked at.
  std::string definitions, beyond;
  // The numbers run from 1000 to 2999, so each line is 15 bytes and the whole 30,000, well inside
  // 65,536. The loop below stops after three copies, 90,000 bytes, which puts showpage out of
  // reach in "far.ps".
  for (int i = 0; i < 2000; ++i) definitions += "/pad" + std::to_string(1000 + i) + " 0 def\n";
  while (beyond.size() <= 64 * 1024) beyond += definitions;
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    // The file is then fed as standard input and named "-" on the command line, so the tool has no
    // .ps name to go by and must refuse the same program.
    bool throughStdin;
    bool taken;
  } cases[] = {
      {"hand.ps", "\n% by hand\n" + program, {}, false, true},
      {"HAND.EPSF", program, {}, false, true},
      {"defined.ps", definitions + program, {}, false, true},
      {"far.ps", beyond + program, {}, false, false},
      {"piped.ps", program, {}, true, false},
      {"strict.ps", program, {"--strict"}, false, false},
      {"hand.txt", program, {}, false, false},
      {"nopage.ps", "10 10 30 20 rectfill\n% no showpage\n", {}, false, false},
      {"prose.eps", "no EPS here\n", {}, false, false},
      {"binary.ps", std::string("\0\x01\x02", 3) + program, {}, false, false},
  };
  const std::string tool = BinDir() + "/ruduzu";
  // The refused cases each lack one condition: showpage within reach, a name, a PostScript ending,
  // or text at the start. "nopage.ps" has the word in a comment, which does not count as a call.
  // "HAND.EPSF" shows that the case of the ending does not matter.
  for (const Case& c : cases) {
    const std::string file = dir.Write(c.name, c.text);
    const std::string given = c.throughStdin ? "-" : file;
    const std::string input = c.throughStdin ? file : "";
    std::vector<std::string> info = {"info", "--json", given}, load = {"load", given};
    // Both commands get the same resolution and options, so the size that info gives can be
    // compared with the image that load writes.
    for (auto* command : {&info, &load}) {
      command->insert(command->end(), small.begin(), small.end());
      command->insert(command->end(), c.options.begin(), c.options.end());
    }
    load.insert(load.end(), {"-o", dir.Path("o.ppm")});
    const RunResult said = RunProgram(tool, info, dir, input);
    const RunResult loaded = RunProgram(tool, load, dir, input);
    if (!c.taken) {
      EXPECT_EQ(said.exitCode, 1) << c.name << ": " << said.out;
      EXPECT_EQ(loaded.exitCode, 1) << c.name << ": " << loaded.err;
      EXPECT_NE(loaded.err.find("not an EPS file that this module serves"), std::string::npos)
          << c.name << ": " << loaded.err;
      continue;
    }
    EXPECT_EQ(said.exitCode, 0) << c.name << ": " << said.err;
    EXPECT_NE(said.out.find(size), std::string::npos) << c.name << ": " << said.out;
    EXPECT_NE(said.out.find(R"("skipped":"no \"%!\" line: taken as PostScript for its name )"
                            R"(and its showpage")"),
              std::string::npos)
        << c.name << ": " << said.out;
    ASSERT_EQ(loaded.exitCode, 0) << c.name << ": " << loaded.err;
    EXPECT_NE(loaded.err.find("warning: " + words), std::string::npos)
        << c.name << ": " << loaded.err;
    EXPECT_EQ(Slurp(dir.Path("o.ppm")), want) << c.name;
  }
}

TEST(ToolPostScriptStart, GzipInputIsInflatedBoundedAndNamed) {
  if (!CanRender() || !HaveProgram("gzip")) GTEST_SKIP() << "Ghostscript or gzip is missing";
  TempDir dir;
  const std::string plain = dir.Write("p.eps", std::string("%!PS-Adobe-3.0 EPSF-3.0\n") + kBody);
  // The -k keeps the uncompressed file, which is loaded below as the reference.
  ASSERT_EQ(std::system(("gzip -k " + plain).c_str()), 0);
  const std::string packed = plain + ".gz";
  ASSERT_EQ(Ruduzu({"load", plain, "-o", dir.Path("want.ppm")}, dir).exitCode, 0);
  const RunResult info = Ruduzu({"info", "--json", packed}, dir);
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("\"width\":60,\"height\":40,"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"compressed\":\"gzip\""), std::string::npos) << info.out;
  const RunResult loaded = Ruduzu({"load", packed, "-o", dir.Path("o.ppm")}, dir);
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  EXPECT_EQ(Slurp(dir.Path("o.ppm")), Slurp(dir.Path("want.ppm")));
  // Through a pipe too, and over the limit refused, never cut.
  const RunResult piped =
      RunProgram(BinDir() + "/ruduzu", {"info", "--json", "-"}, dir, packed, true);
  EXPECT_NE(piped.out.find("\"compressed\":\"gzip\""), std::string::npos) << piped.err;
  // The limit counts inflated bytes and holds for a named file too. The text is 89 bytes long, so
  // 50 is too few for it.
  const RunResult over = Ruduzu({"info", "--stdin-limit", "50", packed}, dir);
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_NE(over.err.find("inflates to more than the limit of 50 bytes (--stdin-limit)"),
            std::string::npos)
      << over.err;
  // The first 20 bytes keep the gzip signature, so the file is still taken for gzip, but the
  // compressed data breaks off.
  const std::string cut = dir.Write("cut.eps.gz", Slurp(packed).substr(0, 20));
  EXPECT_NE(Ruduzu({"info", cut}, dir).err.find("the gzip input does not inflate"),
            std::string::npos);
  EXPECT_NE(Ruduzu({"info", "--strict", packed}, dir).err.find("not an EPS file"),
            std::string::npos);
}

TEST(ToolPostScriptStart, InfoOfBinaryEpsNamesTheFallbackOfAFailedRender) {
  if (!CanRender()) GTEST_SKIP() << "the PostScript sibling or Ghostscript is missing";
  TempDir dir;
  const std::string samplegen = BinDir() + "/ruduzu_samplegen";
  // The name foobarbaz is defined nowhere, so the program parses as EPS and fails when it runs.
  // Its box of 300 by 200 is the size info gives for the render.
  const std::string failing = dir.Write(
      "f.ps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 200\nfoobarbaz\nshowpage\n");
  const std::string eps = dir.Path("b.eps");
  if (!HaveModule("Vuzari.so") ||
      RunProgram(samplegen, {"eps", eps, "--sample-tiff", "--ps", failing}, dir).exitCode != 0) {
    GTEST_SKIP() << "ruduzu_samplegen or the TIFF sibling is not built";
  }
  const RunResult info = Ruduzu({"info", "--json", eps}, dir);
  EXPECT_NE(info.out.find("\"width\":300,\"height\":200,"), std::string::npos) << info.out;
  // The key ends with the comma after the road, so the text behind it starts at "width", where the
  // sscanf below begins to read.
  const std::string key = "\"ifRenderFails\":{\"road\":\"tiff-preview\",";
  const std::size_t at = info.out.find(key);
  ASSERT_NE(at, std::string::npos) << info.out;
  const RunResult loaded = Ruduzu({"load", eps, "-o", dir.Path("o.ppm")}, dir);
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  const std::string ppm = Slurp(dir.Path("o.ppm"));
  const std::string fallback = info.out.substr(at + key.size());
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(fallback.c_str(), "\"width\":%d,\"height\":%d", &w, &h), 2) << fallback;
  // A search that may match at position 0 alone is a test for a prefix: the image really loaded
  // must have the size that info promised for the fallback.
  EXPECT_EQ(ppm.rfind("P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n", 0), 0u)
      << ppm.substr(0, 20);
  EXPECT_EQ(Ruduzu({"info", "--json", "--strict", eps}, dir).out.find("ifRenderFails"),
            std::string::npos);
}

}  // namespace

namespace {

// PostScript that Debian packages ship gzipped (manuals, reference cards): each loads as its
// inflated text does, at the size info gives.
TEST(ToolPostScriptStart, ShippedGzipPostScriptLoadsAsItsInflatedText) {
  if (!CanRender() || !HaveProgram("zcat")) GTEST_SKIP() << "Ghostscript or zcat is missing";
  TempDir dir;
  std::vector<std::string> shipped;
  std::error_code error;
  // The error_code forms do not throw, so a missing or unreadable folder ends the search quietly.
  // Four files are enough and keep the run short.
  for (std::filesystem::recursive_directory_iterator it("/usr/share/doc", error), end;
       it != end && shipped.size() < 4; it.increment(error)) {
    if (error) break;
    const std::string path = it->path().string();
    // The length check comes first because size() - 6 would wrap around for a shorter path.
    if (path.size() > 6 && path.compare(path.size() - 6, 6, ".ps.gz") == 0) shipped.push_back(path);
  }
  if (shipped.empty()) GTEST_SKIP() << "no gzipped PostScript below /usr/share/doc";
  for (const std::string& packed : shipped) {
    ASSERT_EQ(std::system(("zcat '" + packed + "' > " + dir.Path("plain.ps")).c_str()), 0);
    const RunResult plain = Ruduzu({"load", dir.Path("plain.ps"), "-o", dir.Path("a.ppm")}, dir);
    const RunResult loaded = Ruduzu({"load", packed, "-o", dir.Path("b.ppm")}, dir);
    // A shipped document may fail to render. What counts is that the packed and the inflated form
    // end alike, and the images are compared when there are any.
    EXPECT_EQ(loaded.exitCode, plain.exitCode) << packed << ": " << loaded.err;
    if (plain.exitCode != 0) continue;
    EXPECT_EQ(Slurp(dir.Path("a.ppm")), Slurp(dir.Path("b.ppm"))) << packed;
    const RunResult info = Ruduzu({"info", "--json", packed}, dir);
    const std::string ppm = Slurp(dir.Path("b.ppm"));
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(ppm.c_str(), "P6\n%d %d", &w, &h), 2);
    EXPECT_NE(
        info.out.find("\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + ","),
        std::string::npos)
        << info.out;
  }
}

}  // namespace
