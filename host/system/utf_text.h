// Conversions between the operating system's UTF-8 names and the host's UTF-16 names, and
// the JSON spelling of a string.
#ifndef RUDUZU_UTF_TEXT_H
#define RUDUZU_UTF_TEXT_H

#include <optional>
#include <string>
#include <string_view>

namespace host {

// UTF-16 for a UTF-8 text; nothing when the text is not valid UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF included), or holds a zero byte.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// A file name's bytes as a wide name the kernel opens: UTF-8 decoded, and each byte that is
// not part of valid UTF-8 carried as the lone surrogate U+DC00 + byte, which the kernel turns
// back into that byte. Null for an empty name or one holding a zero byte.
std::optional<std::u16string> FileNameToUtf16(std::string_view name);

// UTF-8 for a zero-terminated UTF-16 text of at most maxUnits units; unpaired surrogates
// become U+FFFD.
std::string Utf16ToUtf8(const char16_t* text, std::size_t maxUnits);

// The text as a JSON string literal, quotes included. Bytes that are not valid UTF-8 come
// out as U+FFFD, so that the output is always valid UTF-8 JSON.
std::string JsonString(std::string_view text);

// The text safe to print on a terminal: control characters (C0, DEL and C1, which start
// escape sequences) as \n, \r, \t or \xHH (\u0080 to \u009F for C1), bytes that are not
// valid UTF-8 as \xHH; everything else unchanged.
std::string EscapeForTerminal(std::string_view text);

}  // namespace host

#endif  // RUDUZU_UTF_TEXT_H
