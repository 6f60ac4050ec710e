// The control record of the fake sibling modules: a test tells a fake how to behave and reads
// back what it saw. Each fake module exports FakeSibling_Control(), which gives its record.
#ifndef RUDUZU_FAKE_SIBLING_CONTROL_H
#define RUDUZU_FAKE_SIBLING_CONTROL_H

#include <cstdint>

#include "host_records.h"

// One file operation a fake performs inside its fltInfo or fltLoad.
enum FakeStepKind : std::int32_t {
  FAKE_STEP_OPEN = 1,   // V_FileOpen of openName, or of the LoadRequest's fileName when empty
  FAKE_STEP_SEEK = 2,   // V_FileSeek(offset, origin) on the current file
  FAKE_STEP_READ = 3,   // V_FileRead(count) on the current file; bytes go to readBytes
  FAKE_STEP_CLOSE = 4,  // V_FileClose of the file the fake opened
};

struct FakeStep {
  std::int32_t kind;
  std::int32_t origin;
  std::int64_t offset;
  std::uint32_t count;
};

struct FakeStepResult {
  std::int64_t result;      // the kernel operation's result
  std::int32_t ioHandle;    // V_GetIOHandle of the file the step worked on
  std::uint32_t readStart;  // where the step's bytes begin in readBytes
};

constexpr int kFakeMaxSteps = 24;
constexpr int kFakeMaxReadBytes = 8192;
constexpr int kFakeMaxNameUnits = 8192;

typedef void(HOST_CALL* FakeStepHook)(std::int32_t step, void* user);

struct FakeSiblingControl {
  // ---- behaviour, set by the test ----
  std::int32_t infoResult = 1;
  std::int32_t loadResult = 1;
  std::int32_t freeDataResult = 1;
  void* dataToPut = nullptr;    // put into extra->data by fltInfo / fltLoad when extra is set
  std::int32_t widthToSet = 0;  // written into FileInfo.width by fltInfo when nonzero
  FakeStep steps[kFakeMaxSteps] = {};
  std::int32_t stepCount = 0;
  char16_t openName[kFakeMaxNameUnits] = {};
  FakeStepHook onStep = nullptr;  // called before each step
  void* onStepUser = nullptr;
  bool countOnly = false;  // record the call counts alone (several threads at once)

  // ---- what the fake saw ----
  std::int32_t infoCalls = 0;
  std::int32_t loadCalls = 0;
  std::int32_t freeDataCalls = 0;
  InfoRequest* infoRequest = nullptr;
  LoadRequest* loadRequest = nullptr;
  std::uint8_t loadRequestBytes[sizeof(LoadRequest)] = {};
  char16_t loadFileName[kFakeMaxNameUnits] = {};  // the LoadRequest's fileName, copied
  std::int32_t extraDataAtCall = 0;               // 1 when extra->data was set as the entry began
  void* freedData = nullptr;
  std::int32_t freedSecond = -1;
  IORoutineTable tableAtCall = {};  // the table serving every open during the entry
  FakeStepResult stepResults[kFakeMaxSteps] = {};
  std::uint8_t readBytes[kFakeMaxReadBytes] = {};
  std::uint32_t readLength = 0;
};

extern "C" {
typedef FakeSiblingControl*(HOST_CALL* FakeSiblingControlEntry)();
}

#endif  // RUDUZU_FAKE_SIBLING_CONTROL_H
