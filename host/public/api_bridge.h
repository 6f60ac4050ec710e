// What the public API's sources share: the public options and results in the host's own
// terms, and back.
#ifndef RUDUZU_API_BRIDGE_H
#define RUDUZU_API_BRIDGE_H

#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "base/host_result.h"
#include "roads/identify.h"
#include "roads/road_input.h"
#include "ruduzu/ruduzu.h"
#include "system/cancellation.h"
#include "system/input_source.h"

namespace host {

// A call of a caller's Writer, guarded: what it throws is a write failure, in words.
template <typename Call>
ruduzu::Result GuardedWrite(const Call& call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return ruduzu::Result{STATUS_NO_MEMORY, "the writer ran out of memory"};
  } catch (const std::exception& e) {
    return ruduzu::Result{STATUS_FILE_WRITE, std::string("the writer failed: ") + e.what()};
  } catch (...) {
    return ruduzu::Result{STATUS_FILE_WRITE, "the writer failed"};
  }
}

// A caller's Cancel as the host asks it: requested, or its poll answering true when due.
class TokenCancel : public CallCancel {
 public:
  explicit TokenCancel(ruduzu::Cancel* token) : token_(token) {}
  bool Requested() override;

 private:
  ruduzu::Cancel* token_;
  std::chrono::steady_clock::time_point nextPoll_{};
};

// One public call on the calling thread, for the object's life, stopped by the options'
// cancel (and by an interrupt the process takes). cancelled() tells whether the call is to
// end before it starts.
class PublicCall {
 public:
  explicit PublicCall(const ruduzu::Options& options);
  bool cancelled() { return CancelRequested(); }

 private:
  TokenCancel token_;
  CallScope scope_;
};

// Success when every option is within its range (0 standing for the default where the
// header says so); otherwise STATUS_INVALID_PARAMETER naming the option.
HostResult CheckOptions(const ruduzu::Options& options);

// The host's settings for the public options (checked by CheckOptions).
LoadSettings ToSettings(const ruduzu::Options& options);

// A setting's choices for a message: "none, lzw or deflate" for "none lzw deflate".
std::string ChoiceWords(std::string choices);

// Appends the warnings where the options ask for them, spelled as they ask.
void PassWarnings(const ruduzu::Options& options, const std::vector<std::string>& warnings);

// A host result as the API answers it (the settings it names spelled by `spelling`), and
// back.
ruduzu::Result ToPublic(const HostResult& result, SettingSpelling spelling = nullptr);
HostResult FromPublic(const ruduzu::Result& result);

// A public Source as the road engine takes it: a file by its name, or the host's source over
// the caller's bytes or reader. Used on one thread, for one call.
class PublicInput {
 public:
  explicit PublicInput(const ruduzu::Source& source);
  ~PublicInput();
  PublicInput(const PublicInput&) = delete;
  PublicInput& operator=(const PublicInput&) = delete;

  // A failure when a reader could not tell its size (nothing is read then).
  const HostResult& status() const { return status_; }
  RoadInput& road() { return *road_; }

 private:
  std::unique_ptr<InputSource> source_;
  std::unique_ptr<RoadInput> road_;  // destroyed first
  HostResult status_;
};

}  // namespace host

#endif  // RUDUZU_API_BRIDGE_H
