// The interrupt's side of the pending outputs: whatever step each output of each thread is
// at when the interrupt discards them all, nothing is left once the process ends right after.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "system/output_file.h"
#include "test_support.h"

namespace {

using testsupport::TempDir;

constexpr int kTrials = 20;
constexpr int kWorkers = 15;

std::size_t PendingFolders(const std::string& folder) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".part-") != std::string::npos) ++count;
  }
  return count;
}

// One save's steps, as the save road takes them: the private folder and its file, the file
// closed and written again by name (as the EPS module writes it), a while of writing, the
// commit. Ends at the first refusal.
void SaveOver(const std::string& folder, int worker, const std::atomic<bool>& stop) {
  for (int i = 0; !stop.load(); ++i) {
    host::PendingOutput out;
    const std::string target = folder + "/" + std::to_string(worker) + "-" + std::to_string(i);
    if (!out.Create(target + ".eps").ok() || !out.CloseStream().ok()) return;
    std::FILE* byName = std::fopen(out.temporaryPath().c_str(), "wb");
    if (byName == nullptr) return;
    std::fputs("%!PS-Adobe-3.0 EPSF-3.0\n", byName);
    std::fclose(byName);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!out.Commit().ok()) return;
  }
}

TEST(InterruptedOutputs, DiscardingAllLeavesNoPendingFolderWhateverStepEachIsAt) {
  TempDir dir;
  std::mt19937 random(22);
  for (int trial = 0; trial < kTrials; ++trial) {
    const std::string folder = dir.Path("trial" + std::to_string(trial));
    std::filesystem::create_directory(folder);
    const auto moment = std::chrono::microseconds(500 + random() % 5000);
    const pid_t child = ::fork();
    if (child == 0) {
      // What the interrupt thread does, then the end of the process at once, as the signal
      // ends it: the threads stop wherever they are and no destructor runs.
      std::atomic<bool> stop{false};
      std::vector<std::thread> workers;
      for (int w = 0; w < kWorkers; ++w) workers.emplace_back(SaveOver, folder, w, std::cref(stop));
      std::this_thread::sleep_for(moment);
      host::PendingOutput::DiscardAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the run's folder goes
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(PendingFolders(folder), 0u) << "trial " << trial << " at " << moment.count() << " us";
  }
}

}  // namespace
