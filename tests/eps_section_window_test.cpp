// The section window over the kernel's buffered, per-thread routine tables: what a sibling
// sees of its section, what reaches the routines beneath, and that removal restores all.
#include <gtest/gtest.h>

#include <optional>

#include "delegation_fixture.h"
#include "eps_entries.h"
#include "section_window.h"

using namespace delegation;
using testsupport::OpenForRead;

namespace {

constexpr std::int64_t kFileBytes = 1000;
constexpr std::int32_t kStart = 100;
constexpr std::int32_t kLength = 50;

using SectionWindowTest = SiblingTest;

struct SavedSeek {
  std::int64_t offset;
  std::int32_t origin;
};

struct WindowRow {
  const char* request;
  FakeStep step;
  std::optional<SavedSeek> saved;  // the seek passed to the saved routine, if any
  std::int64_t position;           // the EPS file's position afterwards (-1: not observed)
  std::int64_t result;
};

// Runs the rows as the TIFF fake's fltLoad steps under a window on `eps`, and checks each.
void CheckRows(SiblingTest* test, FakeSiblingControl& fake, Recorder& recorder, FileHandle eps,
               std::int32_t length, const std::vector<WindowRow>& rows) {
  fake = FakeSiblingControl{};
  fake.onStep = &RecorderStep;
  fake.onStepUser = &recorder;
  fake.stepCount = 0;
  for (const auto& row : rows) fake.steps[fake.stepCount++] = row.step;
  recorder.seeks.clear();
  const std::u16string anyName = u"a name that is not the file's";
  LoadRequest request{};
  request.fileName = anyName.c_str();
  ASSERT_EQ(eps::DelegateLoad(&request, eps, eps::SIBLING_TIFF, kStart, length), 1);
  recorder.step = -1;
  EXPECT_TRUE(recorder.SeeksOfStep(-1).empty()) << "installation or removal moved the file";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const WindowRow& row = rows[i];
    SCOPED_TRACE(row.request);
    const auto seeks = recorder.SeeksOfStep(static_cast<std::int32_t>(i));
    if (!row.saved) {
      EXPECT_TRUE(seeks.empty());
    } else {
      ASSERT_EQ(seeks.size(), 1u);
      EXPECT_EQ(seeks[0].offset, row.saved->offset);
      EXPECT_EQ(seeks[0].origin, row.saved->origin);
      if (row.position >= 0) {
        EXPECT_EQ(seeks[0].position, row.position);
      }
    }
    if (row.step.kind == FAKE_STEP_OPEN) {
      EXPECT_EQ(fake.stepResults[i].ioHandle, V_GetIOHandle(eps));  // the EPS file itself
    } else if (testsupport::kStrictKernel && row.step.kind == FAKE_STEP_SEEK) {
      // The strict kernel's seek answers 0: the window's answer is the saved routine's
      // position, shifted back by the section's start.
      ASSERT_FALSE(seeks.empty());
      EXPECT_EQ(seeks[0].position - kStart, row.result);
    } else if (testsupport::kStrictKernel && row.step.kind == FAKE_STEP_CLOSE) {
      // a close answers nothing there
    } else {
      EXPECT_EQ(fake.stepResults[i].result, row.result);
    }
  }
  (void)test;
}

TEST_F(SectionWindowTest, ShowsTheSectionAsAWholeFileAndRestoresEverything) {
  Recorder recorder;
  recorder.Install();
  const Bytes content = BinaryEps({}, kFileBytes);
  const FileHandle eps = OpenForRead(dir_.Write("window.eps", content));
  ASSERT_NE(eps, INVALID_FILE_HANDLE);
  IORoutineTable globalBefore;
  V_GetIORoutines(&globalBefore, sizeof globalBefore, 0, 0);
  const IORoutineTable fileBefore = FileTable(eps);
  ASSERT_TRUE(SameTable(fileBefore, recorder.table));

  const std::vector<WindowRow> rows = {
      {"open of any name", Open(), SavedSeek{100, 0}, 100, 0},
      {"seek 0 from the start", Seek(0, SEEK_ORIGIN_START), SavedSeek{100, 0}, 100, 0},
      {"seek 10 from the start", Seek(10, SEEK_ORIGIN_START), SavedSeek{110, 0}, 110, 10},
      {"seek 0 from the end", Seek(0, SEEK_ORIGIN_END), SavedSeek{150, 0}, 150, 50},
      {"back to window position 10", Seek(10, SEEK_ORIGIN_START), SavedSeek{110, 0}, 110, 10},
      {"seek 5 from the current position", Seek(5, SEEK_ORIGIN_CURRENT), SavedSeek{5, 1}, 115, 15},
      {"back to window position 0", Seek(0, SEEK_ORIGIN_START), SavedSeek{100, 0}, 100, 0},
      {"read 60 bytes", Read(60), std::nullopt, -1, 60},
      {"close", Close(), std::nullopt, -1, STATUS_SUCCESS},
  };
  FakeSiblingControl& tiff = Fake(eps::SIBLING_TIFF);
  CheckRows(this, tiff, recorder, eps, kLength, rows);
  // The read ran past the section: its 50 bytes and the 10 that follow.
  ASSERT_EQ(tiff.readLength, 60u);
  EXPECT_TRUE(std::equal(tiff.readBytes, tiff.readBytes + 60, content.begin() + kStart));
  // During the call the window served every open; the close reached no routine beneath.
  EXPECT_EQ(tiff.tableAtCall.entries[IO_ROUTINE_OPEN].routine,
            reinterpret_cast<GenericRoutine>(&eps::SectionOpen));
  EXPECT_EQ(recorder.closes, 0);

  CheckRows(this, tiff, recorder, eps, eps::kSectionLengthUnknown,
            {{"open", Open(), SavedSeek{100, 0}, 100, 0},
             {"seek 0 from the end, length unknown", Seek(0, SEEK_ORIGIN_END), SavedSeek{0, 2},
              1000, 900}});

  IORoutineTable globalAfter;
  V_GetIORoutines(&globalAfter, sizeof globalAfter, 0, 0);
  EXPECT_TRUE(SameTable(globalAfter, globalBefore));
  EXPECT_TRUE(SameTable(FileTable(eps), fileBefore));
  // The EPS file is still open, reads where it was left, and now really closes.
  EXPECT_EQ(ZzTest_OpenFiles(), 1);
  std::uint8_t byte = 0;
  EXPECT_KERNEL_ANSWER(V_FileSeek(eps, 7, 0, SEEK_ORIGIN_START), 7);
  EXPECT_EQ(V_FileRead(eps, &byte, 1), 1);
  EXPECT_EQ(byte, content[7]);
  EXPECT_KERNEL_ANSWER(V_FileClose(eps), STATUS_SUCCESS);
  EXPECT_EQ(recorder.closes, 1);
  recorder.Uninstall();
}

// Seeks made on the EPS file itself while a window is installed, straight through the
// kernel: what reaches the routine beneath and what the caller is told.
TEST_F(SectionWindowTest, SeeksThroughTheFilesOwnTable) {
  Recorder recorder;
  recorder.Install();
  const FileHandle eps = OpenForRead(dir_.Write("seek.eps", BinaryEps({}, kFileBytes)));
  const struct {
    const char* name;
    std::int32_t start, length;
    std::int64_t offset;
    std::int32_t origin;
    std::optional<SavedSeek> saved;
    std::int64_t result;
  } cases[] = {
      {"from the start", 100, 50, 20, 0, SavedSeek{120, 0}, 20},
      // Chosen: a seek from the end with an offset lands that many bytes from the section's
      // end, as a seek from the start adds its offset to the section's start.
      {"8 back from the end", 100, 50, -8, 2, SavedSeek{142, 0}, 42},
      {"beyond the end", 100, 50, 30, 2, SavedSeek{180, 0}, 80},
      {"from the current position", 100, 50, 3, 1, SavedSeek{3, 1}, 23},
      // A failure of the saved routine is passed on as the failure, never shifted.
      {"unknown origin: the saved routine's failure", 100, 50, 0, 7, SavedSeek{0, 7}, -1},
      {"before the section's start", 100, 50, -30, 0, SavedSeek{70, 0}, -30},
      {"window at 0: start unchanged", 0, 50, 20, 0, SavedSeek{20, 0}, 20},
      {"window at 0: end is the section's", 0, 50, 0, 2, SavedSeek{50, 0}, 50},
      {"unknown length: the file's end", 100, -1, -10, 2, SavedSeek{-10, 2}, 890},
      // A target beyond 64 bits is refused before any routine runs.
      {"offset overflowing 64 bits", 100, 50, INT64_MAX - 10, 0, std::nullopt, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    V_FileSeek(eps, 20, 0, SEEK_ORIGIN_START);  // a real position of 20 before each window
    eps::SectionWindow window;
    eps::InstallSectionWindow(eps, c.start, c.length, &window);
    if (c.origin == SEEK_ORIGIN_CURRENT) {
      V_FileSeek(eps, 20, 0, SEEK_ORIGIN_START);
    }
    recorder.seeks.clear();
    const auto bits = static_cast<std::uint64_t>(c.offset);
    EXPECT_KERNEL_ANSWER(V_FileSeek(eps, static_cast<std::uint32_t>(bits),
                                    static_cast<std::int32_t>(bits >> 32), c.origin),
                         c.result);
    if (c.saved) {
      ASSERT_EQ(recorder.seeks.size(), 1u);
      EXPECT_EQ(recorder.seeks[0].offset, c.saved->offset);
      EXPECT_EQ(recorder.seeks[0].origin, c.saved->origin);
    } else {
      EXPECT_TRUE(recorder.seeks.empty());
    }
    eps::RemoveSectionWindow(&window);
  }
  EXPECT_EQ(eps::SectionClose(V_GetIOHandle(eps), nullptr), 0);
  V_FileClose(eps);
  EXPECT_EQ(recorder.closes, 1);
  recorder.Uninstall();
}

// Bytes the kernel buffered before installation are given back: the sibling reads exactly
// its section, and the caller reads on where it stood after removal.
TEST_F(SectionWindowTest, BufferedBytesStayExactAcrossTheWindow) {
  const Bytes content = BinaryEps({}, 200000);
  const FileHandle eps = OpenForRead(dir_.Write("big.eps", content));
  std::uint8_t head[30];
  ASSERT_EQ(V_FileRead(eps, head, 30), 30);  // the kernel has buffered far more
  FakeSiblingControl& tiff = Fake(eps::SIBLING_TIFF);
  SetSteps(tiff, {Read(4), Seek(70000, SEEK_ORIGIN_START), Read(4), Seek(-2, SEEK_ORIGIN_CURRENT),
                  Read(4)});
  InfoRequest request{};
  FileInfo info{};
  request.file = eps;
  request.info = &info;
  ASSERT_EQ(eps::DelegateInfo(&request, eps::SIBLING_TIFF, 1000, 100000), 1);
  Bytes expected(content.begin() + 30, content.begin() + 34);  // position 30 is window -970
  expected.insert(expected.end(), content.begin() + 71000, content.begin() + 71004);
  expected.insert(expected.end(), content.begin() + 71002, content.begin() + 71006);
  EXPECT_EQ(Bytes(tiff.readBytes, tiff.readBytes + tiff.readLength), expected);
  EXPECT_KERNEL_ANSWER(tiff.stepResults[1].result, 70000);
  EXPECT_KERNEL_ANSWER(tiff.stepResults[3].result, 70002);
  std::uint8_t next = 0;
  ASSERT_EQ(V_FileRead(eps, &next, 1), 1);
  EXPECT_EQ(next, content[71006]);
  V_FileClose(eps);
}

}  // namespace

namespace {

// A host may identify a memory file: the table serving every open, from which the window is
// built, reaches its handle as any other file's.
TEST_F(SectionWindowTest, AMemoryFileIsShownThroughItsOwnRoutines) {
  const Bytes content = BinaryEps({.tiffOffset = 400, .tiffLength = 100}, 1000);
  std::int32_t memory = 0;
  ASSERT_EQ(V_MemFileCreate(&memory, 0, 4, content.data(), 1000), STATUS_SUCCESS);
  const std::u16string name = u"Memory";
  FileInfo info{};
  InfoRequest request{};
  request.info = &info;
  request.file = V_FileOpen(name.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ);
  ASSERT_NE(request.file, INVALID_FILE_HANDLE);
  const IORoutineTable fileBefore = FileTable(request.file);
  FakeSiblingControl& tiff = Fake(eps::SIBLING_TIFF);
  SetName(tiff.openName, u"another name");
  SetSteps(tiff, {Seek(0, SEEK_ORIGIN_START), Read(4), Seek(0, SEEK_ORIGIN_END), Open(), Read(4)});
  ASSERT_EQ(fltInfo(&request), 1);
  EXPECT_EQ(info.format, EPS_FORMAT_TIFF_PREVIEW);
  Bytes expected(content.begin() + 400, content.begin() + 404);
  expected.insert(expected.end(), content.begin() + 400, content.begin() + 404);
  EXPECT_EQ(Bytes(tiff.readBytes, tiff.readBytes + tiff.readLength), expected);
  EXPECT_KERNEL_ANSWER(tiff.stepResults[2].result, 100);
  EXPECT_TRUE(SameTable(FileTable(request.file), fileBefore));
  V_FileClose(request.file);
  V_MemFileRelease(memory, 0, 0);
}

}  // namespace
