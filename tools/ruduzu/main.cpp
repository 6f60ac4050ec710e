// ruduzu: the command-line host over the EPS module (see `ruduzu --help`).
#include <cstdio>
#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli_options.h"
#include "commands.h"
#include "help_text.h"

namespace {

#if defined(__GLIBC__)
// Blocks up to this size come from the heap, and up to this much free memory stays at its
// top: a convert run's jobs then reuse the last job's pages instead of giving them back and
// faulting them in again (about a hundred pages a PNG job).
constexpr int kHeapBlockLimitBytes = 4 << 20;
constexpr int kHeapKeptFreeBytes = 64 << 20;
// A heap grows by at least this much past what a block needs: each growth of a job thread's
// heap is a change of the process's mappings, which stops the other threads' page faults
// while it lasts, and convert's jobs grow theirs at once. Room grown and not yet used is only
// addresses: pages are taken as they are first written.
constexpr int kHeapGrowthBytes = 8 << 20;
#endif

void KeepFreedMemoryForTheNextJob() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kHeapBlockLimitBytes);
  mallopt(M_TRIM_THRESHOLD, kHeapKeptFreeBytes);
  mallopt(M_TOP_PAD, kHeapGrowthBytes);
#endif
}

// What a command printed must have landed: a full disk or a closed standard output fails a
// run that would otherwise succeed, as any other output would.
int EndStandardOutput(int status) {
  if (status != cli::kExitSuccess) return status;
  const ruduzu::Result r = cli::StandardOutputResult();
  if (r.ok()) return status;
  std::fprintf(stderr, "%s\n", cli::FailureLine("-", r).c_str());
  return cli::kExitFailure;
}

int RunCommand(const cli::Options& options) {
  switch (options.command) {
    case cli::Command::kHelp: {
      const cli::Command about = options.helpFor;
      const std::string text =
          about == cli::Command::kHelp ? cli::ToolHelp() : cli::CommandHelp(about);
      std::fputs(text.c_str(), stdout);
      return cli::kExitSuccess;
    }
    case cli::Command::kVersion:
      return cli::RunVersion();
    case cli::Command::kInfo:
      return cli::RunInfo(options);
    case cli::Command::kLoad:
      return cli::RunLoad(options);
    case cli::Command::kSave:
      return cli::RunSave(options);
    case cli::Command::kConvert:
      return cli::RunConvert(options);
  }
  return cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: none may take the place of a closed standard stream.
  ruduzu::OpenClosedStandardStreams();
  KeepFreedMemoryForTheNextJob();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const cli::ParseResult parsed = cli::ParseCommandLine(arguments);
  if (!parsed.options) {
    std::fprintf(stderr, "ruduzu: %s\n%s\n", parsed.error.c_str(), parsed.usage.c_str());
    return cli::kExitUsage;
  }
  // Only loads render, in siblings that make their private folders inside the run's folder:
  // a convert makes it at once, a load once it knows its input may render. An info run that
  // starts no child leaves nothing to clean up: it skips the interrupt thread, which costs a
  // process a few milliseconds on a busy machine (its exit waits for that thread to be
  // scheduled).
  const cli::Command command = parsed.options->command;
  if (command != cli::Command::kInfo || cli::InfoMayStartChildren(*parsed.options)) {
    ruduzu::HandleInterrupts(command == cli::Command::kConvert);
  }
  return EndStandardOutput(RunCommand(*parsed.options));
}
