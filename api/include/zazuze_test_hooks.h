// Test hooks of the kernel, for tests and fuzzers only: counts of live blocks, open files
// and system reads and writes, and injected failures. Counters are process-wide. Calls of the
// operations below are counted, and faults armed, from the first call of any hook on; until
// then a production build pays one branch per operation for them.
#ifndef RUDUZU_ZAZUZE_TEST_HOOKS_H
#define RUDUZU_ZAZUZE_TEST_HOOKS_H

#include <cstdint>

#include "zazuze.h"

extern "C" {

// Blocks from V_MemAlloc not yet released.
ZAZUZE_API std::int32_t HOST_CALL ZzTest_LiveBlocks();
// Bitmaps whose pixel storage V_BitmapInit allocated and V_BitmapFree has not released.
ZAZUZE_API std::int32_t HOST_CALL ZzTest_LiveBitmaps();
// Files open through V_FileOpen (including those a section window shares).
ZAZUZE_API std::int32_t HOST_CALL ZzTest_OpenFiles();
// Memory files created and not yet released.
ZAZUZE_API std::int32_t HOST_CALL ZzTest_LiveMemFiles();
// Calls of V_MemAlloc since the last reset.
ZAZUZE_API std::int32_t HOST_CALL ZzTest_AllocationCount();
// Reads and writes the default routines made of the operating system since the last reset.
ZAZUZE_API std::int64_t HOST_CALL ZzTest_SystemReads();
ZAZUZE_API std::int64_t HOST_CALL ZzTest_SystemWrites();
// LoadLib calls that tried to load a module, and AddFunction calls, since the last reset.
ZAZUZE_API std::int32_t HOST_CALL ZzTest_LoadAttempts();
ZAZUZE_API std::int32_t HOST_CALL ZzTest_AddFunctionCalls();
// The address last given to V_RegisterModule, and how many times it was called.
ZAZUZE_API void* HOST_CALL ZzTest_LastRegisteredModule();
ZAZUZE_API std::int32_t HOST_CALL ZzTest_RegisterCount();

// Operations whose calls are counted and whose nth call can be made to fail.
enum ZzOperation : std::int32_t {
  ZZ_OP_ALLOCATION = 0,  // V_MemAlloc
  ZZ_OP_OPEN = 1,        // V_FileOpen
  ZZ_OP_READ = 2,        // V_FileRead
  ZZ_OP_SEEK = 3,        // V_FileSeek
  ZZ_OP_WRITE = 4,       // V_FileWrite
  ZZ_OP_KINDS = 5,
};

// How an injected fault shows. For an allocation, an open or a seek every mode is a failure
// (null, INVALID_FILE_HANDLE, -1, with nothing done). A read or write in ZZ_FAULT_FAIL
// gives -1 and moves nothing; in ZZ_FAULT_NOTHING it gives 0; in ZZ_FAULT_ONE_SHORT it
// stores and reports one byte fewer than it would (a count of 0 stays 0).
enum ZzFaultMode : std::int32_t {
  ZZ_FAULT_FAIL = 0,
  ZZ_FAULT_NOTHING = 1,
  ZZ_FAULT_ONE_SHORT = 2,
};

// The nth call of the operation from now (1 = the next) shows the fault; nth 0 switches the
// operation's fault off. One fault per operation is armed at a time.
ZAZUZE_API void HOST_CALL ZzTest_InjectFault(std::int32_t operation, std::int32_t nth,
                                             std::int32_t mode);
// Calls of the operation since the last reset (0 for an unknown operation).
ZAZUZE_API std::int32_t HOST_CALL ZzTest_OperationCount(std::int32_t operation);
// The diagnostic source argument of the last allocation an injected fault refused (null
// when none since the reset).
ZAZUZE_API const char* HOST_CALL ZzTest_LastRefusedAllocationSource();
// Blocks and bitmap storage above this many bytes are refused as if memory ran out; 0
// restores the kernel's own limit (2 GiB). Fuzzers lower it so that hostile sizes take the normal
// error road.
ZAZUZE_API void HOST_CALL ZzTest_SetAllocationLimit(std::uint32_t bytes);

// Shorthands: the nth V_MemAlloc from now (1 = the next) gives null; 0 switches it off.
ZAZUZE_API void HOST_CALL ZzTest_FailAllocation(std::int32_t nth);
// The nth V_FileRead from now stores and reports one byte fewer than it would (count 0 stays
// 0); 0 switches it off.
ZAZUZE_API void HOST_CALL ZzTest_ShortRead(std::int32_t nth);
// The nth V_FileWrite from now stores and reports one byte fewer than asked; 0 switches off.
ZAZUZE_API void HOST_CALL ZzTest_ShortWrite(std::int32_t nth);
// Clears the injected failures, the allocation limit and the counters since reset (not the
// live counts).
ZAZUZE_API void HOST_CALL ZzTest_Reset();

}  // extern "C"

#endif  // RUDUZU_ZAZUZE_TEST_HOOKS_H
