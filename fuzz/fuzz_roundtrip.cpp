// Fuzz target: an image saved by fltSave must be identified by fltInfo as exactly that
// image and come back from fltLoad row for row. The last four bytes are the options: the
// image's width (1 to 96) and height (1 to 48) and the load's chunk size; the bytes before
// them, repeated, are the pixels.
#include <cstring>
#include <vector>

#include "fuzz_support.h"

using fuzzsupport::Require;

namespace {

constexpr std::size_t kOptionBytes = 4;
constexpr std::int32_t kMaxWidth = 96;
constexpr std::int32_t kMaxHeight = 48;

// Rows are stored top to bottom with no padding, so row y starts at y * width and pixels must hold
// width * height bytes.
struct Image {
  std::int32_t width;
  std::int32_t height;
  std::vector<std::uint8_t> pixels;
  const std::uint8_t* Row(std::int32_t y) const {
    return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
};

// Bytes of an 8-bit row padded to four, as the image size counts them.
std::uint64_t PaddedRowBytes(std::int32_t width) {
  // Rounds up to a multiple of four: width 5 gives 8 / 4 * 4 = 8, and width 8 stays 8.
  return (static_cast<std::uint64_t>(width) + 3) / 4 * 4;
}

// State of one save, reached by the three callbacks. The image is borrowed, and the request points
// at this object, so both must outlive the fltSave call.
struct SaveHost {
  const Image* image = nullptr;
  BitmapDesc caller{};
  BitmapDesc prepared{};
  std::vector<std::uint8_t> rowBuffer;
  std::int32_t prepareCalls = 0;
  std::int32_t finishCalls = 0;
};

extern "C" std::int32_t HOST_CALL Prepare(BitmapDesc*, BitmapDesc** prepared, std::int32_t,
                                          std::uint32_t*, std::uint8_t** rowBuffer, std::int32_t,
                                          void* userData, void*, void** context) {
  // The host is also handed back through context, because Finish receives no userData and can find
  // the call counters only there.
  auto* host = static_cast<SaveHost*>(userData);
  ++host->prepareCalls;
  *prepared = &host->prepared;
  *rowBuffer = host->rowBuffer.data();
  *context = host;
  return 1;
}

extern "C" std::int32_t HOST_CALL Finish(BitmapDesc*, BitmapDesc**, std::uint32_t*, std::uint8_t**,
                                         void** context) {
  ++static_cast<SaveHost*>(*context)->finishCalls;
  return 1;
}

extern "C" std::int32_t HOST_CALL GetRow(BitmapDesc*, BitmapDesc*, std::uint8_t* row,
                                         std::int32_t index, std::int32_t count, std::uint32_t,
                                         void* userData, void*, void*) {
  const Image& image = *static_cast<SaveHost*>(userData)->image;
  // Rows must be asked for one at a time and within the image, but their order is not checked
  // here; a wrong order would show up when the file is loaded back.
  Require(count == 1 && index >= 0 && index < image.height);
  std::memcpy(row, image.Row(index), static_cast<std::size_t>(image.width));
  return 1;
}

struct LoadHost {
  const Image* image = nullptr;
  std::int32_t rows = 0;
};

extern "C" std::int32_t HOST_CALL CompareRow(FileInfo*, BitmapDesc*, std::uint8_t* row,
                                             std::uint32_t, std::int32_t index, std::int32_t,
                                             void* userData) {
  auto* host = static_cast<LoadHost*>(userData);
  // The running count doubles as the next expected index, so a skipped, repeated or reordered row
  // aborts at once.
  Require(index == host->rows && index < host->image->height);
  // Only the width bytes of pixels are compared; anything after them in the row is ignored.
  Require(std::memcmp(row, host->image->Row(index), static_cast<std::size_t>(host->image->width)) ==
          0);
  ++host->rows;
  return 1;
}

// One path serves the whole process, so each run's save must come before its load, or the load
// would see the previous run's image.
const fuzzsupport::TemporaryFile& Output() {
  static const fuzzsupport::TemporaryFile file("roundtrip");
  return file;
}

void Save(const Image& image) {
  SaveHost host;
  host.image = &image;
  host.caller.width = image.width;
  host.caller.height = image.height;
  host.caller.rowOrder = ROW_ORDER_TOP_DOWN;
  // Copied only after the size and row order are set, so both descriptors describe the same image.
  host.prepared = host.caller;
  host.rowBuffer.assign(static_cast<std::size_t>(image.width), 0);
  SaveRequest request{};
  request.fileName = Output().name.c_str();
  request.bitmap = &host.caller;
  request.bitsPerPixel = 8;
  request.userData = &host;
  request.prepareCallback = Prepare;
  request.finishCallback = Finish;
  request.getRowCallback = GetRow;
  Require(fltSave(&request) == STATUS_SUCCESS);
  // A successful status is not enough: the prepare and finish callbacks must each have run exactly
  // once.
  Require(host.prepareCalls == 1 && host.finishCalls == 1);
}

void IdentifyAndLoad(const Image& image, std::int32_t bufferSize) {
  FileInfo info{};
  Require(fuzzsupport::Identify(Output().name.c_str(), &info, 0) == STATUS_SUCCESS);
  // The size counts padded rows: a 5 x 3 image must report 8 * 3 = 24 bytes, not 15.
  Require(info.format == 16 && info.width == image.width && info.height == image.height &&
          info.bitsPerPixel == 8 &&
          FileInfoImageSize(info) == PaddedRowBytes(image.width) * image.height);
  LoadHost host;
  host.image = &image;
  BitmapDesc bitmap = fuzzsupport::RowsOnlyBitmap();
  LoadRequest load{};
  load.fileName = Output().name.c_str();
  load.bitmap = &bitmap;
  load.rowCallback = CompareRow;
  load.userData = &host;
  load.bufferSize = bufferSize;
  load.info = &info;
  // CompareRow sees only the rows that arrive, so the count is what catches a load that succeeds
  // after stopping early.
  Require(fltLoad(&load) == STATUS_SUCCESS && host.rows == image.height);
  Require(bitmap.width == image.width && bitmap.height == image.height);
  // Must come before CheckNothingLeft, which aborts on live bitmaps.
  V_BitmapFree(&bitmap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::StartFuzzing();
  const fuzzsupport::SplitInput<kOptionBytes> input(data, size);
  // The remainder plus one keeps both sides above zero: a width byte of 95 gives 96, and 96 wraps
  // to 1.
  Image image{1 + input.options[0] % kMaxWidth, 1 + input.options[1] % kMaxHeight, {}};
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  // With no pixel bytes in the input the image stays all zero from resize, and the size test also
  // prevents a remainder by zero.
  for (std::size_t i = 0; i < image.pixels.size() && input.fileSize > 0; ++i) {
    image.pixels[i] = input.file[i % input.fileSize];
  }
  // Ranges from 1 to 4096, so chunks can be far shorter than a row's text: bytes 0 and 16 make
  // 4096, which wraps to a chunk of 1.
  const std::int32_t bufferSize = 1 + (input.options[2] | (input.options[3] << 8)) % 4096;
  Save(image);
  IdentifyAndLoad(image, bufferSize);
  fuzzsupport::CheckNothingLeft();
  return 0;
}
