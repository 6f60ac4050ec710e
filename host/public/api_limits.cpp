// The public API's memory share: the process's default renderer memory, from the host's plan.
#include "ruduzu/ruduzu.h"
#include "system/memory_share.h"

namespace ruduzu {

int ShareRendererMemory(std::uint64_t share, int jobs) {
  const host::MemoryPlan plan = host::PlanMemory(share, jobs, host::MachineMemoryBytes());
  host::ApplyRendererMemory(plan);
  return plan.jobs;
}

}  // namespace ruduzu
