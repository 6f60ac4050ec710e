// Test hooks of the kernel, for tests and fuzzers only: counts of live blocks, open files
// and system reads and writes, and injected failures. Counters are process-wide.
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

// The nth V_MemAlloc from now (1 = the next) gives null; 0 switches it off.
ZAZUZE_API void HOST_CALL ZzTest_FailAllocation(std::int32_t nth);
// The nth V_FileRead from now stores and reports one byte fewer than it would (count 0 stays
// 0); 0 switches it off.
ZAZUZE_API void HOST_CALL ZzTest_ShortRead(std::int32_t nth);
// The nth V_FileWrite from now stores and reports one byte fewer than asked; 0 switches off.
ZAZUZE_API void HOST_CALL ZzTest_ShortWrite(std::int32_t nth);
// Clears the injected failures and the counters since reset (not the live counts).
ZAZUZE_API void HOST_CALL ZzTest_Reset();

}  // extern "C"

#endif  // RUDUZU_ZAZUZE_TEST_HOOKS_H
