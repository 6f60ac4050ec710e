// Looks programs up in the absolute entries of a PATH-style list, never in relative ones.
#include "renderer_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace postscript {
namespace {

// Tries a program name against each folder of the search list in order and returns the first
// match; nothing is cached, so every call sees the current environment and disk.
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

}  // namespace

std::string ProgramSearchPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : kDefaultSearchPath;
}

std::string FindProgram(const std::string& program, const std::string& searchPath) {
  if (program.empty() || program.find('/') != std::string::npos) return std::string();
  std::size_t at = 0;
  while (at <= searchPath.size()) {
    std::size_t end = searchPath.find(':', at);
    if (end == std::string::npos) end = searchPath.size();
    const std::string folder = searchPath.substr(at, end - at);
    // Stepping past the colon also ends the loop: for "/bin", end is 4 and at becomes 5, beyond
    // the size.
    at = end + 1;
    if (folder.empty() || folder[0] != '/') continue;  // relative entries are never searched
    const std::string candidate = folder + "/" + program;
    struct stat info;
    // Directories usually pass X_OK too, hence the regular-file test; stat follows symbolic links,
    // so a link to a program counts.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::string();
}

bool RendererInstalled() {
  return !FindProgram(kRendererProgram, ProgramSearchPath()).empty();
}

}  // namespace postscript
