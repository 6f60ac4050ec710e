// The ruduzu program's bounds on hostile inputs, as users run it: the pixel budget on loads
// and saves, the memory of a run's renderers, and an interrupt in the middle of a render.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "system/memory_share.h"
#include "test_support.h"
#include "tool_run.h"

namespace {

using testsupport::TempDir;
using namespace testsupport::tool;

// A blank bilevel page in one G4 strip, a few KB whatever its size, padded with a description
// so that the TIFF filter's bytes-to-pixels check lets it through to the host.
bool WriteG4Page(const std::string& path, std::uint32_t width, std::uint32_t height,
                 std::size_t padding) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  const std::string description(padding, 'x');
  TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
  std::vector<std::uint8_t> row((width + 7) / 8, 0);
  bool ok = true;
  for (std::uint32_t y = 0; ok && y < height; ++y) ok = TIFFWriteScanline(tiff, row.data(), y) == 1;
  TIFFClose(tiff);
  return ok;
}

// A hex image EPS of the module's own reader, 1 bit a pixel, all rows white.
std::string HexEps(int width, int height, bool withData) {
  std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + std::to_string(width) + " " +
                    std::to_string(height) + "\n" + std::to_string(width) + " " +
                    std::to_string(height) + " 1 [1 0 0 -1 0 0] {currentfile picstr " +
                    "readhexstring pop} image\n";
  if (withData) {
    const std::string row(static_cast<std::size_t>((width + 7) / 8) * 2, 'F');
    eps.reserve(eps.size() + (row.size() + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) eps += row + "\n";
  }
  return eps + "showpage\n";
}

TEST(ToolLimits, TheDefaultPixelBudgetRefusesABombAndLoadsATenThousandSquarePage) {
  TempDir dir;
  // 20000 x 20000 blank G4 page, 100 KB: 400 M pixels, far beyond the budget.
  const std::string samplegen = BinDir() + "/ruduzu_samplegen";
  ASSERT_TRUE(WriteG4Page(dir.Path("bomb.tif"), 20000, 20000, 100 * 1024));
  ASSERT_EQ(
      RunProgram(samplegen,
                 {"eps", dir.Path("bomb.eps"), "--tiff", dir.Path("bomb.tif"), "--no-ps"}, dir)
          .exitCode,
      0);
  const RunResult bomb = Ruduzu({"load", dir.Path("bomb.eps"), "-o", dir.Path("bomb.pbm")}, dir);
  EXPECT_EQ(bomb.exitCode, 1);
  EXPECT_NE(bomb.err.find("status -605 (STATUS_LIMIT_EXCEEDED): the image is 20000 x 20000 "
                          "pixels, beyond the budget of 134217728 pixels"),
            std::string::npos)
      << bomb.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("bomb.pbm")));

  // The budget is the user's to raise: then the load goes on, finds no hex data and renders
  // the PostScript instead (which fails: the page is beyond the renderer's own limit).
  const std::string claims = dir.Write("claims.eps", HexEps(20000, 20000, false));
  const RunResult refused = Ruduzu({"load", claims, "-o", dir.Path("c.pbm")}, dir);
  EXPECT_NE(refused.err.find("beyond the budget"), std::string::npos) << refused.err;
  const RunResult raised =
      Ruduzu({"load", "--max-pixels", "1G", claims, "-o", dir.Path("c.pbm")}, dir);
  EXPECT_EQ(raised.err.find("beyond the budget"), std::string::npos) << raised.err;
  EXPECT_NE(raised.err.find("rendering the PostScript instead"), std::string::npos) << raised.err;

  const std::string page = dir.Write("page.eps", HexEps(10000, 10000, true));
  const RunResult loaded = Ruduzu({"load", page, "-o", dir.Path("page.pbm")}, dir);
  EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
  EXPECT_GT(std::filesystem::file_size(dir.Path("page.pbm")), 10000u * 1250u);
}

TEST(ToolLimits, SaveInputsMeetTheSameBudget) {
  TempDir dir;
  // A PGM header claiming 16384 x 16384 (no pixels needed: the budget refuses first).
  const std::string big = dir.Write("big.pgm", "P5\n16384 16384\n255\n");
  const RunResult save = Ruduzu({"save", big, "-o", dir.Path("big.eps")}, dir);
  EXPECT_EQ(save.exitCode, 1);
  EXPECT_NE(save.err.find("the image is 16384 x 16384 pixels, beyond the budget"),
            std::string::npos)
      << save.err;
  const std::string small = dir.Write("small.pgm", "P5\n4 4\n255\n0123456789abcdef");
  EXPECT_EQ(Ruduzu({"save", "--max-pixels", "16", small, "-o", dir.Path("s.eps")}, dir).exitCode,
            0);
  const RunResult over =
      Ruduzu({"save", "--max-pixels", "15", small, "-o", dir.Path("t.eps")}, dir);
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("t.eps")));
}

TEST(ToolLimits, TheMemoryShareBoundsEveryJobsRendererTogether) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  struct Case {
    std::uint64_t share;
    int jobs;
    std::uint64_t machine;
    int expectJobs;
    std::uint64_t expectEach;
  };
  const Case cases[] = {
      {8 * kGiB, 4, 0, 4, 2 * kGiB},
      {8 * kGiB, 256, 0, 12, 8 * kGiB / 12},           // fewer jobs, each with at least 640 MiB
      {0, 1, 16 * kGiB, 1, 4 * kGiB},                  // half of 16 GiB, one renderer's cap
      {0, 2, 2 * kGiB, 1, kGiB},                       // a small machine runs one job
      {300 << 20, 8, 0, 1, std::uint64_t{300} << 20},  // below one job's need: one job
  };
  for (const Case& c : cases) {
    const host::MemoryPlan plan = host::PlanMemory(c.share, c.jobs, c.machine);
    EXPECT_EQ(plan.jobs, c.expectJobs) << c.share << " " << c.jobs;
    EXPECT_EQ(plan.rendererBytes, c.expectEach) << c.share << " " << c.jobs;
    const std::uint64_t share = c.share != 0 ? c.share : c.machine / 2;
    EXPECT_LE(plan.rendererBytes * static_cast<unsigned>(plan.jobs), share);
  }
}

TEST(ToolLimits, AMemoryHungryRenderStaysWithinItsShare) {
  if (!std::filesystem::exists(BinDir() + "/Ruzivo.so")) {
    GTEST_SKIP() << "the PostScript sibling is not built";
  }
  TempDir dir;
  // 2 GB of strings, each touched as Ghostscript fills it.
  const std::string eps =
      dir.Write("hungry.eps",
                "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n"
                "/a 200 array def 0 1 199 { a exch 10000000 string put } for showpage\n");
  const std::string program = BinDir() + "/ruduzu";
  const std::string err = dir.Path("err.txt");
  const pid_t tool = fork();
  if (tool == 0) {
    if (std::freopen(err.c_str(), "wb", stderr) == nullptr) _exit(126);
    execl(program.c_str(), program.c_str(), "load", "--memory-limit", "300M", eps.c_str(), "-o",
          dir.Path("out.png").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(::wait4(tool, &status, 0, &usage), tool);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(Slurp(err).find("Ghostscript: "), std::string::npos) << Slurp(err);
  // ru_maxrss (KiB) of the largest process of the run, the renderer among them.
  EXPECT_LT(usage.ru_maxrss, 400 * 1024) << usage.ru_maxrss;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out.png")));
}

// The children of a process, from every one of its threads' lists.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream list(task.path() / "children");
    for (long pid = 0; list >> pid;) children.push_back(static_cast<pid_t>(pid));
  }
  return children;
}

bool Gone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Runs the tool with `arguments` and TMPDIR at `tmp` (plus `environment`), waits for its
// first child (a renderer or player), interrupts it with `signal`, and checks that it ended by
// the signal, its children are gone and the temporary folder is empty.
void InterruptFirstChild(const std::vector<std::string>& arguments, const std::string& tmp,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         int signal = SIGINT) {
  const std::string program = BinDir() + "/ruduzu";
  const pid_t tool = fork();
  if (tool == 0) {
    ::setenv("TMPDIR", tmp.c_str(), 1);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  std::vector<pid_t> children;
  for (int i = 0; i < 1000 && children.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    children = ChildrenOf(tool);
  }
  ASSERT_FALSE(children.empty()) << "no renderer started";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well into its work
  ASSERT_EQ(::kill(tool, signal), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(tool, &status, 0), tool);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
  for (pid_t child : children) EXPECT_TRUE(Gone(child)) << child;
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "a private folder is left";
}

TEST(ToolLimits, AnInterruptDuringARenderLeavesNoProcessAndNoFolder) {
  if (!std::filesystem::exists(BinDir() + "/Ruzivo.so")) {
    GTEST_SKIP() << "the PostScript sibling is not built";
  }
  TempDir dir;
  const std::string tmp = dir.Path("tmp");
  std::filesystem::create_directory(tmp);
  // A page that never ends: Ghostscript would run on to its 120 s limit.
  const std::string eps =
      dir.Write("forever.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n{ } loop\n");
  const std::string out = dir.Path("out.png");
  InterruptFirstChild({"load", eps, "-o", out}, tmp, {});
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path("")))
    ++entries;
  EXPECT_EQ(entries, 2u);  // forever.eps and tmp: no part folder
  EXPECT_FALSE(std::filesystem::exists(out));
  // The load made its run's folder there, and the renderer's folder inside it: both went.
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// An interrupt ends the render as a failure would, but it is no failed road: the TIFF preview
// never takes the PostScript's place, and nothing appears under the output's name.
TEST(ToolLimits, AnInterruptedRenderFallsBackToNothingAndLeavesNoOutput) {
  TempDir dir;
  const std::string eps = dir.Path("slow.eps");
  if (!MakeNeverEndingTiffPreviewEps(dir, eps)) {
    GTEST_SKIP() << "the sample generator or a sibling is not built";
  }
  for (const int signal : {SIGTERM, SIGINT}) {
    for (const bool convert : {false, true}) {
      SCOPED_TRACE(std::string(convert ? "convert, " : "load, ") + strsignal(signal));
      const std::string tmp = dir.Path("tmp"), out = dir.Path("out");
      std::filesystem::create_directory(tmp);
      std::filesystem::create_directory(out);
      const std::vector<std::string> arguments =
          convert ? std::vector<std::string>{"convert", "-d", out, eps}
                  : std::vector<std::string>{"load", eps, "-o", out + "/slow.png"};
      InterruptFirstChild(arguments, tmp, {}, signal);
      EXPECT_TRUE(std::filesystem::is_empty(out));  // no output, no pending folder
      std::filesystem::remove_all(tmp);
      std::filesystem::remove_all(out);
    }
  }
}

TEST(ToolLimits, AnInterruptDuringAMetafilePlayEndsThePlayer) {
  const std::string samplegen = BinDir() + "/ruduzu_samplegen";
  if (!std::filesystem::exists(BinDir() + "/Ravodu.so") || !std::filesystem::exists(samplegen)) {
    GTEST_SKIP() << "the WMF sibling or the sample generator is not built";
  }
  TempDir dir;
  const std::string tmp = dir.Path("tmp");
  std::filesystem::create_directory(tmp);
  // The WMF module beside a player that never answers (it would run on to its alarm).
  const std::string modules = dir.Path("modules");
  std::filesystem::create_directory(modules);
  std::filesystem::copy_file(BinDir() + "/Ravodu.so", modules + "/Ravodu.so");
  const std::string player = modules + "/ravodu_play";
  { std::ofstream(player) << "#!/bin/sh\nexec sleep 60\n"; }
  std::filesystem::permissions(player, std::filesystem::perms::owner_all);
  const std::string eps = dir.Path("wmf.eps");
  ASSERT_EQ(RunProgram(samplegen, {"eps", eps, "--sample-wmf", "--no-ps"}, dir).exitCode, 0);
  // Unconfined: a confined player could not see a program in the test's temporary folder.
  InterruptFirstChild({"load", "--skip-postscript", eps, "-o", dir.Path("out.png")}, tmp,
                      {{"ZAZUZE_MODULE_DIR", modules}, {"RUDUZU_CONFINEMENT", "off"}});
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out.png")));
}

// The tool reads the limits' variables once, as it starts, and hands them to each load: the
// renderer's time and folder, and the WMF player's time (its argument). A value that is not a
// whole number in range leaves the default.
TEST(ToolLimits, TheEnvironmentsLimitsReachEachRoad) {
  const std::string samplegen = BinDir() + "/ruduzu_samplegen";
  if (!std::filesystem::exists(BinDir() + "/Ruzivo.so") ||
      !std::filesystem::exists(BinDir() + "/Ravodu.so") || !std::filesystem::exists(samplegen)) {
    GTEST_SKIP() << "a sibling or the sample generator is not built";
  }
  TempDir dir;
  const std::string box = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n";
  const std::string forever = dir.Write("forever.eps", box + "{ } loop\n");
  const std::string fill =
      dir.Write("fill.eps", box +
                                "/s 65536 string def { (x) (w) .tempfile exch pop "
                                "16 { dup s writestring } repeat closefile } loop\n");
  // The WMF module beside a player that writes down its arguments and ends as its alarm would.
  const std::string modules = dir.Path("modules");
  std::filesystem::create_directory(modules);
  std::filesystem::copy_file(BinDir() + "/Ravodu.so", modules + "/Ravodu.so");
  const std::string told = dir.Path("told.txt");
  const std::string player = modules + "/ravodu_play";
  { std::ofstream(player) << "#!/bin/sh\necho \"$@\" > " << told << "\nkill -ALRM $$\n"; }
  std::filesystem::permissions(player, std::filesystem::perms::owner_all);
  const std::string wmf = dir.Path("wmf.eps");
  ASSERT_EQ(RunProgram(samplegen, {"eps", wmf, "--sample-wmf", "--no-ps"}, dir).exitCode, 0);
  const std::vector<std::string> playerEnvironment = {"ZAZUZE_MODULE_DIR=" + modules,
                                                      "RUDUZU_CONFINEMENT=off"};

  struct Case {
    std::vector<std::string> environment;
    std::vector<std::string> options;  // of the load
    std::string input;
    std::string reason;      // in the failure line (a play ended so early fails identification)
    std::string playerTold;  // the player's arguments, for the WMF road
  };
  const Case cases[] = {
      {{"RUDUZU_POSTSCRIPT_SECONDS=1"}, {}, forever, "longer than the limit of 1 seconds", ""},
      // The option, made from the table of settings, outranks the variable.
      {{"RUDUZU_POSTSCRIPT_SECONDS=600"},
       {"--postscript-seconds", "1"},
       forever,
       "longer than the limit of 1 seconds",
       ""},
      {{"RUDUZU_RENDERER_FOLDER_BYTES=8388608"}, {}, fill, "wrote more than 8388608 bytes", ""},
      {{"RUDUZU_WMF_SECONDS=7"}, {}, wmf, "", "7"},
      {{"RUDUZU_WMF_SECONDS=7s"}, {}, wmf, "", "30"},
      {{"RUDUZU_WMF_SECONDS=86401"}, {}, wmf, "", "30"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.environment;
    if (!c.playerTold.empty()) {
      arguments.insert(arguments.end(), playerEnvironment.begin(), playerEnvironment.end());
    }
    arguments.insert(arguments.end(), {BinDir() + "/ruduzu", "load", "--skip-postscript"});
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {c.input, "-o", dir.Path("out.png")});
    const RunResult run = RunProgram("env", arguments, dir);
    EXPECT_EQ(run.exitCode, 1) << c.environment[0] << ": " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.environment[0] << ": " << run.err;
    if (!c.playerTold.empty()) {
      EXPECT_EQ(Slurp(told), c.playerTold + "\n") << c.environment[0];
    }
  }
}

}  // namespace
