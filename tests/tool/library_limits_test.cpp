// The siblings' limits as settings of each call, through the public API: two loads at once on
// two threads, each with its own time limit, folder budget and renderer memory, each keeping
// its own; and the process's memory share as the default of calls that set none.
#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ruduzu/ruduzu.h"
#include "test_support.h"

namespace {

using testsupport::TempDir;

constexpr int kStatusRenderTimeout = -602;

bool HaveRenderer() {
  const char* bin = std::getenv("RUDUZU_TEST_BIN_DIR");
  return bin != nullptr && std::filesystem::exists(std::string(bin) + "/Ruzivo.so");
}

std::string Eps(const std::string& body) {
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n" + body + "\nshowpage\n";
}

// Never ends: stopped by the time limit.
const std::string kForever = Eps("{ } loop");
// File after file of 1 MB in the renderer's private folder: stopped by the folder budget.
const std::string kFillTheFolder =
    Eps("/s 65536 string def { (x) (w) .tempfile exch pop 16 { dup s writestring } repeat "
        "closefile } loop");
// 200 MB of strings, then a line: a VMerror within 100 MiB of address space, a page in 1 GiB.
const std::string kHungry =
    Eps("/a 20 array def 0 1 19 { a exch 10000000 string put } for 0 0 moveto 50 50 lineto "
        "stroke");

struct Expected {
  int status;
  std::string reason;  // found in the result's reason; empty for success
};

struct Job {
  std::string file;
  Expected expected;
};

TEST(LibraryLimits, TwoLoadsAtOnceKeepTheirOwnLimits) {
  if (!HaveRenderer()) GTEST_SKIP() << "the PostScript sibling is not built";
  TempDir dir;
  const std::string forever = dir.Write("forever.eps", kForever);
  const std::string fill = dir.Write("fill.eps", kFillTheFolder);
  const std::string hungry = dir.Write("hungry.eps", kHungry);

  ruduzu::Options tight;
  tight.postScriptSeconds = 2;
  tight.rendererFolderBytes = 8 << 20;
  tight.rendererMemory = 100 << 20;
  ruduzu::Options loose;
  loose.postScriptSeconds = 3;
  loose.rendererFolderBytes = 16 << 20;
  loose.rendererMemory = std::uint64_t{1} << 30;
  // Each thread meets the three limits in another order, so that every load runs beside a
  // load of the other thread with other limits.
  const std::vector<Job> tightJobs = {
      {forever, {kStatusRenderTimeout, "longer than the limit of 2 seconds"}},
      {fill, {ruduzu::kStatusLimitExceeded, "wrote more than 8388608 bytes"}},
      {hungry, {-601, "Ghostscript: Error: /VMerror"}},
  };
  const std::vector<Job> looseJobs = {
      {hungry, {ruduzu::kStatusSuccess, ""}},
      {fill, {ruduzu::kStatusLimitExceeded, "wrote more than 16777216 bytes"}},
      {forever, {kStatusRenderTimeout, "longer than the limit of 3 seconds"}},
  };

  std::barrier start(2);
  const auto run = [&](const ruduzu::Options& options, const std::vector<Job>& jobs,
                       std::vector<ruduzu::Result>* results) {
    start.arrive_and_wait();
    for (const Job& job : jobs) {
      ruduzu::Image image;
      results->push_back(ruduzu::Load(job.file, options, &image));
    }
  };
  std::vector<ruduzu::Result> tightResults, looseResults;
  std::thread other(run, std::cref(tight), std::cref(tightJobs), &tightResults);
  run(loose, looseJobs, &looseResults);
  other.join();

  const auto check = [](const std::vector<Job>& jobs, const std::vector<ruduzu::Result>& results,
                        const char* who) {
    ASSERT_EQ(results.size(), jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const ruduzu::Result& r = results[i];
      EXPECT_EQ(r.status, jobs[i].expected.status)
          << who << " " << jobs[i].file << ": " << r.reason;
      EXPECT_NE(r.reason.find(jobs[i].expected.reason), std::string::npos)
          << who << " " << jobs[i].file << ": " << r.reason;
    }
  };
  check(tightJobs, tightResults, "tight");
  check(looseJobs, looseResults, "loose");
}

TEST(LibraryLimits, TheMemoryShareIsTheDefaultOfCallsThatSetNone) {
  if (!HaveRenderer()) GTEST_SKIP() << "the PostScript sibling is not built";
  TempDir dir;
  const std::string hungry = dir.Write("hungry.eps", kHungry);
  ruduzu::Image image;
  // A share of 100 MiB for one job: each renderer gets all of it.
  EXPECT_EQ(ruduzu::ShareRendererMemory(100 << 20, 1), 1);
  ruduzu::Result r = ruduzu::Load(hungry, {}, &image);
  EXPECT_NE(r.reason.find("/VMerror"), std::string::npos) << ruduzu::Describe(r);
  // A call's own memory goes before the share; then a larger share serves the rest.
  ruduzu::Options own;
  own.rendererMemory = std::uint64_t{1} << 30;
  r = ruduzu::Load(hungry, own, &image);
  EXPECT_TRUE(r.ok()) << ruduzu::Describe(r);
  EXPECT_EQ(ruduzu::ShareRendererMemory(std::uint64_t{2} << 30, 1), 1);
  r = ruduzu::Load(hungry, {}, &image);
  EXPECT_TRUE(r.ok()) << ruduzu::Describe(r);
}

}  // namespace
