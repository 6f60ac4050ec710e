// The section window: for the time of one sibling call, the byte range [sectionStart,
// sectionStart + sectionLength) of an open EPS file looks to the sibling like a whole file.
// Opens of any name yield the EPS file placed at the section's start, seeks are shifted by
// sectionStart, seeks from the end refer to the section's end, and a close closes nothing.
// Reads are not replaced and are not clipped at the section's end.
//
// The window replaces entries 1 (open), 4 (seek) and 5 (close) of both the table serving
// every open (per thread in the kernel) and the EPS file's own table; the window table is
// the table serving every open, read with V_GetIORoutines, with those three entries
// replaced, so reads and the seeks beneath go to the routines that served before. The
// kernel's default table reaches every file it opened (a memory file's as well). The kernel
// holds pointers into the record while it is installed: it must stay put, in the delegating
// frame, until RemoveSectionWindow.
#ifndef RUDUZU_EPS_SECTION_WINDOW_H
#define RUDUZU_EPS_SECTION_WINDOW_H

#include <cstdint>

#include "eps_limits.h"
#include "host_records.h"
#include "internal/kernel_guards.h"
#include "zazuze.h"

namespace eps {

// A section length meaning "no given size": seeks from the end refer to the whole file.
inline constexpr std::int32_t kSectionLengthUnknown = -1;

struct SectionWindow {
  IORoutineTable savedRoutines;   // the table serving every open at installation
  IORoutineTable globalExchange;  // window table, exchanged with the table serving every open
  IORoutineTable fileExchange;    // window table, exchanged with the EPS file's own table
  FileHandle epsFile;
  std::int32_t sectionStart;
  std::int32_t sectionLength;  // kSectionLengthUnknown: to the end of the file
};

// True when the window's 32-bit positions reach the whole section: a start of 0 or more,
// and a length of 0 or more whose end is at most kMaxSectionEnd, or kSectionLengthUnknown.
bool IsSectionReachable(std::int32_t sectionStart, std::int32_t sectionLength);

// Installs the window; moves no file position.
void InstallSectionWindow(FileHandle epsFile, std::int32_t sectionStart, std::int32_t sectionLength,
                          SectionWindow* window);
// Restores both tables exactly as they were before InstallSectionWindow.
void RemoveSectionWindow(SectionWindow* window);

// The window for the lifetime of a frame: built by a call of InstallSectionWindow on the
// guard's record, removed when the frame ends.
using InstalledSectionWindow = zazuze::InstalledWindow<SectionWindow, &RemoveSectionWindow>;

extern "C" {
// Routines of the window table; `data` is the SectionWindow.
// Open: the routine-level handle of the EPS file, moved to sectionStart; -1 when there is
// none. The name, mode and permission are not looked at.
std::int32_t HOST_CALL SectionOpen(const char16_t* name, std::int32_t mode, std::int32_t permission,
                                   void* data);
// Seek in section coordinates: origin 0 adds sectionStart; origin 2 with a known length
// lands `offset` bytes from the section's end (as an absolute seek); origin 2 with an
// unknown length, origin 1 and any other origin pass through. The saved routine's result,
// minus sectionStart, is returned unexamined; -1 when the target is beyond 64 bits.
std::int64_t HOST_CALL SectionSeek(std::int32_t handle, std::uint32_t offsetLow,
                                   std::int32_t offsetHigh, std::int32_t origin, void* data);
// Close: 0; the EPS file stays open for the operation that opened it.
std::int32_t HOST_CALL SectionClose(std::int32_t handle, void* data);
}

}  // namespace eps

#endif  // RUDUZU_EPS_SECTION_WINDOW_H
