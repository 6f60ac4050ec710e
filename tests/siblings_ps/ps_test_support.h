// Shared by the PostScript sibling's suites: the module's entries through dlopen, requests
// built around a row collector, fixtures of PostScript text, and checks for leftovers.
#ifndef RUZIVO_PS_TEST_SUPPORT_H
#define RUZIVO_PS_TEST_SUPPORT_H

#include <dlfcn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drawn_images.h"
#include "host_records.h"
#include "test_support.h"
#include "zazuze.h"

namespace pstest {

// Ruzivo.so from the build's bin folder, opened once for the whole run.
struct RuzivoEntries {
  FilterInfoEntry info = nullptr;
  FilterLoadEntry load = nullptr;
  FilterSaveEntry save = nullptr;
  FilterFreeDataEntry freeData = nullptr;
  DrawnImagesEntry drawnImages = nullptr;
};

inline const RuzivoEntries& Ruzivo() {
  static const RuzivoEntries entries = [] {
    RuzivoEntries e;
    const char* dir = std::getenv("RUDUZU_TEST_BIN_DIR");
    const std::string path = std::string(dir != nullptr ? dir : RUZIVO_BUILT_DIR) + "/Ruzivo.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return e;
    e.info = reinterpret_cast<FilterInfoEntry>(dlsym(module, "fltInfo"));
    e.load = reinterpret_cast<FilterLoadEntry>(dlsym(module, "fltLoad"));
    e.save = reinterpret_cast<FilterSaveEntry>(dlsym(module, "fltSave"));
    e.freeData = reinterpret_cast<FilterFreeDataEntry>(dlsym(module, "fltFreeData"));
    e.drawnImages = reinterpret_cast<DrawnImagesEntry>(dlsym(module, kDrawnImagesEntryName));
    return e;
  }();
  return entries;
}

// An EPSF file: the header with the box line(s) given, then the body.
inline std::string Eps(const std::string& boxLines, const std::string& body) {
  return "%!PS-Adobe-3.0 EPSF-3.0\n" + boxLines + "%%EndComments\n" + body;
}

// A black 50 x 20 point rectangle at (20, 30) in a 100 x 50 point box at (10, 20): at 72 dpi
// it covers columns 10..59 and rows 20..39 of the 100 x 50 raster.
inline const char* kBox = "%%BoundingBox: 10 20 110 70\n";
inline const char* kRectangle = "0 setgray 20 30 50 20 rectfill\n";

// Collects the rows a load delivers; can stop the load at a given row with a given result.
struct RowCollector {
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<std::uint32_t> flags;
  std::vector<std::int32_t> indexes;
  std::int32_t stopAtRow = -1;
  std::int32_t stopResult = 0;
  std::size_t rowBytes = 0;

  static std::int32_t HOST_CALL Callback(FileInfo*, BitmapDesc* bitmap, std::uint8_t* row,
                                         std::uint32_t flags, std::int32_t index,
                                         std::int32_t count, void* user) {
    auto* self = static_cast<RowCollector*>(user);
    if (count != 1) return -999;
    const std::size_t bytes = static_cast<std::size_t>(bitmap->width) * 3;
    self->rows.emplace_back(row, row + bytes);
    self->flags.push_back(flags);
    self->indexes.push_back(index);
    if (index == self->stopAtRow) return self->stopResult;
    return 1;
  }

  // The red component of pixel (x, y).
  int Red(int x, int y) const { return rows.at(y).at(static_cast<std::size_t>(x) * 3); }
  bool IsBlack(int x, int y) const {
    const auto& r = rows.at(y);
    const std::size_t at = static_cast<std::size_t>(x) * 3;
    return r.at(at) < 32 && r.at(at + 1) < 32 && r.at(at + 2) < 32;
  }
  bool IsWhite(int x, int y) const {
    const auto& r = rows.at(y);
    const std::size_t at = static_cast<std::size_t>(x) * 3;
    return r.at(at) > 223 && r.at(at + 1) > 223 && r.at(at + 2) > 223;
  }
};

// A LoadRequest and the records it points to, with a bitmap that takes rows only.
struct LoadSetup {
  std::u16string name;
  LoadRequest request{};
  BitmapDesc bitmap{};
  FileInfo info{};
  LoadOptions options{};
  RowCollector rows;

  explicit LoadSetup(const std::string& fileName, std::int32_t resolution = 0)
      : name(testsupport::U16(fileName)) {
    bitmap.structSize = sizeof bitmap;
    bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
    options.resolution = resolution;
    request.fileName = name.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = &RowCollector::Callback;
    request.userData = &rows;
    request.options = &options;
    request.info = &info;
  }
  ~LoadSetup() { V_BitmapFree(&bitmap); }
  LoadSetup(const LoadSetup&) = delete;
  LoadSetup& operator=(const LoadSetup&) = delete;
};

// Entries of a folder (none when it does not exist).
inline std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// True when this process has no child at all, running or unreaped.
inline bool NoChildProcess() {
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

}  // namespace pstest

#endif  // RUZIVO_PS_TEST_SUPPORT_H
