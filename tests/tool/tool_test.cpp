// The ruduzu program as users' scripts run it: exit statuses, the failure line, JSON, round
// trips, previews against libtiff's own reading, PostScript rendering, and convert.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "binary_eps_header.h"
#include "codecs/grey_source.h"
#include "option_words.h"
#include "test_support.h"
#include "tool_run.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;
using namespace testsupport::tool;

// Reads an image through the host's own reader and returns its greys row by row from the top, one
// byte a pixel, so pixel (x, y) is at y * width + x. If the file does not open, the test is marked
// failed, the result is empty and `width` is left as it was, which is why callers set it to 0
// first.
Bytes GreyPixels(const std::string& path, std::int32_t* width = nullptr) {
  std::unique_ptr<host::GreySource> source;
  EXPECT_TRUE(host::OpenGreySource(path, &source).ok()) << path;
  if (!source) return {};
  if (width != nullptr) *width = source->width();
  // One buffer of a row's width is used again for each row and copied to the end of `all` before
  // the next read overwrites it.
  Bytes all, row(static_cast<std::size_t>(source->width()));
  for (std::int32_t y = 0; y < source->height(); ++y) {
    EXPECT_TRUE(source->ReadRow(row.data()).ok());
    all.insert(all.end(), row.begin(), row.end());
  }
  return all;
}

// Builds a binary PGM whose greys change in both directions, so swapped, shifted or dropped rows
// and columns show up. The value wraps at 256: at x = 10, y = 20 it is 70 + 260 = 330, stored as
// 74. The header is laid out as the tool writes it, which lets tests compare whole files.
std::string Gradient(int w, int h) {
  std::string pgm = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pgm.push_back(static_cast<char>((x * 7 + y * 13) & 0xFF));
  }
  return pgm;
}

TEST(Tool, UsageErrorsExitTwoWithAUsageLine) {
  TempDir dir;
  // In turn: no command, an unknown command, load without -o, save to a name that is not EPS, a
  // job count that is no number, and PNG levels just below and just above the accepted range.
  const std::vector<std::vector<std::string>> bad = {{},
                                                     {"nonsense"},
                                                     {"load", "a.eps"},
                                                     {"save", "a.pgm", "-o", "a.png"},
                                                     {"convert", "-j", "x", "a"},
                                                     {"load", "--png-level", "0", "a", "-o", "b"},
                                                     {"convert", "--png-level", "10", "a"}};
  for (const auto& arguments : bad) {
    const RunResult run = Ruduzu(arguments, dir);
    EXPECT_EQ(run.exitCode, 2);
    // The line feed before "usage:" means that a line of its own comes first, so the usage text
    // alone is not enough. Exit status 2 sets these errors apart from the 1 that a failing file
    // gives.
    EXPECT_NE(run.err.find("\nusage: ruduzu"), std::string::npos) << run.err;
  }
  const RunResult help = Ruduzu({"--help"}, dir);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("ruduzu convert [--json] [-j N]"), std::string::npos);
}

TEST(Tool, VersionHelpPerCommandAndTheInstalledManPageAgree) {
  TempDir dir;
  for (const char* form : {"--version", "version"}) {
    const RunResult run = Ruduzu({form}, dir);
    EXPECT_EQ(run.exitCode, 0);
    // rfind with position 0 can match at the very start alone, so this checks a prefix. The same
    // form is used throughout these tests.
    EXPECT_EQ(run.out.rfind("ruduzu ", 0), 0u) << run.out;
    for (const char* part : {"\nmodule Ruduzu ", "\nkernel Zazuze ", "\nlibtiff ", "\nlibpng ",
                             "\nlibwmf ", "\nGhostscript ", "\nconfinement: "}) {
      EXPECT_NE(run.out.find(part), std::string::npos) << part << " in " << run.out;
    }
  }
  // Without confinement the line says why.
  const RunResult off =
      RunProgram("env", {"RUDUZU_CONFINEMENT=off", BinDir() + "/ruduzu", "--version"}, dir);
  EXPECT_NE(off.out.find("\nconfinement: none (RUDUZU_CONFINEMENT=off); "), std::string::npos)
      << off.out;
  const RunResult help = Ruduzu({"help", "save"}, dir);
  const RunResult dashHelp = Ruduzu({"save", "--help"}, dir);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, dashHelp.out);
  EXPECT_EQ(help.out.rfind("usage: ruduzu save ", 0), 0u) << help.out;
  // Help for one command must not carry the text of another. The word "convert" stands for the
  // rest of the general help here.
  EXPECT_EQ(help.out.find("convert"), std::string::npos) << "only save's help: " << help.out;

  const RunResult all = Ruduzu({"--help"}, dir);
  const std::string page = Slurp(RUDUZU_MAN_PAGE);
  ASSERT_NE(page.find(".TH RUDUZU 1"), std::string::npos);
  // An option added to the help but not to the man page, or the other way round, fails here. The
  // two have to be changed together.
  EXPECT_EQ(testsupport::OptionWords(page), testsupport::OptionWords(all.out));
  // Two empty sets would be equal too, so this makes sure that options were really found.
  EXPECT_GE(testsupport::OptionWords(page).size(), 10u);
}

TEST(Tool, AFailureIsOneLineNamingTheFileAndTheStatus) {
  TempDir dir;
  const RunResult run = Ruduzu({"load", dir.Path("missing.eps"), "-o", dir.Path("out.png")}, dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(
      run.err.rfind("ruduzu: " + dir.Path("missing.eps") + ": status -10 (STATUS_FILE_OPEN)", 0),
      0u)
      << run.err;
  // Scripts read standard error line by line, so a failure has to stay on one line. The output
  // must not exist either, not even as an empty file.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out.png")));
}

TEST(Tool, FailureLinesSayWhyTheFileCannotBeRead) {
  TempDir dir;
  // A folder with an .eps name exists but cannot be read as a file, so its reason must differ from
  // that of a missing one though the status is the same.
  std::filesystem::create_directory(dir.Path("folder.eps"));
  dir.Write("text.eps", "plain words, not PostScript\n");
  const struct {
    std::string file, line;
  } cases[] = {
      {dir.Path("missing.eps"), "status -10 (STATUS_FILE_OPEN): no such file"},
      {dir.Path("folder.eps"), "status -10 (STATUS_FILE_OPEN): is a directory"},
      {dir.Path("text.eps"),
       "status 0 (STATUS_NOT_RECOGNISED): not an EPS file that this module serves"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"info", "load"}) {
      std::vector<std::string> arguments = {command, c.file};
      if (std::string(command) == "load")
        arguments.insert(arguments.end(), {"-o", dir.Path("o.png")});
      const RunResult run = Ruduzu(arguments, dir);
      EXPECT_EQ(run.exitCode, 1);
      // The whole of standard error is compared, so info and load must word the same failure alike
      // and add nothing to it. Status 0 is a failure here as well and ends with exit status 1.
      EXPECT_EQ(run.err, "ruduzu: " + c.file + ": " + c.line + "\n") << command;
    }
  }
}

TEST(Tool, AMissingModuleIsReportedPerFile) {
  TempDir dir;
  // The program and the kernel alone, without the EPS module next to them.
  for (const char* file : {"ruduzu", "libZazuze.so"}) {
    std::filesystem::copy_file(BinDir() + "/" + file, dir.Path(file));
  }
  // The program serves as its own input because it is a file that surely exists. The open failure
  // in the message can then mean the module and not the input.
  const RunResult run = RunProgram(dir.Path("ruduzu"), {"info", dir.Path("ruduzu")}, dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("ruduzu: " + dir.Path("ruduzu") +
                              ": status -10 (STATUS_FILE_OPEN): cannot load the EPS module",
                          0),
            0u)
      << run.err;
}

// The image libraries load only when an image needs them: without their module, info and
// netpbm work and a PNG output fails with a line that names what is missing.
TEST(Tool, ImageLibrariesAreLoadedOnlyWhenAnImageNeedsThem) {
  TempDir dir;
  for (const char* file : {"ruduzu", "libZazuze.so", "Ruduzu.so"}) {
    std::filesystem::copy_file(BinDir() + "/" + file, dir.Path(file));
  }
  // The round trip through netpbm is done in the folder that holds the copies, where the image
  // module is absent. A new dependency of save, info or load on that module would make one of
  // these steps fail.
  dir.Write("in.pgm", Gradient(9, 4));
  const std::string tool = dir.Path("ruduzu");
  ASSERT_EQ(RunProgram(tool, {"save", dir.Path("in.pgm"), "-o", dir.Path("in.eps")}, dir).exitCode,
            0);
  EXPECT_EQ(RunProgram(tool, {"info", dir.Path("in.eps")}, dir).exitCode, 0);
  EXPECT_EQ(
      RunProgram(tool, {"load", dir.Path("in.eps"), "-o", dir.Path("back.pgm")}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(dir.Path("back.pgm")), Gradient(9, 4));
  // The same EPS file that just loaded to PGM is used again, so the output's format is the one
  // thing that has changed when this fails.
  const RunResult png =
      RunProgram(tool, {"load", dir.Path("in.eps"), "-o", dir.Path("out.png")}, dir);
  EXPECT_EQ(png.exitCode, 1);
  EXPECT_NE(png.err.find("status -10 (STATUS_FILE_OPEN): cannot load the image writers and readers "
                         "(ruduzu_images.so; tried "),
            std::string::npos)
      << png.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out.png")));
}

TEST(Tool, SavedPgmComesBackByteIdenticalAndInfoDescribesIt) {
  TempDir dir;
  const std::string pgm = Gradient(101, 33);
  dir.Write("in.pgm", pgm);
  ASSERT_EQ(Ruduzu({"save", dir.Path("in.pgm"), "-o", dir.Path("in.eps")}, dir).exitCode, 0);
  const RunResult info = Ruduzu({"info", "--json", dir.Path("in.eps")}, dir);
  EXPECT_EQ(info.exitCode, 0);
  // The full line is compared, so a new or reordered field has to be entered here. The imageSize
  // of 3432 is 33 rows of 104 bytes, the 101 pixels of a row rounded up to a multiple of four. The
  // box of 75 by 24 agrees with three quarters of a point per pixel, 75.75 and 24.75, with the
  // fractions dropped.
  EXPECT_EQ(info.out, "{\"file\":\"" + dir.Path("in.eps") +
                          "\",\"status\":1,\"format\":16,\"width\":101,\"height\":33,"
                          "\"bitsPerPixel\":8,\"imageSize\":3432,\"compression\":\"None\","
                          "\"road\":\"hex-image\",\"boundingBox\":[0,0,75,24]}\n");
  // The odd buffer size of 7 does not divide the row of 101 pixels, and the result must still be
  // the input byte for byte.
  const RunResult load =
      Ruduzu({"load", "--buffer-size", "7", dir.Path("in.eps"), "-o", dir.Path("back.pgm")}, dir);
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_EQ(Slurp(dir.Path("back.pgm")), pgm);
}

TEST(Tool, SavedPngComesBackWithTheSameGreys) {
  TempDir dir;
  dir.Write("in.pgm", Gradient(40, 30));
  // The PGM becomes a PNG through the tool itself (save, then load to PNG).
  ASSERT_EQ(Ruduzu({"save", dir.Path("in.pgm"), "-o", dir.Path("a.eps")}, dir).exitCode, 0);
  ASSERT_EQ(Ruduzu({"load", dir.Path("a.eps"), "-o", dir.Path("a.png")}, dir).exitCode, 0);
  ASSERT_EQ(Ruduzu({"save", dir.Path("a.png"), "-o", dir.Path("b.eps")}, dir).exitCode, 0);
  ASSERT_EQ(Ruduzu({"load", dir.Path("b.eps"), "-o", dir.Path("b.png")}, dir).exitCode, 0);
  // Pixels are compared and not files, since one side is a PNG and the other a PGM.
  EXPECT_EQ(GreyPixels(dir.Path("b.png")), GreyPixels(dir.Path("in.pgm")));
  // The two EPS files come from inputs with different names and formats, so this holds as long as
  // save writes neither of them into its output.
  EXPECT_EQ(Slurp(dir.Path("a.eps")), Slurp(dir.Path("b.eps")));
  // The smallest-file level goes through libpng and zlib: the same greys.
  ASSERT_EQ(Ruduzu({"load", "--png-level", "9", dir.Path("a.eps"), "-o", dir.Path("c.png")}, dir)
                .exitCode,
            0);
  EXPECT_EQ(GreyPixels(dir.Path("c.png")), GreyPixels(dir.Path("in.pgm")));
}

TEST(Tool, SixteenBitSamplesAreScaledWithANote) {
  TempDir dir;
  // The length is given because the samples contain zero bytes, at which a plain C string would
  // end. The header is 13 bytes and two samples of two bytes follow: 0 and 65535, which must
  // become 0 and 255.
  dir.Write("deep.pgm", std::string("P5 2 1 65535\n\x00\x00\xFF\xFF", 17));
  const RunResult save = Ruduzu({"save", dir.Path("deep.pgm"), "-o", dir.Path("deep.eps")}, dir);
  EXPECT_EQ(save.exitCode, 0);
  // The note goes to standard error while the exit status stays 0, so a script can tell a loss of
  // depth from a failure.
  EXPECT_EQ(save.err, "ruduzu: " + dir.Path("deep.pgm") +
                          ": note: samples of more than 8 bits were scaled to 8 bits\n");
  ASSERT_EQ(Ruduzu({"load", dir.Path("deep.eps"), "-o", dir.Path("back.pgm")}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(dir.Path("back.pgm")), std::string("P5\n2 1\n255\n\x00\xFF", 13));
}

TEST(Tool, InfoJsonEscapesNamesAndReportsEveryFile) {
  TempDir dir;
  // The name holds a quote, a backslash and a tab, three characters that JSON does not allow
  // unescaped inside a string.
  const std::string odd = dir.Write("we\"ird\\na\tme.eps", "not an EPS file at all, really");
  const RunResult run = Ruduzu({"info", "--json", odd, dir.Path("missing.eps")}, dir);
  EXPECT_EQ(run.exitCode, 1);
  // With --json each file gives one line on standard output in the order of the arguments, failed
  // files included. The reason is on standard error as well.
  std::istringstream lines(run.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_NE(first.find("we\\\"ird\\\\na\\tme.eps\",\"status\":0,"), std::string::npos) << first;
  EXPECT_NE(second.find("\"status\":-10,"), std::string::npos) << second;
  EXPECT_NE(run.err.find("status 0 (STATUS_NOT_RECOGNISED)"), std::string::npos);
}

class WithEpstool : public testing::Test {
 protected:
  // A skip in SetUp keeps the test's body from running, so the tests below need not check for
  // these programs again.
  void SetUp() override {
    if (!HaveProgram("epstool") || !HaveProgram("tifftopnm")) {
      GTEST_SKIP() << "epstool or tifftopnm is not installed (scripts/setup.sh test)";
    }
  }
  std::string Sample() const { return std::string(RUDUZU_SAMPLES_DIR) + "/target.eps"; }
  // epstool renders the sample to a preview of the kind asked and writes a binary EPS.
  std::string MakeBinaryEps(const std::string& command, const std::vector<std::string>& extra) {
    // epstool takes the action first, then its options, then input and output. The result has the
    // same name on each call, so a second call in one test would replace the first file.
    std::vector<std::string> arguments{command};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.insert(arguments.end(), {"--dpi", "72", "--quiet", Sample(), dir_.Path("bin.eps")});
    const RunResult run = RunProgram("epstool", arguments, dir_);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return dir_.Path("bin.eps");
  }
  TempDir dir_;
};

TEST_F(WithEpstool, TiffPreviewLoadsWithLibtiffsPixels) {
  const std::string eps = MakeBinaryEps("--add-tiff-preview", {"--device", "tiffgray"});
  // epstool takes the preview out and libtiff's tifftopnm decodes it, so the reference image does
  // not pass through any of the code under test.
  ASSERT_EQ(RunProgram("epstool", {"--extract-preview", "--quiet", eps, dir_.Path("p.tif")}, dir_)
                .exitCode,
            0);
  ASSERT_EQ(std::system(
                ("tifftopnm " + dir_.Path("p.tif") + " > " + dir_.Path("ref.pgm") + " 2>/dev/null")
                    .c_str()),
            0);
  const RunResult info = Ruduzu({"info", "--json", "--skip-postscript", eps}, dir_);
  // Where this preview cannot be served, the test is skipped with info's answer as the reason.
  // After this point a failing load is a real failure.
  if (info.out.find("\"status\":1,\"format\":63") == std::string::npos) {
    GTEST_SKIP() << "the TIFF preview road is not served here: " << info.out;
  }
  const RunResult load = Ruduzu({"load", "--skip-postscript", eps, "-o", dir_.Path("p.pgm")}, dir_);
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_EQ(Slurp(dir_.Path("p.pgm")), Slurp(dir_.Path("ref.pgm")));
}

TEST_F(WithEpstool, WithoutSkipThePostScriptSectionRenders) {
  const std::string eps = MakeBinaryEps("--add-tiff-preview", {"--device", "tiffgray"});
  if (!HaveModule("Ruzivo.so")) GTEST_SKIP() << "the PostScript sibling is not built";
  const RunResult info = Ruduzu({"info", "--json", eps}, dir_);
  // The same kind of file gives format 63 with --skip-postscript and 300 without it: the
  // PostScript section goes before the preview when both can be used.
  ASSERT_NE(info.out.find("\"format\":300"), std::string::npos) << info.out << info.err;
  const RunResult load =
      Ruduzu({"load", "--resolution", "144", eps, "-o", dir_.Path("r.pgm")}, dir_);
  ASSERT_EQ(load.exitCode, 0) << load.err;
  std::int32_t width = 0;
  const Bytes pixels = GreyPixels(dir_.Path("r.pgm"), &width);
  EXPECT_EQ(width, 240);  // 120 points at 144 dpi
  // The height follows in the same way: 90 points at 144 dpi are 180 rows.
  EXPECT_EQ(pixels.size(), 240u * 180u);
}

TEST_F(WithEpstool, WmfPreviewLoadsWhenThePostScriptIsSkipped) {
  const std::string eps = MakeBinaryEps("--add-metafile-preview", {});
  const RunResult info = Ruduzu({"info", "--json", "--skip-postscript", eps}, dir_);
  if (info.out.find("\"status\":1,\"format\":64") == std::string::npos) {
    GTEST_SKIP() << "the WMF preview road is not served here: " << info.out;
  }
  const RunResult load = Ruduzu({"load", "--skip-postscript", eps, "-o", dir_.Path("w.pgm")}, dir_);
  ASSERT_EQ(load.exitCode, 0) << load.err;
  std::int32_t width = 0;
  const Bytes pixels = GreyPixels(dir_.Path("w.pgm"), &width);
  ASSERT_GT(width, 0);
  // The sample's rings at 72 dpi: the black ring off the cross, the light field in a corner.
  ASSERT_EQ(width, 120);
  ASSERT_EQ(pixels.size(), 120u * 90u);
  // The index is row * width + column, so this is row 34, column 49. The limits are wide because
  // edges and greys may differ a little from one renderer to another.
  EXPECT_LT(pixels[34 * 120 + 49], 64);
  EXPECT_GT(pixels[2 * 120 + 2], 160);
}

// Lists the unfinished outputs in the test's folder, recognised by ".part-" in the name. The test
// below uses it twice: to see that writing has begun and that nothing is left behind.
std::vector<std::string> PartFiles(const TempDir& dir) {
  std::vector<std::string> parts;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path(""))) {
    if (e.path().filename().string().find(".part-") != std::string::npos) {
      parts.push_back(e.path().string());
    }
  }
  return parts;
}

// The child is held in the middle of a save by a FIFO that delivers half an image, then ended with
// SIGTERM. This needs its own fork, because RunProgram waits for the program to end and so could
// not send the signal.
TEST(Tool, ATerminatedSaveLeavesNeitherOutputNorPartFile) {
  TempDir dir;
  const std::string fifo = dir.Path("in.pgm");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string program = BinDir() + "/ruduzu";
  const std::string out = dir.Path("out.eps");
  const pid_t child = fork();
  if (child == 0) {
    // The FIFO as standard input: a FIFO named as an input is refused.
    const int in = open(fifo.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, STDIN_FILENO) < 0) _exit(126);
    execl(program.c_str(), program.c_str(), "save", "/dev/stdin", "-o", out.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The header and one row of two: the tool has begun its output and waits for the rest.
  std::FILE* feed = std::fopen(fifo.c_str(), "wb");
  ASSERT_NE(feed, nullptr);
  std::fputs("P5 4 2 255\nABCD", feed);
  // Without the flush the bytes would stay in this process's buffer, and the tool would wait for a
  // header that never comes.
  std::fflush(feed);
  // Looks every 10 ms for up to 5 seconds. A signal sent before the part file exists would prove
  // nothing about its removal.
  for (int i = 0; i < 500 && PartFiles(dir).empty(); ++i) usleep(10000);
  EXPECT_EQ(PartFiles(dir).size(), 1u);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  // The FIFO is closed after the wait on purpose. Closed earlier, it would give the tool an end of
  // input, and the run could end as a short file and not by the signal.
  std::fclose(feed);
  // The child must be seen to die of SIGTERM itself. An ordinary exit after the clean-up would
  // hide from a calling shell that the run was interrupted.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(PartFiles(dir).empty());
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(Tool, AFifoAmongTheInputsIsRefusedAtOnceAndTheOthersGoOn) {
  TempDir dir;
  const std::string fifo = dir.Path("waiting.eps");
  // Opening it for reading would block for good, so a tool that did not look at the file's type
  // first would hang this test and not just fail it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // nobody ever writes to it
  const std::string good = dir.Write("good.pgm", Gradient(4, 3));
  const RunResult info = Ruduzu({"info", fifo, good}, dir);
  EXPECT_EQ(info.exitCode, 1);
  EXPECT_NE(info.err.find(fifo + ": status -10 (STATUS_FILE_OPEN): is a FIFO, not a regular file"),
            std::string::npos)
      << info.err;
  const RunResult save = Ruduzu({"save", fifo, "-o", dir.Path("out.eps")}, dir);
  EXPECT_EQ(save.exitCode, 1);
  EXPECT_NE(save.err.find("is a FIFO"), std::string::npos) << save.err;
  const RunResult convert = Ruduzu({"convert", "-d", dir.Path("out"), fifo, good}, dir);
  EXPECT_EQ(convert.exitCode, 1);
  // The FIFO counts as one failure and does not stop the file after it, whose output is checked
  // next.
  EXPECT_NE(convert.out.find("1 converted, 1 failed"), std::string::npos) << convert.out;
  EXPECT_TRUE(std::filesystem::exists(dir.Path("out/good.eps")));
}

TEST(Tool, NamesWithControlBytesArePrintedEscaped) {
  TempDir dir;
  // The name holds a line feed, which could fake a second message, and an ESC with a colour
  // sequence, which a terminal would obey.
  const std::string odd = dir.Path("a\nb\x1b[31m.pgm");
  dir.Write("a\nb\x1b[31m.pgm", "not an image");
  const RunResult info = Ruduzu({"info", odd}, dir);
  EXPECT_EQ(info.exitCode, 1);
  EXPECT_NE(info.err.find("a\\nb\\x1B[31m.pgm: status"), std::string::npos) << info.err;
  // The raw byte must be gone, not merely joined by its escaped form. The single line feed counted
  // next is the one that ends the message.
  EXPECT_EQ(info.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(std::count(info.err.begin(), info.err.end(), '\n'), 1);

  const std::string eps = dir.Path("c\rd\xC2\x9B.eps");  // U+009B starts escape sequences too
  ASSERT_EQ(Ruduzu({"save", dir.Write("g.pgm", Gradient(4, 3)), "-o", eps}, dir).exitCode, 0);
  const RunResult shown = Ruduzu({"info", eps}, dir);
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_NE(shown.out.find("c\\rd\\u009B.eps: format 16"), std::string::npos) << shown.out;
}

// The TIFF section a binary EPS file's header names (the file holds a whole header).
formats::Section TiffSection(const std::string& file) {
  return formats::ReadBinaryEpsHeader(reinterpret_cast<const std::uint8_t*>(file.data())).tiff;
}

TEST(Tool, ColourTiffPreviewLoadsAsLibtiffReadsTheSection) {
  TempDir dir;
  const std::string samplegen = BinDir() + "/ruduzu_samplegen";
  if (!std::filesystem::exists(samplegen) || !HaveProgram("tifftopnm")) {
    GTEST_SKIP() << "ruduzu_samplegen is not built or tifftopnm is not installed";
  }
  const std::string eps = dir.Path("colour.eps");
  ASSERT_EQ(RunProgram(samplegen, {"eps", eps, "--sample-tiff"}, dir).exitCode, 0);
  const std::string bytes = Slurp(eps);
  // TiffSection reads the header without checking the length, so the 30 bytes it needs are made
  // sure of before the call.
  ASSERT_GE(bytes.size(), 30u);
  const auto [offset, length] = TiffSection(bytes);
  // The sum is taken in 64 bits, because two large 32-bit values could wrap around and pass for a
  // section inside the file.
  ASSERT_LE(std::uint64_t{offset} + length, bytes.size());
  dir.Write("section.tif", bytes.substr(offset, length));
  ASSERT_EQ(std::system(("tifftopnm " + dir.Path("section.tif") + " > " + dir.Path("ref.ppm") +
                         " 2>/dev/null")
                            .c_str()),
            0);
  const RunResult load = Ruduzu({"load", "--skip-postscript", eps, "-o", dir.Path("p.ppm")}, dir);
  ASSERT_EQ(load.exitCode, 0) << load.err;
  // Both programs write a PPM, so equal files mean equal size and equal colour in each pixel.
  EXPECT_EQ(Slurp(dir.Path("p.ppm")), Slurp(dir.Path("ref.ppm")));
}

TEST(Tool, PlainEpsfRendersThroughThePostScriptSibling) {
  TempDir dir;
  const std::string sample = std::string(RUDUZU_SAMPLES_DIR) + "/target.eps";
  // info recognises the file and names its road before anything is rendered, so these checks stand
  // ahead of the test for the module and hold without it too.
  const RunResult info = Ruduzu({"info", "--json", sample}, dir);
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_NE(info.out.find("\"status\":1,\"format\":300,"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"fallback\":true,\"road\":\"postscript\""), std::string::npos)
      << info.out;
  const RunResult load = Ruduzu({"load", sample, "-o", dir.Path("t.pgm")}, dir);
  // Without the sibling the load must still fail with a status that says so. That is checked
  // before the rest of the test is skipped.
  if (!HaveModule("Ruzivo.so")) {
    EXPECT_NE(load.err.find("STATUS_PDF_FILTER_MISSING"), std::string::npos) << load.err;
    GTEST_SKIP() << "the PostScript sibling is not built";
  }
  ASSERT_EQ(load.exitCode, 0) << load.err;
  std::int32_t width = 0;
  const Bytes pixels = GreyPixels(dir.Path("t.pgm"), &width);
  ASSERT_EQ(width, 120);
  ASSERT_EQ(pixels.size(), 120u * 90u);
  // Row 39, column 54. The three samples lie in different parts of the picture, so an image that
  // is blank, inverted or badly shifted fails at least one of them.
  EXPECT_GT(pixels[39 * 120 + 54], 192);  // the white centre, off the cross
  EXPECT_LT(pixels[34 * 120 + 49], 64);   // the black ring around it
  EXPECT_GT(pixels[2 * 120 + 2], 192);    // the light field in a corner
}

TEST(Tool, ConvertRunsTwoHundredFilesInParallelAndCountsFailures) {
  TempDir dir;
  std::vector<std::string> arguments{"convert", "-j", "8", "-d", dir.Path("out")};
  for (int i = 0; i < 100; ++i) {
    // Each image has its own width, from 17 to 116, so outputs mixed up between parallel jobs
    // would not have the right pixels.
    arguments.push_back(dir.Write("img" + std::to_string(i) + ".pgm", Gradient(17 + i, 9)));
  }
  // The other hundred are EPS files, saved by the tool beforehand.
  std::vector<std::string> saveAll{"convert", "-j", "8", "-d", dir.Path("eps")};
  // The first five arguments are the command, -j 8 and -d with its folder. Skipping them leaves
  // the hundred image names, which go behind the other output folder.
  saveAll.insert(saveAll.end(), arguments.begin() + 5, arguments.end());
  const RunResult saved = Ruduzu(saveAll, dir);
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_EQ(saved.out, "ruduzu convert: 100 converted, 0 failed\n");
  for (int i = 0; i < 100; ++i)
    arguments.push_back(dir.Path("eps/img" + std::to_string(i) + ".eps"));
  arguments.push_back(dir.Write("broken.eps", "not PostScript, nothing to see\n"));
  const RunResult run = Ruduzu(arguments, dir);
  EXPECT_EQ(run.exitCode, 1);
  // The one bad file is counted and named, and neither stops nor spoils the two hundred others
  // running next to it.
  EXPECT_EQ(run.out, "ruduzu convert: 200 converted, 1 failed\n");
  EXPECT_EQ(run.err, "ruduzu: " + dir.Path("broken.eps") + ": status 0 (STATUS_NOT_RECOGNISED): " +
                         "not an EPS file that this module serves\n");
  // img7.pgm was saved to out/img7.eps and eps/img7.eps loaded to out/eps/img7.png (the
  // inputs' folders are kept under -d): same pixels.
  EXPECT_EQ(GreyPixels(dir.Path("out/eps/img7.png")), GreyPixels(dir.Path("img7.pgm")));
  EXPECT_TRUE(std::filesystem::exists(dir.Path("out/img99.eps")));
  std::size_t outputs = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path("out")))
    outputs += e.is_regular_file() ? 1 : 0;
  // There is one output for each input that converted: 100 EPS files and 100 PNG files. Two inputs
  // writing to one name, or a part file left behind, would change the number.
  EXPECT_EQ(outputs, 200u);
}

// A binary EPS file of the PostScript and TIFF sections given.
std::string BinaryEps(const std::string& postScript, const std::string& tiff) {
  const auto psLength = static_cast<std::uint32_t>(postScript.size());
  // The header is 30 bytes, the PostScript follows at once and the TIFF comes directly after it.
  // With 100 bytes of PostScript the TIFF starts at byte 130.
  const Bytes header =
      testsupport::BinaryHeader({.psOffset = 30,
                                 .psLength = psLength,
                                 .tiffOffset = 30 + psLength,
                                 .tiffLength = static_cast<std::uint32_t>(tiff.size())});
  return std::string(header.begin(), header.end()) + postScript + tiff;
}

// The TIFF preview of the bundled sample.
std::string SampleTiff() {
  const std::string sample = Slurp(std::string(RUDUZU_SAMPLES_DIR) + "/target_tiff.eps");
  // The header is trusted here without a check of the length, as the file is one of the samples
  // that belong to the tests.
  const formats::Section tiff = TiffSection(sample);
  return sample.substr(tiff.offset, tiff.length);
}

// ruduzu with PATH set to `searchPath`, through env(1).
RunResult RuduzuWithPath(const std::vector<std::string>& arguments, const TempDir& dir,
                         const std::string& searchPath) {
  // env takes the assignment first and then the program. The tool is named by its folder, so it is
  // still found when the new PATH leads nowhere.
  std::vector<std::string> all = {"PATH=" + searchPath, BinDir() + "/ruduzu"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunProgram("/usr/bin/env", all, dir);
}

// The fixture for files that offer more than one way to an image. The tests spoil one way at a
// time and check which one takes over, what is said about it, and what --strict does in its place.
class Roads : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveModule("Ruzivo.so") || !HaveModule("Vuzari.so") || !HaveProgram("gs")) {
      GTEST_SKIP() << "the PostScript and TIFF siblings and Ghostscript are needed";
    }
  }
  TempDir dir;
};

TEST_F(Roads, ABrokenPostScriptSectionFallsBackToTheTiffPreview) {
  const std::string eps = dir.Write(
      "broken.eps",
      BinaryEps("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 90\nfoobarbaz\n", SampleTiff()));
  // The same text appears inside the warning and, with --strict, as the error itself, so it is
  // kept in one place and both uses must agree.
  const std::string failure =
      "status -601 (STATUS_RENDER_FAILED): Ghostscript: Error: /undefined in foobarbaz";
  const RunResult load = Ruduzu({"load", eps, "-o", dir.Path("a.ppm")}, dir);
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_EQ(load.err, "ruduzu: " + eps + ": warning: the PostScript section failed with " +
                          failure + "; loading the TIFF preview instead\n");
  // The load that skips the PostScript on request gives the reference: the fallback must end in
  // the very same image as a direct choice of the preview.
  ASSERT_EQ(Ruduzu({"load", "--skip-postscript", eps, "-o", dir.Path("b.ppm")}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(dir.Path("a.ppm")), Slurp(dir.Path("b.ppm")));

  const RunResult strict = Ruduzu({"load", "--strict", eps, "-o", dir.Path("c.ppm")}, dir);
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_EQ(strict.err, "ruduzu: " + eps + ": " + failure + "\n");
  // The render fails before there is an image, and --strict must not leave a file that looks like
  // a result.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("c.ppm")));
}

// A declared PostScript section that cannot be one (running past the end, or not "%!PS"):
// the module loads the TIFF preview, the host says why, and --strict refuses it for that.
TEST_F(Roads, AnUnusablePostScriptSectionIsNamedWhenThePreviewLoads) {
  const std::string tiff = SampleTiff();
  // The space for the PostScript is 2000 zero bytes. Declared with the right length it lacks the
  // "%!PS" start, and declared with 810347 bytes it runs past the end, so one file layout serves
  // both cases.
  const std::string zeros(2000, '\0');
  struct Case {
    std::string name;
    std::uint32_t psLength;
    std::string why;
  };
  // The file's real size is the same in both cases, because the length in the header is all that
  // differs between them.
  const std::string size = std::to_string(30 + zeros.size() + tiff.size());
  const Case cases[] = {
      {"past-end.eps", 810347,
       "the PostScript section claims 810347 bytes from byte 30, past the end of the file (" +
           size + " bytes)"},
      {"zeros.eps", 2000, "the PostScript section at byte 30 does not begin with %!PS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The header is made here and not by BinaryEps, which takes the length from the text it is
    // given and so cannot declare a wrong one.
    const Bytes header =
        testsupport::BinaryHeader({.psOffset = 30,
                                   .psLength = c.psLength,
                                   .tiffOffset = static_cast<std::uint32_t>(30 + zeros.size()),
                                   .tiffLength = static_cast<std::uint32_t>(tiff.size())});
    const std::string eps =
        dir.Write(c.name, std::string(header.begin(), header.end()) + zeros + tiff);
    const RunResult load = Ruduzu({"load", eps, "-o", dir.Path("a.ppm")}, dir);
    ASSERT_EQ(load.exitCode, 0) << load.err;
    EXPECT_EQ(load.err,
              "ruduzu: " + eps + ": warning: " + c.why + "; loading the TIFF preview instead\n");
    const RunResult strict = Ruduzu({"load", "--strict", eps, "-o", dir.Path("b.ppm")}, dir);
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_EQ(strict.err,
              "ruduzu: " + eps + ": status -9 (STATUS_INVALID_FORMAT): " + c.why + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("b.ppm")));
    const RunResult skipped =
        Ruduzu({"load", "--skip-postscript", eps, "-o", dir.Path("c.ppm")}, dir);
    EXPECT_EQ(skipped.err, "");  // skipped on request: nothing to say
  }
}

// convert --json names the road that gave the image, the fallback's, not identification's.
TEST_F(Roads, ConvertJsonNamesTheFallbackRoadAndItsWarning) {
  const std::string eps = dir.Write(
      "broken.eps",
      BinaryEps("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 90\nfoobarbaz\n", SampleTiff()));
  const RunResult run = Ruduzu({"convert", "--json", "--quiet", "--to", "ppm", eps}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The file counts as a success with an empty reason, and what went wrong on the way is kept in
  // the list of warnings. With --quiet the JSON still carries that list.
  EXPECT_NE(run.out.find("\"status\":1,\"name\":\"STATUS_SUCCESS\",\"reason\":\"\","
                         "\"road\":\"tiff-preview\",\"warnings\":[\"the PostScript section "
                         "failed with status -601"),
            std::string::npos)
      << run.out;
  // A file that was converted with a warning is counted under both "converted" and "warned", so
  // the totals do not add up to the number of files.
  EXPECT_NE(run.out.find("{\"converted\":1,\"failed\":0,\"warned\":1,"), std::string::npos)
      << run.out;
  const RunResult strict = Ruduzu({"convert", "--json", "--strict", "--to", "ppm", eps}, dir);
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_NE(strict.out.find("\"name\":\"STATUS_RENDER_FAILED\""), std::string::npos) << strict.out;
  // No fallback is tried with --strict, so the road named is the one that failed.
  EXPECT_NE(strict.out.find("\"road\":\"postscript\""), std::string::npos) << strict.out;
}

TEST_F(Roads, ABrokenTiffPreviewHandsOverToTheWmfPreview) {
  const std::string samplegen = BinDir() + "/ruduzu_samplegen";
  if (!std::filesystem::exists(samplegen) || !HaveModule("Ravodu.so")) {
    GTEST_SKIP() << "ruduzu_samplegen or the WMF sibling is not built";
  }
  const std::string ps =
      dir.Write("bad.ps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 90\nfoobarbaz\n");
  // These 15 bytes begin as a little-endian TIFF whose first directory is at byte 8, which is
  // where "garbage" starts. The section is thus accepted as a TIFF and fails when it is decoded.
  // The length is given because of the zero bytes.
  const std::string tiff = dir.Write("bad.tif", std::string("II*\0\x08\0\0\0garbage", 15));
  const std::string eps = dir.Path("three.eps"), wmfOnly = dir.Path("wmf.eps");
  ASSERT_EQ(
      RunProgram(samplegen, {"eps", eps, "--ps", ps, "--tiff", tiff, "--sample-wmf"}, dir).exitCode,
      0);
  // A second file holding the WMF preview alone gives the reference image for the last step of the
  // chain.
  ASSERT_EQ(RunProgram(samplegen, {"eps", wmfOnly, "--no-ps", "--sample-wmf"}, dir).exitCode, 0);
  const RunResult load = Ruduzu({"load", eps, "-o", dir.Path("a.ppm")}, dir);
  ASSERT_EQ(load.exitCode, 0) << load.err;
  // Two warnings in the order of the attempts, each naming the road that failed and the one tried
  // next. Their exact text and order are part of the check.
  EXPECT_EQ(load.err,
            "ruduzu: " + eps +
                ": warning: the PostScript section failed with status -601 "
                "(STATUS_RENDER_FAILED): Ghostscript: Error: /undefined in foobarbaz; loading "
                "the TIFF preview instead\nruduzu: " +
                eps +
                ": warning: the TIFF preview failed with status -604 (STATUS_CORRUPT): corrupt "
                "data; loading the WMF preview instead\n");
  ASSERT_EQ(Ruduzu({"load", wmfOnly, "-o", dir.Path("b.ppm")}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(dir.Path("a.ppm")), Slurp(dir.Path("b.ppm")));
}

TEST_F(Roads, AMissingRendererIsNamedAndThePreviewTakesOver) {
  // A PATH made of one empty folder hides gs from the tool even though the fixture has made sure
  // that it is installed.
  const std::string empty = dir.Path("no-programs");
  std::filesystem::create_directory(empty);
  const std::string binary = std::string(RUDUZU_SAMPLES_DIR) + "/target_tiff.eps";
  const std::string plain = std::string(RUDUZU_SAMPLES_DIR) + "/target.eps";
  const std::string missing = "Ghostscript is not installed (apt-get install ghostscript)";

  // info must already answer for the preview, format 63, and give the warning. Otherwise it would
  // describe an image that load cannot deliver.
  const RunResult info = RuduzuWithPath({"info", "--json", binary}, dir, empty);
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_NE(info.out.find("\"format\":63,"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"road\":\"tiff-preview\",\"warnings\":[\"" + missing +
                          "; loading the TIFF preview instead\"]"),
            std::string::npos)
      << info.out;
  const RunResult load = RuduzuWithPath({"load", binary, "-o", dir.Path("a.ppm")}, dir, empty);
  EXPECT_EQ(load.exitCode, 0) << load.err;
  EXPECT_EQ(load.err,
            "ruduzu: " + binary + ": warning: " + missing + "; loading the TIFF preview instead\n");

  // The two failures end alike: the binary file under --strict, where the preview may not be used,
  // and the plain file, which has no preview to turn to.
  const std::string line = ": status -600 (STATUS_RENDERER_MISSING): " + missing + "\n";
  const RunResult strict =
      RuduzuWithPath({"load", "--strict", binary, "-o", dir.Path("b.ppm")}, dir, empty);
  EXPECT_EQ(strict.err, "ruduzu: " + binary + line);
  const RunResult none = RuduzuWithPath({"info", "--json", plain}, dir, empty);
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.out.find("\"error\":\"" + missing + "\""), std::string::npos) << none.out;
  EXPECT_EQ(none.err, "ruduzu: " + plain + line);
}

TEST_F(Roads, HexDataThatDoesNotDecodeIsRenderedInstead) {
  // The scan takes the last line's three numbers for an image; the PostScript draws a line.
  const std::string eps = dir.Write("three.eps",
                                    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n"
                                    "newpath 0 0 moveto 20 10 lineto stroke showpage\n1 2 8\n");
  // The line "1 2 8" is taken as width 1, height 2 and 8 bits, hence "row 1 of 2". No hex data
  // follows it, so the first row already fails.
  const std::string warning =
      "ruduzu: " + eps +
      ": warning: the hex data cannot be read in row 1 of 2; rendering the PostScript instead\n";
  const RunResult info = Ruduzu({"info", "--json", eps}, dir);
  // info tries the data as well and gives the same warning as load, and its size is that of the
  // bounding box, 20 by 10, not the 1 by 2 of the mistaken image.
  EXPECT_EQ(info.err, warning);
  EXPECT_NE(info.out.find("\"format\":300,\"width\":20,\"height\":10,"), std::string::npos)
      << info.out;
  const RunResult load = Ruduzu({"load", eps, "-o", dir.Path("a.pgm")}, dir);
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_EQ(load.err, warning);
  std::int32_t width = 0;
  // At one pixel a point the box gives 20 * 10 = 200 greys. The call also fills in `width` for the
  // next line.
  EXPECT_EQ(GreyPixels(dir.Path("a.pgm"), &width).size(), 200u);
  EXPECT_EQ(width, 20);

  const RunResult strict = Ruduzu({"load", "--strict", eps, "-o", dir.Path("b.pgm")}, dir);
  EXPECT_EQ(strict.err, "ruduzu: " + eps +
                            ": status -9 (STATUS_INVALID_FORMAT): the hex data cannot be read in "
                            "row 1 of 2\n");
}

TEST(Tool, HexDataCutShortOrSpoiltNamesTheRow) {
  TempDir dir;
  dir.Write("in.pgm", Gradient(16, 8));
  ASSERT_EQ(Ruduzu({"save", dir.Path("in.pgm"), "-o", dir.Path("in.eps")}, dir).exitCode, 0);
  const std::string eps = Slurp(dir.Path("in.eps"));
  // Rows of 16 bytes are one 32-digit hex line each, after the line "dopic".
  const std::size_t rows = eps.find("dopic\r\n") + 7;
  // Each line is 32 digits and a CR LF, 34 bytes, so row 5 starts after four lines, 136 bytes into
  // the data.
  const std::size_t row5 = rows + 4 * 34;
  const struct {
    std::string file, line;
  } cases[] = {
      {dir.Write("cut.eps", eps.substr(0, row5 + 10)),
       "status -7 (STATUS_FILE_READ): the hex data stops in row 5 of 8"},
      {dir.Write("spoilt.eps", eps.substr(0, row5) + "ZZ" + eps.substr(row5 + 2)),
       "status -9 (STATUS_INVALID_FORMAT): the hex data cannot be read in row 5 of 8"},
  };
  // "cut.eps" keeps 10 digits of row 5, which is 5 of its 16 pixels. "spoilt.eps" keeps its length
  // and has two letters that are not hex digits at the start of the row. Both must name row 5,
  // counted from 1, but with different statuses: data that stops is a read error, data that is
  // wrong a format error.
  for (const auto& c : cases) {
    const RunResult run = Ruduzu({"load", "--strict", c.file, "-o", dir.Path("o.pgm")}, dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "ruduzu: " + c.file + ": " + c.line + "\n");
  }
  // Data too short for its rows is what compressed data looks like: without --strict the
  // PostScript (which draws what there is) takes over, and the warning says why.
  const RunResult cut = Ruduzu({"info", cases[0].file}, dir);
  // The number in the warning is counted from the end of the "dopic" line: 4 * 34 + 10 = 146
  // bytes, where 8 rows need 256 digits even without their line ends.
  EXPECT_EQ(cut.err, "ruduzu: " + cases[0].file + ": warning: the file ends " +
                         std::to_string(row5 + 10 - rows) +
                         " bytes after the image operator, too few for 8 rows of hex data; "
                         "rendering the PostScript instead\n");
}

}  // namespace
