// The per-thread failure note that siblings leave for the host (V_SetFailureReason).
#include "failure_reason.h"

#include <cstring>

#include "kernel_internal.h"
#include "write_failure_reasons.h"
#include "zazuze.h"

namespace {

struct FailureNote {
  std::int32_t reason = REASON_NONE;
  char details[kMaxReasonDetailBytes] = {};
};

// Each thread has its own note, so a reason must be taken on the thread that set it.
FailureNote& ThreadNote() {
  thread_local FailureNote note;
  return note;
}

// Stores at most capacity - 1 bytes and the terminator: with capacity 4, "abcdef" becomes "abc". A
// null source gives empty text.
void CopyCut(char* to, std::size_t capacity, const char* from) {
  if (capacity == 0) return;
  const std::size_t length = from != nullptr ? ::strnlen(from, capacity - 1) : 0;
  if (length > 0) std::memcpy(to, from, length);
  to[length] = '\0';
}

thread_local int lastWriteError = 0;

}  // namespace

namespace zz {

void NoteWriteError(int error) {
  lastWriteError = error;
}

int TakeWriteError() {
  const int error = lastWriteError;
  lastWriteError = 0;
  return error;
}

void LeaveWriteFailureNote(int error) {
  const HostReason reason = WriteFailureReason(error);
  if (reason == REASON_NONE) return;
  // The folder, the reasons' last detail, is the host's to name: the kernel's name of the
  // file may be one of the process's descriptors.
  V_SetFailureReason(reason, reason == REASON_WRITE_ERROR
                                 ? JoinReasonDetails({std::strerror(error)}).c_str()
                                 : nullptr);
}

}  // namespace zz

extern "C" {

void HOST_CALL V_SetFailureReason(std::int32_t reason, const char* details) {
  FailureNote& note = ThreadNote();
  note.reason = reason;
  CopyCut(note.details, sizeof note.details, details);
}

std::int32_t HOST_CALL V_TakeFailureReason(char* details, std::int32_t capacity) {
  FailureNote& note = ThreadNote();
  const std::int32_t reason = note.reason;
  if (details != nullptr && capacity > 0) {
    CopyCut(details, static_cast<std::size_t>(capacity), note.details);
  }
  // Taking clears the note, even when details was null or too small for the text.
  note = FailureNote{};
  return reason;
}

}  // extern "C"
