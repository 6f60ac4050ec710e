// ruduzu load and ruduzu save: one file each way.
#include <cstdio>

#include "commands.h"

namespace cli {

int RunLoad(const Options& options) {
  const std::string& input = options.files.front();
  const std::string format =
      options.rasterFormat ? host::RasterFormatExtension(*options.rasterFormat) : "";
  const ruduzu::Result r = ruduzu::LoadToFile(input, options.output, options.load, format);
  if (r.ok()) return kExitSuccess;
  std::fprintf(stderr, "%s\n", FailureLine(input, r).c_str());
  return kExitFailure;
}

int RunSave(const Options& options) {
  const std::string& input = options.files.front();
  bool reduced = false;
  const ruduzu::Result r = ruduzu::SaveFile(input, options.output, &reduced);
  if (reduced) std::fprintf(stderr, "%s\n", PrecisionNote(input).c_str());
  if (r.ok()) return kExitSuccess;
  std::fprintf(stderr, "%s\n", FailureLine(input, r).c_str());
  return kExitFailure;
}

}  // namespace cli
