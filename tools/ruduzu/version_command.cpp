// ruduzu version: the versions of the tool, the module and kernel it runs, the libraries it
// writes images with, and what the sibling filters will find.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.h"
#include "tool_version.h"

extern char** environ;

namespace cli {
namespace {

constexpr std::size_t kMaxVersionBytes = 64;

// The first line `gs --version` prints, found on PATH as the PostScript sibling finds it; ""
// when there is none.
std::string GhostscriptVersion() {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "gs";
  char flag[] = "--version";
  char* argv[] = {program, flag, nullptr};
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, "gs", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::string text;
  char buffer[kMaxVersionBytes];
  for (ssize_t got; spawned == 0 && text.size() < kMaxVersionBytes &&
                    (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return "";
  }
  return text.substr(0, text.find('\n'));
}

// "found" or "missing", for a sibling module file next to the EPS module.
const char* Presence(const std::filesystem::path& folder, const char* file) {
  std::error_code error;
  return std::filesystem::exists(folder / file, error) ? "found" : "missing";
}

}  // namespace

int RunVersion() {
  std::printf("ruduzu %s\n", kToolVersion);
  const ruduzu::Components found = ruduzu::FindComponents();
  if (found.module.ok()) {
    std::printf("module Ruduzu %s (%s)\nkernel Zazuze %s\n", kToolVersion, found.modulePath.c_str(),
                kToolVersion);
    const std::filesystem::path folder = std::filesystem::path(found.modulePath).parent_path();
    std::printf("sibling filters: PostScript %s, TIFF %s, WMF %s\n", Presence(folder, "Ruzivo.so"),
                Presence(folder, "Vuzari.so"), Presence(folder, "Ravodu.so"));
  } else {
    std::printf("module Ruduzu: not loaded (%s)\nkernel Zazuze %s\n",
                ruduzu::Describe(found.module).c_str(), kToolVersion);
  }
  if (found.imageLibraries.ok()) {
    std::printf("%s", found.imageLibraryVersions.c_str());
  } else {
    std::printf("image libraries: not loaded (%s)\n",
                ruduzu::Describe(found.imageLibraries).c_str());
  }
  std::printf("libwmf %s\n", kWmfVersion);
  const std::string gs = GhostscriptVersion();
  std::printf("Ghostscript %s\n", gs.empty() ? "not found" : gs.c_str());
  // The same probe as the siblings make before they start Ghostscript or the WMF player.
  if (!found.confinement.empty()) {
    std::printf("confinement: bubblewrap (%s) around Ghostscript and the WMF player\n",
                found.confinement.c_str());
  } else {
    std::printf("confinement: none (%s); renderers run under time and resource limits only\n",
                found.confinementAbsence.c_str());
  }
  return kExitSuccess;
}

}  // namespace cli
