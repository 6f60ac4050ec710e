// The operator line before a hex image's data, read back through the kernel.
#include "roads/image_operator_line.h"

#include <string_view>
#include <vector>

#include "internal/kernel_guards.h"
#include "internal/kernel_reads.h"
#include "zazuze.h"

namespace host {
namespace {

constexpr std::int64_t kLookBackBytes = 16 * 1024;  // the operator's logical line fits
constexpr int kMostLines = 64;                      // lines of one logical line
constexpr int kLinesBeforeProcedure = 3;  // operand lines between a procedure and its operator

constexpr std::string_view kFilterWords[] = {"filter",      "ASCIIHexDecode",  "ASCII85Decode",
                                             "FlateDecode", "RunLengthDecode", "DCTDecode",
                                             "LZWDecode"};

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

bool IsDelimiter(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\0' || IsLineEnd(c) || c == '(' || c == ')' ||
         c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

bool IsHexOrBlank(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ' ' ||
         c == '\t' || c == '\f';
}

// The lines of `text`, which ends with a line end, last line first, line ends left out.
std::vector<std::string_view> LinesBackward(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t end = text.size();
  while (end > 0 && IsLineEnd(text[end - 1])) --end;
  while (end > 0 && lines.size() < kMostLines) {
    std::size_t begin = end;
    while (begin > 0 && !IsLineEnd(text[begin - 1])) --begin;
    lines.push_back(text.substr(begin, end - begin));
    end = begin;
    while (end > 0 && IsLineEnd(text[end - 1])) --end;
  }
  return lines;
}

// The line without its comment.
std::string_view Code(std::string_view line) {
  const std::size_t comment = line.find('%');
  return comment == std::string_view::npos ? line : line.substr(0, comment);
}

// The filter word the code names, or empty.
std::string_view FilterNamed(std::string_view code) {
  std::size_t at = 0;
  while (at < code.size()) {
    while (at < code.size() && IsDelimiter(code[at])) ++at;
    std::size_t end = at;
    while (end < code.size() && !IsDelimiter(code[end])) ++end;
    const std::string_view word = code.substr(at, end - at);
    for (const std::string_view filter : kFilterWords) {
      if (word == filter) return filter;
    }
    at = end;
  }
  return {};
}

}  // namespace

std::string DoubtAboutHexData(const std::u16string& name, std::int64_t dataStart) {
  if (dataStart <= 0) return {};
  const zazuze::File file = zazuze::File::ForReading(name.c_str());
  if (file.Get() == INVALID_FILE_HANDLE) return {};
  const std::int64_t from = dataStart > kLookBackBytes ? dataStart - kLookBackBytes : 0;
  if (V_FileSeek(file.Get(), from, 0, SEEK_ORIGIN_START) != from) return {};
  std::string text(static_cast<std::size_t>(dataStart - from), '\0');
  const std::int64_t got =
      zazuze::ReadUpTo(file.Get(), reinterpret_cast<std::uint8_t*>(text.data()),
                       static_cast<std::uint32_t>(text.size()));
  if (got != static_cast<std::int64_t>(text.size())) return {};
  constexpr const char* kNotAfterOperator =
      "the image data does not follow the image operator's line";
  if (!IsLineEnd(text.back())) return kNotAfterOperator;
  const std::vector<std::string_view> lines = LinesBackward(text);
  if (lines.empty()) return kNotAfterOperator;
  bool hex = true;
  for (const char c : lines[0]) hex = hex && IsHexOrBlank(c);
  if (hex) return kNotAfterOperator;
  // The operator's logical line: its line, and the lines before it that open what it closes;
  // an operator line that closes no procedure takes the few lines before it up to the one
  // that does.
  int depth = 0;
  bool closed = false;  // a '}' was met
  int linesWithoutProcedure = 0;
  for (const std::string_view line : lines) {
    const std::string_view code = Code(line);
    for (const char c : code) {
      depth += c == '}' ? 1 : c == '{' ? -1 : 0;
      closed = closed || c == '}';
    }
    const std::string_view filter = FilterNamed(code);
    if (!filter.empty()) {
      return std::string("the image data is read through a PostScript filter (") +
             (filter == "filter" ? "" : "/") + std::string(filter) + ")";
    }
    if (closed ? depth <= 0 : ++linesWithoutProcedure > kLinesBeforeProcedure) break;
  }
  return {};
}

}  // namespace host
