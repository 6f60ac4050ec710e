// The public API's process-wide limits, over the host's memory plan.
#include "memory_share.h"
#include "ruduzu/ruduzu.h"

namespace ruduzu {

int ShareRendererMemory(std::uint64_t share, int jobs) {
  const host::MemoryPlan plan = host::PlanMemory(share, jobs, host::MachineMemoryBytes());
  host::ApplyRendererMemory(plan);
  return plan.jobs;
}

}  // namespace ruduzu
