// The EPS writer behind fltSave.
#ifndef RUDUZU_EPS_WRITER_H
#define RUDUZU_EPS_WRITER_H

#include <cstdint>

#include "host_records.h"

namespace eps {

// Writes the request's bitmap as EPS 3.0 text: 19 header lines, upper-case hex rows of at
// most 120 digits a line (top row first), "%%Trailer" and "showpage". The host prepares an
// 8-bit copy (prepareCallback), hands over its rows (getRowCallback) and releases it
// (finishCallback, called exactly once after prepare). 1 when every write stored all its
// bytes; -5 after a short write (the trailer still attempted, no later write made); a
// callback's answer when prepare gives below 1 or a fetch gives other than 1 (no trailer
// then); -14 when the file cannot be created; -1 when the line buffer is refused; -27 for
// other than 8 bits per pixel; -13 for null arguments, null callbacks or a negative height.
// Only the bytes V_FileWrite reports are examined of the kernel's answers.
std::int32_t WriteEps(SaveRequest* request);

// Writes the zero-terminated text (without its terminator) in one V_FileWrite: 1 when all of
// it was stored, 0 otherwise; -13 for a null text or file -1.
std::int32_t WriteTextLine(FileHandle file, const char* text);

}  // namespace eps

#endif  // RUDUZU_EPS_WRITER_H
