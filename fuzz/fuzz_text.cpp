// Fuzz target for the line reader and the word functions on their own. The file is read
// logical line by logical line from the memory file "Memory"; the last ten bytes are the
// procedure name the reader is given (up to its first zero byte, at most nine bytes). Every
// line must end within the line buffer and every call must move forward through the file;
// each line's words are taken apart and read as numbers.
#include <cstring>

#include "eps_internal.h"
#include "fuzz_support.h"

using fuzzsupport::Require;

namespace {

constexpr std::size_t kProcNameBytes = 10;
constexpr std::size_t kWordBytes = 100;  // a numbered word and its terminator
constexpr std::int32_t kMaxWordsPerLine = 64;

void TakeLineApart(const char* line) {
  static char lastWord[eps::kLineBufferBytes];
  Require(eps::GetWord(line, lastWord, -1) == STATUS_SUCCESS);
  Require(std::strlen(lastWord) < eps::kLineBufferBytes);
  eps::ParseNumber(lastWord);
  // Canaries past the 100 bytes a numbered word may use.
  char word[kWordBytes + 8];
  std::memset(word, 0x5A, sizeof word);
  for (std::int32_t index = 1; index <= kMaxWordsPerLine; ++index) {
    if (eps::GetWord(line, word, index) != STATUS_SUCCESS) break;
    Require(std::strlen(word) < kWordBytes);
    eps::ParseNumber(word);
  }
  for (std::size_t i = kWordBytes; i < sizeof word; ++i) Require(word[i] == 0x5A);
}

void ReadLines(const char* procName, std::size_t fileSize) {
  const FileHandle file =
      V_FileOpen(fuzzsupport::kMemoryName, FILE_MODE_READ, FILE_PERMISSION_READ);
  Require(file != INVALID_FILE_HANDLE);
  static std::uint8_t line[eps::kLineBufferBytes + 1];
  std::int64_t position = 0;
  for (;;) {
    line[eps::kLineBufferBytes] = 0x5A;
    if (eps::ReadLogicalLine(file, line, procName) != STATUS_SUCCESS) break;
    Require(line[eps::kLineBufferBytes] == 0x5A);
    Require(std::memchr(line, 0, eps::kLineBufferBytes) != nullptr);
    const std::int64_t now = V_FileSeek(file, 0, 0, SEEK_ORIGIN_CURRENT);
    Require(now > position && now <= static_cast<std::int64_t>(fileSize));
    position = now;
    TakeLineApart(reinterpret_cast<const char*>(line));
  }
  Require(V_FileClose(file) == STATUS_SUCCESS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::StartFuzzing();
  const fuzzsupport::SplitInput<kProcNameBytes> input(data, size);
  char procName[kProcNameBytes] = {};
  std::memcpy(procName, input.options, kProcNameBytes - 1);
  {
    fuzzsupport::MemoryInput memory(input.file, input.fileSize);
    ReadLines(procName, input.fileSize);
  }
  fuzzsupport::CheckNothingLeft();
  return 0;
}
