// The public API's process-wide limits, over the host's memory plan.
#include "ruduzu/ruduzu.h"
#include "system/memory_share.h"

namespace ruduzu {

int ShareRendererMemory(std::uint64_t share, int jobs) {
  const host::MemoryPlan plan = host::PlanMemory(share, jobs, host::MachineMemoryBytes());
  host::ApplyRendererMemory(plan);
  return plan.jobs;
}

}  // namespace ruduzu
