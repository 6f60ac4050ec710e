// Binary EPS files with a TIFF or a WMF preview through the EPS module Ruduzu, which finds
// the real siblings by library number and shows each its section through its window.
#include <tiffio.h>

#include "binary_eps.h"
#include "picture_check.h"
#include "samples.h"

namespace {

using harness::Bytes;
using testsupport::TempDir;

// Writes EPS files with chosen sections into a temporary folder and runs them through the module's
// own entries, with the PostScript section skipped in both calls so that only a preview can
// answer. The two picture tests identify the file first, then hand the same FileInfo to the load
// and compare the collected rows with picture_. The third stops after identification, as its one
// preview is cut. SetUp has to succeed first: it sets the module folder and resolves the two
// entries that the helpers call.
class EpsPreviews : public testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("RUDUZU_TEST_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    testsupport::SetEnv(ZAZUZE_MODULE_DIR_ENV, bin);
    module_ = std::make_unique<testsupport::LoadedModule>(std::string(bin) + "/" +
                                                          testsupport::ModuleFile("Ruduzu"));
    info_ = module_->Find<FilterInfoEntry>("fltInfo");
    load_ = module_->Find<FilterLoadEntry>("fltLoad");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the helpers never call
    // through a null entry.
    ASSERT_NE(info_, nullptr);
    ASSERT_NE(load_, nullptr);
  }

  // fltInfo with the PostScript section skipped, so that the preview decides.
  std::int32_t Identify(const std::string& path, FileInfo* info) {
    LoadOptions options{};
    options.flags = LOADOPTION_SKIP_POSTSCRIPT;
    ExtraData extra{};
    InfoRequest request{};
    request.info = info;
    request.extra = &extra;
    request.options = &options;
    request.file = testsupport::OpenForRead(path);
    const std::int32_t status = info_(&request);
    V_FileClose(request.file);
    return status;
  }

  // Takes the record that Identify filled. The bitmap is freed before returning, yet the tests
  // read its width and height afterwards, so V_BitmapFree has to leave the geometry in place.
  void Load(const std::string& path, FileInfo* info, harness::LoadResult* result) {
    result->bitmap.structSize = sizeof(BitmapDesc);
    result->bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
    LoadOptions options{};
    options.flags = LOADOPTION_SKIP_POSTSCRIPT;
    ExtraData extra{};
    auto request = std::make_unique<LoadRequest>();
    std::memset(request.get(), 0, sizeof(LoadRequest));
    const std::u16string name = testsupport::U16(path);
    request->fileName = name.c_str();
    request->bitmap = &result->bitmap;
    request->rowCallback = &harness::CollectRow;
    request->userData = result;
    request->options = &options;
    request->info = info;
    request->extra = &extra;
    result->status = load_(request.get());
    V_BitmapFree(&result->bitmap);
  }

  TempDir dir_;
  std::unique_ptr<testsupport::LoadedModule> module_;
  FilterInfoEntry info_ = nullptr;
  FilterLoadEntry load_ = nullptr;
  const fixtures::SamplePicture picture_ = fixtures::MakeSamplePicture();
};

Bytes PostScript() {
  const std::string ps = fixtures::SamplePostScript();
  return Bytes(ps.begin(), ps.end());
}

TEST_F(EpsPreviews, TheTiffPreviewServesTheFile) {
  const std::string tiffPath = dir_.Path("preview.tif");
  ASSERT_TRUE(fixtures::WriteSampleTiff(tiffPath, COMPRESSION_LZW));
  // Both previews are present, in the order PostScript, WMF, TIFF, so the format check below also
  // proves that the TIFF is preferred to the WMF.
  const std::string eps =
      dir_.Write("tiff.eps", fixtures::BuildBinaryEps({PostScript(), fixtures::SampleWmf(false),
                                                       testsupport::ReadFileBytes(tiffPath)}));
  FileInfo info{};
  ASSERT_EQ(Identify(eps, &info), STATUS_SUCCESS);
  EXPECT_EQ(info.format, EPS_FORMAT_TIFF_PREVIEW);
  EXPECT_EQ(info.tiffPreviewMark, 1);
  EXPECT_EQ(info.width, 64);
  EXPECT_EQ(info.height, 48);
  EXPECT_EQ(info.bitsPerPixel, 24);
  EXPECT_EQ(std::u16string(info.compression), u"LZW");

  harness::LoadResult load;
  Load(eps, &info, &load);
  ASSERT_EQ(load.status, STATUS_SUCCESS);
  harness::ExpectPicture(load, picture_);
}

TEST_F(EpsPreviews, TheWmfPreviewServesAFileWithoutTiff) {
  const std::string eps = dir_.Write(
      "wmf.eps", fixtures::BuildBinaryEps({PostScript(), fixtures::SampleWmf(false), {}}));
  FileInfo info{};
  ASSERT_EQ(Identify(eps, &info), STATUS_SUCCESS);
  EXPECT_EQ(info.format, EPS_FORMAT_WMF_PREVIEW);
  // The metafile's size may be one pixel off. ExpectPicture scales to the delivered size: at width
  // 65, column 64 maps to 64 * 64 / 65 = 63, still inside the picture.
  EXPECT_NEAR(info.width, 64, 1);
  EXPECT_NEAR(info.height, 48, 1);

  harness::LoadResult load;
  Load(eps, &info, &load);
  ASSERT_EQ(load.status, STATUS_SUCCESS);
  EXPECT_EQ(load.bitmap.width, info.width);
  harness::ExpectPicture(load, picture_);
}

TEST_F(EpsPreviews, ADamagedTiffPreviewLeavesNoSection) {
  const std::string tiffPath = dir_.Path("preview.tif");
  ASSERT_TRUE(fixtures::WriteSampleTiff(tiffPath, COMPRESSION_LZW));
  Bytes tiff = testsupport::ReadFileBytes(tiffPath);
  tiff.resize(tiff.size() / 2);  // the directory, written last, is gone
  // The WMF section is empty and Identify skips the PostScript, so nothing is left to fall back on
  // once the TIFF is rejected.
  const std::string eps = dir_.Write("cut.eps", fixtures::BuildBinaryEps({PostScript(), {}, tiff}));
  FileInfo info{};
  EXPECT_EQ(Identify(eps, &info), STATUS_EPS_NO_SECTION);
}

}  // namespace
