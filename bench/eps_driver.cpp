// A small host on the kernel and the EPS module for whole-process timings:
//   eps_driver save W H OUT.eps      writes the synthetic W x H image through fltSave
//   eps_driver pgm W H OUT.pgm       writes the same image as a binary PGM (for other tools)
//   eps_driver load IN.eps [BUFFER]  identifies and loads through fltInfo and fltLoad, in
//                                    chunks of BUFFER bytes (32 KB, as the ruduzu tool
//                                    reads)
//   eps_driver identify IN.eps N     N calls of fltInfo on one open file
// Each prints one line of timings and, for load, the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "synthetic_image.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int Usage() {
  std::fprintf(stderr,
               "usage: eps_driver save W H OUT | pgm W H OUT | load IN [BUFFER] | "
               "identify IN N\n");
  return 2;
}

int SavePgm(std::int32_t width, std::int32_t height, const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "P5\n%d %d\n255\n", width, height);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
  for (std::int32_t y = 0; y < height; ++y) {
    benchimage::FillRow(width, y, row.data());
    std::fwrite(row.data(), 1, row.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if ((command == "save" || command == "pgm") && argc == 5) {
    const std::int32_t width = std::atoi(argv[2]);
    const std::int32_t height = std::atoi(argv[3]);
    if (command == "pgm") return SavePgm(width, height, argv[4]);
    const auto start = Clock::now();
    const std::int32_t result = benchimage::Save(argv[4], width, height);
    const double ms = MillisecondsSince(start);
    std::printf("save %dx%d: status %d, %.1f ms, %.1f MB/s\n", width, height, result, ms,
                static_cast<double>(width) * height / 1e3 / ms);
    return result == 1 ? 0 : 1;
  }
  if (command == "load" && (argc == 3 || argc == 4)) {
    const std::int32_t bufferSize = argc == 4 ? std::atoi(argv[3]) : 1 << 15;
    const auto start = Clock::now();
    FileInfo info{};
    const std::int32_t identified = benchimage::Identify(argv[2], info);
    benchimage::LoadTally tally;
    const std::int32_t result = benchimage::Load(argv[2], info, tally, bufferSize);
    const double ms = MillisecondsSince(start);
    std::printf("load %dx%d: status %d/%d, %lld rows, %.1f ms, %.1f MB/s, peak %ld kB\n",
                info.width, info.height, identified, result, static_cast<long long>(tally.rows), ms,
                static_cast<double>(info.width) * info.height / 1e3 / ms, PeakKilobytes());
    return result == 1 ? 0 : 1;
  }
  if (command == "identify" && argc == 4) {
    const long calls = std::atol(argv[3]);
    const std::u16string name = benchimage::Wide(argv[2]);
    InfoRequest request{};
    FileInfo info{};
    request.file = V_FileOpen(name.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ);
    request.info = &info;
    std::int32_t result = 0;
    const auto start = Clock::now();
    for (long i = 0; i < calls; ++i) result = fltInfo(&request);
    const double ms = MillisecondsSince(start);
    V_FileClose(request.file);
    std::printf("identify %dx%d: status %d, %.2f us a call\n", info.width, info.height, result,
                ms * 1e3 / static_cast<double>(calls));
    return result == 1 ? 0 : 1;
  }
  return Usage();
}
