// convert --json, read as a script reads it, and the output names of --keep-extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tool_run.h"

namespace {

using testsupport::TempDir;
using namespace testsupport::tool;

// Two rows of three samples. None of the six bytes is zero, so plain string concatenation keeps
// them all; a zero sample would end the literal early and need an explicit length.
const std::string kGreyPgm = std::string("P5\n3 2\n255\n") + "\x10\x40\x80\xc0\xe0\xff";

// getline drops the newline, and a final newline adds no empty entry, so the size of the result is
// the number of lines printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The line with its milliseconds, which vary, as 0.
std::string WithoutTimes(const std::string& line) {
  return std::regex_replace(line, std::regex("\"milliseconds\":[0-9]+"), "\"milliseconds\":0");
}

TEST(ConvertJson, OneObjectAJobAndASummaryInsteadOfTheSummaryLine) {
  TempDir dir;
  const std::string pgm = dir.Write("g.pgm", kGreyPgm);
  // This save gives the run below a real EPS to load; g.pgm itself goes in as a fourth input and
  // becomes g.eps despite --to pgm.
  ASSERT_EQ(Ruduzu({"save", pgm, "-o", dir.Path("e.eps")}, dir).exitCode, 0);
  const std::string broken = dir.Write("broken.eps", "not PostScript\n");
  // A name that is not UTF-8, and a newline in it: the JSON stays one valid UTF-8 line.
  const std::string odd = dir.Path("o\xff\nd.eps");
  // The expected lines below are compared in argument order, hence -j 1. The file named by odd is
  // never created, so its job fails on opening and still has to print its name.
  const RunResult run = Ruduzu({"convert", "--json", "-j", "1", "--to", "pgm", "-d",
                                dir.Path("out"), dir.Path("e.eps"), broken, odd, pgm},
                               dir);
  // Two of the four jobs succeed, yet the failed ones decide the exit code.
  EXPECT_EQ(run.exitCode, 1);
  const std::string out = dir.Path("out") + "/";
  // The byte FF appears as the replacement character EF BF BD, and the newline as a backslash and
  // an n, so the object does not break across two lines.
  const std::string oddShown = dir.Path("o\xef\xbf\xbd\\nd.eps");
  const std::vector<std::string> expected = {
      "{\"input\":\"" + dir.Path("e.eps") + "\",\"output\":\"" + out +
          "e.pgm\",\"status\":1,\"name\":\"STATUS_SUCCESS\",\"reason\":\"\",\"road\":\"hex-"
          "image\",\"warnings\":[],\"milliseconds\":0}",
      "{\"input\":\"" + broken + "\",\"output\":\"" + out +
          "broken.pgm\",\"status\":0,\"name\":\"STATUS_NOT_RECOGNISED\",\"reason\":\"not an EPS "
          "file that this module serves\",\"road\":\"\",\"warnings\":[],\"milliseconds\":0}",
      "{\"input\":\"" + oddShown + "\",\"output\":\"" + out + "o\xef\xbf\xbd\\nd.pgm" +
          "\",\"status\":-10,\"name\":\"STATUS_FILE_OPEN\",\"reason\":\"no such file\",\"road\":"
          "\"\",\"warnings\":[],\"milliseconds\":0}",
      // A save has no road; its colour warning would be among the warnings.
      "{\"input\":\"" + pgm + "\",\"output\":\"" + out +
          "g.eps\",\"status\":1,\"name\":\"STATUS_SUCCESS\",\"reason\":\"\",\"road\":\"\","
          "\"warnings\":[],\"milliseconds\":0}",
      "{\"converted\":2,\"failed\":2,\"warned\":0,\"milliseconds\":0}"};
  // Times are zeroed in the summary too, since it ends with the same milliseconds key.
  std::vector<std::string> lines = Lines(run.out);
  for (std::string& line : lines) line = WithoutTimes(line);
  EXPECT_EQ(lines, expected) << run.out;
  // Failures still say so on standard error, as without --json.
  EXPECT_NE(run.err.find("ruduzu: " + broken + ": status 0 (STATUS_NOT_RECOGNISED)"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("STATUS_FILE_OPEN"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::exists(out + "e.pgm"));
}

TEST(ConvertJson, AColourSaveCarriesItsWarningAndCountsAsWarned) {
  TempDir dir;
  // The length 14 is 11 header bytes and 3 samples. Without it the string would end at the first
  // zero sample, after the red one.
  const std::string ppm = dir.Write("c.ppm", std::string("P6\n1 1\n255\n\xff\x00\x00", 14));
  const RunResult run = Ruduzu({"convert", "--json", "--quiet", ppm}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  // The closing quote and bracket right after "grey" show that the JSON text leaves out the
  // --colour hint that the message on standard error carries.
  EXPECT_NE(lines[0].find("\"warnings\":[\"the image is in colour; the EPS is written as 8-bit "
                          "grey\"]"),
            std::string::npos)
      << lines[0];
  // The file counts as converted and as warned at once: a warning is no failure.
  EXPECT_EQ(WithoutTimes(lines[1]),
            "{\"converted\":1,\"failed\":0,\"warned\":1,\"milliseconds\":0}");
  EXPECT_EQ(run.err, "");
}

TEST(ConvertKeepExtension, InputsThatDifferInTheirExtensionNoLongerShareAnOutput) {
  TempDir dir;
  const std::string pgm = dir.Write("q.pgm", kGreyPgm);
  ASSERT_EQ(Ruduzu({"save", pgm, "-o", dir.Path("q.eps")}, dir).exitCode, 0);
  // A byte copy, so that the two outputs compared at the end must be equal.
  std::filesystem::copy_file(dir.Path("q.eps"), dir.Path("q.ps"));
  // Without it q.ps and q.eps both map to q.pgm, and one is refused (q.pgm is an input too).
  const RunResult plain =
      Ruduzu({"convert", "--to", "pgm", dir.Path("q.eps"), dir.Path("q.ps")}, dir);
  // With no -d the output lands beside its input, over the q.pgm written above, which is why that
  // file is removed and written afresh before the next run.
  EXPECT_EQ(plain.out, "ruduzu convert: 1 converted, 1 failed\n") << plain.err;
  std::filesystem::remove(dir.Path("q.pgm"));
  std::filesystem::remove(dir.Path("q.ps.pgm"));  // not made, but be sure
  dir.Write("q.pgm", kGreyPgm);
  // The new extension is added to the whole name, so q.eps gives q.eps.pgm and q.pgm gives
  // q.pgm.eps.
  const RunResult kept =
      Ruduzu({"convert", "--keep-extension", "--to", "pgm", "-d", dir.Path("out"),
              dir.Path("q.eps"), dir.Path("q.ps"), dir.Path("q.pgm")},
             dir);
  EXPECT_EQ(kept.out, "ruduzu convert: 3 converted, 0 failed\n") << kept.err;
  for (const char* name : {"out/q.eps.pgm", "out/q.ps.pgm", "out/q.pgm.eps"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.Path(name))) << name;
  }
  EXPECT_EQ(Slurp(dir.Path("out/q.eps.pgm")), Slurp(dir.Path("out/q.ps.pgm")));
}

}  // namespace
