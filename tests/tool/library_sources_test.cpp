// The public API's inputs and outputs that are no files: loads and identifications from bytes
// in memory and from a caller's reader give what the file gives, on every road; a load into
// a caller's writer gives the bytes of the file LoadToFile writes; failures of a reader or a
// writer are the load's, with their reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "ruduzu/ruduzu.h"
#include "test_support.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

bool HaveRenderer() {
  const char* bin = std::getenv("RUDUZU_TEST_BIN_DIR");
  return bin != nullptr && std::filesystem::exists(std::string(bin) + "/Ruzivo.so");
}

// A reader over bytes that counts its calls and may fail from a given read on (by its
// answer or by a throw).
class BytesReader : public ruduzu::Reader {
 public:
  explicit BytesReader(const Bytes& bytes) : bytes_(bytes) {}

  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    ++reads;
    if (failAt != 0 && reads >= failAt) return -1;
    if (throwAt != 0 && reads >= throwAt) throw std::runtime_error("the archive is gone");
    if (offset >= bytes_.size()) return 0;
    const std::size_t take = std::min<std::size_t>(count, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, take);
    return static_cast<std::int64_t>(take);
  }
  std::uint64_t Size() override {
    ++sizes;
    return bytes_.size();
  }

  int reads = 0;
  int sizes = 0;
  int failAt = 0;
  int throwAt = 0;

 private:
  const Bytes& bytes_;
};

// A writer that gathers the bytes, and may refuse them once it holds `room` bytes.
class BytesWriter : public ruduzu::Writer {
 public:
  ruduzu::Result Write(const std::uint8_t* bytes, std::size_t count) override {
    if (written.size() + count > room) return ruduzu::Result{ruduzu::kStatusFileWrite, reason};
    written.insert(written.end(), bytes, bytes + count);
    return {};
  }
  ruduzu::Result Finish() override {
    ++finished;
    return {};
  }

  Bytes written;
  std::size_t room = SIZE_MAX;
  std::string reason;
  int finished = 0;
};

struct Sample {
  const char* file;
  const char* road;
  bool renders;
};

// A hex image, PostScript text that renders, and a binary EPS whose PostScript renders and
// whose TIFF preview loads with skipPostScript.
const Sample kSamples[] = {
    {"gradient.eps", "hex-image", false},
    {"target.eps", "postscript", true},
    {"target_tiff.eps", "postscript", true},
};

std::string SamplePath(const char* file) {
  return std::string(RUDUZU_SAMPLES_DIR) + "/" + file;
}

TEST(LibrarySources, MemoryAndReaderGiveTheFilesInfoAndRowsOnEveryRoad) {
  for (const Sample& sample : kSamples) {
    if (sample.renders && !HaveRenderer()) continue;
    for (const bool skipPostScript : {false, true}) {
      SCOPED_TRACE(std::string(sample.file) + (skipPostScript ? " skipping PostScript" : ""));
      const std::string path = SamplePath(sample.file);
      const Bytes bytes = testsupport::ReadFileBytes(path);
      ruduzu::Options options;
      options.skipPostScript = skipPostScript;

      ruduzu::Info fromFile;
      ASSERT_TRUE(ruduzu::Identify(path, options, &fromFile).ok());
      if (!skipPostScript) {
        EXPECT_EQ(fromFile.road, sample.road);
      }
      ruduzu::Image fileImage;
      const ruduzu::Result loaded = ruduzu::Load(path, options, &fileImage);
      ASSERT_TRUE(loaded.ok()) << ruduzu::Describe(loaded);
      ASSERT_FALSE(fileImage.pixels.empty());

      BytesReader reader(bytes);
      const ruduzu::Source sources[] = {ruduzu::Source::Memory(bytes.data(), bytes.size()),
                                        ruduzu::Source::FromReader(reader, "reader")};
      for (const ruduzu::Source& source : sources) {
        SCOPED_TRACE(source.name());
        ruduzu::Info info;
        ASSERT_TRUE(ruduzu::Identify(source, options, &info).ok());
        EXPECT_EQ(info.file, source.name());
        info.file = fromFile.file;
        EXPECT_EQ(ruduzu::InfoJson(info), ruduzu::InfoJson(fromFile));
        ruduzu::Image image;
        const ruduzu::Result r = ruduzu::Load(source, options, &image);
        ASSERT_TRUE(r.ok()) << ruduzu::Describe(r);
        EXPECT_EQ(image.shape.width, fileImage.shape.width);
        EXPECT_EQ(image.shape.height, fileImage.shape.height);
        EXPECT_EQ(image.shape.channels, fileImage.shape.channels);
        EXPECT_TRUE(image.pixels == fileImage.pixels);
      }
      EXPECT_EQ(reader.sizes, 2);  // once a call: the identification and the load
    }
  }
}

TEST(LibrarySources, WriterGetsTheBytesOfTheFileLoadToFileWrites) {
  TempDir dir;
  const std::string path = SamplePath("gradient.eps");
  const Bytes bytes = testsupport::ReadFileBytes(path);
  for (const char* format : {"png", "pgm", "tiff", "jpeg"}) {
    SCOPED_TRACE(format);
    const std::string out = dir.Path(std::string("out.") + format);
    ASSERT_TRUE(ruduzu::LoadToFile(path, out, {}, format).ok());
    BytesWriter writer;
    const ruduzu::Result r = ruduzu::LoadToWriter(
        ruduzu::Source::Memory(bytes.data(), bytes.size()), writer, {}, format);
    ASSERT_TRUE(r.ok()) << ruduzu::Describe(r);
    EXPECT_TRUE(writer.written == testsupport::ReadFileBytes(out));
    EXPECT_EQ(writer.finished, 1);
  }
}

TEST(LibrarySources, ReaderAndWriterFailuresAreTheLoadsWithTheirReasons) {
  const std::string path = SamplePath("gradient.eps");
  const Bytes bytes = testsupport::ReadFileBytes(path);
  ruduzu::Image image;

  BytesReader failing(bytes);
  failing.failAt = 1;
  EXPECT_FALSE(ruduzu::Load(ruduzu::Source::FromReader(failing), {}, &image).ok());
  EXPECT_TRUE(image.pixels.empty());

  BytesReader throwing(bytes);
  throwing.throwAt = 1;
  EXPECT_FALSE(ruduzu::Load(ruduzu::Source::FromReader(throwing), {}, &image).ok());

  // A writer that refuses with a reason: the load answers it. Without one, the format's
  // writer words the failure. Finish is never asked for an output that did not complete.
  for (const char* reason : {"the caller's store is full", ""}) {
    BytesWriter full;
    full.room = 10;
    full.reason = reason;
    const ruduzu::Result r = ruduzu::LoadToWriter(ruduzu::Source::File(path), full, {}, "pgm");
    EXPECT_EQ(r.status, ruduzu::kStatusFileWrite);
    if (*reason != '\0') {
      EXPECT_EQ(r.reason, reason);
    }
    EXPECT_FALSE(r.reason.empty());
    EXPECT_EQ(full.finished, 0);
  }

  BytesWriter any;
  EXPECT_EQ(ruduzu::LoadToWriter(ruduzu::Source::File(path), any, {}, "").status,
            ruduzu::kStatusInvalidParameter);
  EXPECT_TRUE(any.written.empty());
}

TEST(LibrarySources, SaveToAWriterGivesTheBytesOfTheSavedFile) {
  TempDir dir;
  const std::uint8_t pixels[] = {0, 64, 128, 255, 10, 20, 30, 40, 50, 60, 70, 80};
  ruduzu::ImageView view;
  view.width = 4;
  view.height = 3;
  view.pixels = pixels;
  const std::string out = dir.Path("out.eps");
  ASSERT_TRUE(ruduzu::Save(view, out).ok());
  BytesWriter writer;
  const ruduzu::Result r = ruduzu::Save(view, writer, {});
  ASSERT_TRUE(r.ok()) << ruduzu::Describe(r);
  EXPECT_TRUE(writer.written == testsupport::ReadFileBytes(out));
  EXPECT_EQ(writer.finished, 1);

  // The writer's refusal is the answer, its reason kept; a bad view reaches no writer.
  BytesWriter full;
  full.room = 10;
  full.reason = "the caller's store is full";
  const ruduzu::Result refused = ruduzu::Save(view, full, {});
  EXPECT_EQ(refused.status, ruduzu::kStatusFileWrite);
  EXPECT_EQ(refused.reason, full.reason);
  EXPECT_EQ(full.finished, 0);
  BytesWriter untouched;
  view.pixels = nullptr;
  EXPECT_EQ(ruduzu::Save(view, untouched, {}).status, ruduzu::kStatusInvalidParameter);
  EXPECT_TRUE(untouched.written.empty());
  EXPECT_EQ(untouched.finished, 0);
}

TEST(LibrarySources, AMissingFileAndEmptyBytesFailAsTheyAlwaysHave) {
  TempDir dir;
  ruduzu::Info info;
  EXPECT_EQ(ruduzu::Identify(ruduzu::Source::File(dir.Path("missing.eps")), {}, &info).status,
            ruduzu::kStatusFileOpen);
  EXPECT_EQ(ruduzu::Identify(dir.Path("missing.eps"), {}, &info).reason,
            ruduzu::Identify(ruduzu::Source::File(dir.Path("missing.eps")), {}, &info).reason);
  EXPECT_EQ(ruduzu::Identify(ruduzu::Source::Memory(nullptr, 0), {}, &info).status,
            ruduzu::kStatusNotRecognised);
}

}  // namespace
