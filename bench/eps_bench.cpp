// Google Benchmark of the module's own loops: hex writing (fltSave), hex decoding (fltLoad)
// and identification (fltInfo), on files in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "synthetic_image.h"

namespace {

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("ruduzu-bench-" + name)).string();
}

// Files the benchmarks made, removed when the process ends.
std::vector<std::string>& MadeFiles() {
  static struct Files {
    std::vector<std::string> paths;
    ~Files() {
      for (const auto& path : paths) std::filesystem::remove(path);
    }
  } files;
  return files.paths;
}

// A writer's file of width x height, made once per process.
std::string SavedFile(std::int32_t width, std::int32_t height) {
  const std::string path = TempPath(std::to_string(width) + "x" + std::to_string(height) + ".eps");
  if (!std::filesystem::exists(path)) {
    if (benchimage::Save(path, width, height) != 1) std::abort();
    MadeFiles().push_back(path);
  }
  return path;
}

void BM_Save(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  const std::string path = TempPath("save.eps");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);  // a new file each time, as a host saving a new image
    state.ResumeTiming();
    if (benchimage::Save(path, width, height) != 1) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() * width * height);
  std::filesystem::remove(path);
}
BENCHMARK(BM_Save)->Args({2000, 2000})->Args({10000, 1000})->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  const auto bufferSize = static_cast<std::int32_t>(state.range(2));
  const std::string path = SavedFile(width, height);
  FileInfo info{};
  if (benchimage::Identify(path, info) != 1) state.SkipWithError("not identified");
  for (auto _ : state) {
    benchimage::LoadTally tally;
    if (benchimage::Load(path, info, tally, bufferSize) != 1) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(tally.checksum);
  }
  state.SetBytesProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_Load)
    ->Args({2000, 2000, 1 << 18})
    ->Args({2000, 2000, 4096})
    ->Args({10000, 1000, 1 << 18})
    ->Unit(benchmark::kMillisecond);

// Identification reads only the header: its time must not depend on the image data.
void BM_Identify(benchmark::State& state) {
  const auto side = static_cast<std::int32_t>(state.range(0));
  const std::string path = SavedFile(side, side);
  const std::u16string name = benchimage::Wide(path);
  InfoRequest request{};
  FileInfo info{};
  request.file = V_FileOpen(name.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ);
  request.info = &info;
  for (auto _ : state) {
    if (fltInfo(&request) != 1) state.SkipWithError("not identified");
  }
  V_FileClose(request.file);
  state.counters["imageMB"] = static_cast<double>(side) * side / 1e6;
}
BENCHMARK(BM_Identify)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
