// save --colour: colour PNG, JPEG and TIFF inputs written as 24-bit colour EPS, read back
// exactly by the module's hex road and by Ghostscript; grey saves keep their warning, which
// names the option.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image_readback.h"
#include "test_support.h"
#include "tool_run.h"

using namespace testsupport;
using namespace testsupport::tool;

namespace {

struct Raster {
  int width = 0;
  int height = 0;
  std::string pixels;  // RGB, 3 bytes a pixel; empty when unreadable
};

// A P6 file's size and pixels; comment lines (Ghostscript writes one) are skipped.
Raster ReadP6(const std::string& file) {
  Raster r;
  std::size_t at = 2;
  int numbers[3] = {};
  if (file.compare(0, 2, "P6") != 0) return r;
  for (int& n : numbers) {
    while (at < file.size() &&
           (std::isspace(static_cast<unsigned char>(file[at])) || file[at] == '#')) {
      if (file[at] == '#') at = file.find('\n', at);
      if (at == std::string::npos) return r;
      ++at;
    }
    n = std::atoi(file.c_str() + at);
    while (at < file.size() && std::isdigit(static_cast<unsigned char>(file[at]))) ++at;
  }
  r.width = numbers[0], r.height = numbers[1];
  r.pixels = file.substr(at + 1);
  return r;
}

// Every colour component changes from pixel to pixel, so that any swap, shift or cut shows.
std::string ColourPpm(int w, int h) {
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      ppm.push_back(static_cast<char>(x * 7 + y * 3));
      ppm.push_back(static_cast<char>(255 - x * 5));
      ppm.push_back(static_cast<char>(y * 11 + (x & 1) * 128));
    }
  }
  return ppm;
}

// The module's bounding box of a side: its points at 96 pixels per inch, cut to a whole.
int PointsOf(int pixels) {
  return static_cast<int>(static_cast<double>(static_cast<float>(pixels)) * 72.0 / 96.0);
}

// Ghostscript's rendering of the EPS at the resolution that maps its image's samples one to
// one onto pixels (the bounding box spans the image), without anti-aliasing.
Raster Ghostscript(const std::string& eps, int width, int height, const TempDir& dir) {
  char resolution[64];
  std::snprintf(resolution, sizeof resolution, "-r%.9gx%.9g", width * 72.0 / PointsOf(width),
                height * 72.0 / PointsOf(height));
  const std::string out = dir.Path("gs.ppm");
  const std::string command =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=ppmraw "
      "-dTextAlphaBits=1 -dGraphicsAlphaBits=1 " +
      std::string(resolution) + " -sOutputFile=" + out + " " + eps;
  if (std::system(command.c_str()) != 0) return {};
  return ReadP6(Slurp(out));
}

TEST(ToolColourSave, PngJpegAndTiffComeBackExactlyThroughTheModuleAndGhostscript) {
  if (!HaveProgram("pnmtopng") || !HaveProgram("pnmtotiff") || !HaveProgram("pnmtojpeg") ||
      !HaveProgram("gs")) {
    GTEST_SKIP() << "netpbm or Ghostscript is not installed (scripts/setup.sh test)";
  }
  TempDir dir;
  // 37 pixels: rows of 111 bytes, a full line of hex and a short one; 40: rows of 120 bytes,
  // two full lines and the empty line the module's layout ends such a row with.
  for (const auto& [w, h] : {std::pair{37, 23}, std::pair{40, 20}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string ppm = dir.Write(size + ".ppm", ColourPpm(w, h));
    const Raster source = ReadP6(Slurp(ppm));
    struct Input {
      std::string name;
      std::string convert;
    };
    const Input inputs[] = {{size + ".png", "pnmtopng"},
                            {size + ".tif", "pnmtotiff"},
                            {size + ".jpg", "pnmtojpeg --quality=90"}};
    for (const Input& input : inputs) {
      SCOPED_TRACE(input.name);
      const std::string path = dir.Path(input.name);
      ASSERT_EQ(std::system((input.convert + " " + ppm + " > " + path + " 2>/dev/null").c_str()),
                0);
      // JPEG is lossy: what counts is the pixels libjpeg decodes from it.
      std::string expected = source.pixels;
      if (input.name.ends_with(".jpg")) {
        const DecodedImage decoded = ReadJpeg(path);
        ASSERT_EQ(decoded.channels, 3);
        expected.assign(decoded.pixels.begin(), decoded.pixels.end());
      }
      const std::string eps = dir.Path(input.name + ".eps");
      const RunResult saved = Ruduzu({"save", "--colour", path, "-o", eps}, dir);
      ASSERT_EQ(saved.exitCode, 0) << saved.err;
      EXPECT_EQ(saved.err, "");  // kept colour: no warning

      const RunResult info = Ruduzu({"info", eps}, dir);
      EXPECT_NE(info.out.find(", " + std::to_string(w) + " x " + std::to_string(h) +
                              ", 24 bits per pixel,"),
                std::string::npos)
          << info.out;
      EXPECT_NE(info.out.find("road hex-image"), std::string::npos) << info.out;

      const std::string back = dir.Path(input.name + ".ppm");
      ASSERT_EQ(Ruduzu({"load", eps, "-o", back}, dir).exitCode, 0);
      const Raster loaded = ReadP6(Slurp(back));
      EXPECT_EQ(loaded.width, w);
      EXPECT_EQ(loaded.height, h);
      EXPECT_TRUE(loaded.pixels == expected) << "the module's hex road differs";

      const Raster rendered = Ghostscript(eps, w, h, dir);
      EXPECT_EQ(rendered.width, w);
      EXPECT_EQ(rendered.height, h);
      EXPECT_TRUE(rendered.pixels == expected) << "Ghostscript's rendering differs";
    }
  }
}

TEST(ToolColourSave, TextFollowsTheModulesLayout) {
  TempDir dir;
  if (!HaveProgram("pnmtopng")) GTEST_SKIP() << "netpbm is not installed";
  const std::string ppm = dir.Write("c.ppm", ColourPpm(40, 1));
  const std::string png = dir.Path("c.png");
  ASSERT_EQ(std::system(("pnmtopng " + ppm + " > " + png + " 2>/dev/null").c_str()), 0);
  ASSERT_EQ(Ruduzu({"save", "--colour", png, "-o", dir.Path("c.eps")}, dir).exitCode, 0);
  const std::string pgm = dir.Write("g.pgm", "P5 40 1 255\n" + std::string(40, '\x41'));
  ASSERT_EQ(Ruduzu({"save", pgm, "-o", dir.Path("g.eps")}, dir).exitCode, 0);
  const std::string colour = Slurp(dir.Path("c.eps")), grey = Slurp(dir.Path("g.eps"));
  // The module's header of the same size, with a row string of three bytes a pixel and the
  // three-component operator.
  const std::size_t greyRows = grey.find("dopic\r\n", grey.find("scale\r\n")) + 7;
  std::string header = grey.substr(0, greyRows);
  header.replace(header.find("/picstr width string def"), 24, "/picstr width 3 mul string def");
  header.replace(header.find("\r\nimage\r\n"), 9, "\r\nfalse 3 colorimage\r\n");
  ASSERT_EQ(colour.substr(0, header.size()), header);
  // One row of 120 bytes: two lines of 120 digits, the empty line, then the module's trailer.
  const std::string rest = colour.substr(header.size());
  const std::string trailer = grey.substr(grey.find("%%Trailer"));
  ASSERT_EQ(rest.size(), 2 * 122 + 2 + trailer.size());
  EXPECT_EQ(rest.substr(120, 2), "\r\n");
  EXPECT_EQ(rest.substr(242), "\r\n\r\n" + trailer);
}

TEST(ToolColourSave, NetpbmColourIsKeptGreyStaysGreyAndTheGreySaveNamesTheOption) {
  TempDir dir;
  const std::string pgm = dir.Write("g.pgm", std::string("P5 2 1 255\n\x10\xF0", 13));
  const std::string ppm = dir.Write("c.ppm", ColourPpm(61, 3));
  // A grey input with --colour: the module's 8-bit grey, as without it.
  ASSERT_EQ(Ruduzu({"save", "--colour", pgm, "-o", dir.Path("g.eps")}, dir).exitCode, 0);
  EXPECT_NE(Ruduzu({"info", dir.Path("g.eps")}, dir).out.find(", 8 bits per pixel,"),
            std::string::npos);
  // Raw 8-bit, plain and 16-bit colour netpbm: each sample kept (scaled to 8 bits).
  const Raster source = ReadP6(Slurp(ppm));
  std::string plain = "P3 61 3 255\n", wide = "P6 61 3 65535\n";
  for (const char c : source.pixels) {
    const auto v = static_cast<unsigned char>(c);
    plain += std::to_string(v) + " ";
    wide.push_back(static_cast<char>(v)), wide.push_back(static_cast<char>(v));  // v x 257
  }
  for (const std::string& input :
       {ppm, dir.Write("plain.ppm", plain), dir.Write("wide.ppm", wide)}) {
    SCOPED_TRACE(input);
    ASSERT_EQ(Ruduzu({"save", "-q", "--colour", input, "-o", dir.Path("n.eps")}, dir).exitCode, 0);
    ASSERT_EQ(Ruduzu({"load", dir.Path("n.eps"), "-o", dir.Path("n.ppm")}, dir).exitCode, 0);
    EXPECT_TRUE(ReadP6(Slurp(dir.Path("n.ppm"))).pixels == source.pixels);
  }
  // Without --colour a colour input is grey, and its warning says how to keep the colour.
  const RunResult run = Ruduzu({"save", ppm, "-o", dir.Path("c.eps")}, dir);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "ruduzu: " + ppm +
                         ": warning: the image is in colour; the EPS is written as 8-bit grey "
                         "(--colour keeps the colour)\n");
  EXPECT_NE(Ruduzu({"info", dir.Path("c.eps")}, dir).out.find(", 8 bits per pixel,"),
            std::string::npos);
}

}  // namespace

namespace {

std::uint32_t LittleWord(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

TEST(ToolPreviewSave, ABinaryEpsHoldsTheTextAndATiffPreviewThatEveryRoadReads) {
  if (!HaveProgram("pnmtopng") || !HaveProgram("epstool")) {
    GTEST_SKIP() << "netpbm or epstool is not installed (scripts/setup.sh test)";
  }
  TempDir dir;
  const std::string ppm = dir.Write("c.ppm", ColourPpm(40, 24));
  const std::string png = dir.Path("c.png");
  ASSERT_EQ(std::system(("pnmtopng " + ppm + " > " + png + " 2>/dev/null").c_str()), 0);
  const Raster source = ReadP6(Slurp(ppm));
  const std::string eps = dir.Path("c.eps"), plain = dir.Path("plain.eps");
  const RunResult saved = Ruduzu({"save", "--colour", "--preview", "tiff", png, "-o", eps}, dir);
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  ASSERT_EQ(Ruduzu({"save", "--colour", png, "-o", plain}, dir).exitCode, 0);

  // The header: the signature, the text right after it, exactly what a save without a
  // preview writes, then the TIFF to the file's end, no WMF and no checksum.
  const std::string file = Slurp(eps), text = Slurp(plain);
  ASSERT_GT(file.size(), 30u);
  EXPECT_EQ(file.substr(0, 4), "\xC5\xD0\xD3\xC6");
  EXPECT_EQ(LittleWord(file, 4), 30u);
  EXPECT_EQ(LittleWord(file, 8), text.size());
  EXPECT_EQ(LittleWord(file, 12), 0u);
  EXPECT_EQ(LittleWord(file, 16), 0u);
  EXPECT_EQ(LittleWord(file, 20), 30u + text.size());
  EXPECT_EQ(LittleWord(file, 20) + LittleWord(file, 24), file.size());
  EXPECT_EQ(file.substr(28, 2), "\xFF\xFF");
  EXPECT_TRUE(file.substr(30, text.size()) == text);
  const std::string tiff =
      dir.Write("section.tif", file.substr(LittleWord(file, 20), LittleWord(file, 24)));
  const DecodedImage section = ReadTiff(tiff);
  EXPECT_EQ(section.width, 40);
  EXPECT_EQ(section.channels, 3);
  EXPECT_TRUE(std::string(section.pixels.begin(), section.pixels.end()) == source.pixels);

  // The TIFF sibling reads the preview, the PostScript its image; both give the pixels.
  const RunResult preview = Ruduzu({"info", "--skip-postscript", eps}, dir);
  EXPECT_NE(preview.out.find(", 40 x 24, 24 bits per pixel,"), std::string::npos) << preview.out;
  EXPECT_NE(preview.out.find("road tiff-preview"), std::string::npos) << preview.out;
  ASSERT_EQ(Ruduzu({"load", "--skip-postscript", eps, "-o", dir.Path("p.ppm")}, dir).exitCode, 0);
  EXPECT_TRUE(ReadP6(Slurp(dir.Path("p.ppm"))).pixels == source.pixels);
  const RunResult postscript = Ruduzu({"info", eps}, dir);
  EXPECT_NE(postscript.out.find("road postscript"), std::string::npos) << postscript.out;
  // At 96 dots per inch the module's bounding box spans the image's own pixels.
  ASSERT_EQ(Ruduzu({"load", "--resolution", "96", eps, "-o", dir.Path("r.ppm")}, dir).exitCode, 0);
  const Raster rendered = ReadP6(Slurp(dir.Path("r.ppm")));
  EXPECT_EQ(rendered.width, 40);
  EXPECT_EQ(rendered.height, 24);
  EXPECT_TRUE(rendered.pixels == source.pixels);

  const RunResult dump = RunProgram("epstool", {"--dump", eps}, dir);
  EXPECT_NE(dump.out.find("doseps: ps=30 " + std::to_string(text.size()) + " "), std::string::npos)
      << dump.out << dump.err;
  EXPECT_NE(dump.out.find("tiff=" + std::to_string(30 + text.size()) + " " +
                          std::to_string(LittleWord(file, 24))),
            std::string::npos)
      << dump.out;
  EXPECT_NE(dump.out.find("preview type TIFF"), std::string::npos) << dump.out;
}

TEST(ToolPreviewSave, AGreyPreviewIsScaledToItsBoundAndAnUnknownPreviewRefused) {
  TempDir dir;
  // 1100 x 300 of one grey: the preview is 1024 x 279 (300 x 1024 / 1100 rounded), all of it
  // that grey.
  const std::string pgm = dir.Write("g.pgm", "P5 1100 300 255\n" + std::string(1100 * 300, 'M'));
  const std::string eps = dir.Path("g.eps");
  const RunResult saved = Ruduzu({"save", "--preview", "tiff", pgm, "-o", eps}, dir);
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  const RunResult preview = Ruduzu({"info", "--skip-postscript", eps}, dir);
  EXPECT_NE(preview.out.find(", 1024 x 279, 8 bits per pixel,"), std::string::npos) << preview.out;
  const std::string file = Slurp(eps);
  const DecodedImage section =
      ReadTiff(dir.Write("section.tif", file.substr(LittleWord(file, 20), LittleWord(file, 24))));
  EXPECT_EQ(section.channels, 1);
  EXPECT_EQ(std::string(section.pixels.begin(), section.pixels.end()),
            std::string(1024 * 279, 'M'));

  const RunResult refused = Ruduzu({"save", "--preview", "wmf", pgm, "-o", eps}, dir);
  EXPECT_EQ(refused.exitCode, 2) << refused.err;
  EXPECT_NE(refused.err.find("--preview"), std::string::npos) << refused.err;
}

}  // namespace
