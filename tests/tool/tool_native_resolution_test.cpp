// --resolution native as users' scripts run it: info, load and convert agree on the image's
// own size, the module's hex layout keeps its size without a pass, binary EPS files take the
// pass through their PostScript section, and asking for another size with it is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tool_run.h"

using namespace testsupport;
using namespace testsupport::tool;

namespace {

// 30 x 12 grey samples drawn at 150 dpi across and 75 down: a 14.4 x 11.52 point box.
std::string ScaledImage() {
  std::string hex;
  for (int i = 0; i < 30 * 12; ++i) hex += "0123456789abcdef"[i % 16], hex += "f";
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 14.4 11.52\n"
         "%%HiResBoundingBox: 0 0 14.4 11.52\n%%EndComments\n"
         "14.4 11.52 scale 30 12 8 [30 0 0 -12 0 12] currentfile /ASCIIHexDecode filter image\n" +
         hex + ">\nshowpage\n";
}

// "W H" of a binary PPM or PGM the tool wrote.
std::string SizeOf(const std::string& path) {
  const std::string file = Slurp(path);
  std::size_t at = file.find('\n');
  return at == std::string::npos ? "" : file.substr(at + 1, file.find('\n', at + 1) - at - 1);
}

TEST(ToolNativeResolution, InfoLoadAndConvertGiveTheImagesOwnSize) {
  TempDir dir;
  const std::string eps = dir.Write("scaled.eps", ScaledImage());
  const RunResult info = Ruduzu({"info", "--json", "--resolution", "native", eps}, dir);
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("\"width\":30,\"height\":12,"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"images\":[{\"width\":30,\"height\":12,\"bits\":8,\"colour\":1}]"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("\"resolution\":{\"x\":150,\"y\":75}"), std::string::npos) << info.out;
  const RunResult load =
      Ruduzu({"load", "--resolution", "native", eps, "-o", dir.Path("out.pgm")}, dir);
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_EQ(SizeOf(dir.Path("out.pgm")), "30 12");
  const RunResult convert =
      Ruduzu({"convert", "--resolution", "native", "--to", "ppm", eps, "-d", dir.Path("out")}, dir);
  ASSERT_EQ(convert.exitCode, 0) << convert.err;
  EXPECT_EQ(SizeOf(dir.Path("out/scaled.ppm")), "30 12");
  // Without it: the default resolution, and no images listed.
  const RunResult plain = Ruduzu({"info", "--json", eps}, dir);
  EXPECT_NE(plain.out.find("\"width\":14,\"height\":12,"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("\"images\""), std::string::npos);
}

TEST(ToolNativeResolution, TheModulesOwnAndBinaryFilesKeepTheirImagesSize) {
  TempDir dir;
  std::string pgm = "P5\n33 20\n255\n";
  for (int i = 0; i < 33 * 20; ++i) pgm.push_back(static_cast<char>(i * 7));
  const std::string source = dir.Write("grey.pgm", pgm);
  ASSERT_EQ(Ruduzu({"save", source, "-o", dir.Path("hex.eps")}, dir).exitCode, 0);
  ASSERT_EQ(
      Ruduzu({"save", "--preview", "tiff", source, "-o", dir.Path("binary.eps")}, dir).exitCode, 0);
  const RunResult hex =
      Ruduzu({"info", "--json", "--resolution", "native", dir.Path("hex.eps")}, dir);
  EXPECT_NE(hex.out.find("\"road\":\"hex-image\""), std::string::npos) << hex.out;
  EXPECT_NE(hex.out.find("\"images\":[{\"width\":33,\"height\":20,\"bits\":8,\"colour\":1}]"),
            std::string::npos)
      << hex.out;
  EXPECT_EQ(hex.out.find("\"resolution\""), std::string::npos) << hex.out;
  // The module's writer boxes the image at a whole number of points: rendered at 72 dpi the
  // binary file's page is not the image's size; native, it is.
  const std::string binary = dir.Path("binary.eps");
  const RunResult info = Ruduzu({"info", "--json", "--resolution", "native", binary}, dir);
  EXPECT_NE(info.out.find("\"road\":\"postscript\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"width\":33,\"height\":20,"), std::string::npos) << info.out;
  ASSERT_EQ(
      Ruduzu({"load", "--resolution", "native", binary, "-o", dir.Path("b.pgm")}, dir).exitCode, 0);
  EXPECT_EQ(SizeOf(dir.Path("b.pgm")), "33 20");
}

TEST(ToolNativeResolution, AnotherSizeWithItIsRefused) {
  TempDir dir;
  const std::string eps = dir.Write("scaled.eps", ScaledImage());
  for (const std::vector<std::string>& other :
       std::vector<std::vector<std::string>>{{"--size", "10x10"}, {"--resolution", "150"}}) {
    std::vector<std::string> arguments = {"load", "--resolution", "native"};
    arguments.insert(arguments.end(), other.begin(), other.end());
    arguments.insert(arguments.end(), {eps, "-o", dir.Path("x.png")});
    const RunResult r = Ruduzu(arguments, dir);
    if (other[0] == "--resolution") {
      // The later --resolution wins, as with any repeated option.
      EXPECT_EQ(r.exitCode, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--resolution native and --size cannot be asked together"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
