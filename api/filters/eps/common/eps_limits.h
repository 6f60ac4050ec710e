// Sizes and limits of the EPS module, checked before the arithmetic they guard.
#ifndef RUDUZU_EPS_LIMITS_H
#define RUDUZU_EPS_LIMITS_H

#include <cstdint>

namespace eps {

inline constexpr std::uint32_t kBinaryEpsMagic = 0xC6D3D0C5u;  // bytes C5 D0 D3 C6
inline constexpr int kHeaderBytes = 30;                         // binary EPS header
inline constexpr std::uint32_t kWorkBufferBytes = 5000;         // fltInfo's work buffer
inline constexpr std::uint32_t kLineBufferBytes = 5000;         // a logical line, terminator in
inline constexpr std::uint32_t kSectionProbeBytes = 5000;       // PostScript section probe

// Header byte offsets of the section words.
inline constexpr int kPostScriptOffsetAt = 4;
inline constexpr int kPostScriptLengthAt = 8;
inline constexpr int kWmfOffsetAt = 12;
inline constexpr int kWmfLengthAt = 16;
inline constexpr int kTiffOffsetAt = 20;
inline constexpr int kTiffLengthAt = 24;

}  // namespace eps

#endif  // RUDUZU_EPS_LIMITS_H
