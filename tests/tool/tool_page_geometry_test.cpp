// The page of an EPSF file against Ghostscript's own -dEPSCrop render, run at test time: the
// size that info and load give, and every pixel of the load, for whole and fractional boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

using testsupport::TempDir;
using testsupport::tool::HaveModule;
using testsupport::tool::HaveProgram;
using testsupport::tool::Ruduzu;
using testsupport::tool::RunProgram;
using testsupport::tool::Slurp;

struct Pnm {
  int width = 0, height = 0;
  std::string pixels;  // the bytes after the header
};

// A binary netpbm file: magic, width, height and maxval, comments allowed between them.
Pnm ReadPnm(const std::string& bytes) {
  Pnm pnm;
  std::size_t at = 2;
  long fields[3] = {};
  for (long& field : fields) {
    for (;;) {
      while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
      if (at >= bytes.size() || bytes[at] != '#') break;
      while (at < bytes.size() && bytes[at] != '\n') ++at;
    }
    char* end = nullptr;
    field = std::strtol(bytes.c_str() + at, &end, 10);
    at = static_cast<std::size_t>(end - bytes.c_str());
  }
  pnm.width = static_cast<int>(fields[0]);
  pnm.height = static_cast<int>(fields[1]);
  if (at < bytes.size()) pnm.pixels = bytes.substr(at + 1);
  return pnm;
}

// Lines that reach the box's corners, text and a grey disc: thin strokes and anti-aliased
// edges show any fraction of a pixel that the drawing is moved by.
std::string Drawing(double llx, double lly, double urx, double ury) {
  const auto n = [](double v) { return std::to_string(v); };
  return "0.3 setlinewidth\n" + n(llx) + " " + n(lly) + " moveto " + n(urx) + " " + n(ury) +
         " lineto stroke\n" + n(llx) + " " + n(ury) + " moveto " + n(urx) + " " + n(lly) +
         " lineto stroke\n/Helvetica findfont 17 scalefont setfont " + n(llx + 3.3) + " " +
         n(lly + 5.7) + " moveto (Ag) show\n" + n((llx + urx) / 2) + " " + n((lly + ury) / 2) +
         " 20 0 360 arc 0.5 setgray fill\nshowpage\n";
}

// Ghostscript as the PostScript sibling runs it: the same device and anti-aliasing.
Pnm GhostscriptEpsCrop(const TempDir& dir, const std::string& eps, const std::string& dpi) {
  const std::string out = dir.Path("gs.ppm");
  const auto run = RunProgram(
      "gs",
      {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=ppmraw", "-dTextAlphaBits=4",
       "-dGraphicsAlphaBits=4", "-r" + dpi, "-sOutputFile=" + out, eps},
      dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return ReadPnm(Slurp(out));
}

// The rounding: each side of the box in points at the resolution, to the nearest pixel with a
// half rounding up (today's figures pinned, Ghostscript's checked at test time). The old page
// floored the lower-left corner and raised the upper-right: 10 20 263 171 at 150 dpi gave
// 528 x 315, the fractional box 253 x 151 at 72 dpi.
TEST(ToolPageGeometry, SizeAndPixelsEqualGhostscriptEpsCrop) {
  if (!HaveModule("Ruzivo.so") || !HaveProgram("gs")) {
    GTEST_SKIP() << "the PostScript sibling or Ghostscript is missing";
  }
  TempDir dir;
  struct Box {
    const char* name;
    const char* boundingBox;
    const char* hiRes;  // null: none
    double llx, lly, urx, ury;
  } boxes[] = {
      {"whole", "10 20 263 171", nullptr, 10, 20, 263, 171},
      {"fractional", "10 20 262 171", "10.3 20.6 261.4 170.9", 10.3, 20.6, 261.4, 170.9},
      {"halves", "0 0 101 101", "0 0 100.5 100.5", 0, 0, 100.5, 100.5},
      {"negative corner", "-46 58 90 179", "-45.91 58.97 89.59 178.97", -45.91, 58.97, 89.59,
       178.97},
  };
  struct Resolution {
    const char* dpi;
    int sizes[4][2];  // for each box
  } resolutions[] = {
      {"72", {{253, 151}, {251, 150}, {101, 101}, {136, 120}}},
      {"96", {{337, 201}, {335, 200}, {134, 134}, {181, 160}}},
      {"150", {{527, 315}, {523, 313}, {209, 209}, {282, 250}}},
      {"300", {{1054, 629}, {1046, 626}, {419, 419}, {565, 500}}},
      {"133.7", {{470, 280}, {466, 279}, {187, 187}, {252, 223}}},
      {"150x300", {{527, 629}, {523, 626}, {209, 419}, {282, 500}}},
  };
  for (std::size_t b = 0; b < std::size(boxes); ++b) {
    const Box& box = boxes[b];
    std::string text =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " + std::string(box.boundingBox) + "\n";
    if (box.hiRes != nullptr) text += "%%HiResBoundingBox: " + std::string(box.hiRes) + "\n";
    text += "%%EndComments\n" + Drawing(box.llx, box.lly, box.urx, box.ury);
    const std::string eps = dir.Write("page.eps", text);
    for (const Resolution& r : resolutions) {
      const std::string where = std::string(box.name) + " at " + r.dpi;
      const Pnm expected = GhostscriptEpsCrop(dir, eps, r.dpi);
      EXPECT_EQ(expected.width, r.sizes[b][0]) << where << ": Ghostscript's own";
      EXPECT_EQ(expected.height, r.sizes[b][1]) << where << ": Ghostscript's own";

      const auto info = Ruduzu({"info", "--json", "--resolution", r.dpi, eps}, dir);
      const std::string size = "\"width\":" + std::to_string(expected.width) +
                               ",\"height\":" + std::to_string(expected.height) + ",";
      EXPECT_NE(info.out.find(size), std::string::npos) << where << ": " << info.out;

      const auto load =
          Ruduzu({"load", "--resolution", r.dpi, eps, "-o", dir.Path("page.ppm")}, dir);
      ASSERT_EQ(load.exitCode, 0) << where << ": " << load.err;
      const Pnm got = ReadPnm(Slurp(dir.Path("page.ppm")));
      EXPECT_EQ(got.width, expected.width) << where;
      EXPECT_EQ(got.height, expected.height) << where;
      EXPECT_TRUE(got.pixels == expected.pixels) << where << ": the pixels differ";
    }
  }
}

// Ghostscript as readers that take only whole points run it: a page of width x height pixels
// at the resolution, the drawing moved by the box's whole corner, the sibling's smoothing.
Pnm GhostscriptWholeBox(const TempDir& dir, const std::string& eps, int dpi, int llx, int lly,
                        int width, int height) {
  const std::string out = dir.Path("gs.ppm");
  const auto run = RunProgram(
      "gs",
      {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-dTextAlphaBits=4",
       "-dGraphicsAlphaBits=4", "-g" + std::to_string(width) + "x" + std::to_string(height),
       "-r" + std::to_string(dpi), "-sOutputFile=" + out, "-c",
       std::to_string(-llx) + " " + std::to_string(-lly) + " translate", "-f", eps},
      dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return ReadPnm(Slurp(out));
}

// --crop whole-box cuts EPSF and documents alike at %%BoundingBox in whole points, a
// fractional %%HiResBoundingBox left aside: the box's whole sides at the resolution, the
// drawing at its whole corner, pixel for pixel. A fractional %%BoundingBox loses its
// fractions toward zero, as such readers read it; a file with only the high-resolution box is
// cut at it rounded out. info gives the size load gives, on every road to the renderer.
TEST(ToolPageGeometry, WholeBoxIsTheWholePointBox) {
  if (!HaveModule("Ruzivo.so") || !HaveProgram("gs")) {
    GTEST_SKIP() << "the PostScript sibling or Ghostscript is missing";
  }
  TempDir dir;
  const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n", doc = "%!PS-Adobe-3.0\n";
  const std::string box = "%%BoundingBox: 10 20 194 124\n";
  const std::string hiRes = "%%HiResBoundingBox: 10.3 20.6 193.4 123.9\n";
  struct Case {
    const char* name;
    std::string header;
    bool binary;             // the text as a binary EPS file's PostScript section
    int llx, lly, urx, ury;  // the page's box
  } cases[] = {
      {"EPSF", eps + box + hiRes, false, 10, 20, 194, 124},
      {"a document with media", doc + box + hiRes + "%%DocumentMedia: A4 595 842 0 () ()\n", false,
       10, 20, 194, 124},
      {"a binary EPS file", eps + box + hiRes, true, 10, 20, 194, 124},
      {"a negative corner",
       eps + "%%BoundingBox: -46 58 90 179\n%%HiResBoundingBox: -45.91 58.97 89.59 178.97\n", false,
       -46, 58, 90, 179},
      {"a fractional whole-point box", eps + "%%BoundingBox: -45.5 20.7 194.9 124.5\n", false, -45,
       20, 194, 124},
      {"only the high-resolution box", eps + hiRes, false, 10, 20, 194, 124},
  };
  for (const Case& c : cases) {
    const std::string text =
        c.header + "%%EndComments\n" + Drawing(c.llx + 0.3, c.lly + 0.6, c.urx - 0.6, c.ury - 0.1);
    const std::string plain = dir.Write("plain.eps", text);
    std::string file = plain;
    if (c.binary) {
      testsupport::Bytes bytes =
          testsupport::BinaryHeader({30, static_cast<std::uint32_t>(text.size()), 0, 0, 0, 0});
      bytes.insert(bytes.end(), text.begin(), text.end());
      file = dir.Write("binary.eps", bytes);
    }
    for (const int dpi : {72, 144, 150}) {
      const std::string where = std::string(c.name) + " at " + std::to_string(dpi);
      const auto pixels = [dpi](int points) {
        return static_cast<int>(std::floor(points * dpi / 72.0 + 0.5));
      };
      const int width = pixels(c.urx - c.llx), height = pixels(c.ury - c.lly);
      const std::vector<std::string> options = {"--crop", "whole-box", "--resolution",
                                                std::to_string(dpi)};
      std::vector<std::string> info = {"info", "--json"};
      info.insert(info.end(), options.begin(), options.end());
      info.push_back(file);
      const auto described = Ruduzu(info, dir);
      EXPECT_NE(described.out.find("\"width\":" + std::to_string(width) +
                                   ",\"height\":" + std::to_string(height) + ","),
                std::string::npos)
          << where << ": " << described.out;
      std::vector<std::string> load = {"load"};
      load.insert(load.end(), options.begin(), options.end());
      load.insert(load.end(), {file, "-o", dir.Path("page.ppm")});
      const auto loaded = Ruduzu(load, dir);
      ASSERT_EQ(loaded.exitCode, 0) << where << ": " << loaded.err;
      const Pnm got = ReadPnm(Slurp(dir.Path("page.ppm")));
      const Pnm expected = GhostscriptWholeBox(dir, plain, dpi, c.llx, c.lly, width, height);
      EXPECT_EQ(std::make_pair(got.width, got.height), std::make_pair(width, height)) << where;
      EXPECT_EQ(std::make_pair(expected.width, expected.height), std::make_pair(width, height))
          << where << ": Ghostscript's own";
      EXPECT_TRUE(got.pixels == expected.pixels) << where << ": the pixels differ";
    }
  }
}

}  // namespace

// A document that is not EPSF renders at its own page, each source in its order; --crop box
// keeps today's page at the bounding box; EPSF keeps its box. info names the source and gives
// the size load gives.
TEST(ToolPageGeometry, DocumentsRenderAtTheirOwnPage) {
  if (!HaveModule("Ruzivo.so") || !HaveProgram("gs")) {
    GTEST_SKIP() << "the PostScript sibling or Ghostscript is missing";
  }
  TempDir dir;
  const std::string paper = std::getenv("PAPERSIZE") != nullptr ? std::getenv("PAPERSIZE") : "";
  setenv("PAPERSIZE", "a5", 1);  // 420 x 595, so that no source is mistaken for it
  const std::string doc = "%!PS-Adobe-3.0\n";
  const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n";
  const std::string box = "%%BoundingBox: 10 10 110 60\n";
  const std::string a4 = "%%DocumentMedia: A4 595 842 0 () ()\n";
  const std::string drawing = "0 setgray 20 20 50 20 rectfill showpage\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    const char* source;
    int width, height;
  } cases[] = {
      {"document media",
       doc + box + a4 + "%%EndComments\n" + drawing,
       {},
       "document-media",
       595,
       842},
      {"the medium the page names",
       doc + box + a4 +
           "%%+ Letter 612 792 0 () ()\n%%EndComments\n%%Page: 1 1\n"
           "%%PageMedia: Letter\n" +
           drawing,
       {},
       "document-media",
       612,
       792},
      {"letter asked for with no box",
       doc + "%%DocumentMedia: Letter 612 792 0 () ()\n" + drawing,
       {},
       "document-media",
       612,
       792},
      {"the page's box",
       doc + box + "%%EndComments\n%%Page: 1 1\n%%PageBoundingBox: 5 5 305 405\n" + drawing,
       {},
       "page-bounding-box",
       300,
       400},
      {"a second page's box is not the first's",
       doc + box + "%%EndComments\n%%Page: 1 1\n" + drawing +
           "%%Page: 2 2\n%%PageBoundingBox: 0 0 300 400\n" + drawing,
       {},
       "bounding-box",
       100,
       50},
      {"page size in the setup",
       doc + box +
           "%%EndComments\n%%BeginSetup\n<< /PageSize [ 300 200 ] >> setpagedevice\n"
           "%%EndSetup\n" +
           drawing,
       {},
       "page-size",
       300,
       200},
      // As graphviz writes it: the page's box is the ink, the page the code sets is larger.
      {"the page the code sets before the page's box",
       doc + box +
           "%%EndComments\n%%Page: 1 1\n%%PageBoundingBox: 36 36 313 226\n"
           "<< /PageSize [313 226] >> setpagedevice\n" +
           drawing,
       {},
       "page-size",
       313,
       226},
      // As dvips writes it, its /PageSize far into the file behind the fonts.
      {"the paper the document names",
       doc + "%%BoundingBox: 0 0 596 842\n%%DocumentPaperSizes: Letter\n%%EndComments\n" + drawing,
       {},
       "document-paper-sizes",
       612,
       792},
      // As fig2dev writes a landscape A4 page.
      {"the page the code sets before the paper named",
       doc + box +
           "%%DocumentPaperSizes: a4\n%%EndComments\n<</PageSize [842 595]>> setpagedevice\n" +
           drawing,
       {},
       "page-size",
       842,
       595},
      {"a paper name not known: the box",
       doc + box + "%%DocumentPaperSizes: b6jis\n" + drawing,
       {},
       "bounding-box",
       100,
       50},
      {"no media: the box, as before", doc + box + drawing, {}, "bounding-box", 100, 50},
      {"nothing: the default paper", doc + drawing, {}, "paper", 420, 595},
      {"cropped to the box", doc + box + a4 + drawing, {"--crop", "box"}, "bounding-box", 100, 50},
      {"cropped, with no box: the page",
       doc + a4 + drawing,
       {"--crop", "box"},
       "document-media",
       595,
       842},
      {"cut at the whole box",
       doc + box + a4 + drawing,
       {"--crop", "whole-box"},
       "bounding-box",
       100,
       50},
      {"cut at the whole box, with no box: the page",
       doc + a4 + drawing,
       {"--crop", "whole-box"},
       "document-media",
       595,
       842},
      {"EPSF keeps its box", eps + box + a4 + drawing, {}, "bounding-box", 100, 50},
      {"EPSF without a box: its page", eps + a4 + drawing, {}, "document-media", 595, 842},
      {"strict takes the document's own page",
       doc + a4 + drawing,
       {"--strict"},
       "document-media",
       595,
       842},
  };
  for (const Case& c : cases) {
    const std::string file = dir.Write("doc.ps", c.text);
    std::vector<std::string> info{"info", "--json"};
    info.insert(info.end(), c.options.begin(), c.options.end());
    info.push_back(file);
    const auto described = Ruduzu(info, dir);
    EXPECT_NE(described.out.find("\"width\":" + std::to_string(c.width) +
                                 ",\"height\":" + std::to_string(c.height) + ","),
              std::string::npos)
        << c.name << ": " << described.out;
    EXPECT_NE(described.out.find(std::string("\"pageSource\":\"") + c.source + "\""),
              std::string::npos)
        << c.name << ": " << described.out;
    std::vector<std::string> load{"load"};
    load.insert(load.end(), c.options.begin(), c.options.end());
    load.insert(load.end(), {file, "-o", dir.Path("doc.ppm")});
    const auto loaded = Ruduzu(load, dir);
    ASSERT_EQ(loaded.exitCode, 0) << c.name << ": " << loaded.err;
    const Pnm got = ReadPnm(Slurp(dir.Path("doc.ppm")));
    EXPECT_EQ(got.width, c.width) << c.name;
    EXPECT_EQ(got.height, c.height) << c.name;
  }
  // A page the document sets itself is Ghostscript's page, pixel for pixel.
  const std::string file =
      dir.Write("sized.ps", doc + box + "<< /PageSize [ 300 200 ] >> setpagedevice\n" +
                                Drawing(0, 0, 300, 200));
  ASSERT_EQ(Ruduzu({"load", "--resolution", "150", file, "-o", dir.Path("doc.ppm")}, dir).exitCode,
            0);
  const auto run =
      RunProgram("gs",
                 {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-dTextAlphaBits=4",
                  "-dGraphicsAlphaBits=4", "-r150", "-sOutputFile=" + dir.Path("gs.ppm"), file},
                 dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Pnm expected = ReadPnm(Slurp(dir.Path("gs.ppm")));
  const Pnm got = ReadPnm(Slurp(dir.Path("doc.ppm")));
  EXPECT_EQ(std::make_pair(got.width, got.height), std::make_pair(625, 417));
  EXPECT_EQ(std::make_pair(got.width, got.height), std::make_pair(expected.width, expected.height));
  EXPECT_TRUE(got.pixels == expected.pixels) << "the pixels differ from Ghostscript's page";
  if (paper.empty()) {
    unsetenv("PAPERSIZE");
  } else {
    setenv("PAPERSIZE", paper.c_str(), 1);
  }
}
