// Hostile input for both raster siblings: a metafile on which libwmf divides by zero, and
// seeded mutations of the sample files, each of which must load or fail with a negative
// status, leaving nothing open or allocated behind (the leak check ends the test run).
#include <tiffio.h>

#include <filesystem>
#include <random>

#include "samples.h"
#include "sibling_harness.h"

namespace {

using harness::Bytes;
using testsupport::TempDir;

TEST(HostileMetafile, ADivisionByZeroInLibwmfEndsOnlyItsOwnLoad) {
  ASSERT_TRUE(harness::Wmf().loaded());
  // Two bytes of the placeable sample changed: the first pen record's function number and a
  // brush record's colour (found by the mutation run below, before plays were isolated).
  Bytes bytes = fixtures::SampleWmf(true);
  ASSERT_EQ(bytes[65], 0x02);
  ASSERT_EQ(bytes[157], 0x02);
  bytes[65] = 0x92;
  bytes[157] = 0x63;
  TempDir dir;
  harness::LoadResult load;
  harness::RunLoad(harness::Wmf(), dir.Write("fpe.wmf", bytes), &load);
  EXPECT_EQ(load.status, STATUS_RENDER_FAILED);
  EXPECT_TRUE(load.rows.empty());

  // The module still serves the next file.
  harness::LoadResult next;
  harness::RunLoad(harness::Wmf(), dir.Write("good.wmf", fixtures::SampleWmf(true)), &next);
  EXPECT_EQ(next.status, STATUS_SUCCESS);
}

// The WMF module copied into `dir`, where it looks for its player; `player` (when given) is
// copied there as ravodu_play.
std::unique_ptr<testsupport::LoadedModule> RavoduIn(const TempDir& dir, const char* player) {
  const std::string bin = std::getenv("RUDUZU_TEST_BIN_DIR");
  const std::string copy = dir.Path(testsupport::ModuleFile("Ravodu"));
  std::filesystem::copy_file(bin + "/" + testsupport::ModuleFile("Ravodu"), copy);
  if (player != nullptr) std::filesystem::copy_file(player, dir.Path("ravodu_play"));
  return std::make_unique<testsupport::LoadedModule>(copy);
}

TEST(HostileMetafile, WithoutItsPlayerTheModuleSaysTheRendererIsMissing) {
  ASSERT_TRUE(harness::Wmf().loaded());
  TempDir dir;
  const auto lonely = RavoduIn(dir, nullptr);  // a folder without ravodu_play
  ASSERT_TRUE(lonely->IsOpen());
  const auto info = lonely->Find<FilterInfoEntry>("fltInfo");
  ASSERT_NE(info, nullptr);
  const FileHandle file = testsupport::OpenForRead(dir.Write("s.wmf", fixtures::SampleWmf(true)));
  FileInfo fileInfo{};
  InfoRequest request{};
  request.file = file;
  request.info = &fileInfo;
  EXPECT_EQ(info(&request), STATUS_RENDERER_MISSING);
  V_FileClose(file);
}

TEST(HostileMetafile, APlayerAnsweringMoreThanItsMemoryIsRefused) {
  ASSERT_TRUE(harness::Wmf().loaded());
  TempDir dir;
  const auto lying = RavoduIn(dir, LYING_WMF_PLAYER);
  ASSERT_TRUE(lying->IsOpen());
  const auto info = lying->Find<FilterInfoEntry>("fltInfo");
  const auto load = lying->Find<FilterLoadEntry>("fltLoad");
  ASSERT_NE(info, nullptr);
  ASSERT_NE(load, nullptr);
  const std::string wmf = dir.Write("s.wmf", fixtures::SampleWmf(true));

  const FileHandle file = testsupport::OpenForRead(wmf);
  FileInfo fileInfo{};
  InfoRequest infoRequest{};
  infoRequest.file = file;
  infoRequest.info = &fileInfo;
  EXPECT_EQ(info(&infoRequest), STATUS_RENDER_FAILED);  // 81 M pixels: beyond the limits
  V_FileClose(file);

  harness::LoadResult result;
  result.bitmap.structSize = sizeof(BitmapDesc);
  result.bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
  auto request = std::make_unique<LoadRequest>();
  std::memset(request.get(), 0, sizeof(LoadRequest));
  const std::u16string name = testsupport::U16(wmf);
  request->fileName = name.c_str();
  request->bitmap = &result.bitmap;
  request->rowCallback = &harness::CollectRow;
  request->userData = &result;
  request->info = &fileInfo;
  ExtraData extra{};
  request->extra = &extra;
  EXPECT_EQ(load(request.get()), STATUS_RENDER_FAILED);  // never a row read past the mapping
  EXPECT_TRUE(result.rows.empty());
  V_BitmapFree(&result.bitmap);
}

// Overwrites a few random bytes, and sometimes cuts the file short.
Bytes Mutate(const Bytes& seed, std::mt19937& random) {
  Bytes bytes = seed;
  const unsigned changes = 1 + random() % 8;
  for (unsigned i = 0; i < changes; ++i) {
    bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
  }
  if (random() % 5 == 0) bytes.resize(random() % bytes.size());
  return bytes;
}

void ExpectCleanOutcomes(const harness::Sibling& sibling, const Bytes& seed, unsigned salt,
                         int mutants) {
  TempDir dir;
  std::mt19937 random(salt);
  int loaded = 0;
  for (int i = 0; i < mutants; ++i) {
    const std::string path = dir.Write("mutant", Mutate(seed, random));
    const harness::InfoResult info = harness::RunInfo(sibling, path);
    ASSERT_TRUE(info.status == STATUS_SUCCESS || info.status <= 0) << i << ": " << info.status;
    harness::LoadResult load;
    harness::RunLoad(sibling, path, &load);
    ASSERT_TRUE(load.status == STATUS_SUCCESS || load.status < 0) << i << ": " << load.status;
    if (load.status == STATUS_SUCCESS) {
      ++loaded;
      ASSERT_EQ(load.rows.size(), static_cast<std::size_t>(load.bitmap.height)) << i;
    }
  }
  std::printf("%d of %d mutants loaded\n", loaded, mutants);
}

TEST(HostileMutants, TiffMutantsLoadOrFailCleanly) {
  ASSERT_TRUE(harness::Tiff().loaded());
  TempDir dir;
  for (const std::uint16_t compression : {COMPRESSION_LZW, COMPRESSION_NONE}) {
    const std::string path = dir.Path("seed.tif");
    ASSERT_TRUE(fixtures::WriteSampleTiff(path, compression));
    ExpectCleanOutcomes(harness::Tiff(), testsupport::ReadFileBytes(path), compression, 400);
  }
}

TEST(HostileMutants, MetafileMutantsLoadOrFailCleanly) {
  ASSERT_TRUE(harness::Wmf().loaded());
  ExpectCleanOutcomes(harness::Wmf(), fixtures::SampleWmf(false), 2, 250);
  ExpectCleanOutcomes(harness::Wmf(), fixtures::SampleWmf(true), 3, 250);
}

}  // namespace
