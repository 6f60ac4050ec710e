// Fuzz target: fltInfo on arbitrary bytes, then fltLoad on whatever it identified, with the
// file served as the memory file "Memory". The last four bytes are the options: the load's
// chunk size and fltInfo's option flags. No sibling module is reachable from here, so the
// binary roads end in their missing-filter and no-section answers.
#include "fuzz_support.h"

namespace {

// Keeps the load of a hostile size bounded in the fuzzer's time.
constexpr std::int64_t kMaxFuzzPixels = std::int64_t{1} << 24;
constexpr std::int32_t kMaxFuzzRows = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::StartFuzzing();
  const fuzzsupport::SplitInput<4> input(data, size);
  const std::int32_t bufferSize = 1 + (input.options[0] | (input.options[1] << 8)) % 4096;
  const std::uint32_t flags = (input.options[2] & 1) != 0 ? LOADOPTION_SKIP_POSTSCRIPT : 0;
  {
    fuzzsupport::MemoryInput memory(input.file, input.fileSize);
    fuzzsupport::IdentifyAndLoad(fuzzsupport::kMemoryName, bufferSize,
                                 {kMaxFuzzPixels, kMaxFuzzRows}, flags);
  }
  fuzzsupport::CheckNothingLeft();
  return 0;
}
