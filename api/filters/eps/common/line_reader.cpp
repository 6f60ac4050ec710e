// The PostScript line reader: one logical line at a time, byte by byte from the file's
// current position, with blanks folded, braces dropped and open definitions joined.
#include "line_reader.h"

#include <cstring>

#include "eps_limits.h"
#include "zazuze.h"

namespace eps {

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::int32_t kLastStorableLength = 4997;  // a byte read beyond this ends the line

bool IsLetter(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}
bool IsDigit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}

class LineReader {
 public:
  LineReader(FileHandle file, std::uint8_t* line, const char* procName)
      : file_(file),
        line_(line),
        procName_(procName == nullptr ? "" : procName),
        procLength_(static_cast<std::int32_t>(std::strlen(procName_))) {}

  std::int32_t Run() {
    std::uint8_t b;
    if (!ReadByte(b)) return -1;
    for (;;) {
      if (length_ > kLastStorableLength) return -1;
      if (IsLetter(b)) sawLetter_ = true;
      switch (b) {
        case '/':
          ++openDefs_;
          slashPending_ = true;
          lastSlashPos_ = length_;
          break;
        case '{':
          ++braceDepth_;
          break;
        case '}':
          --braceDepth_;
          break;
        case kCr:
          if (!ReadByte(b) || b != kLf) return -1;
          [[fallthrough]];
        case kLf:
          if (openDefs_ > 0) {
            blankPending_ = true;
          } else if (length_ > 0 && sawLetter_) {
            return STATUS_SUCCESS;
          }
          break;
        case ' ':
        case '\t':
          if (length_ > 0) {
            blankPending_ = true;
            break;
          }
          [[fallthrough]];
        default: {
          const Outcome outcome = Store(b);
          if (outcome == Outcome::kFailed) return -1;
          if (outcome == Outcome::kLineComplete) return STATUS_SUCCESS;
          break;
        }
      }
      if (!ReadByte(b)) return -1;
    }
  }

 private:
  enum class Outcome { kGoOn, kLineComplete, kFailed };

  bool ReadByte(std::uint8_t& b) { return V_FileRead(file_, &b, 1) == 1; }

  bool EndsWith(const char* tail, std::int32_t tailLength) const {
    return length_ >= tailLength && std::memcmp(line_ + length_ - tailLength, tail,
                                                static_cast<std::size_t>(tailLength)) == 0;
  }

  Outcome Store(std::uint8_t b) {
    const bool blankDue = blankPending_ && length_ > 0;
    // A due blank, a pending slash, the byte and the terminator must all fit the buffer.
    const std::int32_t needed = (blankDue ? 1 : 0) + (slashPending_ ? 1 : 0) + 2;
    if (length_ + needed > static_cast<std::int32_t>(kLineBufferBytes)) return Outcome::kFailed;
    if (blankDue) {
      line_[length_++] = ' ';
      ++spacesInserted_;
      blankPending_ = false;
    }
    if (slashPending_) {
      line_[length_++] = '/';
      if (IsDigit(b)) --openDefs_;  // a slash before a digit opens no definition
    }
    line_[length_++] = b;
    slashPending_ = false;
    line_[length_] = 0;

    if ((braceDepth_ == 0 || lastSlashPos_ > 0) && EndsWith("def", 3) && openDefs_ > 0) {
      if (--openDefs_ == 0) return LookAhead();
      return Outcome::kGoOn;
    }
    if (braceDepth_ == 0 && procLength_ > 0 && length_ > procLength_ && openDefs_ > 0 &&
        EndsWith(procName_, procLength_)) {
      if (spacesInserted_ == 2) {
        openDefs_ = 0;
        return LookAhead();
      }
      if (--openDefs_ == 0) return LookAhead();
    }
    return Outcome::kGoOn;
  }

  // Peeks the next byte and steps back over it: a printable byte (0x20 or above) ends the
  // line; a control byte is read again by the main loop.
  Outcome LookAhead() {
    std::uint8_t peeked;
    if (!ReadByte(peeked)) return Outcome::kFailed;
    V_FileSeek(file_, 0xFFFFFFFFu, -1, SEEK_ORIGIN_CURRENT);
    return peeked >= 0x20 ? Outcome::kLineComplete : Outcome::kGoOn;
  }

  const FileHandle file_;
  std::uint8_t* const line_;
  const char* const procName_;
  const std::int32_t procLength_;
  std::int32_t length_ = 0;
  std::int32_t openDefs_ = 0;
  std::int32_t braceDepth_ = 0;
  bool blankPending_ = false;
  bool slashPending_ = false;
  bool sawLetter_ = false;
  std::int32_t spacesInserted_ = 0;
  std::int32_t lastSlashPos_ = 0;
};

}  // namespace

std::int32_t ReadLogicalLine(FileHandle file, std::uint8_t* line, const char* procName) {
  if (file == INVALID_FILE_HANDLE || line == nullptr) return STATUS_INVALID_PARAMETER;
  return LineReader(file, line, procName).Run();
}

}  // namespace eps
