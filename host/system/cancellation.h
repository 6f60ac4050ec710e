// Stopping work that is under way: every call of the process once an interrupt is taken, or
// one call when its caller asks. A cancelled call takes no further road, commits no output
// and answers REASON_CANCELLED; the siblings hear of it through the kernel's cancel question
// (V_CancelRequested), which they ask in their waits.
#ifndef RUDUZU_CANCELLATION_H
#define RUDUZU_CANCELLATION_H

#include <chrono>

#include "base/host_result.h"

namespace host {

// A caller's way to stop one call. Requested() is asked on the calling thread, as often as
// every row: it must be cheap, and once it has answered true it must go on doing so.
class CallCancel {
 public:
  virtual ~CallCancel() = default;
  virtual bool Requested() = 0;
};

// One call on the calling thread, for the scope's life: CancelRequested() asks `cancel` (may
// be null), the kernel's cancel question answers for the call, and WaitForCallsToEnd counts
// it. Scopes nest (a call made by another call): the outermost one's cancel decides.
class CallScope {
 public:
  explicit CallScope(CallCancel* cancel);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

// Cancels every call of the process, running or still to come: for the interrupt thread,
// which ends the process next. Safe in any thread; never undone.
void CancelEveryCall();
bool EveryCallCancelled();

// Whether the calling thread's work is to stop: after CancelEveryCall, or when its call's
// own cancel asks.
bool CancelRequested();

// REASON_CANCELLED.
HostResult CancelledResult();

// Waits until no call scope is open on any thread, at most `limit`; true when none is.
bool WaitForCallsToEnd(std::chrono::milliseconds limit);

}  // namespace host

#endif  // RUDUZU_CANCELLATION_H
