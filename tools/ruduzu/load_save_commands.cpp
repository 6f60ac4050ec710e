// ruduzu load and ruduzu save: one file each way.
#include <cstdio>

#include "commands.h"

namespace cli {
namespace {

// save --json: what info says of the EPS written, with the save's warnings.
int PrintSavedInfo(const Options& options, const std::vector<std::string>& warnings) {
  if (options.output == "-") return kExitSuccess;  // standard output holds the EPS itself
  ruduzu::Info info;
  const ruduzu::Result r = ruduzu::Identify(options.output, options.load, &info);
  info.warnings.insert(info.warnings.begin(), warnings.begin(), warnings.end());
  std::printf("%s\n", ruduzu::InfoJson(info).c_str());
  if (r.ok()) return kExitSuccess;
  std::fprintf(stderr, "%s\n", FailureLine(options.output, r).c_str());
  return kExitFailure;
}

// The one input of load or save as the library takes it, with options that gather warnings.
struct OneInput {
  explicit OneInput(const Options& given) : options(given.load) {
    options.warnings = &warnings;
    ready = InputPath(given.files.front(), given, &piped, &path);
  }
  std::optional<ruduzu::StandardInput> piped;
  std::string path;
  std::vector<std::string> warnings;
  ruduzu::Options options;
  ruduzu::Result ready;  // a failure here (standard input refused) is the command's
};

// True unless the input is a file the module loads on its own road (a hex image), which
// starts no renderer or player.
bool LoadMayStartChildren(const OneInput& in) {
  if (in.piped) return true;
  ruduzu::Options probe = in.options;
  probe.warnings = nullptr;
  ruduzu::Info info;
  return !ruduzu::Identify(in.path, probe, &info).ok() || info.road != "hex-image";
}

}  // namespace

int RunLoad(const Options& options) {
  ruduzu::ShareRendererMemory(options.memoryLimit, 1);
  const std::string& input = options.files.front();
  const std::string format = options.rasterFormat.value_or("");
  OneInput in(options);
  ruduzu::Result r = in.ready;
  // The run's folder holds the renderers' private folders, so that an interrupt removes
  // them; making and removing it costs a load of a hex image half a millisecond for nothing.
  if (r.ok() && LoadMayStartChildren(in)) ruduzu::MakeRunFolder();
  if (r.ok()) r = ruduzu::LoadToFile(in.path, options.output, in.options, format);
  if (!options.quiet) PrintWarnings(input, in.warnings);
  if (r.ok()) return kExitSuccess;
  std::fprintf(stderr, "%s\n", FailureLine(input, r).c_str());
  return kExitFailure;
}

int RunSave(const Options& options) {
  const std::string& input = options.files.front();
  bool reduced = false;
  OneInput in(options);
  ruduzu::Result r = in.ready;
  if (r.ok()) r = ruduzu::SaveFile(in.path, options.output, in.options, &reduced);
  if (!options.quiet) {
    if (reduced) std::fprintf(stderr, "%s\n", PrecisionNote(input).c_str());
    PrintWarnings(input, in.warnings);
  }
  if (r.ok() && options.json) return PrintSavedInfo(options, in.warnings);
  if (r.ok()) return kExitSuccess;
  std::fprintf(stderr, "%s\n", FailureLine(input, r).c_str());
  return kExitFailure;
}

}  // namespace cli
