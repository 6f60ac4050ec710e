// Fuzz target for the PostScript image reader: arbitrary bytes behind "%!PS", written to a
// temporary file, go through fltInfo (the line reader, words and the image scan) and, when
// identified, fltLoad's hex loader with a small chunk size.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "eps_entries.h"
#include "fuzz_support.h"

namespace {

// Keeps a load of a hostile size bounded in the fuzzer's time.
constexpr std::int64_t kMaxFuzzPixels = std::int64_t{1} << 22;
constexpr std::int32_t kMaxFuzzRows = 1 << 14;

// One file for the process, in the temporary folder, rewritten for every input and removed
// at exit.
struct InputFile {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("ruduzu-fuzz-plain-" + std::to_string(std::random_device{}())))
                         .string();
  ~InputFile() { std::remove(path.c_str()); }
};

const std::string& InputPath() {
  static const InputFile file;
  return file.path;
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fputs("%!PS", file);
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteInput(data, size);
  const std::u16string name(InputPath().begin(), InputPath().end());
  fuzzsupport::IdentifyAndLoad(name.c_str(), 1 + static_cast<std::int32_t>(size % 61),
                               {kMaxFuzzPixels, kMaxFuzzRows});
  fuzzsupport::CheckNothingLeft();
  return 0;
}
