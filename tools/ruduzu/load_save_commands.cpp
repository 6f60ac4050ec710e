// ruduzu load and ruduzu save: one file each way.
#include <cstdio>

#include "commands.h"

namespace cli {

int RunLoad(const Options& options) {
  const std::string& input = options.files.front();
  const std::string format =
      options.rasterFormat ? host::RasterFormatExtension(*options.rasterFormat) : "";
  std::optional<ruduzu::StandardInput> piped;
  std::string path;
  ruduzu::Result r = InputPath(input, options, &piped, &path);
  std::vector<std::string> warnings;
  ruduzu::Options load = options.load;
  load.warnings = &warnings;
  if (r.ok()) r = ruduzu::LoadToFile(path, options.output, load, format);
  PrintWarnings(input, warnings);
  if (r.ok()) return kExitSuccess;
  std::fprintf(stderr, "%s\n", FailureLine(input, r).c_str());
  return kExitFailure;
}

int RunSave(const Options& options) {
  const std::string& input = options.files.front();
  bool reduced = false;
  std::optional<ruduzu::StandardInput> piped;
  std::string path;
  ruduzu::Result r = InputPath(input, options, &piped, &path);
  if (r.ok()) r = ruduzu::SaveFile(path, options.output, options.load, &reduced);
  if (reduced) std::fprintf(stderr, "%s\n", PrecisionNote(input).c_str());
  if (r.ok()) return kExitSuccess;
  std::fprintf(stderr, "%s\n", FailureLine(input, r).c_str());
  return kExitFailure;
}

}  // namespace cli
