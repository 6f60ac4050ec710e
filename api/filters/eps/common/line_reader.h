// The PostScript line reader: one logical line at a time from the file's current position.
#ifndef RUDUZU_EPS_LINE_READER_H
#define RUDUZU_EPS_LINE_READER_H

#include <cstdint>

#include "host_records.h"

namespace eps {

// Reads the next logical line into `line` (kLineBufferBytes, zero-terminated), byte by byte:
// blanks and tabs fold into one blank, braces are dropped (their depth counted), line ends
// inside an open "/" definition join the lines, and a line that completes a definition (its
// "def", or the name of the procedure `procName` that closes definitions) ends there, when
// the byte after it is printable. A line end before any letter does not end the line. 1 with the
// line; -1 at the end of the file, at a CR not followed by LF, or when the line would not fit (the
// buffer keeps what was stored); -13 for file -1 or a null line. The position rests just after the
// line's last byte read.
std::int32_t ReadLogicalLine(FileHandle file, std::uint8_t* line, const char* procName);

}  // namespace eps

#endif  // RUDUZU_EPS_LINE_READER_H
