// The process's cancel flag, each thread's current call, and the kernel's question over both.
#include "system/cancellation.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "zazuze.h"

namespace host {
namespace {

std::atomic<bool> everyCallCancelled{false};

// The calling thread's outermost call: its cancel and how deep the scopes are.
struct ThreadCall {
  CallCancel* cancel = nullptr;
  int depth = 0;
};
thread_local ThreadCall threadCall;

// Calls in progress on all threads, for the interrupt thread's wait.
std::mutex callsLock;
std::condition_variable callsEnded;
int openCalls = 0;

std::int32_t HOST_CALL AskCancel(void*) {
  return CancelRequested() ? 1 : 0;
}

}  // namespace

CallScope::CallScope(CallCancel* cancel) {
  if (threadCall.depth++ > 0) return;
  threadCall.cancel = cancel;
  {
    const std::lock_guard<std::mutex> hold(callsLock);
    ++openCalls;
  }
  V_SetCancelQuestion(&AskCancel, nullptr);
}

CallScope::~CallScope() {
  if (--threadCall.depth > 0) return;
  V_SetCancelQuestion(nullptr, nullptr);
  threadCall.cancel = nullptr;
  const std::lock_guard<std::mutex> hold(callsLock);
  if (--openCalls == 0) callsEnded.notify_all();
}

void CancelEveryCall() {
  everyCallCancelled.store(true);
}

bool EveryCallCancelled() {
  return everyCallCancelled.load();
}

bool CancelRequested() {
  if (everyCallCancelled.load(std::memory_order_relaxed)) return true;
  CallCancel* cancel = threadCall.cancel;
  return cancel != nullptr && cancel->Requested();
}

HostResult CancelledResult() {
  return HostResult::Because(REASON_CANCELLED);
}

bool WaitForCallsToEnd(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(callsLock);
  return callsEnded.wait_for(hold, limit, [] { return openCalls == 0; });
}

}  // namespace host
