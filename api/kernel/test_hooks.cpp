// Counters and injected failures behind the kernel's test hooks.
#include "zazuze_test_hooks.h"

#include "kernel_internal.h"

namespace zz {

Counters& counters() {
  static Counters instance;
  return instance;
}

bool CountdownHits(std::atomic<std::int32_t>& countdown) {
  std::int32_t value = countdown.load();
  while (value > 0) {
    if (countdown.compare_exchange_weak(value, value - 1)) return value == 1;
  }
  return false;
}

}  // namespace zz

using zz::counters;

extern "C" {

std::int32_t HOST_CALL ZzTest_LiveBlocks() { return counters().liveBlocks; }
std::int32_t HOST_CALL ZzTest_LiveBitmaps() { return counters().liveBitmaps; }
std::int32_t HOST_CALL ZzTest_OpenFiles() { return counters().openFiles; }
std::int32_t HOST_CALL ZzTest_LiveMemFiles() { return counters().liveMemFiles; }
std::int32_t HOST_CALL ZzTest_AllocationCount() { return counters().allocations; }
std::int64_t HOST_CALL ZzTest_SystemReads() { return counters().systemReads; }
std::int64_t HOST_CALL ZzTest_SystemWrites() { return counters().systemWrites; }
std::int32_t HOST_CALL ZzTest_LoadAttempts() { return counters().loadAttempts; }
std::int32_t HOST_CALL ZzTest_AddFunctionCalls() { return counters().addFunctionCalls; }
void* HOST_CALL ZzTest_LastRegisteredModule() { return counters().lastRegistered; }
std::int32_t HOST_CALL ZzTest_RegisterCount() { return counters().registerCount; }
void HOST_CALL ZzTest_FailAllocation(std::int32_t nth) { counters().failAllocationIn = nth; }
void HOST_CALL ZzTest_ShortRead(std::int32_t nth) { counters().shortReadIn = nth; }
void HOST_CALL ZzTest_ShortWrite(std::int32_t nth) { counters().shortWriteIn = nth; }

void HOST_CALL ZzTest_Reset() {
  auto& c = counters();
  c.failAllocationIn = 0;
  c.shortReadIn = 0;
  c.shortWriteIn = 0;
  c.allocations = 0;
  c.systemReads = 0;
  c.systemWrites = 0;
  c.loadAttempts = 0;
  c.addFunctionCalls = 0;
  c.registerCount = 0;
  c.lastRegistered = nullptr;
}

}  // extern "C"
