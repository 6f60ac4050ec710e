// The sibling registry and the delegated information and loading: loading on first need,
// registration once, missing siblings and entries, results passed on, and the release of
// data a sibling leaves in ExtraData.
#include <gtest/gtest.h>

#include <thread>

#include "delegation_fixture.h"
#include "eps_entries.h"
#include "section_window.h"
#include "sibling_registry.h"

using namespace delegation;
using testsupport::OpenForRead;
using testsupport::U16;

namespace {

using SiblingRegistry = SiblingTest;
using DelegateTest = SiblingTest;

// An InfoRequest on an open file of 1000 bytes, closed at the end.
struct InfoOnFile {
  FileInfo info{};
  ExtraData extra{};
  InfoRequest request{};
  // The request points at this object's own info and extra, so use it where it was built. A copy
  // would still point into the original, and both destructors would close the same handle.
  explicit InfoOnFile(const std::string& path) {
    request.file = OpenForRead(path);
    request.info = &info;
    request.extra = &extra;
  }
  ~InfoOnFile() { V_FileClose(request.file); }
};

// The valid indexes are 0 to 2, so the cases are one below the first, the first past the last, and
// one far out. Both functions answer 0 for them.
TEST_F(SiblingRegistry, IndexOutsideTheTableTouchesNoLoader) {
  for (std::int32_t index : {-1, 3, 1000}) {
    EXPECT_EQ(eps::EnsureSiblingLoaded(index), 0) << index;
    // `this` is only a handy non-null pointer. With real data given, the 0 has to come from the
    // index check.
    EXPECT_EQ(eps::FreeSiblingData(index, this), 0) << index;
  }
  EXPECT_EQ(ZzTest_LoadAttempts(), 0);
  EXPECT_EQ(ZzTest_AddFunctionCalls(), 0);
}

TEST_F(SiblingRegistry, ASiblingUsedTwiceIsLoadedOnceAndRegisteredOnce) {
  InfoOnFile call(dir_.Write("f.eps", BinaryEps({}, 1000)));
  EXPECT_EQ(eps::EnsureSiblingLoaded(eps::SIBLING_WMF), 1);
  // The first delegation finds the module already loaded by the call above, so three uses in a row
  // share a single load.
  EXPECT_EQ(eps::DelegateInfo(&call.request, eps::SIBLING_WMF, 30, 100), 1);
  EXPECT_EQ(eps::DelegateInfo(&call.request, eps::SIBLING_WMF, 30, 100), 1);
  EXPECT_EQ(ZzTest_LoadAttempts(), 1);
  EXPECT_EQ(ZzTest_AddFunctionCalls(), 4);  // fltInfo, fltLoad, fltSave, fltFreeData
  // EnsureSiblingLoaded loads and registers but calls no entry, so only the two delegations count.
  EXPECT_EQ(Fake(eps::SIBLING_WMF).infoCalls, 2);
  // Each sibling has its own module and number.
  EXPECT_EQ(eps::DelegateInfo(&call.request, eps::SIBLING_TIFF, 30, 100), 1);
  EXPECT_EQ(Fake(eps::SIBLING_TIFF).infoCalls, 1);
  EXPECT_EQ(Fake(eps::SIBLING_POSTSCRIPT).infoCalls, 0);
  // One attempt for WMF and one for TIFF. Loading the second sibling does not load the first one
  // again.
  EXPECT_EQ(ZzTest_LoadAttempts(), 2);
}

TEST_F(SiblingRegistry, AnAbsentSiblingIsTriedAgainOnEveryUse) {
  UseFakes(kNoFakes);
  const std::string path =
      dir_.Write("wmf.eps", BinaryEps({.wmfOffset = 30, .wmfLength = 100}, 1000));
  FileInfo info{};
  // fltLoad picks its road by this format, so it is set by hand here instead of coming from an
  // earlier fltInfo.
  info.format = EPS_FORMAT_WMF_PREVIEW;
  const std::u16string name = U16(path);
  LoadRequest load{};
  load.fileName = name.c_str();
  load.info = &info;
  // Each pass makes two attempts, one from fltLoad and one from fltInfo: the count is 1 then 2 in
  // the first pass, 3 then 4 in the second, 5 then 6 in the third. A remembered failure would
  // leave it at 1.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    EXPECT_EQ(fltLoad(&load), STATUS_WMF_FILTER_MISSING);
    EXPECT_EQ(ZzTest_LoadAttempts(), 2 * attempt - 1);
    InfoOnFile call(path);
    // Identifying treats an absent sibling differently from loading: the preview is passed over
    // and the answer is that no section was found, not that a filter is missing.
    EXPECT_EQ(fltInfo(&call.request), STATUS_EPS_NO_SECTION);
    EXPECT_EQ(ZzTest_LoadAttempts(), 2 * attempt);
  }
  EXPECT_EQ(ZzTest_AddFunctionCalls(), 0);
}

TEST_F(SiblingRegistry, ASiblingWithoutFltLoadStillServesFltInfo) {
  UseFakes(kLacking);
  const std::string path =
      dir_.Write("tiff.eps", BinaryEps({.tiffOffset = 30, .tiffLength = 100}, 1000));
  // This record outlives the identify call below, because the format fltInfo writes into it is
  // what later sends fltLoad down the TIFF road.
  FileInfo info{};
  {
    InfoRequest request{};
    request.file = OpenForRead(path);
    request.info = &info;
    EXPECT_EQ(fltInfo(&request), 1);
    V_FileClose(request.file);
  }
  EXPECT_EQ(info.format, EPS_FORMAT_TIFF_PREVIEW);
  const std::u16string name = U16(path);
  LoadRequest load{};
  load.fileName = name.c_str();
  load.info = &info;
  EXPECT_EQ(fltLoad(&load), STATUS_TIFF_FILTER_MISSING);
  // The module itself was loaded by fltInfo and stays loaded. A missing fltLoad entry is reported
  // from what is already known, without a second load.
  EXPECT_EQ(ZzTest_LoadAttempts(), 1);
}

TEST_F(SiblingRegistry, FreeDataAbsentCallsNothing) {
  UseFakes(kLacking);
  ASSERT_EQ(eps::EnsureSiblingLoaded(eps::SIBLING_WMF), 1);
  EXPECT_EQ(eps::FreeSiblingData(eps::SIBLING_WMF, this), 0);
  // The test relies on this switch making the registry forget the module loaded above. Otherwise
  // the next EnsureSiblingLoaded would keep the one without fltFreeData.
  UseFakes(kComplete);
  ASSERT_EQ(eps::EnsureSiblingLoaded(eps::SIBLING_WMF), 1);
  // 7 is neither the 0 of an absent entry nor the 1 of a successful release, so it shows that the
  // entry's own result is handed back.
  Fake(eps::SIBLING_WMF).freeDataResult = 7;
  EXPECT_EQ(eps::FreeSiblingData(eps::SIBLING_WMF, this), 7);
  EXPECT_EQ(Fake(eps::SIBLING_WMF).freedData, this);
  EXPECT_EQ(Fake(eps::SIBLING_WMF).freedSecond, 0);
}

// Several threads using a sibling for the first time at once: each finds its entries.
TEST_F(SiblingRegistry, FirstUseFromSeveralThreadsFindsTheEntries) {
  if (testsupport::kStrictKernel) {
    GTEST_SKIP() << "one table serves every open of the process: a window on one thread "
                    "serves the opens of all";
  }
  constexpr int kThreads = 8;
  for (int i = 0; i < eps::kSiblingCount; ++i) Fake(i).countOnly = true;
  std::vector<std::string> paths;
  // Each thread gets a file of its own, so no handle or file position is shared and the sibling
  // registry is what the threads contend for.
  for (int t = 0; t < kThreads; ++t) {
    paths.push_back(dir_.Write("t" + std::to_string(t), BinaryEps({}, 1000)));
  }
  for (int round = 0; round < 5; ++round) {
    // Puts the registry back to its unloaded state so that every round is a first use again. It
    // has to run while no worker thread is alive.
    ResetSiblingLoaders();
    std::vector<std::int32_t> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop goes on changing it. The rest is captured by
      // reference and outlives the threads, which are joined within the round.
      threads.emplace_back([&, t] {
        InfoOnFile call(paths[t]);
        // Eight threads over three siblings gives three, three and two threads each, so every
        // first load is contended. Each thread writes only its own element of results, which needs
        // no lock.
        results[t] = eps::DelegateInfo(&call.request, t % 3, 30, 100);
      });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], 1) << round << " " << t;
  }
}

TEST_F(DelegateTest, RefusalsBeforeAnyWindow) {
  InfoOnFile call(dir_.Write("f.eps", BinaryEps({}, 1000)));
  // A copy of the process's file routines, compared at the end to show that each window put back
  // what it replaced.
  IORoutineTable before;
  V_GetIORoutines(&before, sizeof before, 0, 0);
  const struct {
    // The limit applies to the section's end: 0x7FFFFFF0 + 0x20 is 0x80000010, past 0x7FFFFFFF. A
    // length of -1 is accepted further down, so -2 is the first refused one.
    const char* name;
    std::int32_t index, start, length, expected;
  } cases[] = {
      {"index 3", 3, 30, 10, STATUS_INVALID_PARAMETER},
      {"index -1", -1, 30, 10, STATUS_INVALID_PARAMETER},
      // Chosen: a section the window's 32-bit positions cannot reach is refused, not wrapped.
      {"start from a word of 2^31 or more", 1, INT32_MIN, 10, STATUS_INVALID_PARAMETER},
      {"end beyond 2^31 - 1", 1, 0x7FFFFFF0, 0x20, STATUS_INVALID_PARAMETER},
      {"length below -1", 1, 30, -2, STATUS_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eps::DelegateInfo(&call.request, c.index, c.start, c.length), c.expected) << c.name;
    // An empty load record is acceptable in itself, as other tests here delegate with one, so the
    // refusal comes from the index and the section numbers.
    LoadRequest load{};
    EXPECT_EQ(eps::DelegateLoad(&load, call.request.file, c.index, c.start, c.length), c.expected)
        << c.name;
  }
  EXPECT_EQ(eps::DelegateInfo(nullptr, 1, 30, 10), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(eps::DelegateLoad(nullptr, call.request.file, 1, 30, 10), STATUS_INVALID_PARAMETER);
  LoadRequest noFile{};
  EXPECT_EQ(eps::DelegateLoad(&noFile, INVALID_FILE_HANDLE, 1, 30, 10), STATUS_INVALID_PARAMETER);
  // The arguments are checked before the registry is asked, so a bad call does not load a module
  // as a side effect.
  EXPECT_EQ(ZzTest_LoadAttempts(), 0);
  // The largest reachable section still runs.
  EXPECT_EQ(eps::DelegateInfo(&call.request, 1, 0x7FFFFFF0, 0xF), 1);
  // The line above ends exactly at 0x7FFFFFFF, the last reachable position. With length -1 there
  // is no end to check, so the same start is accepted.
  EXPECT_EQ(eps::DelegateInfo(&call.request, 1, 0x7FFFFFF0, -1), 1);
  IORoutineTable after;
  V_GetIORoutines(&after, sizeof after, 0, 0);
  EXPECT_TRUE(SameTable(before, after));
}

TEST_F(DelegateTest, MissingSiblingOrEntryGivesItsStatusWithoutAWindow) {
  const std::string path = dir_.Write("f.eps", BinaryEps({}, 1000));
  const struct {
    const char* folder;
    std::int32_t index;
    bool load;
    std::int32_t expected;
  } cases[] = {
      {kNoFakes, eps::SIBLING_POSTSCRIPT, false, STATUS_PDF_FILTER_MISSING},
      {kNoFakes, eps::SIBLING_TIFF, true, STATUS_TIFF_FILTER_MISSING},
      {kNoFakes, eps::SIBLING_WMF, true, STATUS_WMF_FILTER_MISSING},
      {kLacking, eps::SIBLING_POSTSCRIPT, true, STATUS_PDF_FILTER_MISSING},
      {kLacking, eps::SIBLING_TIFF, true, STATUS_TIFF_FILTER_MISSING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + std::to_string(c.index));
    // Every case starts from its own folder and an unloaded registry, so one case's module cannot
    // answer for the next.
    UseFakes(c.folder);
    InfoOnFile call(path);
    LoadRequest load{};
    const std::int32_t result = c.load
                                    ? eps::DelegateLoad(&load, call.request.file, c.index, 30, 10)
                                    : eps::DelegateInfo(&call.request, c.index, 30, 10);
    EXPECT_EQ(result, c.expected);
    // No window was left behind: the file's own close still closes it.
    EXPECT_EQ(ZzTest_OpenFiles(), 1);
  }
}

TEST_F(DelegateTest, PassesTheHostsRequestAndTheSiblingsResultUnchanged) {
  InfoOnFile call(dir_.Write("f.eps", BinaryEps({}, 1000)));
  FakeSiblingControl& tiff = Fake(eps::SIBLING_TIFF);
  // A negative result looks like an error status, yet it must reach the caller as it is, just like
  // the arbitrary positive one for loading.
  tiff.infoResult = -77;
  tiff.loadResult = 12345;
  EXPECT_EQ(eps::DelegateInfo(&call.request, eps::SIBLING_TIFF, 30, 10), -77);
  // The addresses are compared: delegation gives the sibling the caller's own record, unlike the
  // PostScript hand-off, which gives it a copy.
  EXPECT_EQ(tiff.infoRequest, &call.request);
  LoadRequest load{};
  // No file of this name was written. DelegateLoad works on the open handle and leaves the name as
  // it is for the sibling.
  const std::u16string name = u"whatever.eps";
  load.fileName = name.c_str();
  EXPECT_EQ(eps::DelegateLoad(&load, call.request.file, eps::SIBLING_TIFF, 30, 10), 12345);
  EXPECT_EQ(tiff.loadRequest, &load);
  EXPECT_EQ(std::u16string(tiff.loadFileName), name);
}

// A release takes three things: an extra record, a null data pointer before the call, and an
// fltFreeData entry. The pointer is then cleared only if that entry returns 1; after 0 or 2 the
// sibling's data stays in place.
TEST_F(DelegateTest, ReleasesOnlyDataTheSiblingPutIntoAnEmptyExtra) {
  int siblingsData = 0;
  int hostsData = 0;
  const struct {
    const char* name;
    const char* folder;
    bool hasExtra;
    void* dataBefore;
    std::int32_t freeResult;
    int expectFreeCalls;
    void* expectDataAfter;
  } cases[] = {
      {"released, 1", kComplete, true, nullptr, 1, 1, nullptr},
      {"not released, 0", kComplete, true, nullptr, 0, 1, &siblingsData},
      {"not released, 2", kComplete, true, nullptr, 2, 1, &siblingsData},
      {"data there before", kComplete, true, &hostsData, 1, 0, &siblingsData},
      {"no extra record", kComplete, false, nullptr, 1, 0, nullptr},
      {"no fltFreeData", kLacking, true, nullptr, 1, 0, &siblingsData},
  };
  const std::string path = dir_.Write("f.eps", BinaryEps({}, 1000));
  for (const auto& c : cases) {
    for (bool load : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (load ? " (load)" : " (info)"));
      UseFakes(c.folder);
      FakeSiblingControl& wmf = Fake(eps::SIBLING_WMF);
      wmf.dataToPut = &siblingsData;
      wmf.freeDataResult = c.freeResult;
      // 5 and 6 differ from each release result used in the table, so a release result returned by
      // mistake would be noticed.
      wmf.infoResult = 5;
      wmf.loadResult = 6;
      InfoOnFile call(path);
      // Set before the call because the delegation has to see the earlier value. In the "data
      // there before" case the sibling overwrites the host's pointer, and still nothing is
      // released.
      call.extra.data = c.dataBefore;
      LoadRequest loadRequest{};
      loadRequest.extra = c.hasExtra ? &call.extra : nullptr;
      if (!c.hasExtra) call.request.extra = nullptr;
      const std::int32_t result =
          load ? eps::DelegateLoad(&loadRequest, call.request.file, eps::SIBLING_WMF, 30, 10)
               : eps::DelegateInfo(&call.request, eps::SIBLING_WMF, 30, 10);
      EXPECT_EQ(result, load ? 6 : 5);  // the entry's result, whatever the release gave
      EXPECT_EQ(wmf.freeDataCalls, c.expectFreeCalls);
      if (c.expectFreeCalls > 0) {
        EXPECT_EQ(wmf.freedData, &siblingsData);
        EXPECT_EQ(wmf.freedSecond, 0);
      }
      if (c.hasExtra) {
        EXPECT_EQ(call.extra.data, c.expectDataAfter);
      }
    }
  }
}

}  // namespace
