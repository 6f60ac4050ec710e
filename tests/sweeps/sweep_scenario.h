// One scenario of the failure sweeps: an entry of the EPS module run on a small fixture, with
// the injected fault armed only around the entry call, and what the run produced.
#ifndef RUDUZU_SWEEP_SCENARIO_H
#define RUDUZU_SWEEP_SCENARIO_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace sweep {

using testsupport::Bytes;

// Arms one fault (or none, for a counting run) just before the entry call and reads the
// counters just after it, so that the host's own opens and closes are never counted.
class FaultProbe {
 public:
  // nth 0: no fault, the run only counts the operation's calls.
  FaultProbe(ZzOperation operation, std::int32_t nth, ZzFaultMode mode)
      : operation_(operation), nth_(nth), mode_(mode) {}

  void Begin() {
    ZzTest_Reset();
    if (nth_ > 0) ZzTest_InjectFault(operation_, nth_, mode_);
  }
  void End() {
    calls_ = ZzTest_OperationCount(operation_);
    const char* source = ZzTest_LastRefusedAllocationSource();
    refusedSource_ = source != nullptr ? source : "";
    ZzTest_Reset();
  }

  std::int32_t calls() const { return calls_; }
  const std::string& refusedSource() const { return refusedSource_; }

 private:
  ZzOperation operation_;
  std::int32_t nth_;
  ZzFaultMode mode_;
  std::int32_t calls_ = 0;
  std::string refusedSource_;
};

// What one run gave the host.
struct Outcome {
  std::int32_t status = 0;
  // The host-visible result: FileInfo fields, delivered rows with their indexes and flags, or
  // the saved file's bytes. Compared with the clean run's when a faulted run succeeds.
  Bytes output;
  // fltSave's prepare and finish callbacks; -1 where the road has no such pair.
  std::int32_t prepareCalls = -1;
  std::int32_t finishCalls = 0;
};

enum class EntryKind { kInfo, kLoad, kSave };

class Scenario {
 public:
  virtual ~Scenario() = default;
  // Writes the fixture into dir and takes whatever clean state the runs start from.
  virtual void SetUp(const testsupport::TempDir& dir) = 0;
  virtual Outcome Run(FaultProbe& probe) = 0;
  virtual EntryKind kind() const = 0;
  // True for an identify whose result comes from the module's own scan of the text.
  virtual bool ShortReadEndsText() const { return false; }
};

struct ScenarioEntry {
  const char* name;
  std::unique_ptr<Scenario> (*make)();
};

// The scenarios this build can run (those needing a missing sibling are left out).
const std::vector<ScenarioEntry>& Scenarios();

}  // namespace sweep

#endif  // RUDUZU_SWEEP_SCENARIO_H
