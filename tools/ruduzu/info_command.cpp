// ruduzu info: what identification says of each file, as text or one JSON object a line.
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "commands.h"
#include "option_table.h"

namespace cli {

bool InfoMayStartChildren(const Options& options) {
  for (const std::string& file : options.files) {
    // Without blocking: a FIFO among the inputs is refused later, never waited for here.
    if (file == "-" || ruduzu::KindOfFile(file) == ruduzu::FileKind::kBinaryEps) return true;
  }
  return false;
}

// Lines that name files are printed with control bytes escaped: a name or a message holding
// a newline or an escape sequence must not forge lines or drive the terminal.
std::string FailureLine(const std::string& file, const ruduzu::Result& result) {
  return ruduzu::EscapeForTerminal("ruduzu: " + file + ": " + ruduzu::Describe(result));
}

std::string WarningLine(const std::string& file, const std::string& warning) {
  std::string words = warning;
  // The grey save's warning names the option that keeps the colour.
  if (warning == ruduzu::kColourSavedAsGrey) {
    words += ruduzu::kColourOptionHint;
    const OptionSpec* option = OptionOfSetting("colour");
    words.replace(words.find("{colour}"), 8, option != nullptr ? option->name : "colour");
  }
  return ruduzu::EscapeForTerminal("ruduzu: " + file + ": warning: " + words);
}

void PrintWarnings(const std::string& file, const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) std::fprintf(stderr, "%s\n", WarningLine(file, w).c_str());
}

namespace {

// What the system said of the first flush of standard output that failed; -1 before one.
int standardOutputError = -1;

}  // namespace

void FlushStandardOutput() {
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (failed && standardOutputError < 0) standardOutputError = errno;
}

ruduzu::Result StandardOutputResult() {
  FlushStandardOutput();
  if (standardOutputError < 0) return {};
  ruduzu::Result r = ruduzu::CheckStandardOutput();
  if (r.ok()) r = ruduzu::WriteRefused(standardOutputError, "standard output");
  if (r.reason.empty()) r.reason = "writing standard output failed";
  return r;
}

std::string PrecisionNote(const std::string& file) {
  return ruduzu::EscapeForTerminal("ruduzu: " + file +
                                   ": note: samples of more than 8 bits were scaled to 8 bits");
}

ruduzu::Result InputPath(const std::string& file, const Options& options,
                         std::optional<ruduzu::StandardInput>* piped, std::string* path) {
  *path = file;
  if (file != "-") return {};
  piped->emplace(options.stdinLimit, options.load.spelling);
  *path = ruduzu::StandardInput::kPath;
  return (*piped)->status();
}

int RunInfo(const Options& options) {
  int failures = 0;
  for (const std::string& file : options.files) {
    const std::string shown = ruduzu::EscapeForTerminal(file);
    ruduzu::Info info;
    ruduzu::PageImages images;
    std::optional<ruduzu::StandardInput> piped;
    std::string path;
    ruduzu::Result r = InputPath(file, options, &piped, &path);
    if (r.ok()) {
      r = ruduzu::Identify(piped ? piped->source(file) : ruduzu::Source::File(path), options.load,
                           &info, &images);
    }
    info.file = file;
    if (!options.quiet) PrintWarnings(file, info.warnings);
    if (options.json) {
      std::printf("%s\n", ruduzu::InfoJson(info, images).c_str());
    } else if (r.ok()) {
      std::printf("%s: format %d, %d x %d, %d bits per pixel, image size %" PRIu64
                  ", compression \"%s\", road %s%s\n",
                  shown.c_str(), info.format, info.width, info.height, info.bitsPerPixel,
                  info.imageSize, ruduzu::EscapeForTerminal(info.compression).c_str(),
                  info.road.c_str(), info.fallback ? " (rendered by the host)" : "");
    }
    FlushStandardOutput();
    if (!r.ok()) {
      ++failures;
      std::fprintf(stderr, "%s\n", FailureLine(file, r).c_str());
    }
  }
  return failures == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace cli
