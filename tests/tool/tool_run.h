// Running the ruduzu program from the tool suites as users' scripts run it: arguments,
// standard input from a file, standard output and error captured.
#ifndef RUDUZU_TESTS_TOOL_RUN_H
#define RUDUZU_TESTS_TOOL_RUN_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"

namespace testsupport::tool {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string BinDir() {
  const char* dir = std::getenv("RUDUZU_TEST_BIN_DIR");
  return dir != nullptr ? dir : "";
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with the arguments, standard output and error captured through files;
// standard input is the file `input` when given (a pipe carrying it when `throughPipe`),
// otherwise /dev/null; it runs in `workingFolder` when given.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const TempDir& dir, const std::string& input = "",
                            bool throughPipe = false, const std::string& workingFolder = "") {
  const std::string outPath = dir.Path(".stdout"), errPath = dir.Path(".stderr");
  int feed[2] = {-1, -1};
  if (throughPipe && ::pipe(feed) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    std::FILE* out = std::freopen(outPath.c_str(), "wb", stdout);
    std::FILE* err = std::freopen(errPath.c_str(), "wb", stderr);
    if (out == nullptr || err == nullptr) _exit(126);
    if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) _exit(126);
    if (throughPipe) {
      ::dup2(feed[0], STDIN_FILENO);
      ::close(feed[0]), ::close(feed[1]);
    } else {
      const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
      if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  if (throughPipe) {
    ::close(feed[0]);
    // The program may stop reading early (a refusal): its end of the pipe closing is fine.
    const std::string bytes = Slurp(input);
    std::signal(SIGPIPE, SIG_IGN);
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t put = ::write(feed[1], bytes.data() + at, bytes.size() - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    ::close(feed[1]);
  }
  RunResult run;
  int status = 0;
  waitpid(child, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(outPath);
  run.err = Slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

inline RunResult Ruduzu(const std::vector<std::string>& arguments, const TempDir& dir) {
  return RunProgram(BinDir() + "/ruduzu", arguments, dir);
}

inline bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool HaveModule(const std::string& file) {
  return std::filesystem::exists(BinDir() + "/" + file);
}

// A binary EPS file with a colour TIFF preview, made by ruduzu_samplegen at `path`; false
// when the generator or the TIFF sibling is not built.
inline bool MakeTiffPreviewEps(const TempDir& dir, const std::string& path) {
  const std::string samplegen = BinDir() + "/ruduzu_samplegen";
  if (!std::filesystem::exists(samplegen) || !HaveModule("Vuzari.so")) return false;
  return RunProgram(samplegen, {"eps", path, "--sample-tiff"}, dir).exitCode == 0;
}

// The same with PostScript that never ends (Ghostscript runs until it is ended); false when
// the generator, the TIFF sibling or the PostScript sibling is not built.
inline bool MakeNeverEndingTiffPreviewEps(const TempDir& dir, const std::string& path) {
  const std::string samplegen = BinDir() + "/ruduzu_samplegen";
  if (!std::filesystem::exists(samplegen) || !HaveModule("Vuzari.so") || !HaveModule("Ruzivo.so")) {
    return false;
  }
  const std::string never =
      dir.Write(".never.ps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n{ } loop\n");
  return RunProgram(samplegen, {"eps", path, "--sample-tiff", "--ps", never}, dir).exitCode == 0;
}

}  // namespace testsupport::tool

#endif  // RUDUZU_TESTS_TOOL_RUN_H
