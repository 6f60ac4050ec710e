// The ruduzu program's outputs against what their surroundings do: links planted below the
// output folder, trees that cannot be walked whole, closed standard streams, full and
// read-only disks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using namespace testsupport::tool;

const std::string kSample = std::string(RUDUZU_SAMPLES_DIR) + "/gradient.eps";

// Copies the sample EPS to `name` inside the folder (made as needed).
void PlaceEps(const TempDir& dir, const std::string& name) {
  fs::create_directories(fs::path(dir.Path(name)).parent_path());
  fs::copy_file(kSample, dir.Path(name), fs::copy_options::overwrite_existing);
}

// The names in a folder, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ToolOutputFolder, ALinkPlantedBelowItNeverCarriesAnOutputOut) {
  TempDir dir;
  PlaceEps(dir, "in/a/p.eps");
  PlaceEps(dir, "in/b/q.eps");
  PlaceEps(dir, "in/c/d/r.eps");
  fs::create_directories(dir.Path("victim"));
  dir.Write("victim/p.png", "the victim's own file");
  fs::create_directories(dir.Path("od"));
  fs::create_directory_symlink("../victim", dir.Path("od/a"));  // the last folder
  fs::create_directory_symlink("../victim", dir.Path("od/c"));  // a folder on the way
  const RunResult run = RunProgram(BinDir() + "/ruduzu", {"convert", "-r", "-d", "od", "in"}, dir,
                                   "", false, dir.Path(""));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "ruduzu convert: 1 converted, 2 failed\n");
  EXPECT_EQ(Slurp(dir.Path("victim/p.png")), "the victim's own file");
  EXPECT_EQ(Entries(dir.Path("victim")), std::vector<std::string>{"p.png"});
  for (const char* refused : {"in/a/p.eps: status -14", "in/c/d/r.eps: status -14"}) {
    EXPECT_NE(run.err.find(refused), std::string::npos) << run.err;
  }
  EXPECT_NE(run.err.find("od/a is a symbolic link"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("od/c is a symbolic link"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_regular_file(dir.Path("od/b/q.png")));
  EXPECT_TRUE(fs::is_symlink(dir.Path("od/a")));
}

// A chain of `depth` folders named "d" below `top`, made from descriptors (its path is longer
// than the system takes), with `file` copied into the deepest; removed again by the same road.
class DeepChain {
 public:
  DeepChain(const std::string& top, int depth, const std::string& file) : top_(top) {
    fs::create_directories(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && fd >= 0; ++i) {
      ::mkdirat(fd, "d", 0755);
      const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
      ++depth_;
    }
    const std::string bytes = Slurp(file);
    const int out = ::openat(fd, "x.eps", O_WRONLY | O_CREAT, 0644);
    if (out >= 0 && ::write(out, bytes.data(), bytes.size()) > 0) made_ = true;
    if (out >= 0) ::close(out);
    if (fd >= 0) ::close(fd);
  }
  ~DeepChain() { Remove(::open(top_.c_str(), O_RDONLY | O_DIRECTORY), depth_); }
  bool made() const { return made_; }

 private:
  static void Remove(int fd, int depth) {
    if (fd < 0) return;
    if (depth > 0) Remove(::openat(fd, "d", O_RDONLY | O_DIRECTORY), depth - 1);
    ::unlinkat(fd, "x.eps", 0);
    ::unlinkat(fd, "d", AT_REMOVEDIR);
    ::close(fd);
  }
  std::string top_;
  int depth_ = 0;
  bool made_ = false;
};

// A folder bound onto another for the test's life (root only).
class BindMount {
 public:
  BindMount(const std::string& from, const std::string& onto) : onto_(onto) {
    bound_ = ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (bound_) ::umount2(onto_.c_str(), MNT_DETACH);
  }
  bool bound() const { return bound_; }

 private:
  std::string onto_;
  bool bound_ = false;
};

// A walk that stopped at a path too long for the system said "0 converted, 0 failed" and
// dropped every file after it. Each folder the walk cannot read is now a failure line with
// its path; the files around it are converted.
TEST(ToolTreeWalk, AFolderThatCannotBeReadFailsTheRunAndTheWalkGoesOn) {
  TempDir dir;
  PlaceEps(dir, "in/a/p.eps");
  PlaceEps(dir, "in/z/q.eps");
  const DeepChain deep(dir.Path("in/m"), 2100, kSample);
  ASSERT_TRUE(deep.made());
  const RunResult run = RunProgram(BinDir() + "/ruduzu", {"convert", "-r", "-d", "od", "in"}, dir,
                                   "", false, dir.Path(""));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "ruduzu convert: 2 converted, 1 failed\n") << run.err;
  EXPECT_NE(run.err.find("in/m/d/d/d/"), std::string::npos);
  EXPECT_NE(run.err.find(": status -10 (STATUS_FILE_OPEN): cannot read the folder: "),
            std::string::npos)
      << run.err.substr(run.err.size() > 300 ? run.err.size() - 300 : 0);
  EXPECT_TRUE(fs::is_regular_file(dir.Path("od/a/p.png")));
  EXPECT_TRUE(fs::is_regular_file(dir.Path("od/z/q.png")));
}

// A folder the user may not read: as root, the tool runs as nobody (root reads everything).
TEST(ToolTreeWalk, AnUnreadableFolderIsNamedAndTheOthersAreConverted) {
  TempDir dir;
  PlaceEps(dir, "in/a/p.eps");
  PlaceEps(dir, "in/b/r.eps");
  PlaceEps(dir, "in/c/q.eps");
  fs::create_directories(dir.Path("od"));
  for (const char* open : {"", "in", "in/a", "in/c", "od"}) {
    fs::permissions(dir.Path(open), fs::perms::all);
  }
  fs::permissions(dir.Path("in/b"), fs::perms::none);
  const std::string errPath = dir.Path("od/.stderr");
  // The exit status, standard error in errPath.
  const auto run = [&](const std::vector<const char*>& arguments) {
    const std::string program = BinDir() + "/ruduzu";
    const pid_t child = ::fork();
    if (child == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(126);
      if (::chdir(dir.Path("").c_str()) != 0 || !std::freopen(errPath.c_str(), "wb", stderr) ||
          !std::freopen("/dev/null", "wb", stdout)) {
        _exit(126);
      }
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const char* a : arguments) argv.push_back(const_cast<char*>(a));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  if (::geteuid() == 0 && run({"info", "in/a/p.eps"}) != 0) {
    GTEST_SKIP() << "nobody cannot run this build";
  }
  const int status = run({"convert", "-r", "-d", "od", "in"});
  fs::permissions(dir.Path("in/b"), fs::perms::owner_all);
  const std::string err = Slurp(errPath);
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find("in/b: status -10 (STATUS_FILE_OPEN): cannot read the folder: Permission "
                     "denied"),
            std::string::npos)
      << err;
  EXPECT_TRUE(fs::is_regular_file(dir.Path("od/a/p.png")));
  EXPECT_TRUE(fs::is_regular_file(dir.Path("od/c/q.png")));
}

// A folder bound below itself would be walked until its path grew too long.
TEST(ToolTreeWalk, ALoopBackToAFolderAboveIsNamedAndWalkedOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "binding a folder needs root";
  TempDir dir;
  PlaceEps(dir, "in/a/p.eps");
  fs::create_directories(dir.Path("in/a/back"));
  const BindMount loop(dir.Path("in"), dir.Path("in/a/back"));
  if (!loop.bound()) GTEST_SKIP() << "mount --bind refused here";
  const RunResult run = RunProgram(BinDir() + "/ruduzu", {"convert", "-r", "--to", "pgm", "in"},
                                   dir, "", false, dir.Path(""));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "ruduzu convert: 1 converted, 1 failed\n") << run.err;
  EXPECT_NE(run.err.find("in/a/back: status -10 (STATUS_FILE_OPEN): the folder is in again"),
            std::string::npos)
      << run.err;
}

// A small file system mounted for the test's life (root only): tmpfs of `bytes`, or the
// folder `from` bound read-only.
class TestMount {
 public:
  static TestMount Tmpfs(const std::string& onto, int bytes) {
    return TestMount(onto, ::mount("tmpfs", onto.c_str(), "tmpfs", 0,
                                   ("size=" + std::to_string(bytes)).c_str()) == 0);
  }
  static TestMount ReadOnly(const std::string& from, const std::string& onto) {
    const bool bound = ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
    TestMount made(onto, bound);
    if (bound) {
      made.mounted_ =
          ::mount(nullptr, onto.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    return made;
  }
  TestMount(TestMount&& other) noexcept : onto_(other.onto_), mounted_(other.mounted_) {
    other.mounted_ = false;
  }
  ~TestMount() {
    if (mounted_) ::umount2(onto_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  TestMount(const std::string& onto, bool mounted) : onto_(onto), mounted_(mounted) {}
  std::string onto_;
  bool mounted_ = false;
};

// A full disk read "file write failed"; now what the system said, and where. Nothing is
// left on the full disk by an output that did not fit.
TEST(ToolFullDisk, AnOutputThatDoesNotFitSaysNoSpaceLeftAndWhere) {
  TempDir dir;
  std::string pgm = "P5\n300 300\n255\n";
  for (int i = 0; i < 300 * 300; ++i) pgm.push_back(static_cast<char>(i * 7 % 251));
  const std::string big = dir.Write("big.pgm", pgm);
  // Standard output on a device that holds nothing: no root needed.
  for (const std::string& command :
       {"load " + kSample + " --to png -o -", "load " + kSample + " --to tiff -o -",
        "save " + big + " -o -", "info " + kSample}) {
    const RunResult run =
        RunProgram("/bin/sh", {"-c", BinDir() + "/ruduzu " + command + " >/dev/full"}, dir);
    EXPECT_EQ(run.exitCode, 1) << command;
    EXPECT_NE(run.err.find("status -5 (STATUS_FILE_WRITE): no space left on device (standard "
                           "output)"),
              std::string::npos)
        << run.err;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  fs::create_directories(dir.Path("full"));
  const TestMount full = TestMount::Tmpfs(dir.Path("full"), 64 << 10);
  ASSERT_TRUE(full.mounted());
  const std::string folder = dir.Path("full");
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"save", big, "-o", folder + "/big.eps"},
           {"load", big + ".eps", "-o", folder + "/big.pgm"},
           {"convert", "--to", "ppm", "-d", folder, big + ".eps"}}) {
    if (arguments[0] == "load") {
      ASSERT_EQ(Ruduzu({"save", big, "-o", big + ".eps"}, dir).exitCode, 0);
    }
    const RunResult run = Ruduzu(arguments, dir);
    EXPECT_EQ(run.exitCode, 1) << arguments[0];
    EXPECT_NE(
        run.err.find("status -5 (STATUS_FILE_WRITE): no space left on device (" + folder + ")"),
        std::string::npos)
        << run.err;
    EXPECT_TRUE(Entries(folder).empty()) << arguments[0];
  }
}

TEST(ToolFullDisk, AReadOnlyFileSystemIsNamedAsSuch) {
  if (::geteuid() != 0) GTEST_SKIP() << "a read-only bind mount needs root";
  TempDir dir;
  fs::create_directories(dir.Path("source"));
  fs::create_directories(dir.Path("ro"));
  const TestMount ro = TestMount::ReadOnly(dir.Path("source"), dir.Path("ro"));
  ASSERT_TRUE(ro.mounted());
  const RunResult load = Ruduzu({"load", kSample, "-o", dir.Path("ro/p.png")}, dir);
  EXPECT_EQ(load.exitCode, 1);
  EXPECT_NE(load.err.find("status -14 (STATUS_FILE_CREATE): read-only file system (" +
                          dir.Path("ro") + ")"),
            std::string::npos)
      << load.err;
}

// Runs the tool with descriptor `closed` (0, 1 or 2) closed, as a careless caller may start
// it; the others go to files (standard input from /dev/null). The exit status and what
// reached standard error (empty when standard error is the one closed).
RunResult RunWithClosed(int closed, const std::vector<std::string>& arguments, const TempDir& dir) {
  const std::string program = BinDir() + "/ruduzu";
  const std::string outPath = dir.Path(".stdout"), errPath = dir.Path(".stderr");
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) _exit(126);
    ::close(in), ::close(out), ::close(err);
    ::close(closed);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  RunResult run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(outPath);
  run.err = Slurp(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return run;
}

// With standard output closed, an unnamed temporary file took its descriptor and the TIFF
// copied "to standard output" went into that file itself: exit 0, nothing written.
TEST(ToolClosedStreams, AnOutputToAClosedStandardOutputFailsWithItsReason) {
  TempDir dir;
  const std::string pgm = dir.Write("ramp.pgm", std::string("P5\n4 2\n255\n") + "abcdefgh");
  const std::vector<std::vector<std::string>> toStandardOutput = {
      {"load", kSample, "--to", "tiff", "-o", "-"},
      {"load", kSample, "--to", "png", "-o", "-"},
      {"save", pgm, "-o", "-"},
  };
  for (const auto& arguments : toStandardOutput) {
    const RunResult run = RunWithClosed(1, arguments, dir);
    EXPECT_EQ(run.exitCode, 1) << arguments[3];
    EXPECT_NE(run.err.find("status -5 (STATUS_FILE_WRITE): standard output is closed"),
              std::string::npos)
        << run.err;
  }
  // Files are written as ever: no file of the run takes a standard stream's place.
  for (int closed : {0, 1, 2}) {
    const std::string out = dir.Path("out" + std::to_string(closed) + ".tif");
    const RunResult run = RunWithClosed(closed, {"load", kSample, "-o", out}, dir);
    EXPECT_EQ(run.exitCode, 0) << closed << run.err;
    EXPECT_EQ(Slurp(out).substr(0, 4), std::string("II*\0", 4)) << closed;
  }
  const RunResult piped = RunWithClosed(0, {"load", "-", "--to", "png", "-o", "-"}, dir);
  EXPECT_EQ(piped.exitCode, 1);
  EXPECT_NE(piped.err.find("standard input is closed"), std::string::npos) << piped.err;
  // What a command prints must land too.
  const RunResult info = RunWithClosed(1, {"info", kSample}, dir);
  EXPECT_EQ(info.exitCode, 1);
  EXPECT_NE(info.err.find("ruduzu: -: status -5 (STATUS_FILE_WRITE): standard output is closed"),
            std::string::npos)
      << info.err;
}

}  // namespace
