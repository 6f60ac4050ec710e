// ruduzu load and ruduzu save: one file each way.
#include <cerrno>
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
  // Standard input's bytes as they were read, or the file by its name.
  ruduzu::Source source() const { return piped ? piped->source("-") : ruduzu::Source::File(path); }
  std::optional<ruduzu::StandardInput> piped;
  std::string path;
  std::vector<std::string> warnings;
  ruduzu::Options options;
  ruduzu::Result ready;  // a failure here (standard input refused) is the command's
};

// Standard output as the library's writer. Each piece is flushed as it comes, so that a
// write that does not land fails where the format's writer wrote it, which words it; TIFF
// reaches the writer only once the image is complete, copied from a temporary file, and its
// failure is worded here, as any copy to standard output is.
class StandardOutputWriter : public ruduzu::Writer {
 public:
  explicit StandardOutputWriter(bool copied) : words_(copied ? kFailure : "") {}

  ruduzu::Result Write(const std::uint8_t* bytes, std::size_t count) override {
    errno = 0;
    if (std::fwrite(bytes, 1, count, stdout) == count && std::fflush(stdout) == 0) return {};
    return Refused(words_);
  }
  // What is still buffered must land too: a full disk found here fails the load.
  ruduzu::Result Finish() override {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return {};
    return Refused(kFailure);
  }

 private:
  static constexpr const char* kFailure = "writing standard output failed";

  // What the system said of the write just refused ("no space left on device (standard
  // output)"), else these words.
  static ruduzu::Result Refused(const char* words) {
    ruduzu::Result r = ruduzu::WriteRefused(errno, "standard output");
    if (r.reason.empty()) r.reason = words;
    return r;
  }
  const char* words_;
};

}  // namespace

int RunLoad(const Options& options) {
  ruduzu::ShareRendererMemory(options.memoryLimit, 1);
  const std::string& input = options.files.front();
  const std::string format = options.rasterFormat.value_or("");
  OneInput in(options);
  ruduzu::Result r = in.ready;
  // The run's folder holds the renderers' private folders, so that an interrupt removes
  // them; the load makes it once it knows its road may render (a hex image's does not:
  // making and removing the folder would cost it half a millisecond for nothing).
  ruduzu::MakeRunFolderWhenNeeded();
  if (r.ok() && options.output == "-") r = ruduzu::CheckStandardOutput();
  if (r.ok() && options.output == "-") {
    StandardOutputWriter out(format == "tiff");
    r = ruduzu::LoadToWriter(in.source(), out, in.options, format);
  } else if (r.ok()) {
    r = ruduzu::LoadToFile(in.source(), options.output, in.options, format);
  }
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
