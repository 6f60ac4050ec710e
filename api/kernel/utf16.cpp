// Host wide text (UTF-16LE) to the operating system's UTF-8, with escaped name bytes restored.
#include "kernel_internal.h"
#include "zazuze.h"

namespace zz {

bool Utf16ToUtf8(const char16_t* text, std::string* out) {
  if (text == nullptr) return false;
  out->clear();
  for (std::size_t i = 0; text[i] != 0; ++i) {
    if (i >= kMaxNameUnits) return false;
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      const std::uint32_t low = text[i + 1];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (c >= ESCAPED_NAME_BYTE_FIRST && c <= ESCAPED_NAME_BYTE_LAST) {
      // A name byte that is not UTF-8, carried as a lone surrogate: the byte itself.
      out->push_back(static_cast<char>(c - ESCAPED_NAME_BYTE_BASE));
      continue;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (c >> 12)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (c >> 18)));
      out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

}  // namespace zz
