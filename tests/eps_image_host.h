// A small host for the EPS reader and writer suites: saves an 8-bit image through fltSave's
// callbacks, identifies a file and loads it row by row, recording what the module did.
#ifndef RUDUZU_TESTS_EPS_IMAGE_HOST_H
#define RUDUZU_TESTS_EPS_IMAGE_HOST_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "eps_entries.h"
#include "eps_internal.h"
#include "test_support.h"

namespace epshost {

using testsupport::Bytes;

// An 8-bit image held top row first.
struct GreyImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  Bytes pixels;  // width x height
  // Rows are stored without padding, so row y starts at y * width: in an image 4 wide, row 2
  // starts at byte 8. Both factors are widened first, so the product is not cut to 32 bits. y is
  // not checked, and the pointer lasts only as long as pixels is not resized.
  const std::uint8_t* Row(std::int32_t y) const {
    return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
};

// The same seed gives the same pixels on every run, since the standard fixes the output of
// mt19937; each draw supplies one byte, its low 8 bits.
inline GreyImage RandomImage(std::int32_t width, std::int32_t height, std::uint32_t seed = 7) {
  GreyImage image{width, height, Bytes(static_cast<std::size_t>(width) * height)};
  std::mt19937 random(seed);
  for (auto& b : image.pixels) b = static_cast<std::uint8_t>(random());
  return image;
}

// What the save callbacks saw, in order.
struct SaveHost {
  // Borrowed, not owned; when null, HostGetRow leaves the row buffer as it is and still reports
  // success.
  const GreyImage* image = nullptr;
  BitmapDesc caller{};    // the bitmap handed to fltSave
  BitmapDesc prepared{};  // the 8-bit bitmap prepareCallback offers
  // HostPrepare hands out a raw pointer into this, so it must not be resized while a save is
  // running.
  Bytes rowBuffer;
  std::int32_t prepareResult = 1;
  // The default of -1 matches no call.
  std::int32_t failFetchAt = -1;  // getRowCallback answers 0 on this call (0-based)
  std::vector<std::string> events;
  std::vector<std::int32_t> fetchedRows;
  std::vector<std::uint32_t> fetchFlags;
  std::int32_t finishCalls = 0;
};

extern "C" inline std::int32_t HOST_CALL HostPrepare(BitmapDesc*, BitmapDesc** prepared,
                                                     std::int32_t bits, std::uint32_t* flags,
                                                     std::uint8_t** rowBuffer, std::int32_t rows,
                                                     void* userData, void*, void** context) {
  // userData must be the SaveHost itself. It is passed on through context because HostFinish
  // receives no userData. The outputs are filled in even when prepareResult reports a failure.
  auto* host = static_cast<SaveHost*>(userData);
  host->events.push_back("prepare bits=" + std::to_string(bits) + " rows=" + std::to_string(rows) +
                         " flags=" + std::to_string(*flags));
  *prepared = &host->prepared;
  *rowBuffer = host->rowBuffer.data();
  *context = host;
  return host->prepareResult;
}

extern "C" inline std::int32_t HOST_CALL HostFinish(BitmapDesc*, BitmapDesc**, std::uint32_t*,
                                                    std::uint8_t**, void** context) {
  auto* host = static_cast<SaveHost*>(*context);
  // A null context is accepted and answered with success, but leaves no event behind.
  if (host != nullptr) {
    host->events.push_back("finish");
    ++host->finishCalls;
  }
  return 1;
}

extern "C" inline std::int32_t HOST_CALL HostGetRow(BitmapDesc*, BitmapDesc*, std::uint8_t* row,
                                                    std::int32_t index, std::int32_t count,
                                                    std::uint32_t flags, void* userData, void*,
                                                    void*) {
  auto* host = static_cast<SaveHost*>(userData);
  // Taken before the push below, so the first call is 0. With failFetchAt = 2 the third call
  // fails, and its index and flags are still recorded.
  const auto call = static_cast<std::int32_t>(host->fetchedRows.size());
  host->fetchedRows.push_back(index);
  host->fetchFlags.push_back(flags);
  // The row buffer is sized for a single row; the distinct answer separates this case from the 0
  // of a planned failure.
  if (count != 1) return -100;
  if (call == host->failFetchAt) return 0;
  if (host->image != nullptr && index >= 0 && index < host->image->height) {
    std::copy_n(host->image->Row(index), host->image->width, row);
  }
  return 1;
}

// A save request over host: the caller's bitmap has the image's size unless changed.
inline void SetUpSave(SaveHost& host, const GreyImage& image, SaveRequest& request,
                      const std::u16string& name) {
  // The request and host only point at image, name and each other, so all of them must outlive the
  // save.
  host.image = &image;
  host.caller.width = image.width;
  host.caller.height = image.height;
  host.caller.rowOrder = ROW_ORDER_TOP_DOWN;
  // Copied after the size and row order are set; later changes to caller do not reach prepared.
  host.prepared = host.caller;
  // The extra byte keeps the buffer non-empty even for an image of width 0.
  host.rowBuffer.assign(static_cast<std::size_t>(image.width) + 1, 0);
  request = SaveRequest{};
  request.fileName = name.c_str();
  request.bitmap = &host.caller;
  request.bitsPerPixel = 8;
  request.userData = &host;
  request.prepareCallback = HostPrepare;
  request.finishCallback = HostFinish;
  request.getRowCallback = HostGetRow;
}

inline std::int32_t SaveImage(const GreyImage& image, const std::string& path) {
  SaveHost host;
  SaveRequest request;
  // Must be a named local: the request holds only its c_str() pointer until fltSave returns.
  const std::u16string name = testsupport::U16(path);
  SetUpSave(host, image, request, name);
  return fltSave(&request);
}

inline std::int32_t IdentifyPath(const std::string& path, FileInfo& info) {
  InfoRequest request{};
  request.file = testsupport::OpenForRead(path);
  request.info = &info;
  const std::int32_t result = fltInfo(&request);
  // A failed open is still passed to fltInfo, whose answer is returned; only a real handle is
  // closed.
  if (request.file != INVALID_FILE_HANDLE) V_FileClose(request.file);
  return result;
}

// Rows as the loader delivered them.
struct LoadHost {
  std::vector<Bytes> rows;
  std::vector<std::uint32_t> flags;
  std::vector<std::int32_t> indexes;
  // Must not exceed the length of a delivered row, as HostRow copies this many bytes unchecked.
  // With 0, each row is still recorded, as an empty entry.
  std::size_t rowBytes = 0;     // bytes of each row to keep
  std::int32_t stopAtRow = -1;  // answer 0 for this row
  std::int32_t stopAnswer = 0;
};

extern "C" inline std::int32_t HOST_CALL HostRow(FileInfo*, BitmapDesc*, std::uint8_t* row,
                                                 std::uint32_t flags, std::int32_t index,
                                                 std::int32_t, void* userData) {
  auto* host = static_cast<LoadHost*>(userData);
  host->rows.emplace_back(row, row + host->rowBytes);
  host->flags.push_back(flags);
  host->indexes.push_back(index);
  // The row is recorded before the answer is chosen, so stopAtRow = 2 leaves rows 0, 1 and 2 in
  // the lists.
  return index == host->stopAtRow ? host->stopAnswer : 1;
}

inline std::int32_t LoadPath(const std::string& path, FileInfo& info, LoadHost& host,
                             BitmapDesc& bitmap, std::int32_t bufferSize = 4096) {
  const std::u16string name = testsupport::U16(path);
  LoadRequest request{};
  request.fileName = name.c_str();
  request.bitmap = &bitmap;
  request.rowCallback = HostRow;
  request.userData = &host;
  request.bufferSize = bufferSize;
  request.info = &info;
  const std::int32_t result = fltLoad(&request);
  // Runs whatever the load answered, so callers can examine the descriptor's other fields
  // afterwards but not its pixels.
  V_BitmapFree(&bitmap);
  return result;
}

}  // namespace epshost

#endif  // RUDUZU_TESTS_EPS_IMAGE_HOST_H
