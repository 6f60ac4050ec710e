// A fake sibling filter module for the delegation tests. Built several times as Ruzivo,
// Vuzari and Ravodu; FAKE_WITHOUT_LOAD / FAKE_WITHOUT_FREE_DATA leave out an entry. It does
// what its control record says and records what it saw, using the kernel's operations only.
#include <atomic>
#include <cstring>

#include "fake_sibling_control.h"
#include "zazuze.h"

namespace {

// One record per built module: the test fills in the behaviour, the entries below write back what
// they saw, and nothing here resets it between calls.
FakeSiblingControl control;

void Count(std::int32_t& counter) {
  // Atomic, so that entries running on several threads at once lose no count; the record's other
  // fields are written plainly.
  std::atomic_ref<std::int32_t>(counter).fetch_add(1);
}

// Stores at most 8191 units and a terminator, cutting longer names; a null name becomes an empty
// one. Without fltLoad it has no caller, hence maybe_unused.
[[maybe_unused]] void CopyName(char16_t* to, const char16_t* from) {
  int i = 0;
  if (from != nullptr) {
    for (; i < kFakeMaxNameUnits - 1 && from[i] != 0; ++i) to[i] = from[i];
  }
  to[i] = 0;
}

// Runs the control's steps; `file` is the file the entry was given (-1 for fltLoad).
void RunSteps(FileHandle file, const char16_t* loadName) {
  FileHandle opened = INVALID_FILE_HANDLE;
  control.readLength = 0;
  for (std::int32_t i = 0; i < control.stepCount && i < kFakeMaxSteps; ++i) {
    const FakeStep& step = control.steps[i];
    FakeStepResult& out = control.stepResults[i];
    if (control.onStep != nullptr) control.onStep(i, control.onStepUser);
    // A file opened by an earlier step takes precedence; after a close, or a failed open, steps
    // fall back to the entry's own file.
    const FileHandle current = opened != INVALID_FILE_HANDLE ? opened : file;
    // Set before the step runs, so an unknown kind leaves result 0 and handle -1. After a first
    // read of 100 bytes, the next step's readStart is 100.
    out = FakeStepResult{0, -1, control.readLength};
    switch (step.kind) {
      case FAKE_STEP_OPEN: {
        const char16_t* name = control.openName[0] != 0 ? control.openName : loadName;
        // Only one opened file is held at a time, so a second open closes the first.
        if (opened != INVALID_FILE_HANDLE) V_FileClose(opened);
        opened = name != nullptr ? V_FileOpen(name, FILE_MODE_READ, FILE_PERMISSION_READ)
                                 : INVALID_FILE_HANDLE;
        out.result = opened;
        out.ioHandle = V_GetIOHandle(opened);
        break;
      }
      case FAKE_STEP_SEEK: {
        const OffsetHalves at = SplitOffset(step.offset);
        out.result = V_FileSeek(current, at.low, at.high, step.origin);
        out.ioHandle = V_GetIOHandle(current);
        break;
      }
      case FAKE_STEP_READ: {
        std::uint32_t count = step.count;
        // Clamps to the room left: with 8000 bytes already read, a request for 500 becomes 192.
        // Failed reads do not move readLength.
        if (count > kFakeMaxReadBytes - control.readLength) {
          count = kFakeMaxReadBytes - control.readLength;
        }
        const std::int32_t got = V_FileRead(current, control.readBytes + control.readLength, count);
        if (got > 0) control.readLength += static_cast<std::uint32_t>(got);
        out.result = got;
        out.ioHandle = V_GetIOHandle(current);
        break;
      }
      case FAKE_STEP_CLOSE:
        // Closes only what a step opened, never the file the entry was given; with nothing opened
        // the result is -1.
        out.result = opened != INVALID_FILE_HANDLE ? V_FileClose(opened) : -1;
        opened = INVALID_FILE_HANDLE;
        break;
      default:
        break;
    }
  }
  if (opened != INVALID_FILE_HANDLE) V_FileClose(opened);
}

void PutData(ExtraData* extra) {
  if (extra != nullptr && control.dataToPut != nullptr) extra->data = control.dataToPut;
}

}  // namespace

extern "C" {

FILTER_EXPORT FakeSiblingControl* HOST_CALL FakeSibling_Control() {
  return &control;
}

FILTER_EXPORT std::int32_t HOST_CALL fltInfo(InfoRequest* request) {
  Count(control.infoCalls);
  // Leaves before any plain write to the shared record, which concurrent calls would race on.
  if (control.countOnly) return control.infoResult;
  control.infoRequest = request;
  // Table and extra data are noted before the steps and PutData, which could change them.
  V_GetIORoutines(&control.tableAtCall, sizeof(IORoutineTable), 0, 0);
  control.extraDataAtCall = request->extra != nullptr && request->extra->data != nullptr;
  RunSteps(request->file, nullptr);
  if (control.widthToSet != 0 && request->info != nullptr) {
    request->info->width = control.widthToSet;
  }
  PutData(request->extra);
  return control.infoResult;
}

#if !defined(FAKE_WITHOUT_LOAD)
FILTER_EXPORT std::int32_t HOST_CALL fltLoad(LoadRequest* request) {
  Count(control.loadCalls);
  if (control.countOnly) return control.loadResult;
  control.loadRequest = request;
  std::memcpy(control.loadRequestBytes, request, sizeof(LoadRequest));
  CopyName(control.loadFileName, request->fileName);
  V_GetIORoutines(&control.tableAtCall, sizeof(IORoutineTable), 0, 0);
  control.extraDataAtCall = request->extra != nullptr && request->extra->data != nullptr;
  // There is no file to start from, so seeks and reads work on an invalid handle until an open
  // step succeeds.
  RunSteps(INVALID_FILE_HANDLE, request->fileName);
  PutData(request->extra);
  return control.loadResult;
}
#endif

FILTER_EXPORT std::int32_t HOST_CALL fltSave(SaveRequest*) {
  return 1;
}

#if !defined(FAKE_WITHOUT_FREE_DATA)
FILTER_EXPORT std::int32_t HOST_CALL fltFreeData(void* data, std::int32_t second) {
  Count(control.freeDataCalls);
  // Each call overwrites these two, so they describe the latest call; freeDataCalls tells how many
  // there were.
  control.freedData = data;
  control.freedSecond = second;
  return control.freeDataResult;
}
#endif

}  // extern "C"
