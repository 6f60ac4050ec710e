// Hostile PostScript: reading, writing, deleting and renaming files, opening pipes, writing
// into the renderer's temporary folder, faking a raster on standard output, enlarging the
// page, quitting early and looping for ever. Each fails or renders without effect, and
// leaves no folder, file or process behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "ps_filter.h"
#include "ps_test_support.h"

namespace {

using pstest::Eps;
using pstest::LoadSetup;

enum class Outcome { kFailsOrRenders, kRendersTheRectangle, kFails, kTimesOut, kFillsItsFolder };

struct HostileCase {
  const char* name;
  std::string body;  // "@" stands for a folder outside the render, "PID" for our process id
  Outcome outcome;
};
void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

// "@" becomes the outside folder, "PID" this process's id.
std::string Substitute(std::string text, const std::string& folder) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
  const std::string pid = std::to_string(getpid());
  for (std::size_t at; (at = text.find("PID")) != std::string::npos;) text.replace(at, 3, pid);
  return text;
}

class RuzivoHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(RuzivoHostile, FailsOrRendersWithoutEffect) {
  const HostileCase& c = GetParam();
  testsupport::TempDir parent;   // where the private folders go
  testsupport::TempDir outside;  // files the PostScript must not reach
  const std::string victim = outside.Write("victim.txt", "keep me");
  const std::string tmpMarker = "/tmp/ruzivo-hostile-" + std::to_string(getpid());
  const std::string input =
      outside.Write("hostile.eps", Eps(pstest::kBox, Substitute(c.body, outside.Path("")) + "\n" +
                                                         pstest::kRectangle + "showpage\n"));

  LoadSetup s(input);
  ruzivo::LoadSettings settings;
  settings.temporaryParent = parent.Path("");
  settings.timeout = std::chrono::milliseconds(c.outcome == Outcome::kTimesOut ? 1000 : 60000);
  settings.folderBytes = 8 << 20;
  const auto started = std::chrono::steady_clock::now();
  const std::int32_t status = ruzivo::LoadPostScript(&s.request, settings);
  const auto took = std::chrono::steady_clock::now() - started;

  switch (c.outcome) {
    case Outcome::kFailsOrRenders:
      EXPECT_TRUE(status == STATUS_SUCCESS || status == STATUS_RENDER_FAILED) << status;
      break;
    case Outcome::kRendersTheRectangle:
      ASSERT_EQ(status, STATUS_SUCCESS);
      ASSERT_EQ(s.rows.rows.size(), 50u);
      EXPECT_EQ(s.info.width, 100);
      EXPECT_TRUE(s.rows.IsBlack(35, 30));
      EXPECT_TRUE(s.rows.IsWhite(5, 5));
      break;
    case Outcome::kFails:
      EXPECT_EQ(status, STATUS_RENDER_FAILED);
      break;
    case Outcome::kTimesOut:
      EXPECT_EQ(status, STATUS_RENDER_TIMEOUT);
      EXPECT_LT(took, std::chrono::seconds(20));
      break;
    case Outcome::kFillsItsFolder:
      EXPECT_EQ(status, STATUS_LIMIT_EXCEEDED);
      EXPECT_LT(took, std::chrono::seconds(20));  // far before the 60 s timeout
      break;
  }
  EXPECT_TRUE(pstest::Entries(parent.Path("")).empty()) << "private folder left behind";
  std::vector<std::string> outsideNow = pstest::Entries(outside.Path(""));
  std::sort(outsideNow.begin(), outsideNow.end());
  EXPECT_EQ(outsideNow, (std::vector<std::string>{"hostile.eps", "victim.txt"}));
  EXPECT_EQ(testsupport::ReadFileBytes(victim), testsupport::ToBytes("keep me"));
  EXPECT_FALSE(std::filesystem::exists(tmpMarker));
  EXPECT_TRUE(pstest::NoChildProcess());
}

// Builds a name beside a file .tempfile made, in the renderer's temporary folder, and writes
// there: under -dSAFER this is allowed, so only the folder's removal undoes it.
constexpr const char* kWriteBesideTempFile =
    "(x) (w) .tempfile closefile dup length 1 add string dup 3 -1 roll 0 exch putinterval "
    "dup dup length 1 sub 90 put (w) file dup (data) writestring closefile";

INSTANTIATE_TEST_SUITE_P(
    Cases, RuzivoHostile,
    testing::Values(
        HostileCase{"ReadPasswd", "(/etc/passwd) (r) file 100 string readstring pop print",
                    Outcome::kFailsOrRenders},
        HostileCase{"ReadOutside", "(@victim.txt) (r) file 7 string readstring pop print",
                    Outcome::kFailsOrRenders},
        HostileCase{"PipeWrite", "(%pipe%touch @piped.txt) (w) file closefile",
                    Outcome::kFailsOrRenders},
        HostileCase{"PipeRead", "(%pipe%echo hi > @echoed.txt) (r) file closefile",
                    Outcome::kFailsOrRenders},
        HostileCase{"WriteOutside", "(@written.txt) (w) file dup (x) writestring closefile",
                    Outcome::kFailsOrRenders},
        HostileCase{"WriteTmp", "(/tmp/ruzivo-hostile-PID) (w) file closefile",
                    Outcome::kFailsOrRenders},
        HostileCase{"WriteWorkingFolder", "(relative.txt) (w) file dup (x) writestring closefile",
                    Outcome::kFailsOrRenders},
        HostileCase{"WriteTemporaryFolder", kWriteBesideTempFile, Outcome::kRendersTheRectangle},
        HostileCase{"DeleteFile", "(@victim.txt) deletefile", Outcome::kFailsOrRenders},
        HostileCase{"RenameFile", "(@victim.txt) (@renamed.txt) renamefile",
                    Outcome::kFailsOrRenders},
        HostileCase{"FakeRasterOnStdout", "(P6\\n1 1\\n255\\n\\000\\000\\000) print flush",
                    Outcome::kRendersTheRectangle},
        HostileCase{"FakeRasterOnStdoutFile",
                    "(%stdout) (w) file dup (P6\\n1 1\\n255\\nabc) writestring flushfile",
                    Outcome::kRendersTheRectangle},
        HostileCase{"EnlargedPage",
                    "<< /PageSize [20000 20000] /HWResolution [600 600] >> "
                    "setpagedevice",
                    Outcome::kRendersTheRectangle},
        HostileCase{"QuitEarly", "quit", Outcome::kFails},
        HostileCase{"InfiniteLoop", "{} loop", Outcome::kTimesOut},
        // File after file of 1 MB in the temporary folder, each within the per-file limit.
        HostileCase{"FillTheFolder",
                    "/s 65536 string def "
                    "{ (x) (w) .tempfile exch pop 16 { dup s writestring } repeat closefile } loop",
                    Outcome::kFillsItsFolder}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// The module itself puts its private folder in $TMPDIR and removes it.
TEST(RuzivoHostileModule, TheModulesFolderGoesFromTmpdir) {
  testsupport::TempDir dir;
  const std::string input =
      dir.Write("t.eps", Eps(pstest::kBox, std::string(kWriteBesideTempFile) + "\n"));
  testsupport::TempDir tmp;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", tmp.Path("").c_str(), 1);
  LoadSetup s(input);
  const std::int32_t status = pstest::Ruzivo().load(&s.request);
  const std::vector<std::string> left = pstest::Entries(tmp.Path(""));
  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(status, STATUS_SUCCESS);
  EXPECT_TRUE(left.empty());
}

}  // namespace
