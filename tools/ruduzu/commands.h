// The commands of ruduzu. Each returns the process's exit status (0 success, 1 failure) and
// reports each failed file on standard error as "ruduzu: FILE: status N (NAME): reason".
#ifndef RUDUZU_COMMANDS_H
#define RUDUZU_COMMANDS_H

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ruduzu/ruduzu.h"
#include "tool_options.h"

namespace cli {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int RunInfo(const Options& options);
// True when identifying the files may start a child process (the WMF preview of a binary EPS
// file is measured by playing it; standard input is not looked at): the run must then end
// children on an interrupt. Reads the first bytes of each regular file (ruduzu::KindOfFile).
bool InfoMayStartChildren(const Options& options);
int RunLoad(const Options& options);
int RunSave(const Options& options);
int RunConvert(const Options& options);

// An input as the library takes it: a name, or for "-" standard input, read whole into
// `piped` (whose failure is then the result) and named by StandardInput::kPath.
ruduzu::Result InputPath(const std::string& file, const Options& options,
                         std::optional<ruduzu::StandardInput>* piped, std::string* path);
// Prints the versions of the tool, the module, the kernel and the libraries found.
int RunVersion();

// "ruduzu: FILE: status N (NAME): reason".
std::string FailureLine(const std::string& file, const ruduzu::Result& result);
// "ruduzu: FILE: warning: TEXT", for a fallback road taken.
std::string WarningLine(const std::string& file, const std::string& warning);
// Prints each warning's line on standard error.
void PrintWarnings(const std::string& file, const std::vector<std::string>& warnings);
// "ruduzu: FILE: note: 16-bit samples were scaled to 8 bits".
std::string PrecisionNote(const std::string& file);

// Flushes what the command printed on standard output. The first failure is remembered with
// what the system said of it, for StandardOutputResult.
void FlushStandardOutput();
// Success when everything printed on standard output has landed (flushed here first); else
// why not: closed at start-up, or what the system said ("no space left on device (standard
// output)").
ruduzu::Result StandardOutputResult();

}  // namespace cli

#endif  // RUDUZU_COMMANDS_H
