// Fuzz target: fltLoad of format 16 (the hex image loader) on arbitrary bytes served as the
// memory file "Memory". The last 16 bytes are the options: the chunk size, whether the
// FileInfo is the one fltInfo gave or one made of the options' words, and whether the host
// has set the bitmap up itself (with its own width and colour count) or wants storage.
#include "fuzz_support.h"

namespace {

constexpr std::size_t kOptionBytes = 16;
constexpr std::uint8_t kUseGivenInfo = 0x01;
constexpr std::uint8_t kHostSetUp = 0x02;
constexpr std::uint8_t kWantStorage = 0x04;

FileInfo GivenInfo(const fuzzsupport::SplitInput<kOptionBytes>& input) {
  FileInfo info{};
  info.format = 16;
  info.width = static_cast<std::int32_t>(input.Word(4));
  info.height = static_cast<std::int32_t>(input.Word(8));
  static constexpr std::int32_t kDepths[] = {1, 2, 4, 8, 12, 24, 32, 0, -8, 7};
  info.bitsPerPixel = kDepths[input.options[12] % (sizeof kDepths / sizeof kDepths[0])];
  return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::StartFuzzing();
  const fuzzsupport::SplitInput<kOptionBytes> input(data, size);
  const std::uint8_t mode = input.options[2];
  const std::int32_t bufferSize = 1 + (input.options[0] | (input.options[1] << 8)) % 8192;
  {
    fuzzsupport::MemoryInput memory(input.file, input.fileSize);
    FileInfo identified{};
    const bool known =
        fuzzsupport::Identify(fuzzsupport::kMemoryName, &identified, 0) == STATUS_SUCCESS &&
        identified.format == 16;
    FileInfo info = (mode & kUseGivenInfo) != 0 || !known ? GivenInfo(input) : identified;
    info.format = 16;
    BitmapDesc bitmap = fuzzsupport::RowsOnlyBitmap();
    if ((mode & kWantStorage) != 0) bitmap.flags = 0;
    if ((mode & kHostSetUp) != 0) {
      bitmap.flags |= BITMAP_FLAG_SET_UP;
      bitmap.width = static_cast<std::int32_t>(input.options[13] | (input.options[14] << 8));
      bitmap.colors = input.options[15] * 2;
    }
    fuzzsupport::LoadRows(fuzzsupport::kMemoryName, &info, bufferSize, bitmap);
  }
  fuzzsupport::CheckNothingLeft();
  return 0;
}
