// Internal contracts of the EPS module: the functions each subsystem offers the others. All
// answer int statuses (1 success, -13 invalid argument, -1 nothing to return / no memory).
#ifndef RUDUZU_EPS_INTERNAL_H
#define RUDUZU_EPS_INTERNAL_H

#include <cstdint>

#include "eps_limits.h"
#include "host_records.h"
#include "internal/kernel_guards.h"
#include "zazuze.h"

namespace eps {

// Diagnostic source-file argument of every allocation and release of the module.
inline constexpr const char* kSourceFile = "api/filters/eps/common/eps";

// ---- Host boundary ----------------------------------------------------------------------

// The identify worker behind fltInfo: checks the request, seeks to 0, allocates the work
// buffer, reads the 30-byte header and dispatches to the binary EPS road or the scan.
std::int32_t IdentifyFile(InfoRequest* request);

// ---- EPS container ----------------------------------------------------------------------

// The binary EPS road of fltInfo. Takes the work buffer (which holds the header) and releases
// it before it returns.
std::int32_t IdentifyBinaryEps(InfoRequest* request, zazuze::Block workBuffer);

// Little-endian 32-bit word at header byte `offset`.
inline std::uint32_t HeaderWord(const std::uint8_t* header, int offset) {
  return static_cast<std::uint32_t>(header[offset]) |
         (static_cast<std::uint32_t>(header[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(header[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(header[offset + 3]) << 24);
}

// ---- Sibling delegation -----------------------------------------------------------------

enum SiblingIndex : std::int32_t {
  SIBLING_POSTSCRIPT = 0,
  SIBLING_TIFF = 1,
  SIBLING_WMF = 2,
};
inline constexpr std::int32_t kSiblingCount = 3;

// The module's only global: one loader per sibling, constructed 0, 1, 2, destroyed 2, 1, 0.
extern V_DllLoader siblingLoaders[kSiblingCount];

std::int32_t EnsureSiblingLoaded(std::int32_t index);
std::int32_t FreeSiblingData(std::int32_t index, void* data);
std::int32_t SiblingMissingStatus(std::int32_t index);

std::int32_t DelegateInfo(InfoRequest* request, std::int32_t index, std::int32_t sectionStart,
                          std::int32_t sectionLength);
std::int32_t DelegateLoad(LoadRequest* request, FileHandle epsFile, std::int32_t index,
                          std::int32_t sectionStart, std::int32_t sectionLength);

std::int32_t PostScriptHandOff(LoadRequest* request);

// ---- PostScript image reader ------------------------------------------------------------

// The "%!PS" road of the identify worker. Takes the work buffer and releases it before the
// definitions it collected. foundOperator, when
// given, tells whether the scan stopped at the operator line (rather than extracting from the
// text read before a line could not be read): only then does the position stand at the data.
std::int32_t ScanPostScriptImage(InfoRequest* request, zazuze::Block workBuffer,
                                 bool* foundOperator = nullptr);

std::int32_t ReadLogicalLine(FileHandle file, std::uint8_t* line, const char* procName);
std::int32_t GetWord(const char* text, char* word, std::int32_t index);
std::int32_t ParseNumber(const char* text);

std::int32_t LoadHexImage(LoadRequest* request, FileInfo* info);

// ---- EPS writer -------------------------------------------------------------------------

std::int32_t WriteEps(SaveRequest* request);
std::int32_t WriteTextLine(FileHandle file, const char* text);

}  // namespace eps

#endif  // RUDUZU_EPS_INTERNAL_H
