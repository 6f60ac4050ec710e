// The WMF sibling Ravodu through its entries: identification, the rendered colours of known
// rectangles, plain and placeable metafiles, a section window, hostile files, load roads.
#include <thread>

#include "orphan_catcher.h"
#include "picture_check.h"
#include "samples.h"
#include "sibling_harness.h"
#include "wmf_builder.h"

namespace {

using harness::Bytes;
using testsupport::TempDir;

// Runs the WMF module's entries over metafiles built in memory and written to a temporary folder.
// Most cases call the info entry, the load entry or both through the harness, then compare status,
// size and delivered rows with the sample picture or with an earlier load of the same bytes.
// Fixture cases share a module check, an empty folder and the expected picture. The remaining
// cases, on identification failures and the smaller entries, make the module check themselves
// because they use no fixture.
class WmfSample : public testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no case calls an entry of a
  // module that did not load.
  void SetUp() override { ASSERT_TRUE(harness::Wmf().loaded()); }
  TempDir dir_;
  const fixtures::SamplePicture picture_ = fixtures::MakeSamplePicture();
};

TEST_F(WmfSample, APlaceableMetafileHasItsFrameSizeAt72DotsPerInch) {
  const std::string path = dir_.Write("placeable.wmf", fixtures::SampleWmf(true));
  const harness::InfoResult info = harness::RunInfo(harness::Wmf(), path);
  ASSERT_EQ(info.status, STATUS_SUCCESS);
  EXPECT_EQ(info.info.format, SIBLING_FORMAT_WMF);
  EXPECT_EQ(info.info.width, 64);
  EXPECT_EQ(info.info.height, 48);
  EXPECT_EQ(info.info.bitsPerPixel, 24);
  // A row takes 64 * 3 = 192 bytes, already a multiple of four, so the total of 9216 is the same
  // with or without row padding.
  EXPECT_EQ(FileInfoImageSize(info.info), 64u * 48u * 3u);
  EXPECT_EQ(std::u16string(info.info.compression), u"None");

  harness::LoadResult load;
  harness::RunLoad(harness::Wmf(), path, &load);
  ASSERT_EQ(load.status, STATUS_SUCCESS);
  EXPECT_EQ(load.bitmap.width, 64);
  EXPECT_EQ(load.bitmap.height, 48);
  EXPECT_EQ(load.bitmap.bitsPerPixel, 24);
  EXPECT_EQ(load.bitmap.rowOrder, ROW_ORDER_TOP_DOWN);
  EXPECT_EQ(load.bitmap.componentOrder, COMPONENT_ORDER_RGB);
  for (std::size_t y = 0; y < load.rows.size(); ++y) {
    EXPECT_EQ(load.flags[y], harness::ExpectedFlags(y, load.rows.size()));
    // Rows are delivered top down, so a row's index equals its place in the order of delivery.
    EXPECT_EQ(load.indices[y], static_cast<std::int32_t>(y));
  }
  harness::ExpectPicture(load, picture_);
}

TEST_F(WmfSample, APlainMetafileRendersWhatItDraws) {
  const std::string path = dir_.Write("plain.wmf", fixtures::SampleWmf(false));
  const harness::InfoResult info = harness::RunInfo(harness::Wmf(), path);
  ASSERT_EQ(info.status, STATUS_SUCCESS);
  // Without a frame the size is the drawing's extent in points, give or take a pixel.
  EXPECT_NEAR(info.info.width, 64, 1);
  EXPECT_NEAR(info.info.height, 48, 1);
  harness::LoadResult load;
  harness::RunLoad(harness::Wmf(), path, &load);
  ASSERT_EQ(load.status, STATUS_SUCCESS);
  // The identified size may be a pixel off 64 x 48, but the load must agree with it exactly, since
  // a host can size its buffers from the info call.
  EXPECT_EQ(load.bitmap.width, info.info.width);
  EXPECT_EQ(load.bitmap.height, info.info.height);
  harness::ExpectPicture(load, picture_);
}

// Nothing the play started is left, confined or not: no player, no bubblewrap process alive
// or waiting to be reaped, whoever would reap it.
TEST_F(WmfSample, NothingOutlivesAPlay) {
  const std::string path = dir_.Write("plain.wmf", fixtures::SampleWmf(false));
  // Must exist before the first load: an orphan goes to whichever subreaper is in place when its
  // parent ends.
  testsupport::OrphanCatcher catcher;
  for (int round = 0; round < 3; ++round) {
    harness::LoadResult load;
    harness::RunLoad(harness::Wmf(), path, &load);
    ASSERT_EQ(load.status, STATUS_SUCCESS);
    // Listing the children also kills and reaps them, so each round starts with none and a failure
    // belongs to the round that reports it.
    EXPECT_EQ(testsupport::OrphanCatcher::Leftovers(), "");
  }
}

TEST_F(WmfSample, UndrawnAreasAreWhite) {
  // A placeable frame of 40 x 40 units at 144 a inch (20 x 20 points) holding one small
  // rectangle in a corner and a larger one opposite, so that the drawing spans the frame.
  fixtures::WmfBuilder builder(40, 40);
  // At 144 units an inch and 72 dots an inch, two units make one pixel: the green rectangle covers
  // pixels 0 to 3 each way, the dark one 10 to 19.
  builder.FillRect(0, 0, 8, 8, 0, 128, 0).FillRect(20, 20, 40, 40, 10, 20, 30);
  const std::string path = dir_.Write("corner.wmf", builder.Placeable(144));
  harness::LoadResult load;
  harness::RunLoad(harness::Wmf(), path, &load);
  ASSERT_EQ(load.status, STATUS_SUCCESS);
  // Fatal, because the fixed row and column numbers below rely on a picture of 20 x 20.
  ASSERT_EQ(load.bitmap.width, 20);
  ASSERT_EQ(load.bitmap.height, 20);
  const std::uint8_t white[3] = {255, 255, 255};
  const std::uint8_t green[3] = {0, 128, 0};
  const std::uint8_t dark[3] = {10, 20, 30};
  // The column is multiplied by three for the bytes of a pixel. The four points lie inside the two
  // rectangles and the two undrawn corners, off the edges, where rounding could change a colour.
  EXPECT_EQ(0, std::memcmp(load.rows[1].data() + 3 * 1, green, 3));
  EXPECT_EQ(0, std::memcmp(load.rows[15].data() + 3 * 2, white, 3));
  EXPECT_EQ(0, std::memcmp(load.rows[2].data() + 3 * 15, white, 3));
  EXPECT_EQ(0, std::memcmp(load.rows[16].data() + 3 * 16, dark, 3));
}

TEST_F(WmfSample, ASectionWindowShowsTheMetafileInsideABiggerFile) {
  const Bytes wmf = fixtures::SampleWmf(false);
  const std::string path = dir_.Write("plain.wmf", wmf);
  harness::LoadResult plain;
  harness::RunLoad(harness::Wmf(), path, &plain);
  ASSERT_EQ(plain.status, STATUS_SUCCESS);

  const std::string outer = dir_.Write("outer.bin", harness::Embed(wmf, 777, 300));
  const FileHandle file = testsupport::OpenForRead(outer);
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  {
    // The window has a block of its own so that it is gone before the file beneath it is closed.
    // Its offset of 777 must match the one given to Embed.
    harness::SectionWindow window(file, 777, static_cast<std::int32_t>(wmf.size()));
    const harness::InfoResult info = harness::RunInfo(harness::Wmf(), file);
    EXPECT_EQ(info.status, STATUS_SUCCESS);
    EXPECT_EQ(info.info.width, plain.bitmap.width);
    EXPECT_EQ(info.info.height, plain.bitmap.height);
    harness::LoadResult load;
    // No file called "preview" is written here, so rows equal to the plain load's must have come
    // through the window.
    harness::RunLoad(harness::Wmf(), "preview", &load);
    EXPECT_EQ(load.status, STATUS_SUCCESS);
    EXPECT_TRUE(load.rows == plain.rows);
    EXPECT_EQ(window.opens(), 1);
  }
  EXPECT_EQ(V_FileClose(file), STATUS_SUCCESS);
}

TEST_F(WmfSample, ACallbackResultOtherThanOneEndsTheLoadWithIt) {
  const std::string path = dir_.Write("placeable.wmf", fixtures::SampleWmf(true));
  // Zero and a negative value both count as a stop, and each must come back unchanged as the
  // status of the load.
  for (const std::int32_t stop : {0, -5}) {
    harness::LoadResult load;
    load.stopAfter = 2;
    load.stopWith = stop;
    harness::RunLoad(harness::Wmf(), path, &load);
    EXPECT_EQ(load.status, stop);
    EXPECT_EQ(load.rows.size(), 2u);
  }
}

TEST_F(WmfSample, AHostBitmapOfAnotherDepthIsRefused) {
  const std::string path = dir_.Write("placeable.wmf", fixtures::SampleWmf(true));
  harness::LoadResult load;
  load.bitmap.structSize = sizeof(BitmapDesc);
  load.bitmap.flags = BITMAP_FLAG_SET_UP;
  load.bitmap.width = 64;
  load.bitmap.height = 48;
  // Width and height match the picture, which leaves the depth, 8 against the rendered 24, as the
  // mismatch.
  load.bitmap.bitsPerPixel = 8;
  harness::RunLoad(harness::Wmf(), path, &load);
  EXPECT_EQ(load.status, STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(load.rows.empty());
}

TEST_F(WmfSample, ThreadsRenderAtOnce) {
  const std::string path = dir_.Write("placeable.wmf", fixtures::SampleWmf(true));
  harness::LoadResult reference;
  harness::RunLoad(harness::Wmf(), path, &reference);
  ASSERT_EQ(reference.status, STATUS_SUCCESS);
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it. Each thread
    // writes only its own element of failures and merely reads the reference, so no lock is
    // needed; the counts are read after the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        harness::LoadResult load;
        harness::RunLoad(harness::Wmf(), path, &load);
        if (load.status != STATUS_SUCCESS || load.rows != reference.rows) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(WmfIdentify, FilesThatAreNotMetafilesAreNotRecognised) {
  ASSERT_TRUE(harness::Wmf().loaded());
  TempDir dir;
  Bytes wrongVersion = fixtures::SampleWmf(false);
  // In a plain metafile the version word sits at bytes 4 and 5, low byte first, so this makes it
  // 0x0200, where 0x0100 or 0x0300 is expected. A placeable sample would have its own header in
  // front and shift these offsets.
  wrongVersion[4] = 0x00;
  wrongVersion[5] = 0x02;
  const std::vector<std::pair<const char*, Bytes>> files = {
      {"empty", {}},
      {"text", testsupport::ToBytes("%!PS-Adobe-3.0 EPSF-3.0\n")},
      {"tiff", {'I', 'I', 42, 0, 8, 0, 0, 0}},
      {"wrong_version", wrongVersion}};
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(harness::RunInfo(harness::Wmf(), dir.Write(name, bytes)).status,
              STATUS_NOT_RECOGNISED)
        << name;
  }
}

TEST(WmfIdentify, BrokenOrOversizedMetafilesFailWithTheirOwnStatus) {
  ASSERT_TRUE(harness::Wmf().loaded());
  TempDir dir;
  const Bytes sample = fixtures::SampleWmf(false);
  // Cut in the middle of the records.
  const Bytes cut(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2));
  // A header only: no records, not even the end record.
  const Bytes headerOnly(sample.begin(), sample.begin() + 18);
  // A record that claims to be larger than the file.
  Bytes huge = headerOnly;
  // Read low byte first, this is a record size of 0x7FFFFFFF, counted in 16-bit words and so
  // nearly 4 GB, followed by the function number 0x041B.
  for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0x7F, 0x1B, 0x04}) huge.push_back(b);
  // A placeable frame of 30000 x 30000 points.
  fixtures::WmfBuilder wide(30000, 30000);
  wide.FillRect(0, 0, 30000, 30000, 1, 2, 3);

  struct Broken {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Broken> files = {
      {"cut", cut}, {"header_only", headerOnly}, {"huge_record", huge}};
  // Unlike the unrecognised files, these have a valid header, so both entries must answer corrupt,
  // and the load must fail before it delivers a row.
  for (const Broken& f : files) {
    const std::string path = dir.Write(f.name, f.bytes);
    const harness::InfoResult info = harness::RunInfo(harness::Wmf(), path);
    harness::LoadResult load;
    harness::RunLoad(harness::Wmf(), path, &load);
    EXPECT_EQ(info.status, STATUS_CORRUPT) << f.name;
    EXPECT_EQ(load.status, STATUS_CORRUPT) << f.name;
    EXPECT_TRUE(load.rows.empty()) << f.name;
  }
  // At 72 units an inch a unit is one pixel, so the frame asks for 900 million pixels, about 2.7
  // GB at 24 bits. Identification alone must refuse it.
  EXPECT_EQ(harness::RunInfo(harness::Wmf(), dir.Write("wide", wide.Placeable(72))).status,
            STATUS_LIMIT_EXCEEDED);
}

TEST(WmfEntries, SaveIsUnsupportedAndThereIsNoDataToFree) {
  ASSERT_TRUE(harness::Wmf().loaded());
  SaveRequest save{};
  EXPECT_EQ(harness::Wmf().save()(&save), STATUS_UNSUPPORTED);
  EXPECT_EQ(harness::Wmf().freeData()(nullptr, 0), 0);
  // Info and load must reject a null request with a status instead of reading through it.
  EXPECT_EQ(harness::Wmf().info()(nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(harness::Wmf().load()(nullptr), STATUS_INVALID_PARAMETER);
}

}  // namespace
