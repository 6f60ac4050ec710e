// The interrupt thread: every call cancelled, children found through /proc, killed by
// process group and reaped; once the calls have ended, the outputs and the run's folder go,
// and the signal ends the process.
#include "system/interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "system/cancellation.h"
#include "system/output_file.h"

namespace host {
namespace {

// Rounds of looking for children: one started while the first were being ended is found in
// the next round.
constexpr int kChildRounds = 50;
constexpr auto kRoundPause = std::chrono::milliseconds(10);
// How long the calls under way may take to end once cancelled (their renderers are ended
// and their rows stop at the next one, in a few milliseconds). A call waiting on a pipe's
// reader or writer may never end: its outputs are removed all the same once this has passed.
constexpr auto kCallsEndWait = std::chrono::milliseconds(500);
// Tries at removing the run's folder (a sibling may be making its folder in it).
constexpr int kRunFolderTries = 10;

// The signal being handled, 0 until one comes.
std::atomic<int> interrupting{0};

// The run's folder, made at most once; the interrupt thread reads it under the lock.
std::mutex folderLock;
std::atomic<bool> folderWhenNeeded{false};
std::string& Folder() {
  static std::string folder;
  return folder;
}

sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
  return set;
}

// The process's children, from every thread's list (a child belongs to the thread that
// made it).
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream list(task.path() / "children");
    for (long pid = 0; list >> pid;) children.push_back(static_cast<pid_t>(pid));
  }
  return children;
}

void EndChildren() {
  for (int round = 0; round < kChildRounds; ++round) {
    const std::vector<pid_t> children = Children();
    if (children.empty()) return;
    for (pid_t child : children) {
      ::kill(-child, SIGKILL);  // its group, when it leads one (Ghostscript does)
      ::kill(child, SIGKILL);
    }
    for (pid_t child : children) {
      // Its own thread may reap it first: ECHILD then.
      while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    std::this_thread::sleep_for(kRoundPause);
  }
}

void RemoveRunFolder() {
  std::string folder;
  {
    const std::lock_guard<std::mutex> hold(folderLock);
    folder = Folder();
  }
  if (folder.empty()) return;
  for (int attempt = 0; attempt < kRunFolderTries; ++attempt) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);  // never follows symbolic links
    if (!error || !std::filesystem::exists(folder, error)) return;
  }
}

// At a normal exit. A run whose renders the interrupt has just ended may reach its exit
// first: it then waits for the interrupt thread, which ends the process by the signal.
void AtExit() {
  while (interrupting.load() != 0) ::pause();
  RemoveRunFolder();
}

[[noreturn]] void WaitForInterrupt() {
  const sigset_t set = InterruptSignals();
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  interrupting.store(signal);
  // From here no call starts a road, a fallback or a commit: a render the interrupt ends is
  // no failed road.
  CancelEveryCall();
  // The jobs whose renderers are about to be killed would report them as cancelled: their
  // lines wait on the stream's lock until the process ends. Standard output is taken once
  // the calls have ended, since a load to standard output writes its rows there.
  flockfile(stderr);
  EndChildren();
  WaitForCallsToEnd(kCallsEndWait);
  flockfile(stdout);
  PendingOutput::DiscardAll();
  RemoveRunFolder();
  // Ends by the signal itself, as an uncaught one would.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace

bool MakeRunFolder() {
  const std::lock_guard<std::mutex> hold(folderLock);
  if (!Folder().empty()) return true;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += "/ruduzu-run-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return false;  // mode 0700
  Folder() = buffer.data();
  std::atexit(&AtExit);
  return ::setenv("TMPDIR", Folder().c_str(), 1) == 0;
}

void MakeRunFolderWhenNeeded() {
  folderWhenNeeded.store(true);
}

void NeedRunFolder() {
  if (folderWhenNeeded.load()) MakeRunFolder();
}

bool HandleInterrupts(bool runFolder) {
  const sigset_t set = InterruptSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const bool made = !runFolder || MakeRunFolder();
  std::thread(&WaitForInterrupt).detach();
  return made;
}

const std::string& RunFolder() {
  return Folder();
}

}  // namespace host
