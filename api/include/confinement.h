// Confinement of the renderer programs (Ghostscript, the WMF player) in bubblewrap, when it is
// installed and works on this machine: a read-only view of /usr and the few system files the
// renderers read (see Arguments), fresh /dev, /proc and /tmp, no network, new PID, IPC and UTS
// namespaces, no terminal device (/dev/tty is /dev/null there) and death with its parent; one
// folder at most is writable. bubblewrap is started as the first process of a PID namespace of
// its own where the system allows it (OwnNamespace, process_namespace.h), so that ending it ends
// and reaps everything below it; the confined processes also stay in bubblewrap's process group.
// Elsewhere the programs run under their resource limits alone. RUDUZU_CONFINEMENT=off turns it
// off. POSIX only; each module that includes it probes once, on first use.
#ifndef RUDUZU_CONFINEMENT_H
#define RUDUZU_CONFINEMENT_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "process_namespace.h"

namespace confinement {

inline constexpr const char* kDisableVariable = "RUDUZU_CONFINEMENT";
inline constexpr const char* kBubblewrapPaths[] = {"/usr/bin/bwrap", "/bin/bwrap"};

// System folders at the root that merged-/usr systems make links into /usr: each is made the
// same link inside, or bound read-only where it is a real folder.
inline constexpr const char* kRootProgramFolders[] = {"/bin",   "/sbin",  "/lib",
                                                      "/lib32", "/lib64", "/libx32"};
// What the renderers read besides /usr, each bound read-only where it exists: the loader's
// cache, the font configuration and its cache, and the font map that Debian's Ghostscript
// builds from the installed fonts. Nothing else of /etc or /var.
inline constexpr const char* kReadOnlyExtras[] = {"/etc/ld.so.cache", "/etc/fonts",
                                                  "/var/cache/fontconfig", "/var/lib/ghostscript"};

// The arguments that run `program` confined, up to and including "--": the program's own
// path and arguments follow. The confined view holds /usr, the root's program folders,
// kReadOnlyExtras, fresh /dev, /proc and /tmp, and the program's own folder (read-only, with
// any libraries beside it) when that lies outside /usr; nothing of the users' files, /home,
// /root, the rest of /etc or /var. `writable`, when not empty, is the one folder it may write.
inline std::vector<std::string> Arguments(const std::string& bubblewrap, const std::string& program,
                                          const std::string& writable) {
  // clang-format off
  std::vector<std::string> arguments = {
      bubblewrap, "--die-with-parent", "--unshare-all",
      "--ro-bind", "/usr", "/usr"};
  // clang-format on
  for (const char* folder : kRootProgramFolders) {
    char target[256];
    const ssize_t length = readlink(folder, target, sizeof target - 1);
    if (length > 0) {
      arguments.insert(arguments.end(), {"--symlink", std::string(target, length), folder});
    } else if (access(folder, F_OK) == 0) {
      arguments.insert(arguments.end(), {"--ro-bind", folder, folder});
    }
  }
  for (const char* extra : kReadOnlyExtras) {
    arguments.insert(arguments.end(), {"--ro-bind-try", extra, extra});
  }
  // clang-format off
  arguments.insert(arguments.end(), {
      "--dev", "/dev", "--ro-bind", "/dev/null", "/dev/tty",
      "--proc", "/proc",
      "--tmpfs", "/tmp"});
  // clang-format on
  // The program's real folder (/bin/sh lives in /usr/bin on a merged system).
  std::string folder = program.substr(0, program.rfind('/') + 1);
  if (char* real = realpath(folder.c_str(), nullptr); real != nullptr) {
    folder = std::string(real) + "/";
    std::free(real);
  }
  if (folder.rfind("/usr/", 0) != 0 && folder != "/") {
    arguments.insert(arguments.end(), {"--ro-bind", folder, folder});
  }
  if (!writable.empty()) {
    for (const char* word : {"--bind", "", "", "--chdir", ""}) {
      arguments.push_back(*word != '\0' ? std::string(word) : writable);
    }
  }
  arguments.push_back("--");
  return arguments;
}

namespace detail {

// Runs `true` confined, all output to /dev/null, started as the renderers are: bubblewrap
// works here when it exits 0.
inline bool Works(const std::string& bubblewrap, bool ownNamespace) {
  std::vector<std::string> words = Arguments(bubblewrap, "/bin/true", "");
  words.push_back("/bin/true");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char* const environment[] = {nullptr};
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) return false;
  const processns::Forked child = processns::Fork(ownNamespace);
  if (child.pid == 0) {
    if (!processns::ChildMayGoOn(child)) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd = 0; fd <= 2; ++fd) dup2(devNull, fd);
    execve(bubblewrap.c_str(), argv.data(), environment);
    _exit(127);
  }
  close(devNull);
  if (child.pid < 0) return false;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child.pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  close(child.gate);
  return waited == child.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         child.ownNamespace == ownNamespace;
}

inline bool TurnedOff() {
  const char* setting = std::getenv(kDisableVariable);
  return setting != nullptr && std::strcmp(setting, "off") == 0;
}

struct Found {
  std::string path;           // empty: no confinement
  bool ownNamespace = false;  // bubblewrap runs in a PID namespace of its own (process_namespace.h)
};

inline Found Find() {
  if (TurnedOff()) return {};
  for (const char* path : kBubblewrapPaths) {
    if (access(path, X_OK) != 0) continue;
    for (const bool ownNamespace : {true, false}) {
      if (Works(path, ownNamespace)) return {path, ownNamespace};
    }
    return {};
  }
  return {};
}

inline const Found& Probed() {
  static const Found found = Find();
  return found;
}

}  // namespace detail

// bubblewrap's path when it confines here, else empty. Probed on the first call only.
inline const std::string& Bubblewrap() {
  return detail::Probed().path;
}

// True when bubblewrap is to be started as the first process of a PID namespace of its own
// (processns::Fork): it works so here.
inline bool OwnNamespace() {
  return detail::Probed().ownNamespace;
}

// Why Bubblewrap() is empty, in words for a user: turned off, not installed, or not working.
inline const char* WhyNone() {
  if (detail::TurnedOff()) return "RUDUZU_CONFINEMENT=off";
  for (const char* path : kBubblewrapPaths) {
    if (access(path, X_OK) == 0) return "bubblewrap cannot run here";
  }
  return "bubblewrap is not installed: apt-get install bubblewrap";
}

// A confined program killed by a signal makes bubblewrap exit with 128 + the signal.
inline bool EndedBySignal(int waitStatus, int signal) {
  if (WIFSIGNALED(waitStatus)) return WTERMSIG(waitStatus) == signal;
  return !Bubblewrap().empty() && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 128 + signal;
}

}  // namespace confinement

#endif  // RUDUZU_CONFINEMENT_H
