// The section window's routines and its installation over the kernel's routine tables.
#include "section_window.h"

#include <cstring>

namespace eps {

namespace {

std::int64_t CallSavedSeek(const SectionWindow& window, std::int32_t handle, std::int64_t offset,
                           std::int32_t origin) {
  const IORoutineEntry& seek = window.savedRoutines.entries[IO_ROUTINE_SEEK];
  if (seek.routine == nullptr) return -1;
  const OffsetHalves halves = SplitOffset(offset);
  return reinterpret_cast<IoSeekRoutine>(seek.routine)(handle, halves.low, halves.high, origin,
                                                       seek.routineData);
}

IORoutineEntry WindowEntry(GenericRoutine routine, SectionWindow* window) {
  return IORoutineEntry{routine, window};
}

}  // namespace

bool IsSectionReachable(std::int32_t sectionStart, std::int32_t sectionLength) {
  if (sectionStart < 0) return false;
  if (sectionLength == kSectionLengthUnknown) return true;
  return sectionLength >= 0 &&
         static_cast<std::int64_t>(sectionStart) + sectionLength <= kMaxSectionEnd;
}

void InstallSectionWindow(FileHandle epsFile, std::int32_t sectionStart, std::int32_t sectionLength,
                          SectionWindow* window) {
  // The window is built from the table serving every open. The kernel's default table serves
  // every file it opens (memory files too), so its seek reaches the EPS file's handle. No
  // result of the table operations is examined: the contract gives none.
  V_GetIORoutines(&window->savedRoutines, sizeof(IORoutineTable), 0, 0);
  window->epsFile = epsFile;
  window->sectionStart = sectionStart;
  window->sectionLength = sectionLength;
  std::memcpy(&window->globalExchange, &window->savedRoutines, sizeof(IORoutineTable));
  IORoutineEntry* entries = window->globalExchange.entries;
  entries[IO_ROUTINE_OPEN] = WindowEntry(reinterpret_cast<GenericRoutine>(&SectionOpen), window);
  entries[IO_ROUTINE_SEEK] = WindowEntry(reinterpret_cast<GenericRoutine>(&SectionSeek), window);
  entries[IO_ROUTINE_CLOSE] = WindowEntry(reinterpret_cast<GenericRoutine>(&SectionClose), window);
  std::memcpy(&window->fileExchange, &window->globalExchange, sizeof(IORoutineTable));
  V_SwapIORoutines(&window->globalExchange, 0, 0);
  V_SwapHandleIORoutines(epsFile, &window->fileExchange);
}

void RemoveSectionWindow(SectionWindow* window) {
  // The same two exchanges as at installation, in the same order: each gives back the table
  // its buffer took.
  V_SwapIORoutines(&window->globalExchange, 0, 0);
  V_SwapHandleIORoutines(window->epsFile, &window->fileExchange);
}

extern "C" {

std::int32_t HOST_CALL SectionOpen(const char16_t*, std::int32_t, std::int32_t, void* data) {
  const auto* window = static_cast<const SectionWindow*>(data);
  const std::int32_t handle = V_GetIOHandle(window->epsFile);
  if (handle == -1) return -1;
  // Through the saved routine: SectionSeek would add sectionStart a second time.
  CallSavedSeek(*window, handle, window->sectionStart, SEEK_ORIGIN_START);
  return handle;
}

std::int64_t HOST_CALL SectionSeek(std::int32_t handle, std::uint32_t offsetLow,
                                   std::int32_t offsetHigh, std::int32_t origin, void* data) {
  const auto* window = static_cast<const SectionWindow*>(data);
  const std::int64_t start = window->sectionStart;
  std::int64_t offset = JoinOffset(offsetLow, offsetHigh);
  if (origin == SEEK_ORIGIN_START) {
    if (__builtin_add_overflow(offset, start, &offset)) return -1;
  } else if (origin == SEEK_ORIGIN_END && window->sectionLength != kSectionLengthUnknown) {
    // A seek from the end lands `offset` bytes from the section's end, as a seek from the
    // start adds its offset to the section's start. The end is formed in 64 bits: sections
    // the window cannot reach are refused before a window is installed.
    const std::int64_t end = start + window->sectionLength;
    if (__builtin_add_overflow(offset, end, &offset)) return -1;
    origin = SEEK_ORIGIN_START;
  }
  const std::int64_t result = CallSavedSeek(*window, handle, offset, origin);
  // A failure of the saved routine stays a failure: shifted, -1 would read as a position
  // before the section's start.
  if (result < 0) return -1;
  std::int64_t shifted;
  if (__builtin_sub_overflow(result, start, &shifted)) return -1;
  return shifted;
}

std::int32_t HOST_CALL SectionClose(std::int32_t, void*) {
  return 0;
}

}  // extern "C"

}  // namespace eps
