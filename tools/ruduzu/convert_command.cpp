// ruduzu convert: many files in parallel, with a progress bar and a summary.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "commands.h"
#include "convert_plan.h"
#include "convert_report.h"
#include "progress_bar.h"

namespace cli {
namespace {

// The longest list of names read for --files-from.
constexpr std::size_t kMaxNameListBytes = std::size_t{64} << 20;  // 64 MiB
constexpr std::size_t kNameListChunkBytes = 64 * 1024;

// Zero or less asks for one job per hardware thread; that number may be reported as 0, which the
// clamp raises to 1. There are never more jobs than files: 8 asked for 3 files gives 3, and no
// files still gives 1.
int JobCount(int asked, std::size_t work) {
  int jobs = asked;
  if (jobs <= 0) jobs = static_cast<int>(std::thread::hardware_concurrency());
  jobs = std::clamp(jobs, 1, static_cast<int>(ruduzu::FindSetting("jobs").most));
  return static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(jobs), std::max<std::size_t>(work, 1)));
}

using Clock = std::chrono::steady_clock;

std::int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One JSON line on standard output at a time, each whole and flushed as its job ends.
class JsonLines {
 public:
  void Print(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// A job the planner refused returns its refusal before any file is opened. `reduced` is passed on
// only when saving to EPS, and `road` is set only when loading.
ruduzu::Result RunJob(const ConvertJob& job, const Options& options, bool* reduced,
                      std::vector<std::string>* warnings, std::string* road) {
  if (!job.refusal.ok()) return job.refusal;
  // Copied for each job, because the warnings pointer and output root are set on it while the
  // workers share `options`.
  ruduzu::Options load = options.load;
  load.warnings = warnings;
  // The input's relative folder below the output folder is made there, and no link planted
  // below it leads the output out.
  load.outputRoot = options.outputDirectory;
  if (job.direction == Direction::kSaveToEps) {
    return ruduzu::SaveFile(job.input, job.output, load, reduced);
  }
  ruduzu::LoadReport report;
  const ruduzu::Result r = ruduzu::LoadToFile(ruduzu::Source::File(job.input), job.output, load,
                                              options.rasterFormat.value_or("png"), &report);
  *road = report.road;
  return r;
}

// Reads the descriptor to its end into `bytes`; more than kMaxNameListBytes is refused.
ruduzu::Result ReadNames(int descriptor, const std::string& list, std::string* bytes) {
  const std::string what = list == "-" ? std::string("standard input") : "the list";
  for (char chunk[kNameListChunkBytes];;) {
    const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
    // A signal may interrupt the read before any byte arrives; that is neither the end nor a
    // failure.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      return ruduzu::Result{ruduzu::kStatusFileRead,
                            "reading " + what + " failed: " + std::strerror(errno)};
    }
    if (got == 0) return {};
    // Tested before the append, so `bytes` never grows past the limit; a list of exactly that size
    // is still accepted.
    if (bytes->size() + static_cast<std::size_t>(got) > kMaxNameListBytes) {
      return ruduzu::Result{ruduzu::kStatusLimitExceeded, what + " is larger than the limit of " +
                                                              std::to_string(kMaxNameListBytes) +
                                                              " bytes of names"};
    }
    bytes->append(chunk, static_cast<std::size_t>(got));
  }
}

// The names of the --files-from list, or false after a failure line.
bool ReadNameList(const Options& options, std::vector<std::string>* names) {
  std::string bytes;
  ruduzu::Result r;
  if (options.filesFrom == "-") {
    r = ruduzu::CheckStandardInput();
    if (r.ok()) r = ReadNames(STDIN_FILENO, options.filesFrom, &bytes);
  } else {
    const int fd = ::open(options.filesFrom.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      r = ruduzu::Result{ruduzu::kStatusFileOpen, std::strerror(errno)};
    } else {
      r = ReadNames(fd, options.filesFrom, &bytes);
      ::close(fd);
    }
  }
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", FailureLine(options.filesFrom, r).c_str());
    return false;
  }
  *names = SplitNameList(bytes, options.nulSeparated);
  return true;
}

}  // namespace

// Gathers the names, makes the output folder, then plans and converts at the same time. The
// calling thread plans every job in order while the workers already run, and then works as one of
// them. A list that cannot be read or a folder that cannot be made ends the run at once; a failed
// file is only counted, and shows in the exit status.
int RunConvert(const Options& options) {
  const Clock::time_point runStart = Clock::now();
  JsonLines json;
  std::vector<std::string> names = options.files;
  if (!options.filesFrom.empty()) {
    std::vector<std::string> listed;
    if (!ReadNameList(options, &listed)) return kExitFailure;
    names.insert(names.end(), listed.begin(), listed.end());
  }
  // A folder of the tree that cannot be read whole is a failure of the run; the rest go on.
  std::vector<ruduzu::PathResult> unwalked;
  const std::vector<std::string> inputs = GatherInputs(names, options.recursive, &unwalked);
  for (const ruduzu::PathResult& folder : unwalked) {
    std::fprintf(stderr, "%s\n", FailureLine(folder.path, folder.result).c_str());
    if (options.json) json.Print(JobJson(JobReport{folder.path, "", folder.result, "", {}, 0}));
  }
  if (!options.outputDirectory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.outputDirectory, error);
    // The path is asked for as well, so that one which exists but is no directory is refused.
    if (error || !std::filesystem::is_directory(options.outputDirectory)) {
      std::fprintf(stderr, "ruduzu: %s: cannot create the output directory\n",
                   ruduzu::EscapeForTerminal(options.outputDirectory).c_str());
      return kExitFailure;
    }
  }
  ConversionPlanner planner(inputs, options.outputDirectory, options.rasterFormat.value_or("png"),
                            options.keepExtension);
  const std::size_t total = planner.size();
  // The workers start at once and take each job as soon as the main thread has planned it.
  std::vector<ConvertJob> jobs(total);
  std::atomic<std::size_t> planned{0};  // jobs[0, planned) are ready
  const auto awaitPlanned = [&](std::size_t i) {
    // The acquire load pairs with the release store of the planning loop: a worker that sees
    // planned above i also sees jobs[i] complete. The wait sleeps only while the value is still
    // `ready`, so a store made between the load and the wait is not missed.
    for (std::size_t ready = planned.load(std::memory_order_acquire); ready <= i;
         ready = planned.load(std::memory_order_acquire)) {
      planned.wait(ready, std::memory_order_acquire);
    }
  };
  ProgressBar progress(total, ::isatty(STDERR_FILENO) == 1);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};
  std::atomic<std::size_t> warned{0};
  const auto worker = [&] {
    // The atomic increment gives each index to one worker. Each worker's last increment runs past
    // the end: 3 jobs and 2 workers leave next at 5.
    for (std::size_t i = next++; i < total; i = next++) {
      awaitPlanned(i);
      bool reduced = false;
      std::vector<std::string> warnings;
      std::string road;
      const Clock::time_point start = Clock::now();
      const ruduzu::Result r = RunJob(jobs[i], options, &reduced, &warnings, &road);
      const std::int64_t milliseconds = MillisecondsSince(start);
      // Counted even when quiet, so the summary knows of warnings that were not printed.
      if (!warnings.empty()) ++warned;
      if (!options.quiet) {
        if (reduced) progress.Print(PrecisionNote(jobs[i].input));
        for (const std::string& w : warnings) progress.Print(WarningLine(jobs[i].input, w));
      }
      // Failures are printed whether or not quiet is set.
      if (!r.ok()) {
        ++failed;
        progress.Print(FailureLine(jobs[i].input, r));
      }
      if (options.json) {
        // The warnings are moved away here, so this must stay after the loop that prints them.
        json.Print(JobJson(
            JobReport{jobs[i].input, jobs[i].output, r, road, std::move(warnings), milliseconds}));
      }
      progress.Advance(!r.ok());
    }
  };
  std::vector<std::thread> threads;
  // The renderer's part becomes the default of the workers' calls.
  const int count = ruduzu::ShareRendererMemory(options.memoryLimit, JobCount(options.jobs, total));
  // Starts at 1 because the main thread is a worker too: a count of 4 makes three threads. They
  // wait in awaitPlanned until their first job is ready.
  for (int t = 1; t < count; ++t) threads.emplace_back(worker);
  for (std::size_t i = 0; i < total; ++i) {
    // The vector has its full size from the start, so writing this element moves none of those the
    // workers are reading.
    jobs[i] = planner.PlanNext();
    // Stored only after the job is written: i + 1 declares jobs[0] to jobs[i] ready. All waiters
    // are woken, since each may wait for a different index.
    planned.store(i + 1, std::memory_order_release);
    planned.notify_all();
  }
  worker();
  for (std::thread& t : threads) t.join();
  progress.Finish();
  // Read after the joins, when the counters are final. Folders that could not be walked add to the
  // failures but are not part of total: 10 files with 2 failures and 1 such folder give 8
  // converted, 3 failed.
  const RunSummary summary{total - failed.load(), failed.load() + unwalked.size(), warned.load(),
                           MillisecondsSince(runStart)};
  if (options.json) {
    json.Print(SummaryJson(summary));
  } else {
    std::printf("ruduzu convert: %zu converted, %zu failed\n", summary.converted, summary.failed);
  }
  // Warnings do not change the exit status; one failed file or unread folder does.
  return failed == 0 && unwalked.empty() ? kExitSuccess : kExitFailure;
}

}  // namespace cli
