// A child program run from an argument vector (no shell), standard output on a pipe to us,
// standard input on /dev/null, standard error on /dev/null or into a new file, in a process group
// of its own, with resource limits and every other descriptor closed. The holder kills the group
// and reaps the child.
#ifndef RUZIVO_CHILD_PROCESS_H
#define RUZIVO_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ruzivo {

// A descriptor closed when the holder goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

struct ChildLaunch {
  std::string program;                   // absolute path
  std::vector<std::string> arguments;    // argv[0] first
  std::vector<std::string> environment;  // the whole environment, "NAME=value"
  std::string workingFolder;
  std::string errorPath;                // a new file that receives standard error; empty: /dev/null
  std::uint64_t addressSpaceBytes = 0;  // RLIMIT_AS
  std::uint64_t cpuSeconds = 0;         // RLIMIT_CPU
  std::uint64_t fileSizeBytes = 0;      // RLIMIT_FSIZE
  // The child leads a PID namespace of its own (process_namespace.h): for bubblewrap, so that
  // nothing below it outlives it or is left unreaped.
  bool ownPidNamespace = false;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // STATUS_SUCCESS once the program runs; STATUS_RENDERER_MISSING when it cannot be executed
  // (not there, not executable); STATUS_RENDER_FAILED for other failures.
  std::int32_t Start(const ChildLaunch& launch);
  // The read end of the child's standard output.
  int output() const { return output_.get(); }
  pid_t pid() const { return pid_; }
  // Kills the child's process group, then reaps the child. Safe to call twice.
  void Stop();
  // For a child whose output has ended: waits up to `grace` for it to end by itself, then
  // stops it as Stop does (what is left of its group goes).
  void Finish(std::chrono::milliseconds grace);

 private:
  pid_t pid_ = -1;
  UniqueFd output_;
};

}  // namespace ruzivo

#endif  // RUZIVO_CHILD_PROCESS_H
