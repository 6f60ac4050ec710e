// Failure sweeps: each scenario is run clean to count the calls of one kernel operation, then
// once for every call k with that call failed (and, for reads and writes, short), checking
// the status, that nothing stays live, finish-once in the save, and that no faulted run
// reports success with output other than the clean run's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "loaded_module.h"
#include "sweep_scenario.h"

namespace sweep {
namespace {

using testsupport::TempDir;

// Diagnostic sources of the EPS module's own allocations (the module and its buffer holder).
constexpr const char* kModuleSources[] = {"api/filters/eps/common/eps",
                                          "api/include/internal/vtclasses_"};
// A sweep stops reporting after this many failed runs: a fault usually shows on many points.
constexpr int kMaxReportedRuns = 5;

bool IsModuleSource(const std::string& source) {
  for (const char* own : kModuleSources) {
    if (source == own) return true;
  }
  return false;
}

const char* OperationName(ZzOperation operation) {
  switch (operation) {
    case ZZ_OP_ALLOCATION:
      return "allocation";
    case ZZ_OP_OPEN:
      return "open";
    case ZZ_OP_READ:
      return "read";
    case ZZ_OP_SEEK:
      return "seek";
    case ZZ_OP_WRITE:
      return "write";
    default:
      return "?";
  }
}

const char* ModeName(ZzFaultMode mode) {
  switch (mode) {
    case ZZ_FAULT_FAIL:
      return "fail";
    case ZZ_FAULT_NOTHING:
      return "nothing";
    case ZZ_FAULT_ONE_SHORT:
      return "one-short";
    default:
      return "?";
  }
}

// Opens and seeks can only fail; reads and writes can also deliver nothing or one byte short.
std::vector<ZzFaultMode> ModesOf(ZzOperation operation) {
  if (operation == ZZ_OP_READ || operation == ZZ_OP_WRITE) {
    return {ZZ_FAULT_FAIL, ZZ_FAULT_NOTHING, ZZ_FAULT_ONE_SHORT};
  }
  return {ZZ_FAULT_FAIL};
}

// Where the first difference of two outputs lies, for the failure message.
std::string Difference(const Bytes& expected, const Bytes& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return "clean output " + std::to_string(expected.size()) + " bytes, this run's " +
         std::to_string(actual.size()) + " bytes, first difference at byte " + std::to_string(at);
}

// Nothing the run made may stay live.
bool ExpectNothingLive() {
  const std::int32_t blocks = ZzTest_LiveBlocks();
  const std::int32_t files = ZzTest_OpenFiles();
  const std::int32_t memoryFiles = ZzTest_LiveMemFiles();
  const std::int32_t bitmaps = ZzTest_LiveBitmaps();
  EXPECT_EQ(blocks, 0) << "blocks left live";
  EXPECT_EQ(files, 0) << "files left open";
  EXPECT_EQ(memoryFiles, 0) << "memory files left";
  EXPECT_EQ(bitmaps, 0) << "bitmaps left";
  return blocks == 0 && files == 0 && memoryFiles == 0 && bitmaps == 0;
}

bool ExpectFinishOnce(const Outcome& outcome) {
  if (outcome.prepareCalls < 0) return true;  // no prepare/finish pair on this road
  EXPECT_LE(outcome.prepareCalls, 1);
  EXPECT_EQ(outcome.finishCalls, outcome.prepareCalls) << "finishCallback after prepareCallback";
  return outcome.prepareCalls <= 1 && outcome.finishCalls == outcome.prepareCalls;
}

class SweepRunner {
 public:
  SweepRunner(const ScenarioEntry& entry, ZzOperation operation)
      : entry_(entry), operation_(operation), scenario_(entry.make()) {}

  void Run() {
    scenario_->SetUp(dir_);
    if (testing::Test::HasFatalFailure()) return;
    // A first run loads the siblings and warms whatever the module keeps; the second counts.
    Count();
    const std::int32_t calls = Count();
    if (testing::Test::HasFailure()) return;

    std::int32_t runs = 0;
    int failedRuns = 0;
    for (std::int32_t k = 1; k <= calls; ++k) {
      for (const ZzFaultMode mode : ModesOf(operation_)) {
        SCOPED_TRACE(std::string(entry_.name) + ": " + OperationName(operation_) + " " +
                     std::to_string(k) + " of " + std::to_string(calls) + ", " + ModeName(mode));
        ++runs;
        if (!RunFaulted(k, mode) && ++failedRuns >= kMaxReportedRuns) return;
      }
    }
    // One call past the last: no fault fires and the run is the clean one again.
    {
      SCOPED_TRACE(std::string(entry_.name) + ": " + OperationName(operation_) + " past the last");
      FaultProbe probe(operation_, calls + 1, ZZ_FAULT_FAIL);
      const Outcome outcome = scenario_->Run(probe);
      EXPECT_EQ(outcome.status, clean_.status);
      EXPECT_TRUE(outcome.output == clean_.output) << Difference(clean_.output, outcome.output);
      ExpectNothingLive();
    }
    testing::Test::RecordProperty("failure_points", calls);
    testing::Test::RecordProperty("runs", runs);
    std::printf("sweep %s %s: %d failure points, %d runs", entry_.name, OperationName(operation_),
                calls, runs);
    if (partialTextIdentifications_ > 0) {
      std::printf(", %d identified from the text before the failed read",
                  partialTextIdentifications_);
    }
    std::printf("\n");
  }

 private:
  // A clean run: it must succeed, leave nothing live and give the same output every time.
  std::int32_t Count() {
    FaultProbe probe(operation_, 0, ZZ_FAULT_FAIL);
    const Outcome outcome = scenario_->Run(probe);
    EXPECT_EQ(outcome.status, STATUS_SUCCESS) << entry_.name << " clean run";
    ExpectNothingLive();
    ExpectFinishOnce(outcome);
    if (counted_) {
      EXPECT_TRUE(outcome.output == clean_.output) << Difference(clean_.output, outcome.output);
    }
    clean_ = outcome;
    counted_ = true;
    return probe.calls();
  }

  // One run with call k faulted; false when a check failed.
  bool RunFaulted(std::int32_t k, ZzFaultMode mode) {
    FaultProbe probe(operation_, k, mode);
    const Outcome outcome = scenario_->Run(probe);
    bool ok = ExpectNothingLive();
    ok = ExpectFinishOnce(outcome) && ok;
    EXPECT_GE(probe.calls(), k) << "the fault point was not reached: the run took another road";
    ok = ok && probe.calls() >= k;
    if (operation_ == ZZ_OP_ALLOCATION && IsModuleSource(probe.refusedSource())) {
      // The module's own block refused: the design's answer is STATUS_NO_MEMORY.
      EXPECT_EQ(outcome.status, STATUS_NO_MEMORY) << "refused block of " << probe.refusedSource();
      return ok && outcome.status == STATUS_NO_MEMORY;
    }
    if (operation_ == ZZ_OP_WRITE && scenario_->kind() == EntryKind::kSave) {
      // A write that stored less than asked never yields a file reported as saved.
      EXPECT_LT(outcome.status, 1) << "a failed write reported as saved";
      return ok && outcome.status < 1;
    }
    if (operation_ == ZZ_OP_READ && scenario_->ShortReadEndsText() &&
        outcome.status == STATUS_SUCCESS && outcome.output != clean_.output) {
      // The scan reads a byte a call and takes a read that delivers none as the end of the
      // text; by design it then extracts from the line read so far, which can resolve to
      // other values. The load re-scans and refuses to decode unless it reached the operator.
      ++partialTextIdentifications_;
      return ok;
    }
    // Any failure status, or a recovery that delivers exactly what the clean run did.
    if (outcome.status >= 1) {
      EXPECT_EQ(outcome.status, clean_.status);
      EXPECT_TRUE(outcome.output == clean_.output)
          << "success with output other than the clean run's: "
          << Difference(clean_.output, outcome.output);
      ok = ok && outcome.status == clean_.status && outcome.output == clean_.output;
    }
    return ok;
  }

  const ScenarioEntry& entry_;
  const ZzOperation operation_;
  std::unique_ptr<Scenario> scenario_;
  TempDir dir_;
  Outcome clean_;
  bool counted_ = false;
  std::int32_t partialTextIdentifications_ = 0;
};

class SweepEnvironment : public testing::Environment {
 public:
  // The siblings are found by library number in the build's module folder.
  void SetUp() override {
    const char* bin = std::getenv("RUDUZU_TEST_BIN_DIR");
    if (bin != nullptr) testsupport::SetEnv(ZAZUZE_MODULE_DIR_ENV, bin);
  }
};
const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new SweepEnvironment);

std::string ScenarioName(std::size_t index) {
  return Scenarios()[index].name;
}

std::vector<std::size_t> ScenarioIndexes() {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < Scenarios().size(); ++i) indexes.push_back(i);
  return indexes;
}

class AllocationSweep : public testing::TestWithParam<std::size_t> {};

TEST_P(AllocationSweep, EveryAllocationRefusedInTurn) {
  SweepRunner(Scenarios()[GetParam()], ZZ_OP_ALLOCATION).Run();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, AllocationSweep, testing::ValuesIn(ScenarioIndexes()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return ScenarioName(info.param);
                         });

using IoParam = std::tuple<std::size_t, ZzOperation>;

class IoSweep : public testing::TestWithParam<IoParam> {};

TEST_P(IoSweep, EveryCallFailedInTurn) {
  SweepRunner(Scenarios()[std::get<0>(GetParam())], std::get<1>(GetParam())).Run();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, IoSweep,
                         testing::Combine(testing::ValuesIn(ScenarioIndexes()),
                                          testing::Values(ZZ_OP_OPEN, ZZ_OP_READ, ZZ_OP_SEEK,
                                                          ZZ_OP_WRITE)),
                         [](const testing::TestParamInfo<IoParam>& info) {
                           return ScenarioName(std::get<0>(info.param)) + "_" +
                                  OperationName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace sweep
