// Output names and refusals of a convert run.
#include "convert_plan.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "input_kind.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

std::string Normal(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  return absolute.lexically_normal().string();
}

// Device and inode: the same file under any name.
using FileId = std::pair<std::uint64_t, std::uint64_t>;

std::optional<FileId> IdOf(const std::string& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
}

}  // namespace

bool IsRasterImageFile(const std::string& path) {
  // A FIFO would block the whole plan here; the load road refuses it with its reason.
  if (!host::RefuseSpecialFile(path).ok()) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char start[8] = {};
  const std::size_t got = std::fread(start, 1, sizeof start, f);
  std::fclose(f);
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got == sizeof start && std::memcmp(start, kPng, sizeof kPng) == 0) return true;
  const auto space = [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#';
  };
  return got >= 3 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6' && space(start[2]);
}

std::vector<ConvertJob> PlanConversions(const std::vector<std::string>& inputs,
                                        const std::string& outputDirectory,
                                        host::RasterFormat rasterFormat) {
  std::vector<ConvertJob> jobs;
  std::map<std::string, std::size_t> inputsByName;
  std::set<FileId> inputIds;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    inputsByName.emplace(Normal(inputs[i]), i);
    if (const std::optional<FileId> id = IdOf(inputs[i])) inputIds.insert(*id);
  }
  std::map<std::string, std::size_t> outputsByName;
  for (const std::string& input : inputs) {
    ConvertJob job;
    job.input = input;
    job.direction = IsRasterImageFile(input) ? Direction::kSaveToEps : Direction::kLoadToRaster;
    const fs::path in(input);
    const std::string extension = job.direction == Direction::kSaveToEps
                                      ? std::string("eps")
                                      : std::string(host::RasterFormatExtension(rasterFormat));
    const fs::path dir = outputDirectory.empty() ? in.parent_path() : fs::path(outputDirectory);
    job.output = (dir / (in.stem().string() + "." + extension)).string();
    const std::string key = Normal(job.output);
    const auto clash = outputsByName.find(key);
    const std::optional<FileId> outputId = IdOf(job.output);
    const bool overwritesInput =
        inputsByName.count(key) != 0 || (outputId && inputIds.count(*outputId) != 0);
    if (overwritesInput) {
      job.refusal = host::HostResult::Failure(STATUS_INVALID_PARAMETER,
                                              "its output " + job.output + " is an input");
    } else if (clash != outputsByName.end()) {
      job.refusal = host::HostResult::Failure(
          STATUS_INVALID_PARAMETER,
          "its output " + job.output + " is also the output of " + jobs[clash->second].input);
    } else {
      outputsByName.emplace(key, jobs.size());
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

}  // namespace cli
