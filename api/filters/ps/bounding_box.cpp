// DSC bounding box comments, from the header window and, for "(atend)", the trailer window.
#include "bounding_box.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "kernel_io.h"
#include "ruzivo_limits.h"

namespace ruzivo {
namespace {

constexpr std::string_view kBoxKey = "%%BoundingBox:";
constexpr std::string_view kHiResKey = "%%HiResBoundingBox:";
constexpr std::string_view kEndComments = "%%EndComments";
constexpr std::string_view kAtEnd = "(atend)";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// What one comment says about one kind of box.
struct BoxComment {
  bool seen = false;   // a comment of this kind was met
  bool atEnd = false;  // its value was "(atend)"
  bool usable = false;
  BoundingBox box;
};

// Calls visit(line) for each complete line of the window (CR, LF or CR LF ends); the first
// line is skipped when the window starts inside the file, the last when it ends inside it.
template <typename Visit>
void ForEachLine(std::string_view window, bool startsAtFileStart, bool endsAtFileEnd, Visit visit) {
  std::size_t at = 0;
  bool first = true;
  while (at < window.size()) {
    std::size_t end = at;
    while (end < window.size() && window[end] != '\n' && window[end] != '\r') ++end;
    const bool complete = end < window.size() || endsAtFileEnd;
    if ((!first || startsAtFileStart) && complete && end - at < kMaxCommentLine) {
      if (!visit(window.substr(at, end - at))) return;
    }
    first = false;
    at = end;
    if (at < window.size() && window[at] == '\r') ++at;
    if (at < window.size() && window[at] == '\n') ++at;
  }
}

void Note(std::string_view value, BoxComment* comment) {
  comment->seen = true;
  value = TrimLeft(value);
  if (value.substr(0, kAtEnd.size()) == kAtEnd) {
    comment->atEnd = true;
    return;
  }
  comment->usable = ParseBoxValue(value.data(), value.size(), &comment->box);
}

bool Valid(const BoxComment& c) {
  return c.usable && c.box.urx > c.box.llx && c.box.ury > c.box.lly;
}

}  // namespace

// Accepts exactly four blank-separated numbers and writes box only on success. "0 0 612 +792"
// gives 0, 0, 612, 792; "0 0 612" fails at the fourth number, and "0 0 612 792 5" fails because
// text is left over.
bool ParseBoxValue(const char* text, std::size_t length, BoundingBox* box) {
  const char* at = text;
  const char* end = text + length;
  double values[4];
  for (double& v : values) {
    while (at < end && IsBlank(*at)) ++at;
    // std::from_chars takes a leading minus but rejects a plus, so the plus is stepped over here.
    if (at < end && *at == '+') ++at;
    const auto [next, error] = std::from_chars(at, end, v);
    if (error != std::errc() || next == at) return false;
    at = next;
    // A number must end at a blank or at the end of the text, so "10,20" is refused instead of
    // being split.
    if (at < end && !IsBlank(*at)) return false;
  }
  while (at < end && IsBlank(*at)) ++at;
  if (at != end) return false;
  *box = BoundingBox{values[0], values[1], values[2], values[3]};
  return true;
}

std::int32_t ScanBoundingBox(FileHandle file, BoundingBox* box) {
  const zazuze::Block buffer =
      KernelBlock(kHeaderScanBytes > kTrailerScanBytes ? kHeaderScanBytes : kTrailerScanBytes);
  if (buffer.Get() == nullptr) return STATUS_NO_MEMORY;
  const std::int64_t size = V_FileSeek(file, 0, 0, SEEK_ORIGIN_END);
  if (size < 0 || V_FileSeek(file, 0, 0, SEEK_ORIGIN_START) != 0) return STATUS_FILE_READ;
  const std::int64_t headerBytes = ReadUpTo(file, buffer.Get(), kHeaderScanBytes);
  if (headerBytes < 0) return STATUS_FILE_READ;
  const char* bytes = reinterpret_cast<const char*>(buffer.Get());
  if (headerBytes < 4 || std::memcmp(bytes, "%!PS", 4) != 0) return STATUS_NOT_RECOGNISED;

  BoxComment plain;
  BoxComment hiRes;
  const std::string_view header(bytes, static_cast<std::size_t>(headerBytes));
  ForEachLine(header, true, headerBytes >= size, [&](std::string_view line) {
    if (line.substr(0, kEndComments.size()) == kEndComments) return false;
    if (!plain.seen && line.substr(0, kBoxKey.size()) == kBoxKey) {
      Note(line.substr(kBoxKey.size()), &plain);
    } else if (!hiRes.seen && line.substr(0, kHiResKey.size()) == kHiResKey) {
      Note(line.substr(kHiResKey.size()), &hiRes);
    }
    return true;
  });

  if (plain.atEnd || hiRes.atEnd) {
    const std::int64_t start = size > kTrailerScanBytes ? size - kTrailerScanBytes : 0;
    if (V_FileSeek(file, static_cast<std::uint32_t>(start), static_cast<std::int32_t>(start >> 32),
                   SEEK_ORIGIN_START) != start) {
      return STATUS_FILE_READ;
    }
    const std::int64_t trailerBytes = ReadUpTo(file, buffer.Get(), kTrailerScanBytes);
    if (trailerBytes < 0) return STATUS_FILE_READ;
    // The last numeric comment of each deferred kind counts.
    const std::string_view trailer(bytes, static_cast<std::size_t>(trailerBytes));
    ForEachLine(trailer, start == 0, true, [&](std::string_view line) {
      BoxComment found;
      if (plain.atEnd && line.substr(0, kBoxKey.size()) == kBoxKey) {
        Note(line.substr(kBoxKey.size()), &found);
        if (found.usable) plain.box = found.box, plain.usable = true;
      } else if (hiRes.atEnd && line.substr(0, kHiResKey.size()) == kHiResKey) {
        Note(line.substr(kHiResKey.size()), &found);
        if (found.usable) hiRes.box = found.box, hiRes.usable = true;
      }
      return true;
    });
  }

  if (Valid(hiRes)) {
    *box = hiRes.box;
  } else if (Valid(plain)) {
    *box = plain.box;
  } else {
    return STATUS_NOT_RECOGNISED;
  }
  return STATUS_SUCCESS;
}

}  // namespace ruzivo
