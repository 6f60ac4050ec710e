// What the module may rely on of the kernel and no more: results the kernel's contract leaves
// open change nothing, and a file held as the memory file "Memory" is shown to a sibling
// through a section window like any other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

#include "delegation_fixture.h"
#include "eps_entries.h"
#include "eps_image_host.h"
#include "internal/kernel_guards.h"

using namespace delegation;
using testsupport::U16;

namespace {

using ContractTest = SiblingTest;

// The table serving every open with a seek that moves the file and answers 0, and a close
// that closes it and answers -1: answers nothing may rely on.
struct UnhelpfulAnswers {
  IORoutineTable inner{};
  IORoutineTable table{};
  UnhelpfulAnswers();
  ~UnhelpfulAnswers() { V_SwapIORoutines(&table, 0, 0); }
};

extern "C" std::int64_t HOST_CALL SeekAnsweringZero(std::int32_t handle, std::uint32_t low,
                                                    std::int32_t high, std::int32_t origin,
                                                    void* data) {
  const IORoutineEntry& seek = static_cast<UnhelpfulAnswers*>(data)->inner.entries[IO_ROUTINE_SEEK];
  reinterpret_cast<IoSeekRoutine>(seek.routine)(handle, low, high, origin, seek.routineData);
  return 0;
}

extern "C" std::int32_t HOST_CALL CloseAnsweringFailure(std::int32_t handle, void* data) {
  const IORoutineEntry& close =
      static_cast<UnhelpfulAnswers*>(data)->inner.entries[IO_ROUTINE_CLOSE];
  reinterpret_cast<IoCloseRoutine>(close.routine)(handle, close.routineData);
  return -1;
}

UnhelpfulAnswers::UnhelpfulAnswers() {
  V_GetIORoutines(&inner, sizeof inner, 0, 0);
  table = inner;
  table.entries[IO_ROUTINE_SEEK] = {reinterpret_cast<GenericRoutine>(&SeekAnsweringZero), this};
  table.entries[IO_ROUTINE_CLOSE] = {reinterpret_cast<GenericRoutine>(&CloseAnsweringFailure),
                                     this};
  V_SwapIORoutines(&table, 0, 0);
}

// A seek that answers 0 and a close that answers failure: a binary EPS still hands its
// PostScript section over whole (no seek from the end is relied on), and a save whose every
// byte landed still succeeds (the close's answer is not examined).
TEST_F(ContractTest, OpenAnswersOfSeekAndCloseChangeNothing) {
  constexpr std::uint32_t kAt = 100, kLength = 1000;
  const Bytes content = BinaryEps({.psOffset = kAt, .psLength = kLength}, 1500,
                                  {{kAt, "%!PS-Adobe-3.0 EPSF-3.0\r\n"}});
  const std::u16string eps = U16(dir_.Write("f.eps", content));
  const std::string saved = dir_.Path("saved.eps");
  const epshost::GreyImage image = epshost::RandomImage(70, 9);
  {
    const UnhelpfulAnswers answers;
    FakeSiblingControl& ps = Fake(eps::SIBLING_POSTSCRIPT);
    SetSteps(ps, {Open(), Read(kLength + 10)});
    FileInfo info{};
    info.format = EPS_FORMAT_POSTSCRIPT;
    LoadRequest request{};
    request.fileName = eps.c_str();
    request.info = &info;
    EXPECT_EQ(fltLoad(&request), STATUS_SUCCESS);
    EXPECT_EQ(ps.readLength, kLength);
    EXPECT_TRUE(std::equal(ps.readBytes, ps.readBytes + ps.readLength, content.begin() + kAt));

    EXPECT_EQ(epshost::SaveImage(image, saved), STATUS_SUCCESS);
  }
  FileInfo info{};
  ASSERT_EQ(epshost::IdentifyPath(saved, info), STATUS_SUCCESS);
  epshost::LoadHost loaded;
  loaded.rowBytes = static_cast<std::size_t>(image.width);
  BitmapDesc bitmap{};
  bitmap.structSize = sizeof bitmap;
  ASSERT_EQ(epshost::LoadPath(saved, info, loaded, bitmap), STATUS_SUCCESS);
  Bytes pixels;
  for (const Bytes& row : loaded.rows) pixels.insert(pixels.end(), row.begin(), row.end());
  EXPECT_EQ(pixels, image.pixels);
  EXPECT_EQ(ZzTest_OpenFiles(), 0);
  EXPECT_EQ(ZzTest_LiveBlocks(), 0);
}

// A binary EPS held as the memory file and loaded by that name: the TIFF sibling, opening
// "Memory" through the window, reads its section, not the file's magic.
TEST_F(ContractTest, MemoryFileOpenedThroughAWindowYieldsTheSection) {
  constexpr std::uint32_t kAt = 200, kLength = 64;
  const Bytes content =
      BinaryEps({.tiffOffset = kAt, .tiffLength = kLength}, 400, {{kAt, "II*\x01 tiff"}});
  const zazuze::MemoryFile memory(content.data(), static_cast<std::uint32_t>(content.size()));
  ASSERT_EQ(memory.Created(), STATUS_SUCCESS);
  FakeSiblingControl& tiff = Fake(eps::SIBLING_TIFF);
  SetSteps(tiff, {Open(), Read(9), Seek(0, SEEK_ORIGIN_END)});
  FileInfo info{};
  info.format = EPS_FORMAT_TIFF_PREVIEW;
  LoadRequest request{};
  request.fileName = u"Memory";
  request.info = &info;
  EXPECT_EQ(fltLoad(&request), STATUS_SUCCESS);
  ASSERT_EQ(tiff.readLength, 9u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tiff.readBytes), 9), "II*\x01 tiff");
  EXPECT_KERNEL_ANSWER(tiff.stepResults[2].result, kLength);
  EXPECT_EQ(ZzTest_OpenFiles(), 0);
}

// A file with a table of its own, unlike the one serving every open: after a delegated call
// both tables are exactly as before, whatever the exchanges answered (the strict kernel's
// answer 0, which the window must not take as a refusal).
TEST_F(ContractTest, BothTablesComeBackAfterAWindow) {
  const FileHandle eps = testsupport::OpenForRead(
      dir_.Write("own.eps", BinaryEps({.tiffOffset = 100, .tiffLength = 50}, 400)));
  ASSERT_NE(eps, INVALID_FILE_HANDLE);
  Recorder own;
  IORoutineTable exchange = own.table;
  V_SwapHandleIORoutines(eps, &exchange);
  IORoutineTable globalBefore;
  V_GetIORoutines(&globalBefore, sizeof globalBefore, 0, 0);
  SetSteps(Fake(eps::SIBLING_TIFF), {Open(), Read(4)});
  InfoRequest request{};
  FileInfo info{};
  request.file = eps;
  request.info = &info;
  EXPECT_EQ(eps::DelegateInfo(&request, eps::SIBLING_TIFF, 100, 50), STATUS_SUCCESS);
  IORoutineTable globalAfter;
  V_GetIORoutines(&globalAfter, sizeof globalAfter, 0, 0);
  EXPECT_TRUE(SameTable(globalAfter, globalBefore));
  EXPECT_TRUE(SameTable(FileTable(eps), own.table));
  V_SwapHandleIORoutines(eps, &exchange);
  V_FileClose(eps);
}

// Holds the TIFF fake inside its call, its window installed, until the other thread is done.
struct Meeting {
  std::promise<void> installed;
  std::promise<void> released;
};

extern "C" void HOST_CALL WaitInsideTheWindow(std::int32_t step, void* user) {
  auto* meeting = static_cast<Meeting*>(user);
  if (step != 0) return;
  meeting->installed.set_value();
  meeting->released.get_future().wait();
}

// The table serving every open is per thread: while one thread's window is installed, a
// whole save, identification and load on another thread see their own files.
TEST_F(ContractTest, AWindowOnOneThreadIsInvisibleToALoadOnAnother) {
  if (testsupport::kStrictKernel) GTEST_SKIP() << "one table serves every open of the process";
  const std::string eps =
      dir_.Write("window.eps", BinaryEps({.tiffOffset = 100, .tiffLength = 50}, 400));
  const std::string plain = dir_.Path("plain.eps");
  const epshost::GreyImage image = epshost::RandomImage(33, 7);
  Meeting meeting;
  FakeSiblingControl& tiff = Fake(eps::SIBLING_TIFF);
  tiff.onStep = &WaitInsideTheWindow;
  tiff.onStepUser = &meeting;
  SetSteps(tiff, {Read(4)});
  std::int32_t windowResult = 0;
  std::thread windowThread([&] {
    InfoRequest request{};
    FileInfo info{};
    request.file = testsupport::OpenForRead(eps);
    request.info = &info;
    windowResult = eps::DelegateInfo(&request, eps::SIBLING_TIFF, 100, 50);
    V_FileClose(request.file);
  });
  meeting.installed.get_future().wait();
  std::int32_t saved = 0, identified = 0, loaded = 0;
  epshost::LoadHost host;
  std::thread other([&] {
    saved = epshost::SaveImage(image, plain);
    FileInfo info{};
    identified = epshost::IdentifyPath(plain, info);
    host.rowBytes = static_cast<std::size_t>(image.width);
    BitmapDesc bitmap{};
    bitmap.structSize = sizeof bitmap;
    loaded = epshost::LoadPath(plain, info, host, bitmap);
  });
  other.join();
  meeting.released.set_value();
  windowThread.join();
  EXPECT_EQ(windowResult, STATUS_SUCCESS);
  EXPECT_EQ(saved, STATUS_SUCCESS);
  EXPECT_EQ(identified, STATUS_SUCCESS);
  EXPECT_EQ(loaded, STATUS_SUCCESS);
  Bytes pixels;
  for (const Bytes& row : host.rows) pixels.insert(pixels.end(), row.begin(), row.end());
  EXPECT_EQ(pixels, image.pixels);
}

}  // namespace
