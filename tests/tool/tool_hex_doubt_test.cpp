// A hex image the module's scan may have taken wrongly: data that does not start after the
// operator's line, or hex data that fails in any row, is rendered instead, the rows already
// written discarded; --strict keeps the module's answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support.h"
#include "tool_run.h"

namespace {

using testsupport::TempDir;
using namespace testsupport::tool;

bool CanRender() {
  return HaveModule("Ruzivo.so") && HaveProgram("gs");
}

// The pixel bytes of a binary PPM or PGM file as the tool writes it (one-line header fields).
std::string PnmPixels(const std::string& pnm) {
  std::size_t at = 0;
  for (int field = 0; field < 4 && at != std::string::npos; ++field) {
    at = pnm.find_first_of(" \n", at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? std::string() : pnm.substr(at);
}

TEST(ToolHexDoubt, APsfilterColourImageRendersAtInfosSize) {
  if (!CanRender() || !HaveProgram("pnmtops") || !HaveProgram("ppmpat")) {
    GTEST_SKIP() << "Ghostscript or netpbm is missing (scripts/setup.sh test)";
  }
  TempDir dir;
  const std::string ps = dir.Path("colour.ps");
  ASSERT_EQ(std::system(
                ("ppmpat -g2 640 480 2>/dev/null | pnmtops -psfilter 2>/dev/null > " + ps).c_str()),
            0);
  const RunResult info = Ruduzu({"info", "--json", ps}, dir);
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("\"road\":\"postscript\""), std::string::npos) << info.out;
  const RunResult loaded = Ruduzu({"load", ps, "-o", dir.Path("o.ppm")}, dir);
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  EXPECT_NE(loaded.err.find("; rendering the PostScript instead"), std::string::npos);
  int w = 0, h = 0;
  const std::size_t at = info.out.find("\"width\":");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(info.out.c_str() + at, "\"width\":%d,\"height\":%d", &w, &h), 2);
  EXPECT_EQ(Slurp(dir.Path("o.ppm")).rfind("P6\n" + std::to_string(w) + " " + std::to_string(h), 0),
            0u);
  EXPECT_EQ(Ruduzu({"load", "--strict", ps, "-o", dir.Path("s.ppm")}, dir).exitCode, 1);
}

TEST(ToolHexDoubt, AMisdetectionWhoseRowsAllDecodeRendersInstead) {
  if (!CanRender()) GTEST_SKIP() << "the PostScript sibling or Ghostscript is missing";
  TempDir dir;
  // "/ASCIIHexDecode" opens a definition for the module's scan, which ends at the "def"
  // inside the data: the module's rows start on the second data line, and all decode.
  const std::string eps = dir.Write(
      "mis.eps",
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\ngsave\n4 2 scale\n4 2 8\n"
      "[ 4 0 0 -2 0 2 ]\n{ currentfile /ASCIIHexDecode filter false 3\ncolorimage } exec\n"
      "abcdef\n012345678901234567890123456789012345678901\n"
      "111111111111111111111111111111111111111111111111\ngrestore\nshowpage\n");
  const RunResult strict = Ruduzu({"load", "--strict", eps, "-o", dir.Path("s.ppm")}, dir);
  ASSERT_EQ(strict.exitCode, 0) << strict.err;
  EXPECT_EQ(PnmPixels(Slurp(dir.Path("s.ppm"))).substr(0, 3), "\x01\x23\x45");
  const RunResult loaded = Ruduzu({"load", eps, "-o", dir.Path("o.ppm")}, dir);
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  EXPECT_NE(loaded.err.find("the image data does not follow the image operator's line; "
                            "rendering the PostScript instead"),
            std::string::npos)
      << loaded.err;
  EXPECT_EQ(PnmPixels(Slurp(dir.Path("o.ppm"))).substr(0, 6), "\xAB\xCD\xEF\x01\x23\x45");
  EXPECT_NE(Ruduzu({"info", "--json", eps}, dir).out.find("\"road\":\"postscript\""),
            std::string::npos);
}

TEST(ToolHexDoubt, HexDataFailingInALaterRowRendersTheRowsWrittenDiscarded) {
  if (!CanRender()) GTEST_SKIP() << "the PostScript sibling or Ghostscript is missing";
  TempDir dir;
  // Row 3 holds "zz", which the module refuses and readhexstring passes over.
  const std::string eps =
      dir.Write("late.eps",
                "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 4\n4 4 scale\n"
                "4 4 8 [ 4 0 0 -4 0 4 ] { currentfile 4 string readhexstring pop } image\n"
                "00000000\n40404040\nzz808080\n80c0c0c0\nc0\nshowpage\n");
  const RunResult strict = Ruduzu({"load", "--strict", eps, "-o", dir.Path("s.png")}, dir);
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_NE(strict.err.find("in row 3 of 4"), std::string::npos) << strict.err;
  for (const char* output : {"o.ppm", "o.png", "o.tif"}) {
    const RunResult loaded = Ruduzu({"load", eps, "-o", dir.Path(output)}, dir);
    ASSERT_EQ(loaded.exitCode, 0) << output << ": " << loaded.err;
    EXPECT_NE(loaded.err.find("in row 3 of 4; rendering the PostScript instead, the rows "
                              "written discarded"),
              std::string::npos)
        << loaded.err;
  }
  // The render's RGB alone, rows of grey, brighter down the page.
  const std::string ppm = Slurp(dir.Path("o.ppm"));
  ASSERT_EQ(ppm.rfind("P6\n4 4\n255\n", 0), 0u) << ppm.substr(0, 12);
  const std::string pixels = PnmPixels(ppm);
  ASSERT_EQ(pixels.size(), 48u);
  EXPECT_EQ(pixels.substr(0, 3), std::string(3, '\0'));
  EXPECT_EQ(pixels.substr(36, 3), std::string(3, '\xC0'));
  // Rows that reached standard output cannot be taken back: the load fails as before.
  EXPECT_EQ(Ruduzu({"load", eps, "--to", "pgm", "-o", "-"}, dir).exitCode, 1);
}

}  // namespace
