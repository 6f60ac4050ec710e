// Counters and injected faults behind the kernel's test hooks.
#include "kernel_internal.h"
#include "zazuze_test_hooks.h"

namespace zz {

Counters& counters() {
  // Built on first use, so code that runs during static initialisation can already count.
  static Counters instance;
  return instance;
}

// Counts the call, then steps the operation's countdown. With faultIn at 3, two calls take it to 2
// and 1 and return false; the third takes it to 0, returns true and hands out the mode. At 0 it
// stays disarmed, so one injection fires once.
bool CountCallAndFault(ZzOperation operation, std::int32_t* mode) {
  auto& c = counters();
  ++c.calls[operation];
  std::atomic<std::int32_t>& countdown = c.faultIn[operation];
  std::int32_t value = countdown.load();
  while (value > 0) {
    // A failed exchange reloads value, so the loop retries with the current countdown or ends at
    // zero. Only one thread can make the step from 1 to 0, so concurrent calls cannot share one
    // fault.
    if (countdown.compare_exchange_weak(value, value - 1)) {
      if (value != 1) return false;
      if (mode != nullptr) *mode = c.faultMode[operation];
      return true;
    }
  }
  return false;
}

}  // namespace zz

namespace {

// The counters as a hook sees them: calling any hook puts the hooks in use.
zz::Counters& HookCounters() {
  // Relaxed order is enough for the flag itself, but it publishes no other writes to a thread that
  // sees it set.
  zz::hooksInUse.store(true, std::memory_order_relaxed);
  return zz::counters();
}

// Operation numbers index the per-operation arrays, so the hooks that take one from outside check
// it here first.
bool IsOperation(std::int32_t operation) {
  return operation >= 0 && operation < ZZ_OP_KINDS;
}

}  // namespace

extern "C" {

std::int32_t HOST_CALL ZzTest_LiveBlocks() {
  return HookCounters().liveBlocks;
}
std::int32_t HOST_CALL ZzTest_LiveBitmaps() {
  return HookCounters().liveBitmaps;
}
std::int32_t HOST_CALL ZzTest_OpenFiles() {
  return HookCounters().openFiles;
}
std::int32_t HOST_CALL ZzTest_LiveMemFiles() {
  return HookCounters().liveMemFiles;
}
std::int64_t HOST_CALL ZzTest_SystemReads() {
  return HookCounters().systemReads;
}
std::int64_t HOST_CALL ZzTest_SystemWrites() {
  return HookCounters().systemWrites;
}
std::int32_t HOST_CALL ZzTest_LoadAttempts() {
  return HookCounters().loadAttempts;
}
std::int32_t HOST_CALL ZzTest_AddFunctionCalls() {
  return HookCounters().addFunctionCalls;
}
void* HOST_CALL ZzTest_LastRegisteredModule() {
  return HookCounters().lastRegistered;
}
std::int32_t HOST_CALL ZzTest_RegisterCount() {
  return HookCounters().registerCount;
}

void HOST_CALL ZzTest_InjectFault(std::int32_t operation, std::int32_t nth, std::int32_t mode) {
  if (!IsOperation(operation)) return;
  // The mode goes in before the countdown, because a positive countdown arms the fault and a call
  // on another thread may take it at once.
  HookCounters().faultMode[operation] = mode;
  // nth counts from now, not from the last reset: 1 hits the next call. Zero or a negative value
  // disarms.
  HookCounters().faultIn[operation] = nth < 0 ? 0 : nth;
}

std::int32_t HOST_CALL ZzTest_OperationCount(std::int32_t operation) {
  return IsOperation(operation) ? HookCounters().calls[operation].load() : 0;
}

const char* HOST_CALL ZzTest_LastRefusedAllocationSource() {
  return HookCounters().lastRefusedSource;
}

void HOST_CALL ZzTest_SetAllocationLimit(std::uint32_t bytes) {
  HookCounters().allocationLimit = bytes;
}

std::int32_t HOST_CALL ZzTest_AllocationCount() {
  return ZzTest_OperationCount(ZZ_OP_ALLOCATION);
}
void HOST_CALL ZzTest_FailAllocation(std::int32_t nth) {
  ZzTest_InjectFault(ZZ_OP_ALLOCATION, nth, ZZ_FAULT_FAIL);
}
void HOST_CALL ZzTest_ShortRead(std::int32_t nth) {
  ZzTest_InjectFault(ZZ_OP_READ, nth, ZZ_FAULT_ONE_SHORT);
}
void HOST_CALL ZzTest_ShortWrite(std::int32_t nth) {
  ZzTest_InjectFault(ZZ_OP_WRITE, nth, ZZ_FAULT_ONE_SHORT);
}

// The live counts of blocks, bitmaps, files and memory files are left alone, since objects made
// before the reset may still be released after it and would drive a zeroed count negative.
void HOST_CALL ZzTest_Reset() {
  auto& c = HookCounters();
  for (int op = 0; op < ZZ_OP_KINDS; ++op) {
    c.faultIn[op] = 0;
    c.faultMode[op] = ZZ_FAULT_FAIL;
    c.calls[op] = 0;
  }
  c.lastRefusedSource = nullptr;
  c.allocationLimit = 0;
  c.systemReads = 0;
  c.systemWrites = 0;
  c.loadAttempts = 0;
  c.addFunctionCalls = 0;
  c.registerCount = 0;
  c.lastRegistered = nullptr;
}

}  // extern "C"
