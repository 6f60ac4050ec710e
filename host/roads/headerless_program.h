// PostScript programs written by hand with no "%!" line at all, which an interpreter runs as
// any other: the host takes a file for one by its name and the text it begins with.
#ifndef RUDUZU_HEADERLESS_PROGRAM_H
#define RUDUZU_HEADERLESS_PROGRAM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// What is said of a file so taken: the warning's words and info's "skipped".
inline constexpr const char* kHeaderlessWords =
    "no \"%!\" line: taken as PostScript for its name and its showpage";

// True for a name ending ".ps", ".eps", ".epsf" or ".epsi", in any case.
bool HasPostScriptName(const std::string& path);

// True when the `count` bytes a file begins with are text (no control byte besides tab,
// CR, LF and FF; bytes from 0x80 on, as UTF-8 has them, are text too) and hold the operator
// `showpage` as a word of its own, outside comments and strings, with no line that begins
// "%!" (text before a program is no program). `whole` says the bytes are the whole file, so
// that a word may end where they end.
bool IsHeaderlessProgram(const std::uint8_t* bytes, std::size_t count, bool whole);

}  // namespace host

#endif  // RUDUZU_HEADERLESS_PROGRAM_H
