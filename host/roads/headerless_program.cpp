// The name and the text by which the host takes a file with no "%!" line for PostScript.
#include "roads/headerless_program.h"

#include <cstring>

namespace host {
namespace {

constexpr char kShowpage[] = "showpage";
constexpr std::size_t kShowpageLength = sizeof kShowpage - 1;

bool IsTextByte(std::uint8_t c) {
  return c >= 0x80 || (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// PostScript's white space and delimiters: what ends a name.
bool EndsName(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '(' || c == ')' ||
         c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWith(const std::string& text, const char* ending) {
  const std::size_t length = std::strlen(ending);
  if (text.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (Lower(text[text.size() - length + i]) != ending[i]) return false;
  }
  return true;
}

}  // namespace

bool HasPostScriptName(const std::string& path) {
  for (const char* ending : {".ps", ".eps", ".epsf", ".epsi"}) {
    if (EndsWith(path, ending)) return true;
  }
  return false;
}

bool IsHeaderlessProgram(const std::uint8_t* bytes, std::size_t count, bool whole) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsTextByte(bytes[i])) return false;
  }
  bool found = false;
  int stringDepth = 0;    // inside a string's parentheses, which nest
  bool lineBlank = true;  // nothing but blanks yet on this line, outside strings
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t c = bytes[i];
    if (c == '\n' || c == '\r') {
      lineBlank = true;
    } else if (c != ' ' && c != '\t' && c != '\f' && stringDepth == 0) {
      if (lineBlank && c == '%' && i + 1 < count && bytes[i + 1] == '!') {
        return false;  // a "%!" line further down: text before a program, not one
      }
      lineBlank = false;
    }
    if (stringDepth > 0) {
      if (c == '\\') {
        ++i;  // the escaped byte, a parenthesis included
      } else if (c == '(') {
        ++stringDepth;
      } else if (c == ')') {
        --stringDepth;
      }
    } else if (c == '(') {
      stringDepth = 1;
    } else if (c == '%') {
      while (i + 1 < count && bytes[i + 1] != '\n' && bytes[i + 1] != '\r') ++i;
    } else if (!found && (i == 0 || (EndsName(bytes[i - 1]) && bytes[i - 1] != '/')) &&
               count - i >= kShowpageLength &&
               std::memcmp(bytes + i, kShowpage, kShowpageLength) == 0) {
      const std::size_t after = i + kShowpageLength;
      found = after < count ? EndsName(bytes[after]) : whole;
    }
  }
  return found;
}

}  // namespace host
