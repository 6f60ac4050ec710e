// The ruduzu program's outputs against what their surroundings do: links planted below the
// output folder, trees that cannot be walked whole, closed standard streams, full and
// read-only disks.
#include <gtest/gtest.h>
#include <sys/stat.h>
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

}  // namespace
