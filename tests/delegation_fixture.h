// Shared pieces of the delegation suites: a fixture that points the kernel's loader at a
// folder of fake siblings with fresh loaders and fresh fake state, binary EPS files, and a
// routine table that records the seeks reaching the routines beneath it.
#ifndef RUDUZU_DELEGATION_FIXTURE_H
#define RUDUZU_DELEGATION_FIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "eps_internal.h"
#include "fake_sibling_control.h"
#include "loaded_module.h"
#include "test_support.h"
#include "zazuze_test_hooks.h"

namespace delegation {

using testsupport::Bytes;

inline constexpr const char* kFakeModules[eps::kSiblingCount] = {"Ruzivo", "Vuzari", "Ravodu"};

// Fake folders (tests/fakes/CMakeLists.txt says what each holds).
inline constexpr const char* kComplete = "complete";
inline constexpr const char* kNoPostScript = "no_postscript";
inline constexpr const char* kLacking = "lacking";
inline constexpr const char* kNoFakes = "none";  // a folder that does not exist

// Returns the module loaders to their state at the module's loading: nothing loaded.
inline void ResetSiblingLoaders() {
  for (V_DllLoader& loader : eps::siblingLoaders) {
    V_DllLoaderDestruct(&loader);
    V_DllLoaderConstruct(&loader);
  }
}

class SiblingTest : public testing::Test {
 protected:
  void SetUp() override { UseFakes(kComplete); }
  void TearDown() override {
    ResetSiblingLoaders();
    testsupport::UnsetEnv(ZAZUZE_MODULE_DIR_ENV);
    for (auto& module : modules_) module.reset();
  }

  // Points the loader at `folder`, with no sibling loaded and every fake's record fresh.
  void UseFakes(const std::string& folder) {
    ResetSiblingLoaders();
    const std::string dir = std::string(FAKE_SIBLINGS_DIR) + "/" + folder;
    testsupport::SetEnv(ZAZUZE_MODULE_DIR_ENV, dir);
    for (int i = 0; i < eps::kSiblingCount; ++i) {
      modules_[i] = std::make_unique<testsupport::LoadedModule>(
          dir + "/" + testsupport::ModuleFile(kFakeModules[i]));
      fakes_[i] = nullptr;
      auto control = modules_[i]->Find<FakeSiblingControlEntry>("FakeSibling_Control");
      if (control != nullptr) {
        fakes_[i] = control();
        *fakes_[i] = FakeSiblingControl{};
      }
    }
    ZzTest_Reset();
  }

  // The record of the fake serving `index` in the folder in use (null when absent).
  FakeSiblingControl& Fake(int index) {
    EXPECT_NE(fakes_[index], nullptr) << kFakeModules[index];
    return *fakes_[index];
  }
  std::array<std::int32_t, 3> InfoCalls() const {
    std::array<std::int32_t, 3> calls{};
    for (int i = 0; i < 3; ++i) calls[i] = fakes_[i] != nullptr ? fakes_[i]->infoCalls : -1;
    return calls;
  }

  testsupport::TempDir dir_;

 private:
  std::unique_ptr<testsupport::LoadedModule> modules_[eps::kSiblingCount];
  FakeSiblingControl* fakes_[eps::kSiblingCount] = {};
};

using testsupport::BinaryHeader;
using testsupport::SectionWords;

// A file of `size` bytes: the header, then bytes whose value tells their position, with
// `pieces` of text written over them at their offsets.
inline Bytes BinaryEps(const SectionWords& words, std::size_t size,
                       const std::vector<std::pair<std::size_t, std::string>>& pieces = {}) {
  Bytes file = BinaryHeader(words);
  for (std::size_t i = file.size(); i < size; ++i) file.push_back(static_cast<std::uint8_t>(i * 7));
  for (const auto& [at, text] : pieces) {
    if (file.size() < at + text.size()) file.resize(at + text.size());
    std::memcpy(file.data() + at, text.data(), text.size());
  }
  file.resize(size);
  return file;
}

// A routine table over the one serving every open that records each seek reaching it, with
// the step of the fake sibling that was running.
struct SeekRecord {
  std::int32_t step;
  std::int64_t offset;
  std::int32_t origin;
  std::int64_t position;  // the routine's result: the file's position after the seek
};

struct Recorder {
  IORoutineTable inner{};
  IORoutineTable table{};
  std::vector<SeekRecord> seeks;
  std::int32_t step = -1;
  int closes = 0;

  Recorder();
  // Installs the recording table as the one serving every open (Uninstall restores).
  void Install() {
    exchange_ = table;
    V_SwapIORoutines(&exchange_, 0, 0);
  }
  void Uninstall() { V_SwapIORoutines(&exchange_, 0, 0); }
  std::vector<SeekRecord> SeeksOfStep(std::int32_t of) const {
    std::vector<SeekRecord> found;
    for (const auto& s : seeks) {
      if (s.step == of) found.push_back(s);
    }
    return found;
  }

 private:
  IORoutineTable exchange_{};
};

extern "C" inline std::int64_t HOST_CALL RecorderSeek(std::int32_t handle, std::uint32_t low,
                                                      std::int32_t high, std::int32_t origin,
                                                      void* data) {
  auto* recorder = static_cast<Recorder*>(data);
  const IORoutineEntry& seek = recorder->inner.entries[IO_ROUTINE_SEEK];
  const std::int64_t position =
      reinterpret_cast<IoSeekRoutine>(seek.routine)(handle, low, high, origin, seek.routineData);
  recorder->seeks.push_back({recorder->step, JoinOffset(low, high), origin, position});
  return position;
}

extern "C" inline std::int32_t HOST_CALL RecorderClose(std::int32_t handle, void* data) {
  auto* recorder = static_cast<Recorder*>(data);
  ++recorder->closes;
  const IORoutineEntry& close = recorder->inner.entries[IO_ROUTINE_CLOSE];
  return reinterpret_cast<IoCloseRoutine>(close.routine)(handle, close.routineData);
}

extern "C" inline void HOST_CALL RecorderStep(std::int32_t step, void* user) {
  static_cast<Recorder*>(user)->step = step;
}

inline Recorder::Recorder() {
  V_GetIORoutines(&inner, sizeof(IORoutineTable), 0, 0);
  table = inner;
  table.entries[IO_ROUTINE_SEEK] = {reinterpret_cast<GenericRoutine>(&RecorderSeek), this};
  table.entries[IO_ROUTINE_CLOSE] = {reinterpret_cast<GenericRoutine>(&RecorderClose), this};
}

inline bool SameTable(const IORoutineTable& a, const IORoutineTable& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The open file's own routine table, read by exchanging it twice.
inline IORoutineTable FileTable(FileHandle file) {
  IORoutineTable probe{};
  V_GetIORoutines(&probe, sizeof probe, 0, 0);
  V_SwapHandleIORoutines(file, &probe);
  IORoutineTable own = probe;
  V_SwapHandleIORoutines(file, &probe);
  return own;
}

inline FakeStep Open() {
  return FakeStep{FAKE_STEP_OPEN, 0, 0, 0};
}
inline FakeStep Seek(std::int64_t offset, std::int32_t origin) {
  return FakeStep{FAKE_STEP_SEEK, origin, offset, 0};
}
inline FakeStep Read(std::uint32_t count) {
  return FakeStep{FAKE_STEP_READ, 0, 0, count};
}
inline FakeStep Close() {
  return FakeStep{FAKE_STEP_CLOSE, 0, 0, 0};
}

inline void SetSteps(FakeSiblingControl& fake, std::initializer_list<FakeStep> steps) {
  fake.stepCount = 0;
  for (const FakeStep& step : steps) fake.steps[fake.stepCount++] = step;
}

inline void SetName(char16_t* to, const std::u16string& name) {
  std::memcpy(to, name.c_str(), (name.size() + 1) * sizeof(char16_t));
}

}  // namespace delegation

#endif  // RUDUZU_DELEGATION_FIXTURE_H
