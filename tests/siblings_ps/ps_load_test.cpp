// fltLoad of the PostScript sibling through Ghostscript: the pixels of a known drawing from a
// plain file and from "Memory", pages without showpage and with two pages, the resolution,
// the row callback's say, and the failures before any rendering.
#include <gtest/gtest.h>

#include <thread>

#include "ps_test_support.h"

namespace {

using pstest::Eps;
using pstest::LoadSetup;
using pstest::Ruzivo;

// The rectangle fixture at 72 dpi: 100 x 50, black in columns 10..59 of rows 20..39.
void ExpectRectangle(const LoadSetup& s) {
  // The row count comes first and is fatal, because the pixel checks below index into the rows. It
  // ends only this helper; the calling test goes on.
  ASSERT_EQ(s.rows.rows.size(), 50u);
  EXPECT_EQ(s.info.width, 100);
  EXPECT_EQ(s.info.height, 50);
  EXPECT_EQ(s.info.bitsPerPixel, 24);
  EXPECT_EQ(s.bitmap.width, 100);
  EXPECT_EQ(s.bitmap.height, 50);
  EXPECT_EQ(s.bitmap.rowOrder, ROW_ORDER_TOP_DOWN);
  EXPECT_EQ(s.bitmap.componentOrder, COMPONENT_ORDER_RGB);
  // The samples keep one pixel or more inside the edges, 11 and 58 within columns 10..59 and 21
  // and 38 within rows 20..39, so they do not hang on how the renderer treats the outermost
  // pixels.
  for (int y : {21, 30, 38}) {
    for (int x : {11, 35, 58}) EXPECT_TRUE(s.rows.IsBlack(x, y)) << x << "," << y;
  }
  // Two opposite corners, then one point left, right, above and below the rectangle. The last two
  // also catch an image turned upside down or shifted, since the margins above and below differ:
  // 20 rows and 10.
  for (auto [x, y] : {std::pair{0, 0}, {99, 49}, {5, 30}, {70, 30}, {35, 10}, {35, 45}}) {
    EXPECT_TRUE(s.rows.IsWhite(x, y)) << x << "," << y;
  }
}

// Calls the module's own load entry, so the real renderer runs. What it delivers is left in the
// setup: the rows, the info record and the bitmap.
std::int32_t LoadFile(LoadSetup& s) {
  return Ruzivo().load(&s.request);
}

TEST(RuzivoLoad, RendersAPlainFileWithRowFlags) {
  testsupport::TempDir dir;
  LoadSetup s(
      dir.Write("rect.eps", Eps(pstest::kBox, std::string(pstest::kRectangle) + "showpage\n")));
  ASSERT_EQ(LoadFile(s), STATUS_SUCCESS);
  ExpectRectangle(s);
  // Data and whole-row flags are on each of the 50 rows; row 0 adds the first flag and row 49 the
  // last. The indexes must count up from 0, in step with the top-down order.
  for (std::size_t y = 0; y < s.rows.rows.size(); ++y) {
    const std::uint32_t expected = ROW_FLAG_DATA | ROW_FLAG_WHOLE_ROW |
                                   (y == 0 ? ROW_FLAG_FIRST_ROW : 0) |
                                   (y == 49 ? ROW_FLAG_LAST_ROW : 0);
    EXPECT_EQ(s.rows.flags[y], expected);
    EXPECT_EQ(s.rows.indexes[y], static_cast<std::int32_t>(y));
  }
  // By the time load returns, the renderer it started must have ended and been waited for, or it
  // would stay as a child of the host.
  EXPECT_TRUE(pstest::NoChildProcess());
}

TEST(RuzivoLoad, RendersTheMemoryFile) {
  const std::string text = Eps(pstest::kBox, pstest::kRectangle);
  std::int32_t memory = 0;
  ASSERT_EQ(V_MemFileCreate(&memory, 0, 4, text.data(), static_cast<std::uint32_t>(text.size())),
            STATUS_SUCCESS);
  // The name "Memory" stands in place of a path and makes the load read the memory file created
  // above.
  LoadSetup s("Memory");
  const std::int32_t status = LoadFile(s);
  // Released before the status is asserted, since a failed ASSERT leaves the test at once and the
  // memory file would stay behind for later tests.
  V_MemFileRelease(memory, 0, 0);
  ASSERT_EQ(status, STATUS_SUCCESS);
  ExpectRectangle(s);
}

// A PostScript text that must render to the same rectangle page as the others, whatever its
// structure.
struct PageCase {
  const char* name;
  std::string text;
};
void PrintTo(const PageCase& c, std::ostream* out) {
  *out << c.name;
}

class RuzivoPages : public testing::TestWithParam<PageCase> {};

// Each gives the rectangle page: without showpage, as plain "%!PS", with the box at the end,
// and as the first of two pages (the second is all black).
TEST_P(RuzivoPages, GiveTheRectangle) {
  testsupport::TempDir dir;
  LoadSetup s(dir.Write("page.ps", GetParam().text));
  ASSERT_EQ(LoadFile(s), STATUS_SUCCESS);
  ExpectRectangle(s);
  EXPECT_TRUE(pstest::NoChildProcess());
}

// In TwoPages the second page paints 1000 x 1000 points black, far more than the page, so the
// white samples fail if it replaces or follows onto the first. ShowpageRedefined turns showpage
// into a procedure that does nothing; the page must come out all the same, and just once.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuzivoPages,
    testing::Values(PageCase{"NoShowpage", Eps(pstest::kBox, pstest::kRectangle)},
                    PageCase{"PlainPostScript", std::string("%!PS\n") + pstest::kBox +
                                                    pstest::kRectangle + "showpage\n"},
                    PageCase{"AtEnd", Eps("%%BoundingBox: (atend)\n",
                                          std::string(pstest::kRectangle) +
                                              "showpage\n%%Trailer\n" + pstest::kBox)},
                    PageCase{"TwoPages", Eps(pstest::kBox, std::string(pstest::kRectangle) +
                                                               "showpage\n0 setgray 0 0 1000 1000 "
                                                               "rectfill showpage\n")},
                    PageCase{"ShowpageRedefined",
                             Eps(pstest::kBox, std::string("/showpage {} def\n") +
                                                   pstest::kRectangle + "showpage\n")}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(RuzivoLoad, RendersAtTheHostsResolution) {
  testsupport::TempDir dir;
  // 144 dpi is twice 72, so the page becomes 200 x 100 and each edge of the rectangle doubles:
  // columns 20..119 and rows 40..79.
  LoadSetup s(dir.Write("rect.eps", Eps(pstest::kBox, pstest::kRectangle)), 144);
  ASSERT_EQ(LoadFile(s), STATUS_SUCCESS);
  // Fatal, because the samples below read rows as far down as 81.
  ASSERT_EQ(s.rows.rows.size(), 100u);
  EXPECT_EQ(s.info.width, 200);
  EXPECT_TRUE(s.rows.IsBlack(21, 41));  // the rectangle starts at (20, 40) now
  EXPECT_TRUE(s.rows.IsWhite(18, 41));
  EXPECT_TRUE(s.rows.IsBlack(118, 78));  // and ends at (119, 79)
  EXPECT_TRUE(s.rows.IsWhite(121, 81));
}

TEST(RuzivoLoad, KeepsABitmapTheHostSetUp) {
  testsupport::TempDir dir;
  LoadSetup s(dir.Write("rect.eps", Eps(pstest::kBox, pstest::kRectangle)));
  // The host's bitmap has exactly the size and depth the page will have, and the flag set next
  // tells the load that it is ready for use.
  ASSERT_EQ(V_BitmapInit(&s.bitmap, sizeof s.bitmap, 100, 50, 24), STATUS_SUCCESS);
  s.bitmap.flags |= BITMAP_FLAG_SET_UP;
  // Kept for comparison: a second set-up inside the load would show as another address.
  std::uint8_t* const pixels = s.bitmap.pixels;
  ASSERT_EQ(LoadFile(s), STATUS_SUCCESS);
  EXPECT_EQ(s.bitmap.pixels, pixels);  // not set up again
  ExpectRectangle(s);
}

TEST(RuzivoLoad, ACallbackResultOtherThanOneEndsTheLoad) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("rect.eps", Eps(pstest::kBox, pstest::kRectangle));
  // Both values must come back from load unchanged, 0 as well as a negative one: only 1 from the
  // callback means go on.
  for (std::int32_t result : {0, -77}) {
    LoadSetup s(path);
    // Rows count from 0, so stopping at row 3 means that rows 0 to 3 were delivered, four in all.
    s.rows.stopAtRow = 3;
    s.rows.stopResult = result;
    EXPECT_EQ(LoadFile(s), result);
    EXPECT_EQ(s.rows.rows.size(), 4u);
    // The load ends while the renderer may still be writing, so it has to be stopped and waited
    // for on this path too.
    EXPECT_TRUE(pstest::NoChildProcess());
  }
}

TEST(RuzivoLoad, RefusesBeforeRendering) {
  testsupport::TempDir dir;
  {
    LoadSetup s(dir.Path("missing.eps"));
    EXPECT_EQ(LoadFile(s), STATUS_FILE_OPEN);
  }
  {
    // A file without a box is an invalid format for load, where info says not recognised.
    LoadSetup s(dir.Write("nobox.eps", Eps("", pstest::kRectangle)));
    EXPECT_EQ(LoadFile(s), STATUS_INVALID_FORMAT);
  }
  {
    // 200000 points at 72 dpi would be 200000 pixels across.
    LoadSetup s(dir.Write("huge.eps", Eps("%%BoundingBox: 0 0 200000 10\n", "")));
    EXPECT_EQ(LoadFile(s), STATUS_LIMIT_EXCEEDED);
  }
  {
    LoadSetup s(dir.Write("rect.eps", Eps(pstest::kBox, "")), 9999);
    EXPECT_EQ(LoadFile(s), STATUS_INVALID_PARAMETER);
  }
  // This path was written by the block above, so the file is good and the null pointers are the
  // only reason to refuse.
  LoadSetup s(dir.Path("rect.eps"));
  s.request.rowCallback = nullptr;
  EXPECT_EQ(LoadFile(s), STATUS_INVALID_PARAMETER);
  // The callback is put back so that the missing info record is tested alone.
  s.request.rowCallback = &pstest::RowCollector::Callback;
  s.request.info = nullptr;
  EXPECT_EQ(LoadFile(s), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Ruzivo().load(nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(s.rows.rows.empty());
}

// The command-line tool converts in parallel: several loads at once, each on its own thread
// with its own memory file or plain file.
TEST(RuzivoLoad, ConcurrentLoadsStayApart) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("rect.eps", Eps(pstest::kBox, pstest::kRectangle));
  const std::string text = Eps(pstest::kBox, pstest::kRectangle);
  constexpr int kThreads = 6;
  // Both vectors have their full size before any thread starts, so no element moves, and each
  // thread writes only its own. That needs no lock.
  std::vector<std::int32_t> results(kThreads, -1000);
  std::vector<std::size_t> rowCounts(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      std::int32_t memory = 0;
      // Threads 0, 2 and 4 load from memory, all under the one name "Memory", so each must get its
      // own file; 1, 3 and 5 share one path on disk.
      const bool viaMemory = t % 2 == 0;
      if (viaMemory) {
        V_MemFileCreate(&memory, 0, 4, text.data(), static_cast<std::uint32_t>(text.size()));
      }
      LoadSetup s(viaMemory ? std::string("Memory") : path);
      results[t] = LoadFile(s);
      rowCounts[t] = s.rows.rows.size();
      if (viaMemory) V_MemFileRelease(memory, 0, 0);
    });
  }
  // The results may be read only after the joins. The check for left-over children waits for them
  // too, since a load still running would rightly have one.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(results[t], STATUS_SUCCESS) << t;
    EXPECT_EQ(rowCounts[t], 50u) << t;
  }
  EXPECT_TRUE(pstest::NoChildProcess());
}

}  // namespace
