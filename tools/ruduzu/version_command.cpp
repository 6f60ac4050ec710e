// ruduzu version: the versions of the tool, the module and kernel it runs, the libraries it
// writes images with, and what the sibling filters will find.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "codecs/image_codecs.h"
#include "commands.h"
#include "confinement.h"
#include "roads/eps_module.h"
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
  const host::EpsModule* module = nullptr;
  const host::HostResult loaded = host::GetEpsModule(&module);
  if (loaded.ok()) {
    std::printf("module Ruduzu %s (%s)\nkernel Zazuze %s\n", kToolVersion, module->path.c_str(),
                kToolVersion);
    const std::filesystem::path folder = std::filesystem::path(module->path).parent_path();
    std::printf("sibling filters: PostScript %s, TIFF %s, WMF %s\n", Presence(folder, "Ruzivo.so"),
                Presence(folder, "Vuzari.so"), Presence(folder, "Ravodu.so"));
  } else {
    std::printf("module Ruduzu: not loaded (%s)\nkernel Zazuze %s\n",
                host::DescribeResult(loaded).c_str(), kToolVersion);
  }
  const host::ImageCodecs* codecs = nullptr;
  const host::HostResult images = host::GetImageCodecs(&codecs);
  if (images.ok()) {
    std::printf("%s", codecs->libraryVersions().c_str());
  } else {
    std::printf("image libraries: not loaded (%s)\n", host::DescribeResult(images).c_str());
  }
  std::printf("libwmf %s\n", kWmfVersion);
  const std::string gs = GhostscriptVersion();
  std::printf("Ghostscript %s\n", gs.empty() ? "not found" : gs.c_str());
  // The same probe as the siblings make before they start Ghostscript or the WMF player.
  const std::string& bubblewrap = confinement::Bubblewrap();
  if (!bubblewrap.empty()) {
    std::printf("confinement: bubblewrap (%s) around Ghostscript and the WMF player\n",
                bubblewrap.c_str());
  } else {
    std::printf(
        "confinement: none (bubblewrap is not installed, cannot run here, or "
        "RUDUZU_CONFINEMENT=off); renderers run under time and resource limits only\n");
  }
  return kExitSuccess;
}

}  // namespace cli
