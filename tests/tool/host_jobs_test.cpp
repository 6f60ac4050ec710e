// The host layer against the built EPS module: the save callbacks' contract, identification
// with the plain-EPSF fall-back, loads through the row callback, and the convert plan.
#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/grey_source.h"
#include "convert_plan.h"
#include "roads/identify.h"
#include "roads/load_job.h"
#include "roads/save_job.h"
#include "system/read_cap.h"
#include "test_support.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// A hex image EPS of the module's own reader: width height bits, then the hex rows.
std::string HexEps(const std::string& operands, const std::string& op, const std::string& hex) {
  // The box stays 8 x 8 whatever the operands say; the image's size comes from the operands, so
  // "10 1 1" gives a raster of 10 x 1.
  return "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 8 8\r\n" + operands +
         " {currentfile picstr readhexstring pop} " + op + "\r\n" + hex + "\r\nshowpage\r\n";
}

// Calls the save callbacks directly on a 2 x 2 grey image, with no module in between. The three
// output pointers start as 0x1, which must not be followed, so a null found later can only have
// been written by a callback.
class SaveCallbacks : public testing::Test {
 protected:
  void SetUp() override {
    // The length is explicit: 11 header bytes and 4 samples make 15.
    const std::string path = dir_.Write("in.pgm", std::string("P5 2 2 255\n\x01\x02\x03\x04", 15));
    ASSERT_TRUE(host::OpenGreySource(path, &source_).ok());
    // The context gets a plain pointer; source_ keeps the ownership and is declared first, so it
    // outlives the context.
    context_.source = source_.get();
  }
  TempDir dir_;
  std::unique_ptr<host::GreySource> source_;
  host::SaveContext context_;
  BitmapDesc bitmap_{};
  BitmapDesc* prepared_ = reinterpret_cast<BitmapDesc*>(0x1);
  std::uint8_t* row_ = reinterpret_cast<std::uint8_t*>(0x1);
  void* saveContext_ = reinterpret_cast<void*>(0x1);
  std::uint32_t flags_ = SAVE_FLAG_PREPARED_COPY;
};

TEST_F(SaveCallbacks, PrepareSetsAllThreeEvenWhenItFails) {
  // The grey source is served at 8 bits per pixel, as the next test shows, so asking for 24 makes
  // prepare fail.
  EXPECT_EQ(host::PrepareGreyRows(&bitmap_, &prepared_, 24, &flags_, &row_, 1, &context_, nullptr,
                                  &saveContext_),
            STATUS_BITS_PER_PIXEL);
  // Null must replace the 0x1 values even on failure, or the finish call below would be handed
  // pointers to nothing.
  EXPECT_EQ(prepared_, nullptr);
  EXPECT_EQ(row_, nullptr);
  EXPECT_EQ(saveContext_, nullptr);
  host::FinishGreyRows(&bitmap_, &prepared_, &flags_, &row_, &saveContext_);  // harmless now
}

TEST_F(SaveCallbacks, RowsComeTopFirstOnceEachAndFinishClearsThem) {
  ASSERT_EQ(host::PrepareGreyRows(&bitmap_, &prepared_, 8, &flags_, &row_, 1, &context_, nullptr,
                                  &saveContext_),
            STATUS_SUCCESS);
  ASSERT_NE(prepared_, nullptr);
  EXPECT_EQ(prepared_->width, 2);
  EXPECT_EQ(prepared_->height, 2);
  EXPECT_EQ(prepared_->bitsPerPixel, 8);
  EXPECT_EQ(prepared_->pixels, nullptr);  // rows only: the kernel holds no pixels
  // Row 1 before row 0 is refused: the rows can only be fetched in order.
  EXPECT_EQ(
      host::GetGreyRow(&bitmap_, prepared_, row_, 1, 1, flags_, &context_, nullptr, saveContext_),
      STATUS_INVALID_PARAMETER);
  // The refused call used up nothing, so row 0 is still next and brings the first two samples, 1
  // and 2.
  ASSERT_EQ(
      host::GetGreyRow(&bitmap_, prepared_, row_, 0, 1, flags_, &context_, nullptr, saveContext_),
      STATUS_SUCCESS);
  EXPECT_EQ(Bytes(row_, row_ + 2), (Bytes{1, 2}));
  ASSERT_EQ(
      host::GetGreyRow(&bitmap_, prepared_, row_, 1, 1, flags_, &context_, nullptr, saveContext_),
      STATUS_SUCCESS);
  EXPECT_EQ(Bytes(row_, row_ + 2), (Bytes{3, 4}));
  // With a height of 2 the last valid index is 1.
  EXPECT_EQ(
      host::GetGreyRow(&bitmap_, prepared_, row_, 2, 1, flags_, &context_, nullptr, saveContext_),
      STATUS_INVALID_PARAMETER);
  host::FinishGreyRows(&bitmap_, &prepared_, &flags_, &row_, &saveContext_);
  EXPECT_EQ(prepared_, nullptr);
  EXPECT_EQ(row_, nullptr);
  EXPECT_EQ(saveContext_, nullptr);
  // The count lives in the context and not in the save context that finish has just cleared, so it
  // can still be read here.
  EXPECT_EQ(context_.finishCalls, 1);
}

TEST(SaveToEps, RoundTripsAPgmAndWritesNothingForABadInput) {
  TempDir dir;
  // The reloaded file is compared byte for byte, so this header must be laid out exactly as the
  // PGM writer lays it out: one line each for the mark, the size and the maximum. It takes 11
  // bytes, and the 6 samples bring the length to 17.
  const std::string pgm = std::string("P5\n3 2\n255\n\x00\x7F\xFF\x10\x20\x30", 17);
  const std::string in = dir.Write("in.pgm", pgm);
  ASSERT_TRUE(host::SaveToEps(in, dir.Path("out.eps"), nullptr).ok());
  host::Identification id;
  ASSERT_TRUE(host::Identify(dir.Path("out.eps"), {}, &id).ok());
  EXPECT_EQ(id.status, STATUS_SUCCESS);
  EXPECT_EQ(id.info.format, EPS_FORMAT_HEX_IMAGE);
  ASSERT_TRUE(
      host::LoadToRaster(dir.Path("out.eps"), dir.Path("back.pgm"), host::RasterFormat::kPgm, {})
          .ok());
  EXPECT_EQ(testsupport::ReadFileBytes(dir.Path("back.pgm")), testsupport::ToBytes(pgm));

  // The header promises 3 x 2 = 6 samples but only 2 follow, so the save must fail as corrupt and
  // leave no file under the output's name.
  dir.Write("short.pgm", std::string("P5\n3 2\n255\n\x00\x7F", 13));
  const host::HostResult r = host::SaveToEps(dir.Path("short.pgm"), dir.Path("short.eps"), nullptr);
  EXPECT_EQ(r.status, STATUS_CORRUPT);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("short.eps")));
  // Input and output are the same file here, which must be refused before the input is
  // overwritten.
  EXPECT_EQ(host::SaveToEps(in, in, nullptr).status, STATUS_INVALID_PARAMETER);
}

host::LoadSettings Settings(std::int32_t resolution, bool strict = false) {
  host::LoadSettings settings;
  settings.resolution = resolution;
  settings.strict = strict;
  return settings;
}

TEST(Identify, EveryPostScriptTextTakesARoadWithTheSizeALoadGives) {
  TempDir dir;
  const std::string drawing = "0 0 moveto 10 10 lineto stroke showpage\n";
  // The expected size is the box in points times the resolution over 72: 100 x 50 points at 144
  // dpi give 200 x 100 pixels. The limit rows each reach a different refusal. 100000 points at
  // 2400 dpi are over 3.3 million pixels a side; 1e8 is too large as a coordinate already; 20000 x
  // 20000 passes the side check but makes 400 million pixels in total.
  struct Case {
    const char* name;
    std::string text;
    host::LoadSettings settings;
    bool loadable;
    host::Road road;
    std::int32_t width, height;
    HostReason refusal;
  } cases[] = {
      {"EPSF with a box",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n" + drawing,
       {},
       true,
       host::Road::kPostScript,
       100,
       50,
       REASON_NONE},
      {"not EPSF, box at twice the resolution",
       "%!PS-Adobe-3.0\n%%BoundingBox: 10 10 110 60\n" + drawing, Settings(144), true,
       host::Road::kPostScript, 200, 100, REASON_NONE},
      // 9.7 x 20.1 points at 100 dpi: 13.47 x 27.9 pixels, rounded to the nearest.
      {"high-resolution box wins",
       "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 12 21\n%%HiResBoundingBox: 1.5 0 11.2 20.1\n" + drawing,
       Settings(100), true, host::Road::kPostScript, 13, 28, REASON_NONE},
      {"box in the trailer",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n" + drawing +
           "%%Trailer\n%%BoundingBox: 0 0 30 40\n%%EOF\n",
       {},
       true,
       host::Road::kPostScript,
       30,
       40,
       REASON_NONE},
      {"EPSF behind a zero byte, a box",
       std::string("%!PS-Adobe\0 EPSF-3.0\n", 21) + "%%BoundingBox: 0 0 8 8\n",
       {},
       true,
       host::Road::kPostScript,
       8,
       8,
       REASON_NONE},
      {"no box, --strict", "%!PS-Adobe-3.0\n" + drawing, Settings(0, true), false,
       host::Road::kPostScript, 0, 0, REASON_NO_BOUNDING_BOX},
      {"a page far beyond the raster limit", "%!PS\n%%BoundingBox: 0 0 100000 100000\n" + drawing,
       Settings(2400), false, host::Road::kPostScript, 0, 0, REASON_PAGE_SIDE_LIMIT},
      {"a corner beyond any page",
       "%!PS\n%%BoundingBox: 0 0 1e8 10\n" + drawing,
       {},
       false,
       host::Road::kPostScript,
       0,
       0,
       REASON_BOX_COORDINATE_LIMIT},
      {"more pixels than a raster holds",
       "%!PS\n%%BoundingBox: 0 0 20000 20000\n" + drawing,
       {},
       false,
       host::Road::kPostScript,
       0,
       0,
       REASON_PAGE_PIXEL_LIMIT},
      {"not PostScript",
       "GIF89a EPSF EPSF EPSF EPSF EPSF",
       {},
       false,
       host::Road::kNone,
       0,
       0,
       REASON_NONE},
  };
  for (const Case& c : cases) {
    host::Identification id;
    // The call itself succeeds for every row, even for text that is not PostScript: a refusal is
    // reported in id, not in the returned result. A fresh id for each row keeps the fields of the
    // row before from showing through.
    ASSERT_TRUE(host::Identify(dir.Write("f.eps", c.text), c.settings, &id).ok()) << c.name;
    EXPECT_EQ(id.loadable(), c.loadable) << c.name;
    EXPECT_EQ(id.road, c.road) << c.name;
    EXPECT_EQ(id.refusal.reason, c.refusal) << c.name << ": " << id.refusal.message;
    if (c.loadable) {
      EXPECT_TRUE(id.hostFallback) << c.name;
      EXPECT_EQ(id.info.format, EPS_FORMAT_POSTSCRIPT) << c.name;
      EXPECT_EQ(id.info.width, c.width) << c.name;
      EXPECT_EQ(id.info.height, c.height) << c.name;
      EXPECT_TRUE(id.warnings.empty()) << c.name;
    }
  }
  // Without a box the page is the default paper, and a warning says so.
  host::Identification id;
  // Fixing the paper keeps the expected size independent of the machine's own setting. Letter is
  // 8.5 x 11 inches, at 72 points an inch 612 x 792.
  setenv("PAPERSIZE", "letter", 1);
  ASSERT_TRUE(host::Identify(dir.Write("f.eps", "%!PS\n" + drawing), {}, &id).ok());
  unsetenv("PAPERSIZE");
  EXPECT_EQ(id.info.width, 612);
  EXPECT_EQ(id.info.height, 792);
  // Stops the test here if the list is empty, since the next check reads its first element.
  ASSERT_EQ(id.warnings.size(), 1u);
  EXPECT_EQ(id.warnings[0],
            "no bounding box: rendering the page on the default paper, letter "
            "(0 0 612 792)");
  // A file that cannot be opened fails the call itself, unlike the refused texts above.
  EXPECT_EQ(host::Identify(dir.Path("missing.eps"), {}, &id).status, STATUS_FILE_OPEN);
  // A name that is not UTF-8 is bytes like any other: this one names no file.
  EXPECT_EQ(host::Identify("bad\xFF.eps", {}, &id).status, STATUS_FILE_OPEN);
}

TEST(Identify, TheModulesScanSeesOnlyTheStartOfLongText) {
  TempDir dir;
  const std::string header = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 2\n";
  const std::string image =
      "4 2 8 [4 0 0 -2 0 2] {currentfile 4 string readhexstring pop} image\n"
      "00112233\n44556677\nshowpage\n";
  // The filler grows until it is longer than the scan's cap, so whatever follows it lies wholly
  // beyond the bytes the module sees. It consists of comment lines, which add no operator or
  // number of their own.
  std::string comments;
  while (comments.size() <= static_cast<std::size_t>(host::kIdentifyScanBytes)) {
    comments += "% a long prolog, as embedded fonts make one\n";
  }
  // The first two rows hold the same header, image and filler; only their order differs, and it
  // alone decides between the hex image road and rendering by the host.
  struct Case {
    const char* name;
    std::string text;
    host::Road road;
    bool hostRenders;
  } cases[] = {
      {"an image operator near the start", header + image + comments, host::Road::kHexImage, false},
      {"an image operator beyond the cap", header + comments + image, host::Road::kPostScript,
       true},
      // Read whole, the scan would take the last line's three numbers for an image.
      {"three numbers at the end", header + comments + "1 2 8\n", host::Road::kPostScript, true},
  };
  for (const Case& c : cases) {
    host::Identification id;
    ASSERT_TRUE(host::Identify(dir.Write("big.eps", c.text), {}, &id).ok()) << c.name;
    EXPECT_EQ(id.road, c.road) << c.name;
    EXPECT_EQ(id.hostFallback, c.hostRenders) << c.name;
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(id.warnings.empty()) << c.name << ": " << id.warnings.front();
  }
}

TEST(LoadToRaster, ConvertsEachHexDepthToTheAskedFormat) {
  TempDir dir;
  // In PBM a 1 is black, while in the image a 1 is white, so the bits are inverted: A5 becomes 5A,
  // and the two used bits of C0 become 00 with the padding cleared. Four-bit samples are
  // multiplied by 16, so 0, F and 8 become 00, F0 and 80, and the last digit is padding. For PPM
  // each grey is repeated three times. Pure red has a luma of 0.299 x 255, about 76, which is 4C.
  struct Case {
    const char* name;
    std::string eps;
    host::RasterFormat format;
    std::string expected;
  } cases[] = {
      {"1 bit to PBM", HexEps("10 1 1 [10 0 0 -1 0 1]", "image", "A5C0"), host::RasterFormat::kPbm,
       std::string("P4\n10 1\n\x5A\x00", 10)},
      {"4 bits to PGM, greys up to 240", HexEps("3 1 4 [3 0 0 -1 0 1]", "image", "0F80"),
       host::RasterFormat::kPgm, std::string("P5\n3 1\n255\n\x00\xF0\x80", 14)},
      {"8 bits to PPM", HexEps("2 1 8 [2 0 0 -1 0 1]", "image", "10FF"), host::RasterFormat::kPpm,
       std::string("P6\n2 1\n255\n\x10\x10\x10\xFF\xFF\xFF", 17)},
      {"24 bits to PGM by luma", HexEps("1 1 8 [1 0 0 -1 0 1]", "false 3 colorimage", "FF0000"),
       host::RasterFormat::kPgm, std::string("P5\n1 1\n255\n\x4C", 12)},
  };
  for (const Case& c : cases) {
    const std::string out = dir.Path(std::string("out.") + host::RasterFormatExtension(c.format));
    const host::HostResult r = host::LoadToRaster(dir.Write("in.eps", c.eps), out, c.format, {});
    ASSERT_TRUE(r.ok()) << c.name << ": " << host::DescribeResult(r);
    EXPECT_EQ(testsupport::ReadFileBytes(out), testsupport::ToBytes(c.expected)) << c.name;
  }
}

TEST(LoadToRaster, KeepsTheFourthByteAsAlphaOnlyWhenAsked) {
  TempDir dir;
  const std::string in =
      dir.Write("cmyk.eps", HexEps("1 1 8 [1 0 0 -1 0 1]", "false 4 colorimage", "10203040"));
  // The signature takes 8 bytes, the chunk's length and type 4 each, width and height 4 each and
  // the bit depth 1, which makes 25.
  const std::size_t kColourTypeAt = 25;  // in the PNG's IHDR chunk
  for (const bool keep : {false, true}) {
    host::LoadSettings settings;
    settings.keepAlpha = keep;
    const std::string out = dir.Path(keep ? "rgba.png" : "rgb.png");
    ASSERT_TRUE(host::LoadToRaster(in, out, host::RasterFormat::kPng, settings).ok());
    const Bytes png = testsupport::ReadFileBytes(out);
    // Guards the index below against a file that is too short.
    ASSERT_GT(png.size(), kColourTypeAt);
    EXPECT_EQ(png[kColourTypeAt], keep ? 6 : 2);  // RGBA, or RGB
  }
}

TEST(LoadToRaster, LeavesNoOutputWhenTheImageIsCutShort) {
  TempDir dir;
  // The operands ask for 2 x 3 = 6 bytes, but the hex data holds only 2.
  const std::string in = dir.Write("cut.eps", HexEps("2 3 8 [2 0 0 -3 0 3]", "image", "0102"));
  // The output exists beforehand, so the test can tell a failed load that leaves the old file
  // alone from one that truncates or deletes it.
  const std::string out = dir.Write("out.png", "earlier");
  const host::HostResult r = host::LoadToRaster(in, out, host::RasterFormat::kPng, {});
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(testsupport::ReadFileBytes(out), testsupport::ToBytes("earlier"));
  // Counts what is in the folder: only cut.eps and out.png may be there.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path("")))
    ++entries;
  EXPECT_EQ(entries, 2u);  // no temporary file left behind
  EXPECT_EQ(host::LoadToRaster(in, in, host::RasterFormat::kPng, {}).status,
            STATUS_INVALID_PARAMETER);
}

TEST(ConvertPlan, NamesOutputsAndRefusesCollisionsAndInputOverwrites) {
  TempDir dir;
  // The signature alone is enough here, as planning does not decode the image.
  const std::string png = dir.Write("a.png", std::string("\x89PNG\r\n\x1A\n", 8));
  const std::string pgm = dir.Write("a.pgm", "P5 1 1 255\n\x01");
  const std::string eps = dir.Write("b.eps", "%!PS-Adobe-3.0 EPSF-3.0\n");
  const std::string epsNamedPng = dir.Write("c.png", "%!PS-Adobe-3.0 EPSF-3.0\n");
  // An empty folder argument puts each output beside its input. Refused jobs stay in the list, so
  // that the jobs match the inputs by index.
  const auto jobs = cli::PlanConversions({png, pgm, eps, epsNamedPng}, "", "png");
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[0].direction, cli::Direction::kSaveToEps);
  EXPECT_EQ(jobs[0].output, dir.Path("a.eps"));
  EXPECT_TRUE(jobs[0].refusal.ok());
  // Both a.png and a.pgm would become a.eps; the first keeps the name and the later one is
  // refused.
  EXPECT_EQ(jobs[1].refusal.status, STATUS_INVALID_PARAMETER);  // a.eps again
  EXPECT_EQ(jobs[2].direction, cli::Direction::kLoadToRaster);
  EXPECT_EQ(jobs[2].output, dir.Path("b.png"));
  EXPECT_TRUE(jobs[2].refusal.ok());
  // The content decides the direction, not the name: c.png holds EPS text, so it is to be loaded
  // into a PNG, and that output would be c.png again.
  EXPECT_EQ(jobs[3].refusal.status, STATUS_INVALID_PARAMETER);  // c.png is its own input

  // The folder "out" was never created: the plan only composes the path, from the folder, the
  // input's base name and the new extension.
  const auto intoDir = cli::PlanConversions({eps}, dir.Path("out"), "pbm");
  EXPECT_EQ(intoDir[0].output, dir.Path("out/b.pbm"));
}

}  // namespace
