// Where a PostScript program begins, as an interpreter takes it: the first line "%!"
// (IsPostScriptProgram), after any UTF-8 byte-order mark, printer job language header (the
// universal exit sequence and "@PJL" lines) and blank lines. The host reads a file so from
// that start on; the bytes before it are named in words for the warning that says so.
#ifndef RUDUZU_POSTSCRIPT_START_H
#define RUDUZU_POSTSCRIPT_START_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace formats {

// The gzip magic, which compressed input begins with.
inline constexpr std::uint8_t kGzipSignature[2] = {0x1F, 0x8B};
bool IsGzip(const std::uint8_t* bytes, std::size_t count);

// True when the bytes begin "%!" or "%%!", whatever follows on the line (a PostScript
// program's first line as an interpreter takes it, strict "%!PS" or not: "%!", "%!ps",
// "%!Postscript by hand").
bool IsPostScriptProgram(const std::uint8_t* bytes, std::size_t count);

struct PostScriptStart {
  bool found = false;      // a program's first line was met within the bytes
  std::size_t offset = 0;  // where it begins
  std::string skipped;     // what lay before it, or about it, in words; empty for "%!PS"
};

// Looks for the program's start in the first `count` bytes of a file. Found with offset 0
// and nothing skipped for text that begins "%!PS"; not found for anything that does not
// reach "%!" past the prefixes above.
PostScriptStart FindPostScriptStart(const std::uint8_t* bytes, std::size_t count);

}  // namespace formats

#endif  // RUDUZU_POSTSCRIPT_START_H
