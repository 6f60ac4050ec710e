// Another user of the machine against the host's outputs: a racer that watches the target's
// folder and swaps what appears there for links to a file of the victim's.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "roads/save_job.h"
#include "system/output_file.h"
#include "test_support.h"

namespace {

using testsupport::TempDir;

// At least kRaceTries saves, and more until the racer has got kWantedSwaps swaps in (it is
// a thread that a loaded machine may not run in time), up to kMaxRaceTries.
constexpr int kRaceTries = 25;
constexpr int kWantedSwaps = 5;
constexpr int kMaxRaceTries = 2000;

// Does what another user can do in a folder both may write (no sticky bit): rename, replace
// and link the entries of the folder itself, never the inside of a private folder.
class Racer {
 public:
  Racer(const std::string& folder, const std::string& victimFolder)
      : folder_(folder), victimFolder_(victimFolder), fd_(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
    thread_ = std::thread([this] { Run(); });
  }
  ~Racer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int swaps() const { return swaps_; }

 private:
  void Run() {
    alignas(inotify_event) char events[4096];
    while (!stop_) {
      const ssize_t got = ::read(fd_, events, sizeof events);
      if (got <= 0) {
        std::this_thread::yield();
        continue;
      }
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0 || std::strstr(event->name, ".part") == nullptr) continue;
        Swap(folder_ + "/" + event->name);
      }
    }
  }
  void Swap(const std::string& entry) {
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return;
    const std::string bait = entry + ".bait";
    if (S_ISREG(st.st_mode)) {
      // A file: a link to the victim's file under its name.
      if (::symlink((victimFolder_ + "/out.eps").c_str(), bait.c_str()) == 0 &&
          ::rename(bait.c_str(), entry.c_str()) == 0) {
        ++swaps_;
      }
    } else if (S_ISDIR(st.st_mode)) {
      // A folder: moved aside, and a link to the victim's folder put in its place.
      if (::rename(entry.c_str(), bait.c_str()) == 0 &&
          ::symlink(victimFolder_.c_str(), entry.c_str()) == 0) {
        ++swaps_;
      }
    }
  }

  std::string folder_;
  std::string victimFolder_;
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<int> swaps_{0};
  std::thread thread_;
};

TEST(HostileNeighbour, ASwappingRacerNeverReachesTheVictimsFile) {
  TempDir shared;
  TempDir victim;
  const std::string precious = victim.Write("out.eps", "precious");
  std::string pgm = "P5\n100000 1\n255\n";
  pgm.append(100000, '\x40');
  const std::string in = victim.Write("in.pgm", pgm);
  const std::string target = shared.Path("out.eps");
  int swaps = 0;
  {
    Racer racer(shared.Path(""), victim.Path(""));
    for (int i = 0; i < kRaceTries || (racer.swaps() < kWantedSwaps && i < kMaxRaceTries); ++i) {
      host::SaveToEps(in, target, nullptr);  // may fail: the racer is in the way
      ASSERT_EQ(testsupport::ReadFileBytes(precious), testsupport::ToBytes("precious")) << i;
      struct stat st {};
      if (::lstat(target.c_str(), &st) == 0) {
        ASSERT_TRUE(S_ISREG(st.st_mode)) << i;
      }
      std::filesystem::remove(target);
    }
    swaps = racer.swaps();
  }
  EXPECT_GT(swaps, 0);  // the racer did get its swaps in
}

TEST(HostileNeighbour, ThePendingOutputLivesInAFolderOnlyItsOwnerCanEnter) {
  TempDir dir;
  host::PendingOutput out;
  ASSERT_TRUE(out.Create(dir.Path("out.eps")).ok());
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path(""))) {
    ++entries;
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
  EXPECT_EQ(entries, 1u);
  out.Discard();
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path("")));
}

}  // namespace
