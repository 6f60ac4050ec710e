// The prefixes an interpreter passes over before a PostScript program's first line.
#include "postscript_start.h"

#include <cstring>
#include <vector>

#include "file_signatures.h"

namespace formats {
namespace {

constexpr std::uint8_t kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};
constexpr char kUniversalExit[] = "\x1B%-12345X";
constexpr char kPjl[] = "@PJL";

bool At(const std::uint8_t* bytes, std::size_t count, std::size_t at, const void* text,
        std::size_t length) {
  return at <= count && count - at >= length && std::memcmp(bytes + at, text, length) == 0;
}

bool IsWhite(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

// Past the line end that ends the line holding `at`; count when there is none.
std::size_t NextLine(const std::uint8_t* bytes, std::size_t count, std::size_t at) {
  while (at < count && bytes[at] != '\n' && bytes[at] != '\r') ++at;
  if (at < count && bytes[at] == '\r') ++at;
  if (at < count && bytes[at] == '\n') ++at;
  return at;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out += i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

}  // namespace

bool IsGzip(const std::uint8_t* bytes, std::size_t count) {
  return count >= sizeof kGzipSignature &&
         std::memcmp(bytes, kGzipSignature, sizeof kGzipSignature) == 0;
}

bool IsPostScriptProgram(const std::uint8_t* bytes, std::size_t count) {
  // An interpreter reads the first line as a comment whatever follows "%!" ("%!ps",
  // "%!Postscript"); the caller names such a line when it is not "%!PS".
  return At(bytes, count, 0, "%%!", 3) || At(bytes, count, 0, "%!", 2);
}

PostScriptStart FindPostScriptStart(const std::uint8_t* bytes, std::size_t count) {
  PostScriptStart start;
  std::vector<std::string> skipped;
  std::size_t at = 0;
  if (At(bytes, count, at, kByteOrderMark, sizeof kByteOrderMark)) {
    at += sizeof kByteOrderMark;
    skipped.push_back("a UTF-8 byte-order mark");
  }
  if (At(bytes, count, at, kUniversalExit, sizeof kUniversalExit - 1) ||
      At(bytes, count, at, kPjl, sizeof kPjl - 1)) {
    const std::size_t header = at;
    // The exit sequences and "@PJL" lines, each line as the job header gives it.
    for (;;) {
      if (At(bytes, count, at, kUniversalExit, sizeof kUniversalExit - 1)) {
        at += sizeof kUniversalExit - 1;
      } else if (At(bytes, count, at, kPjl, sizeof kPjl - 1)) {
        at = NextLine(bytes, count, at);
      } else {
        break;
      }
    }
    skipped.push_back("a printer job header (" + std::to_string(at - header) + " bytes)");
  }
  const std::size_t blank = at;
  while (at < count && IsWhite(bytes[at])) ++at;
  if (at > blank) {
    skipped.push_back(std::to_string(at - blank) +
                      (at - blank == 1 ? " blank byte" : " blank bytes"));
  }
  if (!IsPostScriptProgram(bytes + at, count - at)) return start;
  if (!IsPostScriptText(bytes + at, count - at)) {
    const std::size_t end = NextLine(bytes, count, at);
    std::string line(reinterpret_cast<const char*>(bytes + at), end - at);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.size() > 40) line = line.substr(0, 40) + "...";
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    skipped.push_back("a first line \"" + line + "\" that is not \"%!PS\"");
  }
  start.found = true;
  start.offset = at;
  start.skipped = Join(skipped);
  return start;
}

}  // namespace formats
