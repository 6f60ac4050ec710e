// The memory of one run's jobs together: a share of the machine's memory (half of it unless
// the user says), divided among the jobs that run at once. Each job's renderer (Ghostscript)
// gets its part as its address-space limit; the jobs are fewer when the share cannot give
// each one kMinJobMemoryBytes, the most that the in-process roads (a TIFF band and its strip)
// and a renderer's start need.
#ifndef RUDUZU_MEMORY_SHARE_H
#define RUDUZU_MEMORY_SHARE_H

#include <cstdint>

namespace host {

struct MemoryPlan {
  int jobs = 1;                     // at most the jobs asked, at least 1
  std::uint64_t rendererBytes = 0;  // each renderer's address space
};

// The machine's physical memory in bytes, or 0 when the system does not say.
std::uint64_t MachineMemoryBytes();

// `share` bytes (0: half of `machine`, or of 8 GiB when that is 0) among `jobs` jobs.
MemoryPlan PlanMemory(std::uint64_t share, int jobs, std::uint64_t machine);

// Makes the renderer's part the process's default renderer memory (any thread, any time).
void ApplyRendererMemory(const MemoryPlan& plan);

// The renderer memory of the last plan applied; 0 when none was.
std::uint64_t DefaultRendererMemory();

}  // namespace host

#endif  // RUDUZU_MEMORY_SHARE_H
