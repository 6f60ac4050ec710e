// Word and number functions of the PostScript reader: blank-separated words of a logical
// line and non-negative decimal numbers (matrix brackets ignored).
#include "words.h"

#include <cstring>

#include "host_status.h"

namespace eps {

namespace {
constexpr char kBlank = ' ';
constexpr std::size_t kMaxWordBytes = 99;  // a numbered word, terminator excluded
}  // namespace

std::int32_t GetWord(const char* text, char* word, std::int32_t index) {
  if (text == nullptr || word == nullptr) return STATUS_INVALID_PARAMETER;
  const std::size_t length = std::strlen(text);
  if (index == -1) {
    if (length == 0) return STATUS_SUCCESS;
    // Position 0 is never taken as the separator: a text whose only blank leads is its own
    // last word.
    std::size_t start = 0;
    for (std::size_t p = length - 1; p >= 1; --p) {
      if (text[p] == kBlank) {
        start = p + 1;
        break;
      }
    }
    std::memmove(word, text + start, length - start + 1);
    return STATUS_SUCCESS;
  }
  std::int32_t counter = 1;
  for (std::size_t p = 0; p < length; ++p) {
    if (counter == index) {
      std::size_t n = 0;
      while (n < kMaxWordBytes && text[p + n] != '\0' && text[p + n] != kBlank) ++n;
      std::memmove(word, text + p, n);
      word[n] = '\0';
      return STATUS_SUCCESS;
    }
    if (text[p] == kBlank) ++counter;
  }
  return -1;
}

std::int32_t ParseNumber(const char* text) {
  if (text == nullptr) return STATUS_INVALID_PARAMETER;
  std::uint32_t value = 0;  // wraps modulo 2^32, read as signed at the end
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') {
      value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    } else if (*p != '[' && *p != ']') {
      return -1;
    }
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace eps
