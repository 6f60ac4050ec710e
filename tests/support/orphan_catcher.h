// Catches the processes a renderer leaves behind: while held, the test process is a child
// subreaper, so that anything started below it whose parent ends becomes the test's child
// (alive or a zombie) instead of init's. POSIX (Linux) only.
#ifndef RUDUZU_ORPHAN_CATCHER_H
#define RUDUZU_ORPHAN_CATCHER_H

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

class OrphanCatcher {
 public:
  OrphanCatcher() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~OrphanCatcher() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    Leftovers();
  }
  OrphanCatcher(const OrphanCatcher&) = delete;
  OrphanCatcher& operator=(const OrphanCatcher&) = delete;

  // The test's children now, as "PID NAME STATE" each, empty when there is none; they are
  // killed and reaped.
  static std::string Leftovers() {
    std::string found;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
      std::ifstream list(task.path() / "children");
      for (long pid = 0; list >> pid;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        found += line.substr(0, line.find(')') + 3) + "; ";
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
      }
    }
    return found;
  }
};

}  // namespace testsupport

#endif  // RUDUZU_ORPHAN_CATCHER_H
