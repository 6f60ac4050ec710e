// fork() for a program about to be exec'd, with the child, when asked, the first process of a
// PID namespace of its own. When that process ends, however it ends (killed by SIGKILL
// included), the kernel ends every process below it and reaps them itself: nothing it started
// outlives it or is left as a zombie for init, whatever it does meanwhile. bubblewrap runs
// there: its own second process and the confined program stay below it. A user other than
// root gets a user namespace around it that maps only the user's own ids, and a mount
// namespace gives it a /proc of its PID namespace. Where the system refuses the namespaces, a
// plain fork. The child dies with its parent.
// POSIX (Linux) only.
#ifndef RUDUZU_PROCESS_NAMESPACE_H
#define RUDUZU_PROCESS_NAMESPACE_H

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace processns {

// A child that Fork started. In the parent, `gate` is kept open until the child has exec'd
// (its end of a pipe the child reads); in the child, the child's end, for ChildMayGoOn.
struct Forked {
  pid_t pid = -1;  // 0 in the child, -1 when nothing started
  int gate = -1;
  bool ownNamespace = false;  // the child leads a PID namespace of its own
};

namespace detail {

inline bool WriteWhole(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// The child's user namespace maps the user's own ids and nothing else.
inline bool MapOwnIds(pid_t child) {
  const std::string folder = "/proc/" + std::to_string(child);
  const std::string user = std::to_string(::geteuid());
  const std::string group = std::to_string(::getegid());
  return WriteWhole(folder + "/uid_map", user + " " + user + " 1\n") &&
         WriteWhole(folder + "/setgroups", "deny") &&
         WriteWhole(folder + "/gid_map", group + " " + group + " 1\n");
}

// The first fields of the kernel's struct clone_args.
struct CloneArguments {
  std::uint64_t flags = 0;
  std::uint64_t pidfd = 0;
  std::uint64_t childTid = 0;
  std::uint64_t parentTid = 0;
  std::uint64_t exitSignal = SIGCHLD;
  std::uint64_t stack = 0;
  std::uint64_t stackSize = 0;
  std::uint64_t tls = 0;
};

constexpr std::uint64_t kNewPidNamespace = 0x20000000;    // CLONE_NEWPID
constexpr std::uint64_t kNewUserNamespace = 0x10000000;   // CLONE_NEWUSER
constexpr std::uint64_t kNewMountNamespace = 0x00020000;  // CLONE_NEWNS

// Writes the byte that lets the child go on. A child killed before it read it (an interrupt's
// clean-up ends every child of the process) has closed its end: the write then fails with
// EPIPE instead of raising SIGPIPE, which would end the host.
inline void LetGoOn(int gate) {
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  const char go = 1;
  if (::write(gate, &go, 1) < 0 && errno == EPIPE && sigismember(&before, SIGPIPE) == 0) {
    const struct timespec now = {0, 0};
    ::sigtimedwait(&pipeSignal, nullptr, &now);  // this thread's SIGPIPE, pending: taken
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// As fork, without the C library's handlers: the child makes only system calls until exec.
inline pid_t CloneInNewNamespace() {
#ifdef SYS_clone3
  CloneArguments arguments;
  arguments.flags =
      kNewPidNamespace | kNewMountNamespace | (::geteuid() != 0 ? kNewUserNamespace : 0);
  return static_cast<pid_t>(::syscall(SYS_clone3, &arguments, sizeof arguments));
#else
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace detail

// Starts the child, with `ownNamespace` in PID and mount namespaces of its own where the system
// allows them. The child goes on only once its namespaces are ready; the parent then keeps
// `gate` open until the child has exec'd, and closes it.
inline Forked Fork(bool ownNamespace) {
  Forked forked;
  int gate[2];
  if (::pipe2(gate, O_CLOEXEC) != 0) return forked;
  pid_t pid = -1;
  if (ownNamespace) {
    pid = detail::CloneInNewNamespace();
    if (pid > 0 && ::geteuid() != 0 && !detail::MapOwnIds(pid)) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid = -1;
    }
    forked.ownNamespace = pid >= 0;
  }
  if (pid < 0) pid = ::fork();
  if (pid == 0) {
    ::close(gate[1]);
    forked.pid = 0;
    forked.gate = gate[0];
    return forked;
  }
  ::close(gate[0]);
  if (pid < 0) {
    ::close(gate[1]);
    forked.ownNamespace = false;
    return forked;
  }
  detail::LetGoOn(gate[1]);
  forked.pid = pid;
  forked.gate = gate[1];
  return forked;
}

// In the child, before anything else that matters: the child is killed when its parent ends,
// then waits until the parent lets it go on; in a namespace of its own, it mounts a /proc of
// that namespace over its own copy of the mounts, since what it runs finds its children
// there by the numbers it knows them by. False when the parent is gone (before the death
// signal was armed, or before it let the child go on) or /proc cannot be had: the child
// should _exit.
inline bool ChildMayGoOn(const Forked& child) {
  const int gate = child.gate;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  char go = 0;
  ssize_t got;
  do {
    got = ::read(gate, &go, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1) return false;
  // The parent holds the gate open until the child has exec'd: a hang-up now means it died,
  // perhaps before the death signal was armed.
  struct pollfd open = {gate, 0, 0};
  if (::poll(&open, 1, 0) != 0) return false;
  ::close(gate);
  if (child.ownNamespace) {
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) return false;
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace processns

#endif  // RUDUZU_PROCESS_NAMESPACE_H
