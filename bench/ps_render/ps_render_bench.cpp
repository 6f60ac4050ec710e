// Measures the PostScript sibling: the peak memory of our process while a large page
// renders (rows stream through, so it should stay near one row), and the render time of a
// given file. Usage: ps_render_bench MODULE_DIR large [SIDE] | file PATH [RESOLUTION]
#include <dlfcn.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host_records.h"
#include "zazuze.h"

namespace {

// The user pointer must be the 64-bit sum that main places in userData.
std::int32_t HOST_CALL CountRow(FileInfo*, BitmapDesc*, std::uint8_t* row, std::uint32_t,
                                std::int32_t, std::int32_t, void* user) {
  *static_cast<std::uint64_t*>(user) += row[0];  // touch the row
  return 1;
}

// The figure is a high-water mark that never falls, in KiB on Linux. For RUSAGE_CHILDREN it is
// that of the largest child that has ended and been waited for, not a total.
long MaxRssKiB(int who) {
  struct rusage usage {};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MODULE_DIR large [SIDE] | file PATH [RESOLUTION]\n", argv[0]);
    return 2;
  }
  const std::string module = std::string(argv[1]) + "/Ruzivo.so";
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  // A failed dlopen also leaves load null, so the one check below covers both a missing module and
  // a missing entry.
  auto load = handle ? reinterpret_cast<FilterLoadEntry>(dlsym(handle, "fltLoad")) : nullptr;
  if (load == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", module.c_str());
    return 2;
  }
  const std::string mode = argv[2];
  std::string path;
  std::int32_t resolution = 72;
  if (mode == "large") {
    const int side = argc > 3 ? std::atoi(argv[3]) : 10000;
    path = "/tmp/ps_render_bench_large.eps";
    // The stream lives only in this block: its destructor flushes and closes the file before the
    // module opens it.
    std::ofstream out(path);
    // With side 1000 this paints a 500 x 500 square from (100, 100) and a circle of radius 500
    // around (250, 250), which the page edge clips.
    out << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " << side << " " << side
        << "\n%%EndComments\n0 setgray 100 100 " << side / 2 << " " << side / 2
        << " rectfill\n1 0 0 setrgbcolor " << side / 4 << " " << side / 4 << " " << side / 2
        << " 0 360 arc fill\nshowpage\n";
  } else if (mode == "file" && argc > 3) {
    path = argv[3];
    if (argc > 4) resolution = std::atoi(argv[4]);
  } else {
    return 2;
  }

  // Taken before the load, since the peak cannot be reset; the growth after it is what the load
  // added.
  const long before = MaxRssKiB(RUSAGE_SELF);
  // Each byte becomes one UTF-16 unit, so the path must be ASCII.
  std::u16string name(path.begin(), path.end());
  BitmapDesc bitmap{};
  bitmap.structSize = sizeof bitmap;
  bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
  FileInfo info{};
  LoadOptions options{};
  options.resolution = resolution;
  std::uint64_t sum = 0;
  LoadRequest request{};
  request.fileName = name.c_str();
  request.bitmap = &bitmap;
  request.info = &info;
  request.options = &options;
  request.rowCallback = &CountRow;
  request.userData = &sum;
  const auto start = std::chrono::steady_clock::now();
  const std::int32_t status = load(&request);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  V_BitmapFree(&bitmap);
  std::printf(
      "status %d, %d x %d px, %.2f s, our peak RSS %ld KiB (before the load %ld KiB), "
      "renderer peak RSS %ld KiB\n",
      status, info.width, info.height, seconds, MaxRssKiB(RUSAGE_SELF), before,
      MaxRssKiB(RUSAGE_CHILDREN));
  // Only the generated page is deleted; a file named by the caller stays.
  if (mode == "large") std::remove(path.c_str());
  return status == STATUS_SUCCESS ? 0 : 1;
}
