// Fuzz target for the PostScript image reader: arbitrary bytes behind "%!PS", written to a
// temporary file, go through fltInfo (the line reader, words and the image scan) and, when
// identified, fltLoad's hex loader. The last byte chooses the chunk size (1 to 64 bytes).
#include <cstdio>
#include <cstdlib>

#include "eps_entries.h"
#include "fuzz_support.h"

namespace {

// Keeps a load of a hostile size bounded in the fuzzer's time.
constexpr std::int64_t kMaxFuzzPixels = std::int64_t{1} << 22;
constexpr std::int32_t kMaxFuzzRows = 1 << 14;

const fuzzsupport::TemporaryFile& Input() {
  static const fuzzsupport::TemporaryFile file("plain");
  return file;
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(Input().path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fputs("%!PS", file);
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::StartFuzzing();
  const fuzzsupport::SplitInput<1> input(data, size);
  WriteInput(input.file, input.fileSize);
  fuzzsupport::IdentifyAndLoad(Input().name.c_str(), 1 + input.options[0] % 64,
                               {kMaxFuzzPixels, kMaxFuzzRows});
  fuzzsupport::CheckNothingLeft();
  return 0;
}
