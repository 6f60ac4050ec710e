// The ruduzu program's everyday habits: JPEG and TIFF outputs read back by their own
// libraries, pipes, resolutions and sizes, colour saves, folder conversions, byte names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "image_readback.h"
#include "test_support.h"
#include "tool_run.h"

namespace {

using testsupport::DecodedImage;
using testsupport::TempDir;
using namespace testsupport::tool;

// A smooth grey PGM (JPEG's loss stays small on it).
std::string SmoothPgm(int w, int h) {
  std::string pgm = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y) {
    // The cast keeps the low 8 bits, so x * 2 + y has to stay below 256 for the picture to be
    // smooth: 64 x 40 peaks at 126 + 39 = 165, while 100 x 100 reaches 297 and wraps.
    for (int x = 0; x < w; ++x) pgm.push_back(static_cast<char>(x * 2 + y));
  }
  return pgm;
}

// The pixels of a raw P5 or P6 file made by the tool (header "Px\nW H\n255\n").
std::string NetpbmPixels(const std::string& file) {
  std::size_t at = 0;
  // The header is passed by counting three newlines, not by reading its numbers: for "P5\n23
  // 9\n255\n" the position goes 3, 8, 12 and the pixels start at 12. A header on one line, or one
  // with a comment line, would be cut in the wrong place.
  for (int lines = 0; lines < 3 && at != std::string::npos; ++lines) at = file.find('\n', at) + 1;
  return file.substr(at);
}

int LargestDifference(const std::vector<std::uint8_t>& got, const std::string& want) {
  // Two bytes differ by at most 255, so 256 for unequal sizes fails whatever bound a caller sets.
  if (got.size() != want.size()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Plain char may be signed, and F0 would then count as -16 instead of 240; the cast brings
    // both sides to 0..255 before subtracting.
    largest = std::max(largest, std::abs(int{got[i]} - static_cast<unsigned char>(want[i])));
  }
  return largest;
}

// A grey EPS the tool saved from a smooth PGM, and that PGM's pixels.
struct GreyEps {
  // The path of the saved file, not its content.
  std::string eps;
  // One byte a sample, rows from the top, without the netpbm header, ready for LargestDifference.
  std::string pixels;
};

GreyEps MakeGreyEps(const TempDir& dir, int w, int h) {
  const std::string pgm = SmoothPgm(w, h);
  dir.Write("grey.pgm", pgm);
  const RunResult saved = Ruduzu({"save", dir.Path("grey.pgm"), "-o", dir.Path("grey.eps")}, dir);
  // EXPECT, since ASSERT returns without a value and cannot be used in a function that returns
  // one. After a failed save the test goes on and fails again at its load.
  EXPECT_EQ(saved.exitCode, 0) << saved.err;
  return {dir.Path("grey.eps"), NetpbmPixels(pgm)};
}

TEST(ToolOutputs, TiffOfEachCompressionReadsBackExactlyThroughLibtiff) {
  TempDir dir;
  const GreyEps grey = MakeGreyEps(dir, 70, 45);
  // The names test how the format is chosen as well: .tif, .TIFF and .tiff select it by extension
  // in either case, while deflate.out says nothing and needs --to tiff. The first case has no
  // options and so pins the default compression.
  struct Case {
    std::vector<std::string> options;
    const char* name;
    std::uint16_t compression;
  } cases[] = {
      {{}, "default.tif", COMPRESSION_ADOBE_DEFLATE},
      {{"--compression", "none"}, "none.TIFF", COMPRESSION_NONE},
      {{"--compression", "lzw"}, "lzw.tiff", COMPRESSION_LZW},
      {{"--compression", "deflate", "--to", "tiff"}, "deflate.out", COMPRESSION_ADOBE_DEFLATE},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"load", grey.eps, "-o", dir.Path(c.name)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult run = Ruduzu(arguments, dir);
    ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    const DecodedImage image = testsupport::ReadTiff(dir.Path(c.name));
    EXPECT_EQ(image.width, 70) << c.name;
    EXPECT_EQ(image.height, 45) << c.name;
    EXPECT_EQ(image.channels, 1) << c.name;
    EXPECT_EQ(image.compression, c.compression) << c.name;
    // All these compressions are lossless, so not even a difference of 1 is accepted.
    EXPECT_EQ(LargestDifference(image.pixels, grey.pixels), 0) << c.name;
  }
}

TEST(ToolOutputs, JpegReadsBackThroughLibjpegWithinItsLoss) {
  TempDir dir;
  const GreyEps grey = MakeGreyEps(dir, 64, 40);
  ASSERT_EQ(Ruduzu({"load", grey.eps, "-o", dir.Path("a.jpg")}, dir).exitCode, 0);
  // Same input at a low quality, under an upper-case extension; its size is compared with the
  // default's below.
  ASSERT_EQ(Ruduzu({"load", "--quality", "20", grey.eps, "-o", dir.Path("b.JPEG")}, dir).exitCode,
            0);
  const DecodedImage good = testsupport::ReadJpeg(dir.Path("a.jpg"));
  EXPECT_EQ(good.width, 64);
  EXPECT_EQ(good.height, 40);
  EXPECT_EQ(good.channels, 1);
  // The bound of 4 also catches a wrong pixel count, which LargestDifference reports as 256.
  EXPECT_LE(LargestDifference(good.pixels, grey.pixels), 4);
  // A lower quality makes a smaller file.
  EXPECT_LT(std::filesystem::file_size(dir.Path("b.JPEG")),
            std::filesystem::file_size(dir.Path("a.jpg")));
}

TEST(ToolOutputs, ColourPreviewGoesToRgbTiffAndJpeg) {
  TempDir dir;
  const std::string eps = dir.Path("colour.eps");
  if (!MakeTiffPreviewEps(dir, eps)) {
    GTEST_SKIP() << "ruduzu_samplegen or the TIFF sibling is not built";
  }
  // The PPM holds the pixels as they are and serves as the reference for the TIFF and the JPEG.
  // With --skip-postscript all three come from the embedded preview, not from a rendering.
  for (const char* name : {"c.ppm", "c.tif", "c.jpg"}) {
    const RunResult run = Ruduzu({"load", "--skip-postscript", eps, "-o", dir.Path(name)}, dir);
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
  }
  const std::string rgb = NetpbmPixels(Slurp(dir.Path("c.ppm")));
  const DecodedImage tiff = testsupport::ReadTiff(dir.Path("c.tif"));
  EXPECT_EQ(tiff.channels, 3);
  EXPECT_EQ(LargestDifference(tiff.pixels, rgb), 0);
  const DecodedImage jpeg = testsupport::ReadJpeg(dir.Path("c.jpg"));
  EXPECT_EQ(jpeg.channels, 3);
  EXPECT_EQ(jpeg.width, tiff.width);
  EXPECT_EQ(jpeg.height, tiff.height);
  // Chroma subsampling blurs colour edges; the mean stays close.
  long total = 0;
  // The loop stops at the shorter of the two, so it relies on the width and height checks above to
  // notice a missing part.
  for (std::size_t i = 0; i < jpeg.pixels.size() && i < rgb.size(); ++i) {
    total += std::abs(int{jpeg.pixels[i]} - static_cast<unsigned char>(rgb[i]));
  }
  // The integer division drops the fraction: a mean of 7.9 gives 7 and passes, 8.0 fails. The
  // lower limit of 1 keeps an empty reference from dividing by zero.
  EXPECT_LT(total / static_cast<long>(std::max<std::size_t>(rgb.size(), 1)), 8);
}

}  // namespace

namespace {

// The input is the path of a file whose bytes are fed to the program. A real pipe cannot be
// seeked, unlike a file opened as standard input, so it exercises the reading that has to work in
// one pass.
RunResult Piped(const std::vector<std::string>& arguments, const TempDir& dir,
                const std::string& input) {
  return RunProgram(BinDir() + "/ruduzu", arguments, dir, input, /*throughPipe=*/true);
}

TEST(ToolPipes, InfoLoadAndSaveReadStandardInputAndWriteStandardOutput) {
  TempDir dir;
  const std::string pgm = SmoothPgm(23, 9);
  const std::string in = dir.Write("in.pgm", pgm);
  const RunResult saved = Piped({"save", "-", "-o", dir.Path("piped.eps")}, dir, in);
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  const RunResult info = Piped({"info", "--json", "-"}, dir, dir.Path("piped.eps"));
  EXPECT_EQ(info.exitCode, 0) << info.err;
  // rfind with position 0 can match only at the start, so this is a prefix test: the fields have
  // to open the object in this order.
  EXPECT_EQ(
      info.out.rfind("{\"file\":\"-\",\"status\":1,\"format\":16,\"width\":23,\"height\":9,", 0),
      0u)
      << info.out;
  const RunResult loaded =
      Piped({"load", "-", "-o", "-", "--to", "pgm"}, dir, dir.Path("piped.eps"));
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  // The whole file is compared, header included, so the tool has to write its PGM header exactly
  // as SmoothPgm does.
  EXPECT_EQ(loaded.out, pgm);

  // Standard output of save is an EPS that loads back; TIFF to a pipe passes through a
  // temporary file, since its writer seeks.
  const RunResult eps = Ruduzu({"save", in, "-o", "-"}, dir);
  ASSERT_EQ(eps.exitCode, 0) << eps.err;
  dir.Write("stdout.eps", eps.out);
  const RunResult tiff = Ruduzu({"load", dir.Path("stdout.eps"), "--to", "tiff", "-o", "-"}, dir);
  ASSERT_EQ(tiff.exitCode, 0) << tiff.err;
  const DecodedImage image = testsupport::ReadTiff(dir.Write("stdout.tif", tiff.out));
  EXPECT_EQ(image.width, 23);
  EXPECT_EQ(LargestDifference(image.pixels, NetpbmPixels(pgm)), 0);
  // The four are in.pgm, piped.eps, stdout.eps and stdout.tif; a temporary file left behind in
  // this folder would make five.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")), {}), 4)
      << "nothing but the four files written here";
}

// Every road reads a pipe as it reads the file, a binary EPS file's PostScript section too
// (the module hands it to the renderer as a memory file of its own).
TEST(ToolPipes, EachSampleThroughAPipeLoadsAsTheFileDoes) {
  TempDir dir;
  for (const char* name : {"gradient.eps", "target.eps", "target_tiff.eps"}) {
    SCOPED_TRACE(name);
    const std::string sample = std::string(RUDUZU_SAMPLES_DIR) + "/" + name;
    const RunResult file = Ruduzu({"load", sample, "-o", dir.Path("file.ppm")}, dir);
    // Some samples may need the PostScript sibling. A failed load is passed over when that module
    // is missing; with the module present the same failure ends the test below.
    if (file.exitCode != 0 && !HaveModule("Ruzivo.so")) continue;
    ASSERT_EQ(file.exitCode, 0) << file.err;
    const RunResult piped = Piped({"load", "-", "--to", "ppm", "-o", "-"}, dir, sample);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    // The texts can match only if neither names its input, which is a path in one run and - in the
    // other.
    EXPECT_EQ(piped.err, file.err);
    EXPECT_EQ(testsupport::ToBytes(piped.out), testsupport::ReadFileBytes(dir.Path("file.ppm")));
  }
}

TEST(ToolPipes, APipeOverTheLimitIsRefusedWithItsReason) {
  TempDir dir;
  // 10000 samples and a 15-byte header make 10015 bytes, well over the 1024 that 1K stands for.
  const std::string in = dir.Write("big.pgm", SmoothPgm(100, 100));
  for (const char* command : {"save", "load", "info"}) {
    std::vector<std::string> arguments{command, "--stdin-limit", "1K", "-"};
    // info writes no image and takes no -o; the other two get an output name so that its absence
    // can be checked at the end.
    if (std::string(command) != "info") {
      arguments.insert(arguments.end(),
                       {"-o", dir.Path(command == std::string("save") ? "o.eps" : "o.png")});
    }
    const RunResult run = Piped(arguments, dir, in);
    EXPECT_EQ(run.exitCode, 1) << command;
    // All three commands give the same message, though load and info are fed a PGM and not an EPS:
    // the size is refused before the content is judged.
    EXPECT_EQ(run.err,
              "ruduzu: -: status -605 (STATUS_LIMIT_EXCEEDED): standard input is larger than the "
              "limit of 1024 bytes (--stdin-limit)\n")
        << command;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path("o.eps")));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("o.png")));
}

TEST(ToolPipes, PipeFormsThatCannotWorkAreUsageErrors) {
  TempDir dir;
  const std::vector<std::vector<std::string>> bad = {
      {"load", "a.eps", "-o", "-"},  // standard output needs --to
      {"info", "-", "-"},            // standard input is read once
      {"convert", "-"},              // convert names its outputs after its inputs
      {"load", "--stdin-limit", "0", "-", "-o", "x.png"},
      {"load", "--stdin-limit", "5G", "-", "-o", "x.png"},
  };
  // Exit code 2 marks a command line that is refused, as opposed to 1 for a job that was tried and
  // failed.
  for (const auto& arguments : bad) {
    const RunResult run = Ruduzu(arguments, dir);
    EXPECT_EQ(run.exitCode, 2) << arguments[0] << " " << arguments[1];
  }
}

}  // namespace

namespace {

// Saves a small grey EPS at `name` inside the folder (made as needed), through the tool.
void SaveEpsAt(const TempDir& dir, const std::string& name, int width) {
  // Folders that exist already are no error, so several files can be saved into one folder.
  std::filesystem::create_directories(std::filesystem::path(dir.Path(name)).parent_path());
  // The width is what tells the saved files apart later, through WidthOf; the height of 3 has no
  // part in it.
  const std::string pgm = dir.Write("src.pgm", SmoothPgm(width, 3));
  // ASSERT leaves just this helper, not the calling test, which then carries on without the file.
  ASSERT_EQ(Ruduzu({"save", pgm, "-o", dir.Path(name)}, dir).exitCode, 0) << name;
  // The source would otherwise stay in the temporary folder beside the inputs and outputs under
  // test.
  std::filesystem::remove(pgm);
}

int WidthOf(const std::string& pgm) {
  // Skips the three characters "P5\n"; atoi then stops at the space, so "P5\n13 3\n" gives 13.
  return std::atoi(pgm.c_str() + 3);  // "P5\nW H\n255\n"
}

TEST(ToolConvert, RecursionKeepsRelativeFoldersSoSameNamesNeverCollide) {
  TempDir dir;
  SaveEpsAt(dir, "in/one/same.eps", 5);
  SaveEpsAt(dir, "in/two/same.eps", 6);
  SaveEpsAt(dir, "in/two/deep/other.eps", 7);
  dir.Write("in/notes.txt", "not an image\n");
  // The program runs inside the temporary folder, so that "in" and "out" are relative names. The
  // widths 5, 6 and 7 show afterwards which input ended up in which output.
  const RunResult run =
      RunProgram(BinDir() + "/ruduzu", {"convert", "-r", "--to", "pgm", "-d", "out", "in"}, dir, "",
                 false, dir.Path(""));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "ruduzu convert: 3 converted, 0 failed\n");
  // Relative to the deepest folder holding every input: in/.
  EXPECT_EQ(WidthOf(Slurp(dir.Path("out/one/same.pgm"))), 5);
  EXPECT_EQ(WidthOf(Slurp(dir.Path("out/two/same.pgm"))), 6);
  EXPECT_EQ(WidthOf(Slurp(dir.Path("out/two/deep/other.pgm"))), 7);
  // The text file in the folder is passed over without counting as a failure, as the summary's 0
  // failed shows.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out/notes.pgm")));
  // Named inputs alike, even across folders above the current one; nothing climbs out.
  const RunResult named = RunProgram(
      BinDir() + "/ruduzu",
      {"convert", "--to", "pgm", "-d", "out2", "../one/same.eps", "deep/other.eps", "same.eps"},
      dir, "", false, dir.Path("in/two"));
  // Seen from in/two the inputs lie in in/one, in/two/deep and in/two, whose deepest shared folder
  // is in/. The outputs therefore go to out2/one, out2/two/deep and out2/two, and the .. of the
  // first name does not reach the output path.
  EXPECT_EQ(named.out, "ruduzu convert: 3 converted, 0 failed\n") << named.err;
  EXPECT_EQ(WidthOf(Slurp(dir.Path("in/two/out2/one/same.pgm"))), 5);
  EXPECT_EQ(WidthOf(Slurp(dir.Path("in/two/out2/two/same.pgm"))), 6);
  EXPECT_EQ(WidthOf(Slurp(dir.Path("in/two/out2/two/deep/other.pgm"))), 7);
}

// Jobs run while later ones are planned: a clash with an output already being written, or
// with an input, is still refused, and nothing it names is touched.
TEST(ToolConvert, ClashesFoundWhileEarlierJobsRunAreRefused) {
  TempDir dir;
  std::vector<std::string> arguments{"convert", "-j", "8", "--to", "pgm"};
  for (int i = 0; i < 12; ++i) {
    // Widths run from 3 to 14, so f3.eps is 6 wide and f10.eps 13.
    SaveEpsAt(dir, "a/f" + std::to_string(i) + ".eps", 3 + i);
    arguments.push_back(dir.Path("a/f" + std::to_string(i) + ".eps"));
  }
  dir.Write("a/f3.pgm", SmoothPgm(4, 4));  // f3.eps and f3.pgm: each one's output is the other
  arguments.push_back(dir.Path("a/f3.pgm"));
  // Nothing but the signature: the job is expected to be refused, so no picture is needed.
  dir.Write("a/f11.png", "\x89PNG\r\n\x1A\n");  // its output, f11.eps, is an input
  arguments.push_back(dir.Path("a/f11.png"));
  const RunResult run = RunProgram(BinDir() + "/ruduzu", arguments, dir, "", false, dir.Path(""));
  EXPECT_EQ(run.exitCode, 1);
  // Of 14 inputs f3.eps, f3.pgm and f11.png are refused. f11.eps still converts, since its own
  // output, f11.pgm, clashes with nothing.
  EXPECT_EQ(run.out, "ruduzu convert: 11 converted, 3 failed\n");
  for (const char* refused : {"a/f3.eps", "a/f3.pgm", "a/f11.png"}) {
    EXPECT_NE(run.err.find(dir.Path(refused) + ": status"), std::string::npos) << run.err;
  }
  // Had f3.eps been converted, this file would now be 6 x 3 instead of the 4 x 4 written above.
  EXPECT_EQ(Slurp(dir.Path("a/f3.pgm")), SmoothPgm(4, 4));
  EXPECT_EQ(WidthOf(Slurp(dir.Path("a/f10.pgm"))), 13);
}

TEST(ToolConvert, FilesFromStandardInputByLinesOrZeroBytes) {
  TempDir dir;
  SaveEpsAt(dir, "a.eps", 4);
  SaveEpsAt(dir, "b c.eps", 5);
  // The space in "b c.eps" shows that a line is one name and is not split into words.
  dir.Write("lines.txt", dir.Path("a.eps") + "\n" + dir.Path("b c.eps") + "\n");
  // Here standard input carries the names of the inputs, which convert accepts, while an image on
  // standard input is a usage error for it.
  const RunResult lines =
      Piped({"convert", "--to", "pgm", "--files-from", "-"}, dir, dir.Path("lines.txt"));
  EXPECT_EQ(lines.out, "ruduzu convert: 2 converted, 0 failed\n") << lines.err;
  EXPECT_EQ(WidthOf(Slurp(dir.Path("b c.pgm"))), 5);
  // Without this the output of the first run would satisfy the last check even if the second run
  // wrote nothing.
  std::filesystem::remove(dir.Path("a.pgm"));
  // Built with a count, since appending the literal "\0" would add an empty string and leave the
  // name without its end mark.
  dir.Write("zeros.txt", dir.Path("a.eps") + std::string(1, '\0'));
  const RunResult zeros =
      Piped({"convert", "--to", "pgm", "-0", "--files-from", "-"}, dir, dir.Path("zeros.txt"));
  EXPECT_EQ(zeros.out, "ruduzu convert: 1 converted, 0 failed\n") << zeros.err;
  EXPECT_EQ(WidthOf(Slurp(dir.Path("a.pgm"))), 4);
}

TEST(ToolNames, ANameThatIsNotUtf8LoadsAndJsonShowsTheReplacement) {
  TempDir dir;
  // E9 followed by y is not valid UTF-8, but it is a legal file name where names are plain bytes.
  SaveEpsAt(dir, "gr\xE9y.eps", 9);
  const RunResult info = Ruduzu({"info", "--json", dir.Path("gr\xE9y.eps")}, dir);
  EXPECT_EQ(info.exitCode, 0) << info.err;
  // The byte is replaced by EF BF BD for display only: status 1 shows that the file was opened
  // under its real name.
  EXPECT_NE(info.out.find("gr\xEF\xBF\xBDy.eps\",\"status\":1,"), std::string::npos) << info.out;
  const RunResult load = Ruduzu({"load", dir.Path("gr\xE9y.eps"), "-o", dir.Path("\xFF.pgm")}, dir);
  EXPECT_EQ(load.exitCode, 0) << load.err;
  // The output is found under the single byte FF, so the name was not altered on the way to the
  // file system either.
  EXPECT_EQ(WidthOf(Slurp(dir.Path("\xFF.pgm"))), 9);
}

}  // namespace

namespace {

TEST(ToolPipes, BinaryEpsWithATiffPreviewLoadsThroughAPipe) {
  TempDir dir;
  const std::string eps = dir.Path("preview.eps");
  if (!MakeTiffPreviewEps(dir, eps)) {
    GTEST_SKIP() << "ruduzu_samplegen or the TIFF sibling is not built";
  }
  // Loading by name gives the reference; the piped run uses the same --skip-postscript, so both
  // read the preview and not a rendering.
  const RunResult byName = Ruduzu({"load", "--skip-postscript", eps, "-o", dir.Path("a.ppm")}, dir);
  ASSERT_EQ(byName.exitCode, 0) << byName.err;
  const RunResult info = Piped({"info", "--json", "--skip-postscript", "-"}, dir, eps);
  EXPECT_NE(info.out.find("\"status\":1,\"format\":63,"), std::string::npos) << info.out;
  const RunResult piped =
      Piped({"load", "--skip-postscript", "-", "--to", "ppm", "-o", "-"}, dir, eps);
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  // Equal as whole files, so header and pixels have to agree.
  EXPECT_EQ(piped.out, Slurp(dir.Path("a.ppm")));
}

}  // namespace

namespace {

// A colour P6 whose greys are smooth, so JPEG's loss stays small.
std::string SmoothPpm(int w, int h) {
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Red follows x and green follows y while blue stays at 128, so the picture is truly
      // coloured but has no sharp edges. The values wrap from x = 64 or y = 43 on; 30 x 20 peaks
      // at 116 and 114.
      ppm.push_back(static_cast<char>(x * 4));
      ppm.push_back(static_cast<char>(y * 6));
      ppm.push_back(static_cast<char>(128));
    }
  }
  return ppm;
}

TEST(ToolSave, JpegAndTiffInputsAndTheColourWarning) {
  TempDir dir;
  if (!HaveProgram("pnmtotiff") || !HaveProgram("pnmtojpeg")) {
    GTEST_SKIP() << "netpbm is not installed (scripts/setup.sh test)";
  }
  const std::string ppm = dir.Write("c.ppm", SmoothPpm(30, 20));
  dir.Write("g.pgm", SmoothPgm(30, 20));
  const std::string tiff = dir.Path("c.tif"), jpeg = dir.Path("c.jpg");
  ASSERT_EQ(std::system(("pnmtotiff " + ppm + " > " + tiff + " 2>/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("pnmtojpeg --quality=95 " + ppm + " > " + jpeg).c_str()), 0);
  // The grey input is LZW-compressed, so that reading a compressed TIFF is covered too.
  ASSERT_EQ(std::system(
                ("pnmtotiff -lzw " + dir.Path("g.pgm") + " > " + dir.Path("g.tif") + " 2>/dev/null")
                    .c_str()),
            0);

  // The reference: the PPM itself saved, then loaded back as grey.
  ASSERT_EQ(Ruduzu({"save", "-q", ppm, "-o", dir.Path("ref.eps")}, dir).exitCode, 0);
  // The tool's own grey version of the PPM is the yardstick, so the test need not repeat the
  // formula that turns colour into grey.
  ASSERT_EQ(Ruduzu({"load", dir.Path("ref.eps"), "-o", dir.Path("ref.pgm")}, dir).exitCode, 0);
  const std::string reference = NetpbmPixels(Slurp(dir.Path("ref.pgm")));

  const RunResult fromTiff = Ruduzu({"save", tiff, "-o", dir.Path("t.eps")}, dir);
  EXPECT_EQ(fromTiff.exitCode, 0);
  EXPECT_EQ(fromTiff.err, "ruduzu: " + tiff +
                              ": warning: the image is in colour; the EPS is written as 8-bit "
                              "grey (--colour keeps the colour)\n");
  ASSERT_EQ(Ruduzu({"load", dir.Path("t.eps"), "-o", dir.Path("t.pgm")}, dir).exitCode, 0);
  // TIFF keeps the samples, so its grey has to equal the reference exactly.
  EXPECT_EQ(NetpbmPixels(Slurp(dir.Path("t.pgm"))), reference);

  // --quiet empties standard error, but the warning still has to appear in the JSON, there without
  // the hint about --colour.
  const RunResult fromJpeg =
      Ruduzu({"save", "--quiet", "--json", jpeg, "-o", dir.Path("j.eps")}, dir);
  EXPECT_EQ(fromJpeg.exitCode, 0);
  EXPECT_EQ(fromJpeg.err, "");
  EXPECT_NE(fromJpeg.out.find(",\"width\":30,\"height\":20,\"bitsPerPixel\":8,"), std::string::npos)
      << fromJpeg.out;
  EXPECT_NE(fromJpeg.out.find("\"warnings\":[\"the image is in colour; the EPS is written as "
                              "8-bit grey\"]"),
            std::string::npos)
      << fromJpeg.out;
  ASSERT_EQ(Ruduzu({"load", dir.Path("j.eps"), "-o", dir.Path("j.pgm")}, dir).exitCode, 0);
  const std::string fromJpegPixels = NetpbmPixels(Slurp(dir.Path("j.pgm")));
  // JPEG changed the colours before they were turned to grey, hence a bound of 8 in place of
  // equality.
  EXPECT_LE(LargestDifference(
                std::vector<std::uint8_t>(fromJpegPixels.begin(), fromJpegPixels.end()), reference),
            8);

  // A grey input says nothing.
  const RunResult grey = Ruduzu({"save", dir.Path("g.tif"), "-o", dir.Path("g.eps")}, dir);
  EXPECT_EQ(grey.exitCode, 0);
  EXPECT_EQ(grey.err, "");
  ASSERT_EQ(Ruduzu({"load", dir.Path("g.eps"), "-o", dir.Path("g2.pgm")}, dir).exitCode, 0);
  // The complete round trip from grey TIFF through EPS to PGM gives back the very file it began
  // with, header included.
  EXPECT_EQ(Slurp(dir.Path("g2.pgm")), Slurp(dir.Path("g.pgm")));
}

}  // namespace

namespace {

// A plain EPSF page of 100 x 50 points: a black bar on an unpainted page.
constexpr const char* kBarPage =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n0 setgray 10 10 30 20 rectfill\n"
    "showpage\n";

// Width and height of a PNG file, from its header.
std::pair<int, int> PngSize(const std::string& png) {
  // Reads four bytes with the highest first, as PNG stores its numbers: 00 00 00 C8 gives 200.
  const auto word = [&](std::size_t at) {
    int v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(png[at + k]);
    return v;
  };
  // A PNG opens with an 8-byte signature, then the length and type of its first chunk, 4 bytes
  // each, so the width is at 16 and the height at 20. Anything under 24 bytes gives 0 x 0 before a
  // byte is read.
  return png.size() < 24 ? std::pair<int, int>{0, 0} : std::pair<int, int>{word(16), word(20)};
}

TEST(ToolRender, ResolutionsAndSizesGiveExactPixelsInInfoAndLoad) {
  TempDir dir;
  if (!HaveModule("Ruzivo.so") || !HaveProgram("gs")) {
    GTEST_SKIP() << "the PostScript sibling or Ghostscript is missing";
  }
  const std::string eps = dir.Write("bar.eps", kBarPage);
  // The page is 100 x 50 points, 72 to the inch. 144 doubles it to 200 x 100; 72.5 gives 100.7 x
  // 50.3 and so 101 x 50; 36x144 scales each side on its own. A size is a box that the page fits
  // in with its proportions kept: 300x300 gives 300 x 150, and in 1000x10 the height decides,
  // giving 20 x 10. With one side left out the other sets the scale: 7x has a height of 3.5, which
  // comes out as 3.
  struct Case {
    std::vector<std::string> options;
    int width, height;
  } cases[] = {
      {{"--resolution", "144"}, 200, 100},   {{"--resolution", "72.5"}, 101, 50},
      {{"--resolution", "36x144"}, 50, 100}, {{"--size", "300x300"}, 300, 150},
      {{"--size", "x25"}, 50, 25},           {{"--size", "7x"}, 7, 3},
      {{"--size", "1000x10"}, 20, 10},
  };
  for (const Case& c : cases) {
    std::vector<std::string> info{"info", "--json", eps};
    // The options go in right after the command word, ahead of the file name.
    info.insert(info.begin() + 1, c.options.begin(), c.options.end());
    const RunResult described = Ruduzu(info, dir);
    // The comma after the height is part of the search, so that 10 does not match 100.
    const std::string size =
        "\"width\":" + std::to_string(c.width) + ",\"height\":" + std::to_string(c.height) + ",";
    EXPECT_NE(described.out.find(size), std::string::npos) << c.options[1] << ": " << described.out;
    std::vector<std::string> load{"load", eps, "-o", dir.Path("o.png")};
    load.insert(load.begin() + 1, c.options.begin(), c.options.end());
    const RunResult loaded = Ruduzu(load, dir);
    ASSERT_EQ(loaded.exitCode, 0) << c.options[1] << ": " << loaded.err;
    EXPECT_EQ(PngSize(Slurp(dir.Path("o.png"))), std::make_pair(c.width, c.height)) << c.options[1];
  }
}

TEST(ToolRender, MalformedResolutionsAndSizesAreUsageErrors) {
  TempDir dir;
  const std::vector<std::vector<std::string>> bad = {
      {"--resolution", "0.0001"}, {"--resolution", "1x2x3"}, {"--resolution", "-5"},
      {"--resolution", "1e3"},    {"--size", "0x0"},         {"--size", "x"},
      {"--size", "12"},           {"--size", "200000x"},     {"--background", "black"},
  };
  // Each row is an option and its value. The values fail for different reasons, such as a third
  // number, a sign, an exponent, a missing x, or a side of zero.
  for (const auto& options : bad) {
    std::vector<std::string> arguments{"load", options[0], options[1], "a.eps", "-o", "a.png"};
    EXPECT_EQ(Ruduzu(arguments, dir).exitCode, 2) << options[0] << " " << options[1];
  }
  // The two options exclude each other, since each of them sets the scale.
  EXPECT_EQ(
      Ruduzu({"load", "--size", "10x", "--resolution", "72", "a.eps", "-o", "a.png"}, dir).exitCode,
      2);
}

}  // namespace

namespace {

TEST(ToolRender, ATransparentRenderLeavesTheUnpaintedPageClear) {
  TempDir dir;
  if (!HaveModule("Ruzivo.so") || !HaveProgram("gs")) {
    GTEST_SKIP() << "the PostScript sibling or Ghostscript is missing";
  }
  const std::string eps = dir.Write("bar.eps", kBarPage);
  const RunResult info = Ruduzu({"info", "--json", "--background", "transparent", eps}, dir);
  // 32 bits are the three colours and an alpha sample; the page keeps its 100 x 50 pixels.
  EXPECT_NE(info.out.find("\"width\":100,\"height\":50,\"bitsPerPixel\":32,"), std::string::npos)
      << info.out;
  const RunResult run =
      Ruduzu({"load", "--background", "transparent", eps, "-o", dir.Path("bar.tif")}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const DecodedImage image = testsupport::ReadTiff(dir.Path("bar.tif"));
  // These checks have to stop the test on failure, because the lambda below computes its offsets
  // from 4 channels and a width of 100.
  ASSERT_EQ(image.channels, 4);
  ASSERT_EQ(image.width, 100);
  ASSERT_EQ(image.height, 50);
  // Pixel (2, 2) is number 202 and starts at byte 808; index 3 within a pixel is its alpha.
  const auto pixel = [&](int x, int y) { return &image.pixels[(std::size_t{100} * y + x) * 4]; };
  EXPECT_EQ(pixel(2, 2)[3], 0) << "the page outside the bar";
  EXPECT_EQ(pixel(90, 45)[3], 0);
  // The bar covers x 10..40, y 10..30 in points from the bottom: rows 20..40 from the top.
  const std::uint8_t* bar = pixel(25, 30);
  // (25, 30) is the middle of the bar, away from any softened edge, so it must be fully opaque.
  EXPECT_EQ(bar[3], 255);
  // The sum over the three colours leaves room for a black that is not exactly zero.
  EXPECT_LT(bar[0] + bar[1] + bar[2], 30);
  // White, the default, is opaque everywhere.
  ASSERT_EQ(Ruduzu({"load", "--keep-alpha", eps, "-o", dir.Path("white.tif")}, dir).exitCode, 0);
  // Three channels even with --keep-alpha.
  EXPECT_EQ(testsupport::ReadTiff(dir.Path("white.tif")).channels, 3);
}

}  // namespace
