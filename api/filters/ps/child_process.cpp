// fork + execve: everything the child needs is prepared before the fork, and between fork
// and exec the child makes only system calls that are safe in a copy of a threaded process.
#include "child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host_status.h"
#include "process_namespace.h"

namespace ruzivo {

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

// A duplicate at 3 or above, so that moving it onto 0, 1 or 2 in the child cannot clobber
// another of the descriptors being moved.
UniqueFd DuplicateHigh(int fd) {
  return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

void SetLimit(int resource, std::uint64_t value) {
  if (value == 0) return;
  struct rlimit limit;
  limit.rlim_cur = static_cast<rlim_t>(value);
  limit.rlim_max = static_cast<rlim_t>(value);
  ::setrlimit(resource, &limit);
}

// Marks every descriptor from 3 up close-on-exec (those the host opened without the flag,
// on any thread, included).
void CloseOthersOnExec() {
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  struct rlimit files;
  rlim_t top = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < top) top = files.rlim_cur;
  for (rlim_t fd = 3; fd < top; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// What the child reports when it cannot run the program: the step that failed and errno.
struct ChildFailure {
  int execStep;  // 1 when execve itself failed, 0 for the set-up before it
  int error;
};

[[noreturn]] void ReportAndExit(int errorReport, int execStep) {
  const ChildFailure failure = {execStep, errno};
  (void)!::write(errorReport, &failure, sizeof failure);
  ::_exit(127);
}

[[noreturn]] void RunChild(const processns::Forked& child, int input, int output, int error,
                           int errorReport, char** argv, char** envp, const char* program,
                           const char* folder, const ChildLaunch& launch) {
  // Killed with its parent, however that ends (even by SIGKILL, which leaves no clean-up).
  if (!processns::ChildMayGoOn(child)) ::_exit(127);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::setpgid(0, 0);
  if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(error, 2) < 0) {
    ReportAndExit(errorReport, 0);
  }
  CloseOthersOnExec();
  SetLimit(RLIMIT_AS, launch.addressSpaceBytes);
  SetLimit(RLIMIT_CPU, launch.cpuSeconds);
  SetLimit(RLIMIT_FSIZE, launch.fileSizeBytes);
  const struct rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);  // no core file in the private folder
  if (::chdir(folder) != 0) ReportAndExit(errorReport, 0);
  ::execve(program, argv, envp);
  ReportAndExit(errorReport, 1);
}

}  // namespace

std::int32_t ChildProcess::Start(const ChildLaunch& launch) {
  if (pid_ > 0 || launch.program.empty() || launch.program[0] != '/' || launch.arguments.empty()) {
    return STATUS_RENDER_FAILED;
  }
  std::vector<std::string> arguments = launch.arguments;
  std::vector<std::string> environment = launch.environment;
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  UniqueFd devNullOpened(::open("/dev/null", O_RDWR | O_CLOEXEC));
  int rasterPipe[2];
  int reportPipe[2];
  if (devNullOpened.get() < 0 || ::pipe2(rasterPipe, O_CLOEXEC) != 0) return STATUS_RENDER_FAILED;
  UniqueFd rasterRead(rasterPipe[0]);
  UniqueFd rasterWriteLow(rasterPipe[1]);
  if (::pipe2(reportPipe, O_CLOEXEC) != 0) return STATUS_RENDER_FAILED;
  UniqueFd reportRead(reportPipe[0]);
  UniqueFd reportWrite(reportPipe[1]);
  UniqueFd devNull = DuplicateHigh(devNullOpened.get());
  UniqueFd rasterWrite = DuplicateHigh(rasterWriteLow.get());
  if (devNull.get() < 0 || rasterWrite.get() < 0) return STATUS_RENDER_FAILED;
  UniqueFd errorFile;
  if (!launch.errorPath.empty()) {
    UniqueFd opened(::open(launch.errorPath.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (opened.get() < 0) return STATUS_RENDER_FAILED;
    errorFile = DuplicateHigh(opened.get());
    if (errorFile.get() < 0) return STATUS_RENDER_FAILED;
  }
  const int errorTarget = errorFile.get() >= 0 ? errorFile.get() : devNull.get();

  const processns::Forked forked = processns::Fork(launch.ownPidNamespace);
  if (forked.pid < 0) return STATUS_RENDER_FAILED;
  if (forked.pid == 0) {
    RunChild(forked, devNull.get(), rasterWrite.get(), errorTarget, reportWrite.get(), argv.data(),
             envp.data(), launch.program.c_str(), launch.workingFolder.c_str(), launch);
  }
  pid_ = forked.pid;
  UniqueFd gate(forked.gate);  // open until the child has exec'd or failed
  ::setpgid(pid_, pid_);       // also set by the child; whichever runs first wins, both agree
  rasterWrite.reset();
  rasterWriteLow.reset();
  errorFile.reset();
  reportWrite.reset();

  // The report pipe closes on a successful exec; a ChildFailure arrives when it failed.
  ChildFailure failure = {0, 0};
  ssize_t got;
  do {
    got = ::read(reportRead.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got != 0) {
    Stop();
    const int e = failure.error;
    const bool missing = got == static_cast<ssize_t>(sizeof failure) && failure.execStep == 1 &&
                         (e == ENOENT || e == EACCES || e == ENOEXEC || e == ENOTDIR || e == ELOOP);
    return missing ? STATUS_RENDERER_MISSING : STATUS_RENDER_FAILED;
  }
  output_ = std::move(rasterRead);
  return STATUS_SUCCESS;
}

void ChildProcess::Finish(std::chrono::milliseconds grace) {
  output_.reset();
  const auto until = std::chrono::steady_clock::now() + grace;
  while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
    // Not reaped yet (WNOWAIT): the group's number stays its own until Stop has killed it.
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 &&
        errno != EINTR) {
      break;
    }
    if (ended.si_pid == pid_) break;
    const struct timespec pause = {0, 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  Stop();
}

void ChildProcess::Stop() {
  output_.reset();
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace ruzivo
