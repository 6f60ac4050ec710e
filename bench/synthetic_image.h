// A synthetic 8-bit image for the benchmarks, computed row by row so that no image is held,
// and the host side of fltSave, fltLoad and fltInfo around it.
#ifndef RUDUZU_BENCH_SYNTHETIC_IMAGE_H
#define RUDUZU_BENCH_SYNTHETIC_IMAGE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "eps_entries.h"
#include "zazuze.h"

namespace benchimage {

// Row y of a W-wide image: a noisy pattern in which every byte value occurs. Rows repeat
// after kDistinctRows, so that a host can serve them from a small table.
constexpr std::int32_t kDistinctRows = 64;
inline void FillRow(std::int32_t width, std::int32_t y, std::uint8_t* row) {
  const std::int32_t distinct = y % kDistinctRows;
  std::uint32_t state = 0x9E3779B9u * static_cast<std::uint32_t>(distinct + 1);
  for (std::int32_t x = 0; x < width; ++x) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    row[x] = static_cast<std::uint8_t>(((x + distinct) & 0xFF) ^ (state & 0x3F));
  }
}

// The distinct rows of a W-wide image, computed once, so that fetching a row costs one copy
// (as a host converting a bitmap in memory would).
class RowTable {
 public:
  explicit RowTable(std::int32_t width)
      : width_(width), bytes_(static_cast<std::size_t>(width) * kDistinctRows) {
    for (std::int32_t y = 0; y < kDistinctRows; ++y) FillRow(width, y, Row(y));
  }
  std::uint8_t* Row(std::int32_t y) {
    return bytes_.data() + static_cast<std::size_t>(y % kDistinctRows) * width_;
  }

 private:
  std::int32_t width_;
  std::vector<std::uint8_t> bytes_;
};

inline std::u16string Wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

struct SaveHost {
  explicit SaveHost(std::int32_t width) : rows(width) {}
  BitmapDesc bitmap{};
  std::vector<std::uint8_t> row;
  RowTable rows;
};

extern "C" inline std::int32_t HOST_CALL Prepare(BitmapDesc* bitmap, BitmapDesc** prepared,
                                                 std::int32_t, std::uint32_t*,
                                                 std::uint8_t** rowBuffer, std::int32_t,
                                                 void* userData, void*, void**) {
  auto* host = static_cast<SaveHost*>(userData);
  *prepared = bitmap;
  *rowBuffer = host->row.data();
  return 1;
}
extern "C" inline std::int32_t HOST_CALL Finish(BitmapDesc*, BitmapDesc**, std::uint32_t*,
                                                std::uint8_t**, void**) {
  return 1;
}
extern "C" inline std::int32_t HOST_CALL GetRow(BitmapDesc* bitmap, BitmapDesc*, std::uint8_t* row,
                                                std::int32_t index, std::int32_t, std::uint32_t,
                                                void* userData, void*, void*) {
  auto* host = static_cast<SaveHost*>(userData);
  std::memcpy(row, host->rows.Row(index), static_cast<std::size_t>(bitmap->width));
  return 1;
}

inline std::int32_t Save(const std::string& path, std::int32_t width, std::int32_t height) {
  SaveHost host(width);
  host.bitmap.width = width;
  host.bitmap.height = height;
  host.bitmap.rowOrder = ROW_ORDER_TOP_DOWN;
  host.row.resize(static_cast<std::size_t>(width) + 1);
  const std::u16string name = Wide(path);
  SaveRequest request{};
  request.fileName = name.c_str();
  request.bitmap = &host.bitmap;
  request.bitsPerPixel = 8;
  request.userData = &host;
  request.prepareCallback = Prepare;
  request.finishCallback = Finish;
  request.getRowCallback = GetRow;
  return fltSave(&request);
}

inline std::int32_t Identify(const std::string& path, FileInfo& info) {
  const std::u16string name = Wide(path);
  InfoRequest request{};
  request.file = V_FileOpen(name.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ);
  request.info = &info;
  const std::int32_t result = fltInfo(&request);
  V_FileClose(request.file);
  return result;
}

// Counts the rows and folds their bytes into a checksum, so that the load is not optimised
// away and its rows can be compared with the synthetic image.
struct LoadTally {
  std::int64_t rows = 0;
  std::uint64_t checksum = 0;
  std::int32_t width = 0;
};

extern "C" inline std::int32_t HOST_CALL TakeRow(FileInfo*, BitmapDesc*, std::uint8_t* row,
                                                 std::uint32_t, std::int32_t, std::int32_t,
                                                 void* userData) {
  auto* tally = static_cast<LoadTally*>(userData);
  ++tally->rows;
  tally->checksum = tally->checksum * 1099511628211u + row[0] + row[tally->width - 1];
  return 1;
}

// Loads without pixel storage in the bitmap: the host takes rows as they come.
inline std::int32_t Load(const std::string& path, FileInfo& info, LoadTally& tally,
                         std::int32_t bufferSize = 1 << 15) {
  const std::u16string name = Wide(path);
  BitmapDesc bitmap{};
  bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
  tally.width = info.width > 0 ? info.width : 1;
  LoadRequest request{};
  request.fileName = name.c_str();
  request.bitmap = &bitmap;
  request.rowCallback = TakeRow;
  request.userData = &tally;
  request.bufferSize = bufferSize;
  request.info = &info;
  const std::int32_t result = fltLoad(&request);
  V_BitmapFree(&bitmap);
  return result;
}

}  // namespace benchimage

#endif  // RUDUZU_BENCH_SYNTHETIC_IMAGE_H
