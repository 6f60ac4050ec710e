// The image operator scan: the "%!PS" road of the identify worker. One forward pass over
// logical lines that keeps "/" definitions, finds the "image" or "colorimage" line and
// resolves its width, height and bits into FileInfo.
#include "image_scan.h"

#include <cstring>
#include <utility>

#include "eps_limits.h"
#include "eps_source.h"
#include "line_reader.h"
#include "words.h"

namespace eps {

namespace {

constexpr std::size_t kWordBytes = kLineBufferBytes;  // room for the last word of a line
constexpr std::size_t kProcNameBytes = 10;            // at most 9 characters
constexpr int kCountByteFromEnd = 12;  // "colorimage": the count digit stands 12 bytes back
constexpr char16_t kCompressionNone[] = u"None";

// The definitions of one scan, each a kernel block of its own, released in table order.
class DefinitionTable {
 public:
  DefinitionTable() = default;
  DefinitionTable(const DefinitionTable&) = delete;
  DefinitionTable& operator=(const DefinitionTable&) = delete;
  ~DefinitionTable() {
    for (std::int32_t i = 0; i < count_; ++i) blocks_[i].Release();
  }

  bool Full() const { return count_ >= kMaxDefinitions; }
  std::int32_t Count() const { return count_; }
  void Add(zazuze::Block entry) {
    entries_[count_] = entry.Get<char>();
    blocks_[count_++] = std::move(entry);
  }

  // The first entry whose name (first word, compared at full length) equals word; null when
  // none. Nameless entries are never stored, so an empty word never matches.
  char* Find(const char* word) const {
    const std::size_t n = std::strlen(word);
    if (n == 0) return nullptr;
    for (std::int32_t i = 0; i < count_; ++i) {
      const char* e = entries_[i];
      if (std::strncmp(e, word, n) == 0 && (e[n] == '\0' || e[n] == ' ')) return entries_[i];
    }
    return nullptr;
  }

 private:
  char* entries_[kMaxDefinitions];  // the first count_ are set, each held by its block
  zazuze::Block blocks_[kMaxDefinitions];
  std::int32_t count_ = 0;
};

std::size_t NameLength(const char* entry) {
  const char* blank = std::strchr(entry, ' ');
  return blank == nullptr ? std::strlen(entry) : static_cast<std::size_t>(blank - entry);
}

// An entry that holds a name and nothing after it has no value: it neither substitutes nor
// resolves (its lookup would return the name itself for ever).
bool HasValue(const char* entry) {
  const std::size_t n = NameLength(entry);
  return entry[n] == ' ' && entry[n + 1] != '\0';
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool EndsWithDef(const char* line, std::size_t length) {
  return length >= 3 && std::memcmp(line + length - 3, "def", 3) == 0;
}

class ImageScan {
 public:
  ImageScan(InfoRequest* request, std::uint8_t* workBuffer)
      : file_(request->file), info_(request->info), line_(reinterpret_cast<char*>(workBuffer)) {
    word_[0] = '\0';
  }

  std::int32_t Run();
  bool foundOperator() const { return foundOperator_; }

 private:
  enum class Search { kOperatorFound, kNoOperator, kCycle };

  std::int32_t ReadLine() {
    return ReadLogicalLine(file_, reinterpret_cast<std::uint8_t*>(line_), procName_);
  }
  std::int32_t AddDefinition();
  void CaptureProcedure(char* entry, std::size_t cutLength);
  Search SearchOperator();
  std::int32_t Extract();
  bool ResolveSize(std::int32_t wordNumber, std::int32_t& value);
  bool ResolveBits(std::int32_t& value);
  bool LookUp();
  void FillInfo(std::int32_t bits);

  const FileHandle file_;
  FileInfo* const info_;
  char* const line_;
  DefinitionTable definitions_;
  char procName_[kProcNameBytes] = {};
  char word_[kWordBytes];  // starts empty (constructor)
  std::int32_t wordShift_ = 0;
  std::int32_t componentCount_ = 0;
  bool foundOperator_ = false;
};

std::int32_t ImageScan::Run() {
  // Back to offset 0, where the worker has just read the 30-byte header (the seek's result
  // tells nothing that may be relied on).
  V_FileSeek(file_, 0, 0, SEEK_ORIGIN_START);
  ReadLine();  // the header line
  std::int32_t read = ReadLine();
  while (read == STATUS_SUCCESS) {
    const std::size_t length = std::strlen(line_);
    if (line_[0] == '%') {
      // a comment: skipped
    } else if (line_[0] == '/' && EndsWithDef(line_, length)) {
      if (AddDefinition() != STATUS_SUCCESS) return STATUS_NO_MEMORY;
    } else {
      const Search search = SearchOperator();
      if (search == Search::kCycle) return STATUS_NOT_RECOGNISED;
      if (search == Search::kOperatorFound) {
        foundOperator_ = true;
        break;
      }
    }
    read = ReadLine();
  }
  // Also after a failed read: the extraction decides on whatever the buffer holds.
  return Extract();
}

std::int32_t ImageScan::AddDefinition() {
  // Past the table's room further definitions are ignored: the first definition of a name
  // wins anyway, and the scan goes on with those it holds.
  if (definitions_.Full()) return STATUS_SUCCESS;
  const std::size_t cutLength = std::strlen(line_) - 4;  // without the byte before "def"
  // The entry is the cut line without its "/". An empty entry, or one whose text begins with
  // a blank, has no name and could never be matched: it is not stored.
  if (cutLength < 2 || line_[1] == ' ') return STATUS_SUCCESS;
  zazuze::Block block(static_cast<std::uint32_t>(cutLength), 1, kSourceFile);
  auto* entry = block.Get<char>();
  if (entry == nullptr) return STATUS_NO_MEMORY;
  std::memcpy(entry, line_ + 1, cutLength - 1);
  entry[cutLength - 1] = '\0';
  definitions_.Add(std::move(block));
  if (cutLength > 9) CaptureProcedure(entry, cutLength);
  return STATUS_SUCCESS;
}

// A "bind def" or "load def" inside a definition makes its name a procedure that closes
// definitions (see ReadLogicalLine). The entry is rewritten to "name def".
void ImageScan::CaptureProcedure(char* entry, std::size_t cutLength) {
  for (std::size_t q = 1; q + 9 < cutLength; ++q) {
    const char* at = line_ + q;
    if ((std::memcmp(at, "bind", 4) == 0 || std::memcmp(at, "load", 4) == 0) &&
        std::memcmp(at + 4, " def", 4) == 0) {
      const std::size_t nameLength = NameLength(entry);
      // A name of 10 or more characters does not fit procName: such a definition is kept
      // as an ordinary one and nothing is captured, rather than capturing a cut name.
      if (nameLength >= kProcNameBytes) return;
      std::memcpy(entry + nameLength, " def", 5);  // fits: " def" follows the name in the cut
      std::memcpy(procName_, entry, nameLength);
      procName_[nameLength] = '\0';
      return;
    }
  }
}

ImageScan::Search ImageScan::SearchOperator() {
  // Substituting the same entry twice within one search repeats the same state for ever;
  // more substitutions than there are entries therefore prove a cycle.
  std::int32_t substitutions = 0;
  for (;;) {
    GetWord(line_, word_, -1);
    if (std::strcmp(word_, "image") == 0) {
      componentCount_ = 1;
      return Search::kOperatorFound;
    }
    const std::size_t length = std::strlen(line_);
    if (std::strcmp(word_, "colorimage") == 0) {
      // A line shorter than 12 bytes has no count byte: the count is left at 0 (no read
      // before the buffer), which no depth accepts unless the bits value itself says it.
      componentCount_ = length >= kCountByteFromEnd
                            ? static_cast<std::int8_t>(line_[length - kCountByteFromEnd]) - '0'
                            : 0;
      return Search::kOperatorFound;
    }
    const char* entry = definitions_.Find(word_);
    if (entry != nullptr && HasValue(entry)) {
      if (++substitutions > definitions_.Count()) return Search::kCycle;
      const char* value = entry + NameLength(entry) + 1;
      std::memmove(line_, value, std::strlen(value) + 1);
      if (GetWord(line_, word_, 3) != STATUS_SUCCESS &&
          GetWord(line_, word_, 2) == STATUS_SUCCESS) {
        std::memmove(line_, word_, std::strlen(word_) + 1);
      }
      if (std::strcmp(word_, "image") == 0) wordShift_ = 1;
      continue;
    }
    const std::size_t wordLength = std::strlen(word_);
    if (length <= wordLength) return Search::kNoOperator;
    line_[length - wordLength - 1] = '\0';  // drop the last word and its blank
  }
}

std::int32_t ImageScan::Extract() {
  if (StartsWith(line_, "gsave")) ++wordShift_;
  std::int32_t width = 0;
  if (!ResolveSize(wordShift_ + 1, width)) return STATUS_NOT_RECOGNISED;
  info_->width = width;
  std::int32_t height = 0;
  if (!ResolveSize(wordShift_ + 2, height)) return STATUS_NOT_RECOGNISED;
  info_->height = height;
  std::int32_t bits = 0;
  if (!ResolveBits(bits)) return STATUS_NOT_RECOGNISED;
  FillInfo(bits);
  return STATUS_SUCCESS;
}

// Takes the entry's second word as the value of the name in word_. False when the name has
// no entry, the entry no value, or the chain of names has run longer than the table (a
// cycle).
bool ImageScan::LookUp() {
  const char* entry = definitions_.Find(word_);
  if (entry == nullptr || !HasValue(entry)) return false;
  GetWord(entry, word_, 2);
  return true;
}

// A width or height: a number, or a name resolved through the definitions. A zero is taken
// as the value (an image of no columns or rows): the field never keeps a stale value.
bool ImageScan::ResolveSize(std::int32_t wordNumber, std::int32_t& value) {
  GetWord(line_, word_, wordNumber);  // no such word: word_ keeps what it held
  for (std::int32_t steps = 0; steps <= definitions_.Count(); ++steps) {
    const std::int32_t v = ParseNumber(word_);
    if (v >= 0) {
      value = v;
      return true;
    }
    if (!LookUp()) return false;
  }
  return false;
}

bool ImageScan::ResolveBits(std::int32_t& value) {
  GetWord(line_, word_, wordShift_ + 3);
  for (std::int32_t steps = 0; steps <= definitions_.Count(); ++steps) {
    const std::int32_t v = word_[0] == '\0' ? -1 : ParseNumber(word_);
    if (v > 0) {
      value = v;
      return true;
    }
    if (!LookUp()) return false;
  }
  return false;
}

void ImageScan::FillInfo(std::int32_t bits) {
  info_->bitsPerPixel = bits == 8 ? 8 * componentCount_ : bits;
  info_->format = EPS_FORMAT_HEX_IMAGE;
  const std::uint32_t rowBits =
      static_cast<std::uint32_t>(info_->bitsPerPixel) * static_cast<std::uint32_t>(info_->width);
  const std::uint32_t rowBytes = ((rowBits + 31u) >> 3) & 0x1FFFFFFCu;
  SetFileInfoImageSize(
      *info_, static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint32_t>(info_->height));
  static_assert(sizeof kCompressionNone <= sizeof info_->compression);
  std::memcpy(info_->compression, kCompressionNone, sizeof kCompressionNone);
}

}  // namespace

std::int32_t ScanPostScriptImage(InfoRequest* request, zazuze::Block workBuffer,
                                 bool* foundOperator) {
  if (foundOperator != nullptr) *foundOperator = false;
  if (workBuffer.Get() == nullptr) return STATUS_INVALID_PARAMETER;
  if (request == nullptr || request->info == nullptr || request->file == INVALID_FILE_HANDLE) {
    return STATUS_INVALID_PARAMETER;
  }
  ImageScan scan(request, workBuffer.Get());
  const std::int32_t result = scan.Run();
  if (foundOperator != nullptr) *foundOperator = scan.foundOperator();
  // The work buffer goes first, then (the scan's destructor) the entries in table order.
  workBuffer.Release();
  return result;
}

}  // namespace eps
