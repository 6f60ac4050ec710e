// Sizes and limits of the EPS module, checked before the arithmetic they guard.
#ifndef RUDUZU_EPS_LIMITS_H
#define RUDUZU_EPS_LIMITS_H

#include <cstdint>

namespace eps {

inline constexpr std::uint32_t kWorkBufferBytes = 5000;    // fltInfo's work buffer
inline constexpr std::uint32_t kLineBufferBytes = 5000;    // a logical line, terminator in
inline constexpr std::uint32_t kSectionProbeBytes = 5000;  // PostScript section probe

// PostScript image reader.
inline constexpr std::int32_t kMaxDefinitions = 501;  // entries of the scan's table
// The hex loader's row sizes are 32-bit: digits per row (2 x bytes per row) must stay a
// positive int, and the row buffer (4 x width + 16) an unsigned 32-bit count.
inline constexpr std::int64_t kMaxHexRowBytes = 0x3FFFFFFF;
inline constexpr std::int64_t kMaxRowBufferBytes = 0xFFFFFFFF;

// EPS writer.
inline constexpr std::uint32_t kWriterLineBytes = 130;  // one header or hex line
inline constexpr int kHexDigitsPerLine = 120;           // 60 image bytes a line

// The section window keeps positions in 32-bit signed fields: a section must end at or
// before this position to be reachable.
inline constexpr std::int64_t kMaxSectionEnd = 0x7FFFFFFF;

// The binary hand-off reads the PostScript section in pieces that start at this size and
// double up to the section's length, so that memory follows the bytes the file delivers:
// a header that claims more than the file holds costs no block of the claimed size.
inline constexpr std::uint32_t kSectionFirstPieceBytes = 64 * 1024;

// The plain PostScript hand-off copies the file name into a buffer of at least this many
// wide characters (terminator included), larger when the name needs it, up to the kernel's
// longest name.
inline constexpr std::uint32_t kHandOffNameUnits = 5000;
inline constexpr std::uint32_t kMaxHandOffNameUnits = 32768;

}  // namespace eps

#endif  // RUDUZU_EPS_LIMITS_H
