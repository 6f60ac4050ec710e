// Physical memory from sysconf; the plan is integer arithmetic checked against overflow; the
// process's default renderer memory is one atomic value.
#include "system/memory_share.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "base/host_limits.h"

namespace host {
namespace {

// Turns a memory share into a job count and a limit per renderer; PlanMemory only computes, and
// ApplyRendererMemory makes the limit process-wide.
std::atomic<std::uint64_t> defaultRendererMemory{0};

}  // namespace

std::uint64_t MachineMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageBytes = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageBytes <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageBytes);
}

MemoryPlan PlanMemory(std::uint64_t share, int jobs, std::uint64_t machine) {
  if (share == 0) share = (machine != 0 ? machine : kAssumedMachineMemoryBytes) / 2;
  MemoryPlan plan;
  // The floor of 1 keeps the job count, the divisor below, above zero: a share of 2.5 times
  // kMinJobMemoryBytes fits 2 jobs, and one under the minimum still gets 1.
  const std::uint64_t fitting = std::max<std::uint64_t>(1, share / kMinJobMemoryBytes);
  plan.jobs = static_cast<int>(std::min<std::uint64_t>(std::max(jobs, 1), fitting));
  plan.rendererBytes = std::min(kMaxRendererMemoryBytes, share / static_cast<unsigned>(plan.jobs));
  return plan;
}

void ApplyRendererMemory(const MemoryPlan& plan) {
  // Relaxed order is enough, since no other data is published with this value.
  defaultRendererMemory.store(plan.rendererBytes, std::memory_order_relaxed);
}

std::uint64_t DefaultRendererMemory() {
  return defaultRendererMemory.load(std::memory_order_relaxed);
}

}  // namespace host
