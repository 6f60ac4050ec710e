// Fuzz target: fltInfo on arbitrary bytes, then fltLoad on whatever it identified, with the
// input served as the memory file "Memory". No sibling module is reachable from here, so
// the binary roads end in their missing-filter and no-section answers.
#include <cstdlib>

#include "eps_entries.h"
#include "fuzz_support.h"

namespace {

// Keeps the load of a hostile size bounded in the fuzzer's time.
constexpr std::int64_t kMaxFuzzPixels = std::int64_t{1} << 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    fuzzsupport::SetEnvironment(ZAZUZE_MODULE_DIR_ENV, "/nonexistent-module-dir");
    return true;
  }();
  (void)once;
  {
    fuzzsupport::MemoryInput input(data, size);
    FileInfo info{};
    InfoRequest request{};
    request.info = &info;
    request.file = V_FileOpen(fuzzsupport::kMemoryName, FILE_MODE_READ, FILE_PERMISSION_READ);
    const std::int32_t identified = fltInfo(&request);
    V_FileClose(request.file);
    if (identified == STATUS_SUCCESS &&
        static_cast<std::int64_t>(info.width) * info.height <= kMaxFuzzPixels) {
      BitmapDesc bitmap{};
      bitmap.structSize = sizeof bitmap;
      bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
      std::int64_t rows = 0;
      LoadRequest load{};
      load.fileName = fuzzsupport::kMemoryName;
      load.bitmap = &bitmap;
      load.rowCallback = &fuzzsupport::CountRow;
      load.userData = &rows;
      load.bufferSize = 1 + static_cast<std::int32_t>(size % 997);
      load.info = &info;
      fltLoad(&load);
      V_BitmapFree(&bitmap);
    }
  }
  fuzzsupport::CheckNothingLeft();
  return 0;
}
