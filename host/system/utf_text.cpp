// UTF-8 / UTF-16 conversion and JSON string escaping.
#include "system/utf_text.h"

#include <cstdint>
#include <cstdio>

#include "zazuze.h"

namespace host {
namespace {

// Converts text between UTF-8 and UTF-16 and escapes it for JSON and for terminals. The functions
// that take UTF-8 walk their input through one strict decoder, which moves the index forward at
// least one byte per call, so their loops end on any input. They differ in how they treat a bad
// byte: refuse the text, carry the byte as a surrogate, replace it, or print it in hex. No state
// is kept between calls.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i]; advances i. Nothing for an invalid sequence (then i
// moves past its first byte).
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i) {
  // The cast to unsigned matters: a plain char may be signed, and bytes from 0x80 up would then
  // fail the comparisons below.
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is invalid: E2 82 alone has extra = 2, and 0 + 2
  // reaches the size 2.
  if (i + extra >= text.size()) {
    ++i;
    return std::nullopt;
  }
  for (int k = 1; k <= extra; ++k) {
    const std::uint8_t next = byte(i + k);
    // Only the lead byte is given up, so the byte that broke the sequence is decoded afresh: C3 41
    // gives one failure, then 'A'.
    if ((next & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    code = (code << 6) | (next & 0x3F);
  }
  // Refuses overlong forms, so each character has one spelling: C0 AF would give 0x2F, below the
  // minimum 0x80.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += extra + 1;
  return code;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::optional<char32_t> code = DecodeUtf8(text, i);
    if (!code || *code == 0) return std::nullopt;
    if (*code >= 0x10000) {
      // A surrogate pair carries the 20 bits above 0x10000: U+1F600 leaves 0xF600, giving D83D and
      // DE00.
      const char32_t v = *code - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(*code));
    }
  }
  return out;
}

std::optional<std::u16string> FileNameToUtf16(std::string_view name) {
  std::u16string out;
  std::size_t i = 0;
  while (i < name.size()) {
    const std::size_t start = i;
    const std::optional<char32_t> code = DecodeUtf8(name, i);
    if (!code) {
      i = start + 1;
      // Bytes below 0x80 always decode, so only 0x80 to 0xFF get here. Encoded surrogates fail to
      // decode too, so a real name cannot yield a lone surrogate that looks like an escaped byte.
      out.push_back(
          static_cast<char16_t>(ESCAPED_NAME_BYTE_BASE + static_cast<unsigned char>(name[start])));
    } else if (*code == 0) {
      return std::nullopt;
    } else if (*code >= 0x10000) {
      const char32_t v = *code - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(*code));
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string Utf16ToUtf8(const char16_t* text, std::size_t maxUnits) {
  std::string out;
  if (text == nullptr) return out;
  // The bound is tested before the unit is read, so a text without a terminator is not read past
  // maxUnits.
  for (std::size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < maxUnits && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Reverses the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = DecodeUtf8(text, i).value_or(kReplacement);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // JSON demands escapes only below 0x20; U+2028 and U+2029 end lines in older JavaScript.
        // All fit four hex digits, so the buffer holds them.
        if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
          out += escaped;
        } else if (c == kReplacement && text.substr(start, i - start) != "\xEF\xBF\xBD") {
          AppendUtf8(out, kReplacement);
        } else {
          out.append(text.substr(start, i - start));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string EscapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char hex[8];
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const std::optional<char32_t> code = DecodeUtf8(text, i);
    if (!code) {
      // The index has already moved on, so the bad byte is read at start.
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[start]));
      out += hex;
    } else if (*code == '\n') {
      out += "\\n";
    } else if (*code == '\r') {
      out += "\\r";
    } else if (*code == '\t') {
      out += "\\t";
    } else if (*code < 0x20 || *code == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(*code));
      out += hex;
    } else if (*code >= 0x80 && *code <= 0x9F) {
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(*code));
      out += hex;
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace host
