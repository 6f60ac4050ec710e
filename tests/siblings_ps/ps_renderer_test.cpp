// The roads behind the renderer interface: raster streams a fake renderer makes (malformed,
// truncated, over the limits, split into single bytes), a program that is missing or cannot
// be executed, and stand-in programs that show what the child process is given and that it
// is killed with its process group on timeout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "confinement.h"
#include "ghostscript_renderer.h"
#include "host_reasons.h"
#include "orphan_catcher.h"
#include "ps_filter.h"
#include "ps_test_support.h"
#include "renderer_program.h"

namespace {

using pstest::Eps;
using pstest::LoadSetup;

// Gives its bytes count at a time, then the end; or a fixed status instead of data.
class FakeStream : public ruzivo::RasterStream {
 public:
  // The flag behind ended must outlive the stream, whose destructor writes to it.
  FakeStream(std::string bytes, std::size_t chunk, std::int32_t failWith, bool* ended)
      : bytes_(std::move(bytes)), chunk_(chunk), failWith_(failWith), ended_(ended) {}
  // Shows the test that the loader let go of the stream, on success and on failure.
  ~FakeStream() override { *ended_ = true; }
  std::int32_t Read(std::uint8_t* buffer, std::size_t count, std::size_t* got) override {
    *got = 0;
    // The failure comes only when the bytes are used up, so rows that were complete before it can
    // still be delivered.
    if (at_ == bytes_.size() && failWith_ != STATUS_SUCCESS) return failWith_;
    // Never more than asked for, than the chunk or than what is left. At the end this gives 0
    // bytes with success, which is how a stream says that it is over.
    const std::size_t n = std::min({count, chunk_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    *got = n;
    return STATUS_SUCCESS;
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::int32_t failWith_;
  bool* ended_;
  std::size_t at_ = 0;
};

// Stands in for the real renderer: no process is started, and the test decides whether the start
// fails, which bytes come and how the stream ends. It also keeps the job it was given.
class FakeRenderer : public ruzivo::Renderer {
 public:
  std::string bytes;
  // Larger than the short streams here, so by default one read can take them whole.
  std::size_t chunk = 1 << 20;
  std::int32_t startStatus = STATUS_SUCCESS;
  std::int32_t streamStatus = STATUS_SUCCESS;  // what the stream says after its bytes
  bool started = false;
  bool ended = false;
  ruzivo::RenderJob job;

  std::int32_t Start(const ruzivo::RenderJob& j,
                     std::unique_ptr<ruzivo::RasterStream>* stream) override {
    started = true;
    // A copy, since the test looks at the job after the load has returned.
    job = j;
    // A failed start hands out no stream, so ended stays false in that case.
    if (startStatus != STATUS_SUCCESS) return startStatus;
    *stream = std::make_unique<FakeStream>(bytes, chunk, streamStatus, &ended);
    return STATUS_SUCCESS;
  }
};

// What the fake stream does and what must come of it. streamStatus is what the stream reports
// after its bytes, status what the load returns; rows counts the rows delivered even when the load
// fails later.
struct StreamCase {
  const char* name;
  std::string bytes;
  std::size_t chunk;
  std::int32_t streamStatus;
  std::int32_t status;
  std::size_t rows;
};
void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

// A 2 x 2 page with a comment in its header: 2 rows of 6 bytes, hence the 12 bytes of pixels.
const std::string kTwoByTwo = std::string("P6\n# made by hand\n2 2\n255\n") + std::string(12, 'A');

class RuzivoRasterStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(RuzivoRasterStreams, AreReadOrRefused) {
  const StreamCase& c = GetParam();
  testsupport::TempDir dir;
  // The box is 100 x 50 while most streams say 2 x 2; the rows delivered follow the header of the
  // stream, not the box.
  LoadSetup s(dir.Write("rect.eps", Eps(pstest::kBox, "")));
  FakeRenderer renderer;
  renderer.bytes = c.bytes;
  renderer.chunk = c.chunk;
  renderer.streamStatus = c.streamStatus;
  ruzivo::LoadSettings settings;
  settings.renderer = &renderer;
  settings.temporaryParent = dir.Path("");
  EXPECT_EQ(ruzivo::LoadPostScript(&s.request, settings), c.status);
  EXPECT_EQ(s.rows.rows.size(), c.rows);
  // Holds for the refused streams as well: no path through the loader may keep the stream.
  EXPECT_TRUE(renderer.ended);
  // The job: the copy inside the private folder, the page from the box.
  EXPECT_EQ(renderer.job.inputPath.rfind(renderer.job.privateFolder + "/", 0), 0u);
  EXPECT_EQ(renderer.job.page.width, 100);
  // The lower left corner of the box goes to the renderer as the origin, so a page that does not
  // start at zero is still placed rightly.
  EXPECT_EQ(renderer.job.page.originX, 10);
  // The folder with the copied input must be gone after failures too.
  EXPECT_FALSE(std::filesystem::exists(renderer.job.privateFolder));
}

// TruncatedRows has 11 of 12 bytes: row 0 is whole and delivered, row 1 lacks one byte.
// TimeoutMidRows stops after 6 bytes, so one row arrives and the stream's own status is returned.
// NoBlankAfterMaxval ends where the one blank before the pixels should be. EndlessComment never
// ends its line, so header reading needs a bound. Sizes that are well formed but too large exceed
// the limit, even with more digits than an integer holds; other bad headers are failed renders.
// Chunks of 1 and 7 bytes split the header and rows at odd places.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuzivoRasterStreams,
    testing::Values(
        StreamCase{"Whole", kTwoByTwo, 1 << 20, STATUS_SUCCESS, STATUS_SUCCESS, 2},
        StreamCase{"OneByteAtATime", kTwoByTwo, 1, STATUS_SUCCESS, STATUS_SUCCESS, 2},
        StreamCase{"SecondPageIgnored", kTwoByTwo + "P6\n9 9\n255\n", 7, STATUS_SUCCESS,
                   STATUS_SUCCESS, 2},
        StreamCase{"NoPage", "", 1, STATUS_SUCCESS, STATUS_RENDER_FAILED, 0},
        StreamCase{"GreyMagic", "P5\n2 2\n255\n" + std::string(4, 'A'), 64, STATUS_SUCCESS,
                   STATUS_RENDER_FAILED, 0},
        StreamCase{"SixteenBit", "P6\n2 2\n65535\n" + std::string(24, 'A'), 64, STATUS_SUCCESS,
                   STATUS_RENDER_FAILED, 0},
        StreamCase{"ZeroWidth", "P6\n0 2\n255\n", 64, STATUS_SUCCESS, STATUS_RENDER_FAILED, 0},
        StreamCase{"NoBlankAfterMaxval", "P6\n2 2\n255", 64, STATUS_SUCCESS, STATUS_RENDER_FAILED,
                   0},
        StreamCase{"Letters", "P6\n2 x\n255\n", 64, STATUS_SUCCESS, STATUS_RENDER_FAILED, 0},
        StreamCase{"EndlessComment", "P6\n#" + std::string(10000, 'x'), 64, STATUS_SUCCESS,
                   STATUS_RENDER_FAILED, 0},
        StreamCase{"TruncatedRows", kTwoByTwo.substr(0, kTwoByTwo.size() - 1), 64, STATUS_SUCCESS,
                   STATUS_RENDER_FAILED, 1},
        StreamCase{"TooWide", "P6\n200000 1\n255\n", 64, STATUS_SUCCESS, STATUS_LIMIT_EXCEEDED, 0},
        StreamCase{"TooManyPixels", "P6\n100000 100000\n255\n", 64, STATUS_SUCCESS,
                   STATUS_LIMIT_EXCEEDED, 0},
        StreamCase{"NumberBeyondAnyType", "P6\n99999999999999999999999 1\n255\n", 64,
                   STATUS_SUCCESS, STATUS_LIMIT_EXCEEDED, 0},
        StreamCase{"TimeoutMidRows", kTwoByTwo.substr(0, kTwoByTwo.size() - 6), 64,
                   STATUS_RENDER_TIMEOUT, STATUS_RENDER_TIMEOUT, 1}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(RuzivoRenderer, StartFailuresPassThroughAndTheFolderGoes) {
  testsupport::TempDir dir;
  LoadSetup s(dir.Write("rect.eps", Eps(pstest::kBox, "")));
  ruzivo::LoadSettings settings;
  // A parent folder of its own, apart from the input file, so that the check for an empty folder
  // below sees only what the loads left there.
  settings.temporaryParent = dir.Path("tmp");
  std::filesystem::create_directory(settings.temporaryParent);
  FakeRenderer fake;
  fake.startStatus = STATUS_RENDERER_MISSING;
  settings.renderer = &fake;
  EXPECT_EQ(ruzivo::LoadPostScript(&s.request, settings), STATUS_RENDERER_MISSING);

  // The real renderer class, asked for a program name that no folder on the path has.
  ruzivo::GhostscriptRenderer absent("ruzivo-no-such-renderer");
  settings.renderer = &absent;
  EXPECT_EQ(ruzivo::LoadPostScript(&s.request, settings), STATUS_RENDERER_MISSING);
  // Each entry of this search path is relative, so none is looked at and gs is not found even
  // where it is installed.
  ruzivo::GhostscriptRenderer relativeOnly("gs", "bin:usr/bin:.");
  settings.renderer = &relativeOnly;
  EXPECT_EQ(ruzivo::LoadPostScript(&s.request, settings), STATUS_RENDERER_MISSING);
  EXPECT_TRUE(pstest::Entries(settings.temporaryParent).empty());
  EXPECT_TRUE(s.rows.rows.empty());
}

// Stand-ins live in a test's temporary folder, which a confined program does not see.
constexpr bool kUnconfined = false;

// A stand-in program in its own folder, written as a shell script.
std::string WriteProgram(const testsupport::TempDir& dir, const std::string& name,
                         const std::string& text, mode_t mode = 0755) {
  const std::string path = dir.Write(name, text);
  // Set by chmod because, unlike a mode given on creation, it is not cut down by the umask.
  chmod(path.c_str(), mode);
  return path;
}

TEST(RuzivoRenderer, AProgramThatCannotBeExecutedCountsAsMissing) {
  testsupport::TempDir dir;
  // The literal is split because a hex escape takes as many hex digits as follow, and the E of ELF
  // would be one. The length is 1 + 3 + 1 + 4 = 9. The file has execute permission and the ELF
  // mark but no valid header, so the exec itself fails.
  const std::string garbage = WriteProgram(dir, "garbage",
                                           std::string("\x7f"
                                                       "ELF\x01junk",
                                                       9));
  ruzivo::ChildLaunch launch;
  launch.arguments = {"x"};
  launch.workingFolder = dir.Path("");
  // A file that is there but cannot run and a file that is absent must give the same status.
  for (const std::string& program : {garbage, dir.Path("absent")}) {
    ruzivo::ChildProcess child;
    launch.program = program;
    EXPECT_EQ(child.Start(launch), STATUS_RENDERER_MISSING) << program;
  }
  // A set-up step that fails before the exec is a failed render, not a missing program.
  ruzivo::ChildProcess child;
  // This program can run, so the missing working folder is the only thing that can go wrong.
  launch.program = "/bin/true";
  launch.workingFolder = dir.Path("no-such-folder");
  EXPECT_EQ(child.Start(launch), STATUS_RENDER_FAILED);
  // The failed launches fork too, or may do so; none may leave a child to be waited for.
  EXPECT_TRUE(pstest::NoChildProcess());
}

// The stand-in reports, as the three bytes of a 1 x 1 pixel, whether its environment holds
// nothing of ours, whether its temporary folder is its working folder, and whether a
// descriptor we opened without close-on-exec is closed in it.
TEST(RuzivoRenderer, TheChildGetsACleanEnvironmentAndNoDescriptorOfOurs) {
  testsupport::TempDir programs;
  testsupport::TempDir dir;
  const int inherited = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(inherited, 0);
  // Set in the test's own process, so that an environment passed on as it is would show in the
  // child.
  setenv("GS_OPTIONS", "-dNOSAFER", 1);
  // Each check starts as N and turns to Y only when it holds. The descriptor is looked up under
  // the shell's own entry in /proc by the number it has in the test, and the three letters are
  // printed as red, green and blue of the only pixel.
  WriteProgram(programs, "gs",
               "#!/bin/sh\n"
               "a=N; [ -z \"$GS_OPTIONS\" ] && [ -z \"$HOME\" ] && a=Y\n"
               "b=N; [ \"$TMPDIR\" = \"$(pwd)\" ] && [ \"$TEMP\" = \"$TMPDIR\" ] && b=Y\n"
               "c=N; [ -e /proc/$$/fd/" +
                   std::to_string(inherited) +
                   " ] || c=Y\n"
                   "printf 'P6\\n1 1\\n255\\n%s%s%s' $a $b $c\n");
  LoadSetup s(dir.Write("rect.eps", Eps(pstest::kBox, "")));
  ruzivo::GhostscriptRenderer standIn("gs", programs.Path(""), kUnconfined);
  ruzivo::LoadSettings settings;
  settings.renderer = &standIn;
  settings.temporaryParent = dir.Path("");
  // The status is kept and asserted only after the variable and the descriptor are cleaned up, so
  // a failure here does not reach later tests.
  const std::int32_t status = ruzivo::LoadPostScript(&s.request, settings);
  unsetenv("GS_OPTIONS");
  close(inherited);
  ASSERT_EQ(status, STATUS_SUCCESS);
  ASSERT_EQ(s.rows.rows.size(), 1u);
  // The position of an N tells which check failed: environment, temporary folder or descriptor.
  EXPECT_EQ(std::string(s.rows.rows[0].begin(), s.rows.rows[0].end()), "YYY");
  EXPECT_TRUE(pstest::NoChildProcess());
}

// A renderer that stops without a page leaves its first PostScript error line, cleaned, as
// the reason; lines of any other shape are never quoted.
TEST(RuzivoRenderer, TheRenderersFirstPostScriptErrorLineIsTheReason) {
  testsupport::TempDir dir;
  LoadSetup s(dir.Write("rect.eps", Eps(pstest::kBox, "")));
  const struct {
    const char* script;
    HostReason reason;
    const char* details;
  } cases[] = {
      {"echo 'GPL Ghostscript' >&2; printf 'Error: /undefined in \\033[1mfoo\\r\\n' >&2",
       REASON_RENDERER_ERROR, "Error: /undefined in [1mfoo"},
      {"echo 'Error: secret' >&2; echo 'Error: / in x' >&2; echo 'Error: /a(b in x' >&2;"
       " echo 'Error: /VMerror in --string--' >&2; exit 1",
       REASON_RENDERER_ERROR, "Error: /VMerror in --string--"},
      {"echo '  ' >&2; echo 'Unrecoverable error, exit code 1' >&2; exit 1",
       REASON_RENDERER_NO_PAGE, ""},
      {"exit 1", REASON_RENDERER_NO_PAGE, ""},
  };
  for (const auto& c : cases) {
    testsupport::TempDir folder;
    WriteProgram(folder, "gs", std::string("#!/bin/sh\n") + c.script + "\n");
    ruzivo::GhostscriptRenderer standIn("gs", folder.Path(""), kUnconfined);
    ruzivo::LoadSettings settings;
    settings.renderer = &standIn;
    settings.temporaryParent = dir.Path("");
    EXPECT_EQ(ruzivo::LoadPostScript(&s.request, settings), STATUS_RENDER_FAILED) << c.script;
    char details[kMaxReasonDetailBytes];
    EXPECT_EQ(V_TakeFailureReason(details, sizeof details), c.reason) << c.script;
    EXPECT_STREQ(details, c.details) << c.script;
  }
}

// On timeout the whole process group goes: the stand-in's background child as well.
TEST(RuzivoRenderer, TimeoutKillsTheProcessGroup) {
  testsupport::TempDir programs;
  testsupport::TempDir dir;
  const std::string pidFile = dir.Path("background.pid");
  // The script starts a sleeper in the background, notes its process number and sends a whole
  // header but no pixels, so the loader is left waiting for the first row. The exec then turns the
  // shell itself into a second sleeper. Both are in the same process group and would last 60
  // seconds.
  WriteProgram(programs, "gs",
               "#!/bin/sh\n/bin/sleep 60 &\necho $! > " + pidFile +
                   "\nprintf 'P6\\n1 1\\n255\\n'\nexec /bin/sleep 60\n");
  LoadSetup s(dir.Write("rect.eps", Eps(pstest::kBox, "")));
  ruzivo::GhostscriptRenderer standIn("gs", programs.Path(""), kUnconfined);
  ruzivo::LoadSettings settings;
  settings.renderer = &standIn;
  settings.temporaryParent = dir.Path("");
  // Half a second, which the failure details give in seconds as "0.5".
  settings.timeout = std::chrono::milliseconds(500);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ruzivo::LoadPostScript(&s.request, settings), STATUS_RENDER_TIMEOUT);
  // Far below the 60 seconds of the sleepers, so the load cannot have waited for them to end by
  // themselves.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  char details[kMaxReasonDetailBytes];
  EXPECT_EQ(V_TakeFailureReason(details, sizeof details), REASON_RENDER_TIME_LIMIT);
  EXPECT_STREQ(details, "0.5");
  // This covers the program started directly. The background sleeper is a child of that program
  // and not of the test, so it is looked up by number below.
  EXPECT_TRUE(pstest::NoChildProcess());

  std::ifstream in(pidFile);
  int background = 0;
  // Fatal, because without the number there is no process to look for.
  ASSERT_TRUE(in >> background);
  // Killed: gone, or a zombie waiting for init to reap it.
  bool dead = false;
  // The kill takes effect a little later than it is sent, so this asks up to 200 times, 10 ms
  // apart: about two seconds at most.
  for (int i = 0; i < 200 && !dead; ++i) {
    std::ifstream stat("/proc/" + std::to_string(background) + "/stat");
    std::string pid, command, state;
    // The third field is the state. A process that is gone has no such file, so the reading fails
    // and counts as dead. Splitting at blanks works because the command name, sleep, has none.
    dead = !(stat >> pid >> command >> state) || state == "Z";
    if (!dead) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(dead);
}

TEST(RuzivoRenderer, ProgramsAreFoundOnlyInAbsoluteFolders) {
  testsupport::TempDir dir;
  WriteProgram(dir, "tool", "#!/bin/sh\n");
  WriteProgram(dir, "plain", "#!/bin/sh\n", 0644);
  const std::string folder = dir.Path("");
  EXPECT_EQ(postscript::FindProgram("tool", "relative:" + folder), folder + "/tool");
  EXPECT_EQ(postscript::FindProgram("plain", folder), "");
  EXPECT_EQ(postscript::FindProgram("tool", "."), "");
  EXPECT_EQ(postscript::FindProgram("../tool", folder), "");
}

}  // namespace

namespace {

// The module itself, with no Ghostscript on PATH: a clear status, at once.
TEST(RuzivoRenderer, TheModuleAnswersMissingWithoutGhostscriptOnPath) {
  testsupport::TempDir empty;
  testsupport::TempDir dir;
  LoadSetup s(dir.Write("rect.eps", Eps(pstest::kBox, pstest::kRectangle)));
  const char* old = std::getenv("PATH");
  // Copied before PATH is changed, because the pointer from getenv may no longer hold after
  // setenv.
  const std::string saved = old != nullptr ? old : "";
  setenv("PATH", empty.Path("").c_str(), 1);
  const std::int32_t status = pstest::Ruzivo().load(&s.request);
  // Put back before the checks, so that later tests find Ghostscript again even if this one fails.
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(status, STATUS_RENDERER_MISSING);
  EXPECT_TRUE(s.rows.rows.empty());
}

// Large pages render in bands on several threads, small ones on one.
TEST(RuzivoRenderer, OnlyLargePagesAskForRenderingThreads) {
  // Builds the command line for a page of this size, without running anything, and returns its
  // thread option, or an empty string when there is none.
  const auto threadsAsked = [](std::int32_t width, std::int32_t height) {
    ruzivo::RenderJob job;
    // In thousandths of a dpi, so 600 dpi on both axes.
    job.page.resolutionXMilli = job.page.resolutionYMilli = 600000;
    job.page.width = width;
    job.page.height = height;
    job.inputPath = "/tmp/page.ps";
    const std::vector<std::string> arguments = ruzivo::GhostscriptArguments(job);
    std::string asked;
    for (const std::string& a : arguments) {
      // A search from the end that may only match at position 0 is a test for a prefix.
      if (a.rfind("-dNumRenderingThreads=", 0) == 0) asked = a;
    }
    EXPECT_EQ(arguments.front(), "gs");
    // Third from the end: two more arguments follow the input path, so one added after it would
    // break this.
    EXPECT_EQ(arguments[arguments.size() - 3], "/tmp/page.ps");
    return asked;
  };
  EXPECT_EQ(threadsAsked(1000, 1000), "");
  // 4095 * 4096 = 16773120 pixels, one column short of the next case, which has 4096 * 4096 =
  // 16777216. The change to four threads lies between the two.
  EXPECT_EQ(threadsAsked(4095, 4096), "");
  EXPECT_EQ(threadsAsked(4096, 4096), "-dNumRenderingThreads=4");
  // A page of 8.5 x 11 inches at 600 dpi.
  EXPECT_EQ(threadsAsked(5100, 6600), "-dNumRenderingThreads=4");
}

// The renderer smooths text and graphics with 4 bits of coverage each, unless told not to.
TEST(RuzivoRenderer, SmoothingIsAskedForAsTheJobSays) {
  const auto asked = [](bool text, bool graphics) {
    ruzivo::RenderJob job;
    job.page.resolutionXMilli = job.page.resolutionYMilli = 72000;
    job.page.width = job.page.height = 10;
    job.smoothText = text;
    job.smoothGraphics = graphics;
    std::string bits;
    for (const std::string& a : ruzivo::GhostscriptArguments(job)) {
      if (a.find("AlphaBits=") != std::string::npos) bits += a + " ";
    }
    return bits;
  };
  EXPECT_EQ(asked(true, true), "-dTextAlphaBits=4 -dGraphicsAlphaBits=4 ");
  EXPECT_EQ(asked(true, false), "-dTextAlphaBits=4 -dGraphicsAlphaBits=1 ");
  EXPECT_EQ(asked(false, true), "-dTextAlphaBits=1 -dGraphicsAlphaBits=4 ");
  EXPECT_EQ(asked(false, false), "-dTextAlphaBits=1 -dGraphicsAlphaBits=1 ");
}

}  // namespace

namespace {

// Reads the number a confined script left in a file; a file that cannot be opened gives -1.
int FirstNumber(const std::string& path) {
  std::ifstream in(path);
  int n = -1;
  in >> n;
  return n;
}

// What a confined program may do: write its own folder only, see a fresh /tmp, a PID
// namespace of its own and no network but loopback.
TEST(RuzivoConfinement, AConfinedProgramWritesOnlyItsFolder) {
  const std::string& bubblewrap = confinement::Bubblewrap();
  // An empty path means that confinement cannot be tried on this machine, so the test is skipped
  // and not failed.
  if (bubblewrap.empty()) GTEST_SKIP() << "bubblewrap is not installed or cannot run here";
  testsupport::TempDir own;
  testsupport::TempDir outside;
  ruzivo::ChildLaunch launch;
  launch.program = bubblewrap;
  // These arguments set up the confinement around the given folder; the command to run inside is
  // appended after them.
  launch.arguments = confinement::Arguments(bubblewrap, "/bin/sh", own.Path(""));
  // The steps are joined by semicolons, so the script goes on after each write that is refused.
  // Only "in", "pid", "seen" and "links" go into the working folder. Lines with a colon in
  // /proc/net/dev are one for each network interface, as its two heading lines have none.
  launch.arguments.insert(launch.arguments.end(),
                          {"/bin/sh", "-c",
                           "touch in; touch " + outside.Path("out") + " /tmp/t " +
                               own.Path("../beside") + "; echo $$ > pid; ls " + outside.Path("") +
                               " | wc -l > seen; grep -c : /proc/net/dev"
                               " > links; printf 'P6\\n1 1\\n255\\nabc'"});
  launch.workingFolder = own.Path("");
  ruzivo::ChildProcess child;
  ASSERT_EQ(child.Start(launch), STATUS_SUCCESS);
  char raster[64];
  // Reads to the end of the output, which comes when the script has ended, so its files are
  // complete before they are looked at below.
  while (read(child.output(), raster, sizeof raster) > 0) {
  }
  child.Stop();
  EXPECT_TRUE(std::filesystem::exists(own.Path("in")));
  EXPECT_FALSE(std::filesystem::exists(outside.Path("out")));
  // The folder next to its own, reached by "..", must be closed to it as well.
  EXPECT_FALSE(std::filesystem::exists(own.Path("../beside")));
  EXPECT_FALSE(std::filesystem::exists("/tmp/t"));
  // Process numbers start again at 1 in a new namespace, so the shell's own number is tiny.
  EXPECT_LE((FirstNumber(own.Path("pid"))), 3);    // its own PID namespace
  // ls finds nothing to list of the outside folder, so wc counts 0 lines.
  EXPECT_EQ((FirstNumber(own.Path("seen"))), 0);   // /tmp is fresh
  EXPECT_EQ((FirstNumber(own.Path("links"))), 1);  // loopback alone
}

// A program that lives under /tmp (a build or an install there) still runs confined, although
// the confined /tmp is fresh.
TEST(RuzivoConfinement, AProgramUnderTmpStillRunsConfined) {
  const std::string& bubblewrap = confinement::Bubblewrap();
  if (bubblewrap.empty()) GTEST_SKIP() << "bubblewrap is not installed or cannot run here";
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char folderName[] = "/tmp/ruduzu-program-XXXXXX";
  ASSERT_NE(mkdtemp(folderName), nullptr);
  const std::string folder = folderName;
  const std::string program = folder + "/answer";
  {
    // The inner block closes the file before it is run: that writes out the text, and Linux
    // refuses to execute a file still open for writing.
    std::ofstream script(program);
    script << "#!/bin/sh\nprintf 'P6\\n1 1\\n255\\nabc'\n";
  }
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);
  testsupport::TempDir own;
  ruzivo::ChildLaunch launch;
  launch.program = bubblewrap;
  // The program is named twice: here for the confinement, and next as the command to run inside
  // it.
  launch.arguments = confinement::Arguments(bubblewrap, program, own.Path(""));
  launch.arguments.push_back(program);
  launch.workingFolder = own.Path("");
  ruzivo::ChildProcess child;
  ASSERT_EQ(child.Start(launch), STATUS_SUCCESS);
  std::string raster;
  char piece[64];
  // A pipe may hand over the output in several pieces, so they are joined until read gives 0 at
  // the end, or an error.
  for (ssize_t got; (got = read(child.output(), piece, sizeof piece)) > 0;)
    raster.append(piece, got);
  child.Stop();
  // No TempDir owns this folder, so it is removed by hand, once the program has been stopped.
  std::filesystem::remove_all(folder);
  // The exact bytes show that the program was found and ran, as its script is the only source of
  // them.
  EXPECT_EQ(raster, "P6\n1 1\n255\nabc");
}

// However a confined render ends, nothing it started is left: no bubblewrap process alive or
// waiting to be reaped, whoever would reap it.
TEST(RuzivoConfinement, NothingOutlivesAConfinedRender) {
  if (confinement::Bubblewrap().empty()) {
    GTEST_SKIP() << "bubblewrap is not installed or cannot run here";
  }
  // Where bubblewrap runs as root, the namespaces it needs are ours to have too.
  if (geteuid() == 0) {
    EXPECT_TRUE(confinement::OwnNamespace());
  }
  if (!confinement::OwnNamespace()) {
    GTEST_SKIP() << "this system refuses a PID namespace of our own around bubblewrap";
  }
  const std::string page = "printf 'P6\\n1 1\\n255\\nabc'\n";
  const struct {
    const char* name;
    std::string script;  // empty: the real Ghostscript
    std::int32_t status;
  } cases[] = {
      {"a page, then the end", page, STATUS_SUCCESS},
      {"a page, then more work", page + "exec /bin/sleep 60\n", STATUS_SUCCESS},
      {"a page and a child left running", "/bin/sleep 60 &\n" + page, STATUS_SUCCESS},
      {"no page", "exit 1\n", STATUS_RENDER_FAILED},
      {"past the time limit", "exec /bin/sleep 60\n", STATUS_RENDER_TIMEOUT},
      {"Ghostscript", "", STATUS_SUCCESS},
  };
  testsupport::OrphanCatcher catcher;
  for (const auto& c : cases) {
    if (c.script.empty() && !postscript::RendererInstalled()) continue;
    testsupport::TempDir programs;
    if (!c.script.empty()) WriteProgram(programs, "gs", "#!/bin/sh\n" + c.script);
    testsupport::TempDir dir;
    LoadSetup s(dir.Write("rect.eps", Eps(pstest::kBox, pstest::kRectangle)));
    ruzivo::GhostscriptRenderer renderer("gs", c.script.empty() ? "" : programs.Path(""));
    ruzivo::LoadSettings settings;
    settings.renderer = &renderer;
    settings.temporaryParent = dir.Path("");
    settings.timeout = std::chrono::milliseconds(c.status == STATUS_RENDER_TIMEOUT ? 300 : 20000);
    EXPECT_EQ(ruzivo::LoadPostScript(&s.request, settings), c.status) << c.name;
    char details[kMaxReasonDetailBytes];
    V_TakeFailureReason(details, sizeof details);
    EXPECT_EQ(testsupport::OrphanCatcher::Leftovers(), "") << c.name;
  }
}

// A private file of the user's, mode 0600, removed with the holder.
struct SecretFile {
  explicit SecretFile(const std::string& folder) : path(folder + "/ruduzu-secret-XXXXXX") {
    const int fd = mkstemp(path.data());
    if (fd >= 0) {
      (void)!write(fd, "top secret\n", 11);
      fchmod(fd, 0600);
      close(fd);
    }
  }
  ~SecretFile() { unlink(path.c_str()); }
  std::string path;
};

// A renderer taken over past -dSAFER reads nothing of the users' files: a stand-in on PATH
// tries a 0600 file in /var/tmp and in the home folder, and /etc/shadow, and draws one pixel
// per file, white where it read something; what it printed never reaches the reason.
TEST(RuzivoConfinement, AConfinedRendererReadsNothingOfTheUsers) {
  if (confinement::Bubblewrap().empty()) {
    GTEST_SKIP() << "bubblewrap is not installed or cannot run here";
  }
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  SecretFile inVarTmp("/var/tmp");
  SecretFile inHome(home);
  std::string dumps;
  std::string pixels = "printf 'P6\\n3 1\\n255\\n'\n";
  for (const std::string& path : {inVarTmp.path, inHome.path, std::string("/etc/shadow")}) {
    dumps += "cat " + path + " >&2\n";
    pixels += "if [ -n \"$(cat " + path + " 2>/dev/null)\" ]; then printf '\\377\\377\\377'; " +
              "else printf '\\0\\0\\0'; fi\n";
  }
  testsupport::TempDir programs;
  WriteProgram(programs, "gs", "#!/bin/sh\n" + pixels);
  testsupport::TempDir dir;
  LoadSetup s(dir.Write("rect.eps", Eps(pstest::kBox, "")));
  ruzivo::GhostscriptRenderer confined("gs", programs.Path(""));
  ruzivo::LoadSettings settings;
  settings.renderer = &confined;
  settings.temporaryParent = dir.Path("");
  ASSERT_EQ(ruzivo::LoadPostScript(&s.request, settings), STATUS_SUCCESS);
  ASSERT_EQ(s.rows.rows.size(), 1u);
  EXPECT_EQ(s.rows.Red(0, 0), 0) << "read " << inVarTmp.path;
  EXPECT_EQ(s.rows.Red(1, 0), 0) << "read " << inHome.path;
  EXPECT_EQ(s.rows.Red(2, 0), 0) << "read /etc/shadow";

  // The same reads, then no page: what it printed is not a PostScript error, so the reason
  // quotes none of it.
  WriteProgram(programs, "gs", "#!/bin/sh\n" + dumps + "exit 1\n");
  LoadSetup failing(dir.Write("rect.eps", Eps(pstest::kBox, "")));
  EXPECT_EQ(ruzivo::LoadPostScript(&failing.request, settings), STATUS_RENDER_FAILED);
  char details[kMaxReasonDetailBytes];
  EXPECT_EQ(V_TakeFailureReason(details, sizeof details), REASON_RENDERER_NO_PAGE);
  EXPECT_STREQ(details, "");
  EXPECT_TRUE(pstest::NoChildProcess());
}

}  // namespace
