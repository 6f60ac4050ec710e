// Output names and refusals of a convert run.
#include "convert_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace cli {
namespace {

namespace fs = std::filesystem;

// Turns the names given to a convert run into jobs, each with an output path and perhaps a
// refusal. ConversionPlanner indexes every input by normalized path and by device and inode before
// the first job is planned, so an early job can be refused for hitting a later input. PlanNext
// then checks each output against those indexes and against the outputs accepted so far, so the
// order of inputs decides which job keeps a contested name.
fs::path WorkingFolder() {
  std::error_code error;
  // With an error_code, failure gives an empty path instead of an exception; Absolute then leaves
  // relative paths as they are.
  return fs::current_path(error);
}

fs::path Absolute(const fs::path& cwd, const fs::path& path) {
  return path.is_absolute() || cwd.empty() ? path : cwd / path;
}

// Works on the text alone, so it also gives a key for an output that does not exist yet: with cwd
// /w, "a/../q.png" becomes "/w/q.png". Links are not resolved.
std::string Normal(const fs::path& cwd, const std::string& path) {
  return Absolute(cwd, path).lexically_normal().string();
}

// The same file under any name.
std::optional<ConversionPlanner::FileId> IdOf(const std::string& path) {
  struct stat s {};
  // stat follows symbolic links, so a link and its target give the same pair. A missing file has
  // no id.
  if (::stat(path.c_str(), &s) != 0) return std::nullopt;
  return ConversionPlanner::FileId{static_cast<std::uint64_t>(s.st_dev),
                                   static_cast<std::uint64_t>(s.st_ino)};
}

fs::path AbsoluteFolder(const fs::path& cwd, const std::string& input) {
  return Absolute(cwd, input).lexically_normal().parent_path();
}

// The deepest folder that holds every input.
fs::path CommonFolder(const fs::path& cwd, const std::vector<std::string>& inputs) {
  if (inputs.empty()) return {};
  fs::path common = AbsoluteFolder(cwd, inputs.front());
  for (const std::string& input : inputs) {
    const fs::path folder = AbsoluteFolder(cwd, input);
    fs::path shared;
    // Compares whole path components, not characters: /w/ab and /w/a share /w.
    for (auto a = common.begin(), b = folder.begin();
         a != common.end() && b != folder.end() && *a == *b; ++a, ++b) {
      shared /= *a;
    }
    common = shared;
  }
  return common;
}

}  // namespace

std::vector<std::string> GatherInputs(const std::vector<std::string>& names, bool recursive,
                                      std::vector<ruduzu::PathResult>* failures) {
  std::vector<std::string> inputs;
  for (const std::string& name : names) {
    std::error_code error;
    // A name that does not exist counts as no directory and stays an input.
    if (!recursive || !fs::is_directory(name, error)) {
      inputs.push_back(name);
      continue;
    }
    const std::vector<std::string> found = ruduzu::FilesBelow(name, failures);
    inputs.insert(inputs.end(), found.begin(), found.end());
  }
  return inputs;
}

std::vector<std::string> SplitNameList(const std::string& list, bool nulSeparated) {
  std::vector<std::string> names;
  const char separator = nulSeparated ? '\0' : '\n';
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(separator, start);
    if (end == std::string::npos) end = list.size();
    if (end > start) names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

bool IsRasterImageFile(const std::string& path) {
  // A FIFO would block the whole plan here; the load road refuses it with its reason.
  return ruduzu::KindOfFile(path) == ruduzu::FileKind::kRasterImage;
}

// Members are initialized in the order the class declares them, so inputs_ and cwd_ must stay
// declared before common_, which is computed from both.
ConversionPlanner::ConversionPlanner(std::vector<std::string> inputs, std::string outputDirectory,
                                     const std::string& rasterFormat, bool keepExtension)
    : inputs_(std::move(inputs)),
      outputDirectory_(std::move(outputDirectory)),
      rasterExtension_(ruduzu::RasterFormatExtension(rasterFormat)),
      keepExtension_(keepExtension),
      cwd_(WorkingFolder()),
      common_(CommonFolder(cwd_, inputs_)) {
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    inputsByName_.emplace(Normal(cwd_, inputs_[i]), i);
    if (const std::optional<FileId> id = IdOf(inputs_[i])) inputIds_.insert(*id);
  }
}

ConvertJob ConversionPlanner::PlanNext() {
  ConvertJob job;
  job.input = inputs_.at(next_++);
  const std::string& input = job.input;
  job.direction = IsRasterImageFile(input) ? Direction::kSaveToEps : Direction::kLoadToRaster;
  const fs::path in(input);
  const std::string extension =
      job.direction == Direction::kSaveToEps ? std::string("eps") : rasterExtension_;
  fs::path dir = in.parent_path();
  if (!outputDirectory_.empty()) {
    // For inputs /w/a/q.eps and /w/b/q.eps common_ is /w, so the outputs go to a/ and b/ under
    // outputDirectory_. An input directly in common_ gives ".", which is dropped.
    const fs::path relative = AbsoluteFolder(cwd_, input).lexically_relative(common_);
    dir = relative == "." ? fs::path(outputDirectory_) : fs::path(outputDirectory_) / relative;
  }
  // The extension is appended, not replaced: the stem of a.b.eps is a.b, which replace_extension
  // would turn into a.png.
  const fs::path name = keepExtension_ ? in.filename() : in.stem();
  job.output = (dir / (name.string() + "." + extension)).string();
  const std::string key = Normal(cwd_, job.output);
  const auto clash = outputsByName_.find(key);
  const std::optional<FileId> outputId = IdOf(job.output);
  // The path matches even an input that has no id; the id matches an input reached through a link.
  // With inputs q.eps and q.png and format png, q.eps is refused.
  const bool overwritesInput =
      inputsByName_.count(key) != 0 || (outputId && inputIds_.count(*outputId) != 0);
  if (overwritesInput) {
    job.refusal = ruduzu::Result{ruduzu::kStatusInvalidParameter,
                                 "its output " + job.output + " is an input"};
  } else if (clash != outputsByName_.end()) {
    job.refusal =
        ruduzu::Result{ruduzu::kStatusInvalidParameter,
                       "its output " + job.output + " is also the output of " + clash->second};
  } else {
    // Only an accepted job claims its output. If q.eps and q.ps both lead to q.png, the first
    // planned keeps it and the second is refused.
    outputsByName_.emplace(key, input);
  }
  return job;
}

std::vector<ConvertJob> PlanConversions(const std::vector<std::string>& inputs,
                                        const std::string& outputDirectory,
                                        const std::string& rasterFormat, bool keepExtension) {
  ConversionPlanner planner(inputs, outputDirectory, rasterFormat, keepExtension);
  std::vector<ConvertJob> jobs;
  jobs.reserve(planner.size());
  for (std::size_t i = 0; i < planner.size(); ++i) jobs.push_back(planner.PlanNext());
  return jobs;
}

}  // namespace cli
