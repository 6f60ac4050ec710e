// Fuzz target: fltInfo on arbitrary bytes, then fltLoad on whatever it identified, with the
// input served as the memory file "Memory". No sibling module is reachable from here, so
// the binary roads end in their missing-filter and no-section answers.
#include <cstdlib>

#include "eps_entries.h"
#include "fuzz_support.h"

namespace {

// Keeps the load of a hostile size bounded in the fuzzer's time.
constexpr std::int64_t kMaxFuzzPixels = std::int64_t{1} << 24;
constexpr std::int32_t kMaxFuzzRows = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    fuzzsupport::SetEnvironment(ZAZUZE_MODULE_DIR_ENV, "/nonexistent-module-dir");
    return true;
  }();
  (void)once;
  {
    fuzzsupport::MemoryInput input(data, size);
    fuzzsupport::IdentifyAndLoad(fuzzsupport::kMemoryName,
                                 1 + static_cast<std::int32_t>(size % 997),
                                 {kMaxFuzzPixels, kMaxFuzzRows});
  }
  fuzzsupport::CheckNothingLeft();
  return 0;
}
