// The binary EPS road of fltInfo: which sections are tried, in which order, what a sibling
// sees, and the result and format recorded, over fake siblings.
#include <gtest/gtest.h>

#include "delegation_fixture.h"
#include "eps_entries.h"

using namespace delegation;
using testsupport::OpenForRead;

namespace {

using BinaryHeaderTest = SiblingTest;

constexpr std::uint32_t kPs = 100, kPsLength = 200, kWmf = 600, kTiff = 400, kPreviewLength = 100;
constexpr const char* kEpsfFirstLine = "%!PS-Adobe-3.0 EPSF-3.0\r\n";

struct Identified {
  std::int32_t result;
  FileInfo info;
};

// fltInfo on the file, with FileInfo.tiffPreviewMark preset to -5 to show it untouched.
Identified Identify(const std::string& path, LoadOptions* options) {
  Identified out{};
  out.info.tiffPreviewMark = -5;
  InfoRequest request{};
  request.file = OpenForRead(path);
  request.info = &out.info;
  request.options = options;
  out.result = fltInfo(&request);
  V_FileClose(request.file);
  return out;
}

TEST_F(BinaryHeaderTest, ChoosesTheSectionItsSiblingAccepts) {
  const SectionWords all{kPs, kPsLength, kWmf, kPreviewLength, kTiff, kPreviewLength};
  SectionWords noTiff = all;
  noTiff.tiffOffset = 0;
  SectionWords psOnly{kPs, kPsLength};
  SectionWords psEmpty = all;
  psEmpty.psLength = 0;
  SectionWords psBeyondEnd = all;
  psBeyondEnd.psOffset = 5000;
  SectionWords tiffOutOfReach = all;
  tiffOutOfReach.tiffOffset = 0x80000000u;
  constexpr int kNo = -1;  // a sibling that must not be asked
  const struct {
    const char* name;
    SectionWords words;
    const char* psText;
    bool skipPostScript;
    std::int32_t answers[3];  // fltInfo results of the PostScript, TIFF and WMF fakes
    std::int32_t result;
    std::int32_t format;
    std::array<std::int32_t, 3> calls;
  } cases[] = {
      {"PostScript accepted", all, kEpsfFirstLine, false, {1, kNo, kNo}, 1, 300, {1, 0, 0}},
      {"PostScript skipped", all, kEpsfFirstLine, true, {kNo, 1, kNo}, 1, 63, {0, 1, 0}},
      {"lower-case %!ps", all, "%!ps-Adobe-3.0\r\n", false, {kNo, 1, kNo}, 1, 63, {0, 1, 0}},
      {"PostScript length 0", psEmpty, kEpsfFirstLine, false, {kNo, 1, kNo}, 1, 63, {0, 1, 0}},
      {"PostScript refused", all, kEpsfFirstLine, false, {0, 1, kNo}, 1, 63, {1, 1, 0}},
      {"only exactly 1 counts", all, kEpsfFirstLine, false, {2, 3, kNo}, -520, 0, {1, 1, 0}},
      {"TIFF refused: WMF not asked", all, kEpsfFirstLine, false, {0, 0, kNo}, -520, 0, {1, 1, 0}},
      {"no TIFF: WMF", noTiff, kEpsfFirstLine, false, {0, kNo, 1}, 1, 64, {1, 0, 1}},
      {"WMF refused", noTiff, kEpsfFirstLine, false, {0, kNo, -349}, -520, 0, {1, 0, 1}},
      {"PostScript alone, refused",
       psOnly,
       kEpsfFirstLine,
       false,
       {0, kNo, kNo},
       -520,
       0,
       {1, 0, 0}},
      {"PostScript beyond the end", psBeyondEnd, "", false, {kNo, kNo, kNo}, 0, 0, {0, 0, 0}},
      {"TIFF out of reach",
       tiffOutOfReach,
       kEpsfFirstLine,
       true,
       {kNo, kNo, kNo},
       -520,
       0,
       {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseFakes(kComplete);
    for (int i = 0; i < 3; ++i) Fake(i).infoResult = c.answers[i];
    const std::string path = dir_.Write("f.eps", BinaryEps(c.words, 1000, {{kPs, c.psText}}));
    LoadOptions options{};
    options.flags = c.skipPostScript ? LOADOPTION_SKIP_POSTSCRIPT | 0x1 : 0x1;
    const Identified got = Identify(path, &options);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.info.format, c.format);
    EXPECT_EQ(got.info.tiffPreviewMark, c.format == 63 ? 1 : -5);
    EXPECT_EQ(InfoCalls(), c.calls);
  }
}

TEST_F(BinaryHeaderTest, NoSectionNamedLoadsNoSibling) {
  const Identified got = Identify(dir_.Write("f.eps", BinaryEps({}, 1000)), nullptr);
  EXPECT_EQ(got.result, STATUS_EPS_NO_SECTION);
  EXPECT_EQ(ZzTest_LoadAttempts(), 0);
}

// Chosen: a null options record reads as flags 0, so the PostScript section is tried.
TEST_F(BinaryHeaderTest, NullOptionsTriesThePostScriptSection) {
  const std::string path = dir_.Write(
      "f.eps",
      BinaryEps({kPs, kPsLength, 0, 0, kTiff, kPreviewLength}, 1000, {{kPs, kEpsfFirstLine}}));
  const Identified got = Identify(path, nullptr);
  EXPECT_EQ(got.result, 1);
  EXPECT_EQ(got.info.format, EPS_FORMAT_POSTSCRIPT);
  EXPECT_EQ(InfoCalls(), (std::array<std::int32_t, 3>{1, 0, 0}));
}

TEST_F(BinaryHeaderTest, PostScriptSiblingAbsentSendsTheRoadToThePreviews) {
  const std::string path =
      dir_.Write("f.eps", BinaryEps({kPs, kPsLength, kWmf, kPreviewLength, kTiff, kPreviewLength},
                                    1000, {{kPs, kEpsfFirstLine}}));
  UseFakes(kNoPostScript);
  Identified got = Identify(path, nullptr);
  EXPECT_EQ(got.result, 1);
  EXPECT_EQ(got.info.format, EPS_FORMAT_TIFF_PREVIEW);
  Fake(eps::SIBLING_TIFF).infoResult = 0;
  got = Identify(path, nullptr);
  EXPECT_EQ(got.result, STATUS_EPS_NO_SECTION);  // never the missing sibling's -358
  UseFakes(kNoFakes);
  EXPECT_EQ(Identify(path, nullptr).result, STATUS_EPS_NO_SECTION);
}

// The sibling sees its section from position 0, the file where the road left it (0 after a
// probe, just after the header without one), and fills FileInfo through the same record.
TEST_F(BinaryHeaderTest, TheSiblingReadsItsSectionThroughTheWindow) {
  const Bytes content =
      BinaryEps({kPs, kPsLength, 0, 0, kTiff, kPreviewLength}, 1000, {{kPs, kEpsfFirstLine}});
  const std::string path = dir_.Write("f.eps", content);
  for (bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "no probe" : "after the probe");
    UseFakes(kComplete);
    FakeSiblingControl& ps = Fake(eps::SIBLING_POSTSCRIPT);
    ps.infoResult = 0;
    ps.widthToSet = 77;  // a refusing sibling's fields stay written
    FakeSiblingControl& tiff = Fake(eps::SIBLING_TIFF);
    SetSteps(tiff, {Seek(0, SEEK_ORIGIN_CURRENT), Seek(0, SEEK_ORIGIN_START), Read(100),
                    Seek(0, SEEK_ORIGIN_END)});
    LoadOptions options{};
    options.flags = skip ? LOADOPTION_SKIP_POSTSCRIPT : 0;
    const Identified got = Identify(path, &options);
    EXPECT_EQ(got.result, 1);
    EXPECT_EQ(got.info.format, EPS_FORMAT_TIFF_PREVIEW);
    EXPECT_EQ(got.info.width, skip ? 0 : 77);
    EXPECT_KERNEL_ANSWER(tiff.stepResults[0].result,
                         (skip ? 30 : 0) - static_cast<std::int64_t>(kTiff));
    ASSERT_EQ(tiff.readLength, kPreviewLength);
    EXPECT_TRUE(
        std::equal(tiff.readBytes, tiff.readBytes + kPreviewLength, content.begin() + kTiff));
    EXPECT_KERNEL_ANSWER(tiff.stepResults[3].result, kPreviewLength);
    // One work buffer, and the probe when the PostScript section is tried.
    EXPECT_EQ(ZzTest_AllocationCount(), skip ? 1 : 2);
  }
}

TEST_F(BinaryHeaderTest, ProbeRefusedGivesNoMemoryWithNothingLeft) {
  const std::string path = dir_.Write(
      "f.eps",
      BinaryEps({kPs, kPsLength, 0, 0, kTiff, kPreviewLength}, 1000, {{kPs, kEpsfFirstLine}}));
  ZzTest_FailAllocation(2);  // the work buffer is the first block, the probe the second
  EXPECT_EQ(Identify(path, nullptr).result, STATUS_NO_MEMORY);
  EXPECT_EQ(ZzTest_LiveBlocks(), 0);
  EXPECT_EQ(InfoCalls(), (std::array<std::int32_t, 3>{0, 0, 0}));
}

}  // namespace
