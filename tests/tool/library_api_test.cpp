// The public host API through the shared library, as an outside program calls it: loads
// into a sink and into a whole image, saves from memory, failures with their reasons, and
// concurrent loads on several threads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "ruduzu/ruduzu.h"
#include "test_support.h"
#include "tool_run.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// The most of a setting's range, from the table of settings.
std::uint64_t Most(const char* setting) {
  // The out-of-range cases add one to this value, so they stay just past the limit when the table
  // changes.
  return static_cast<std::uint64_t>(ruduzu::FindSetting(setting).most);
}

// A grey ramp whose every row differs, so that a row out of place shows.
Bytes Ramp(int width, int height, int seed) {
  // Values wrap at 256: the last pixel of Ramp(37, 23, 5) is 36 * 7 + 22 * 13 + 5 = 543, stored as
  // 31. Since 13 is odd, rows repeat only after 256, so heights up to that keep all rows distinct.
  Bytes pixels(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y * width + x)] =
          static_cast<std::uint8_t>(x * 7 + y * 13 + seed);
  return pixels;
}

std::string SaveRamp(const TempDir& dir, const std::string& name, int width, int height, int seed) {
  const Bytes pixels = Ramp(width, height, seed);
  // The stride of 0 stands for rows packed without padding, as Ramp lays them out. The view only
  // points at the pixels, which must outlive the Save call.
  const ruduzu::ImageView view{width, height, 1, pixels.data(), 0};
  const std::string path = dir.Path(name);
  const ruduzu::Result r = ruduzu::Save(view, path);
  // EXPECT is used because ASSERT cannot leave a function that returns a value. After a failed
  // save the path is still returned, and the caller's own checks fail next.
  EXPECT_TRUE(r.ok()) << ruduzu::Describe(r);
  return path;
}

// The macros are fixed when this test is compiled, while Version() answers from the library that
// was loaded, so a header and a library that do not belong together show up here.
TEST(LibraryApi, TheHeadersVersionIsTheLibrarys) {
  EXPECT_EQ(std::string(ruduzu::Version()), std::to_string(RUDUZU_VERSION_MAJOR) + "." +
                                                std::to_string(RUDUZU_VERSION_MINOR) + "." +
                                                std::to_string(RUDUZU_VERSION_PATCH));
  static_assert(RUDUZU_VERSION_NUMBER >= 10000);
}

// The odd sizes, 37 x 23, make a swapped width and height or a padded row visible. The comparison
// with a freshly computed ramp then covers the path out to EPS and back.
TEST(LibraryApi, SavedPixelsIdentifyAndLoadBackByteForByte) {
  TempDir dir;
  const std::string eps = SaveRamp(dir, "ramp.eps", 37, 23, 5);
  ruduzu::Info info;
  ASSERT_TRUE(ruduzu::Identify(eps, {}, &info).ok());
  EXPECT_EQ(info.status, ruduzu::kStatusSuccess);
  EXPECT_EQ(info.width, 37);
  EXPECT_EQ(info.height, 23);
  EXPECT_EQ(info.bitsPerPixel, 8);
  EXPECT_FALSE(info.fallback);
  EXPECT_EQ(ruduzu::InfoJson(info).rfind("{\"file\":", 0), 0u);

  ruduzu::Image image;
  const ruduzu::Result r = ruduzu::Load(eps, {}, &image);
  ASSERT_TRUE(r.ok()) << ruduzu::Describe(r);
  EXPECT_EQ(image.shape.width, 37);
  EXPECT_EQ(image.shape.height, 23);
  EXPECT_EQ(image.shape.channels, 1);
  EXPECT_EQ(image.pixels, Ramp(37, 23, 5));
}

TEST(LibraryApi, SaveTakesColourAlphaAndStrides) {
  TempDir dir;
  // Two pixels a row, a padding byte after each row: red, and black at half alpha.
  const Bytes rgba{255, 0, 0, 255, 0, 0, 0, 128, 99, 255, 0, 0, 255, 0, 0, 0, 128, 99};
  // The stride of 9 is two pixels of 4 bytes plus the padding byte. Read with a stride of 8, the
  // second row would begin at the 99 and the two rows would no longer match.
  const ruduzu::ImageView view{2, 2, 4, rgba.data(), 9};
  const std::string eps = dir.Path("colour.eps");
  ASSERT_TRUE(ruduzu::Save(view, eps).ok());
  ruduzu::Image image;
  ASSERT_TRUE(ruduzu::Load(eps, {}, &image).ok());
  // Red gives 0.299 * 255 = 76. Black at alpha 128 over white leaves 255 - 128 = 127.
  EXPECT_EQ(image.pixels, (Bytes{76, 127, 76, 127}));  // Rec. 601 red; black over white
}

// The short stride is one byte under what a row needs, 4 pixels * 3 channels = 12. Sizes that are
// zero or negative count as a limit exceeded, the other faults as invalid parameters.
TEST(LibraryApi, BadPixelsAreRefusedBeforeAnyFile) {
  TempDir dir;
  const Bytes pixels(64, 0);
  struct Case {
    const char* name;
    ruduzu::ImageView view;
    int status;
  } cases[] = {
      {"no pixels", {4, 4, 1, nullptr, 0}, STATUS_INVALID_PARAMETER},
      {"five channels", {4, 4, 5, pixels.data(), 0}, STATUS_INVALID_PARAMETER},
      {"zero width", {0, 4, 1, pixels.data(), 0}, STATUS_LIMIT_EXCEEDED},
      {"negative height", {4, -1, 1, pixels.data(), 0}, STATUS_LIMIT_EXCEEDED},
      {"short stride", {4, 4, 3, pixels.data(), 11}, STATUS_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    const ruduzu::Result r = ruduzu::Save(c.view, dir.Path("out.eps"));
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_FALSE(r.reason.empty()) << c.name;
    // All cases share one output name, so a file left by an earlier case would also be noticed
    // here.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.eps"))) << c.name;
  }
}

TEST(LibraryApi, FailuresCarryStatusAndReason) {
  TempDir dir;
  ruduzu::Info info;
  ruduzu::Result r = ruduzu::Identify(dir.Path("missing.eps"), {}, &info);
  EXPECT_EQ(r.status, STATUS_FILE_OPEN);
  // The status is reported twice, in the result and in the Info, so a caller that keeps only the
  // Info still learns of the failure.
  EXPECT_EQ(info.status, STATUS_FILE_OPEN);
  EXPECT_EQ(ruduzu::Describe(r), "status -10 (STATUS_FILE_OPEN): no such file");

  const std::string text = dir.Write("note.txt", "just words\n");
  r = ruduzu::Identify(text, {}, &info);
  EXPECT_EQ(r.status, ruduzu::kStatusNotRecognised);
  EXPECT_EQ(r.reason, "not an EPS file that this module serves");

  ruduzu::Image image;
  // The image starts with ten stale bytes so that the check after the load can tell a cleared
  // image from one that was left alone.
  image.pixels.assign(10, 1);
  r = ruduzu::Load(text, {}, &image);
  EXPECT_EQ(r.status, ruduzu::kStatusNotRecognised);
  EXPECT_TRUE(image.pixels.empty());

  const std::string eps = SaveRamp(dir, "ramp.eps", 4, 4, 0);
  // With no format argument the output's extension decides, and "gif" is refused. A format passed
  // explicitly is checked likewise, and a valid one makes a name without an extension usable.
  r = ruduzu::LoadToFile(eps, dir.Path("out.gif"), {});
  EXPECT_EQ(r.status, STATUS_INVALID_PARAMETER);
  r = ruduzu::LoadToFile(eps, dir.Path("out"), {}, "gif");
  EXPECT_EQ(r.reason, "unknown output format 'gif'");
  EXPECT_TRUE(ruduzu::LoadToFile(eps, dir.Path("out"), {}, "pgm").ok());
  EXPECT_EQ(testsupport::ReadFileBytes(dir.Path("out")).size(), 4 * 4 + 11u);  // "P5\n4 4\n255\n"
}

// Outputs confined below a folder: the folders on the way are made there, an output named
// outside it is refused, and a link below it is never followed, for loads and saves alike.
TEST(LibraryApi, AnOutputRootKeepsOutputsBelowIt) {
  TempDir dir;
  const std::string eps = SaveRamp(dir, "ramp.eps", 4, 4, 0);
  ruduzu::Options options;
  options.outputRoot = dir.Path("root");
  // Only the root is made beforehand; the folders x and y below it are left for the library to
  // make.
  std::filesystem::create_directories(dir.Path("root"));
  ruduzu::Result r = ruduzu::LoadToFile(eps, dir.Path("root/x/y/out.pgm"), options);
  ASSERT_TRUE(r.ok()) << ruduzu::Describe(r);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.Path("root/x/y/out.pgm")).size(), 4 * 4 + 11u);
  r = ruduzu::LoadToFile(eps, dir.Path("elsewhere/out.pgm"), options);
  EXPECT_EQ(r.status, ruduzu::kStatusInvalidParameter);
  // The refusal must come before folders are made, or "elsewhere" would remain as an empty trace.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("elsewhere")));

  std::filesystem::create_directories(dir.Path("victim"));
  // The link's target is relative to the folder that holds the link, so "../victim" leads from
  // root to the sibling folder, outside the root.
  std::filesystem::create_directory_symlink("../victim", dir.Path("root/link"));
  const std::string pgm = dir.Path("root/x/y/out.pgm");
  r = ruduzu::SaveFile(pgm, dir.Path("root/link/out.eps"), options);
  EXPECT_EQ(r.status, ruduzu::kStatusFileCreate);
  EXPECT_EQ(r.reason, dir.Path("root/link") + " is a symbolic link, which an output below " +
                          dir.Path("root") + " never follows");
  // Here the link is in the middle of the path, with a folder still to be made beyond it. The
  // empty victim folder below proves for both attempts that neither an output nor the folder
  // "deeper" was made through the link.
  r = ruduzu::LoadToFile(eps, dir.Path("root/link/deeper/out.png"), options);
  EXPECT_EQ(r.status, ruduzu::kStatusFileCreate);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path("victim")));
}

// A program that did not ask the library to guard its standard streams still gets no output
// "written" to a closed standard output: nothing the library opens there may stand in for it.
TEST(LibraryApi, OutputsToAClosedStandardOutputFail) {
  TempDir dir;
  // Both inputs are made before the fork, so the child has only the outputs to standard output
  // left to do.
  const std::string eps = SaveRamp(dir, "ramp.eps", 4, 4, 0);
  const std::string pgm = dir.Path("ramp.pgm");
  ASSERT_TRUE(ruduzu::LoadToFile(eps, pgm, {}).ok());
  // The child closes its own copy of the descriptor, so the parent's standard output stays open
  // for the test's report.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(STDOUT_FILENO);
    // With descriptor 1 closed, the next file opened takes the lowest free number, which can be 1.
    // A plain write to standard output would then land in that file and seem to succeed.
    const ruduzu::Result saved = ruduzu::SaveFile(pgm, "-");
    const ruduzu::Result loaded = ruduzu::LoadToFile(eps, "-", {}, "tiff");
    const ruduzu::Result asked = ruduzu::CheckStandardOutput();
    // The three calls must agree in both status and reason, so that a save, a load and the direct
    // question tell the caller the same thing.
    const bool refused = [](std::initializer_list<ruduzu::Result> results) {
      for (const ruduzu::Result& r : results) {
        if (r.status != ruduzu::kStatusFileWrite || r.reason != "standard output is closed") {
          return false;
        }
      }
      return true;
    }({saved, loaded, asked});
    // _exit ends the child without exit handlers or a flush of the stdio buffers copied from the
    // parent, which would otherwise repeat output. The verdict travels in the exit code alone.
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The same question asked in the parent succeeds, which shows that the refusal came from the
  // closed descriptor.
  EXPECT_TRUE(ruduzu::CheckStandardOutput().ok());
}

// The defaults exist both in Options and in the settings table. This comparison catches a change
// made to one of them only. A setting whose value is a word, such as the TIFF compression, keeps
// its default in fallbackWords.
TEST(LibraryApi, OptionsDefaultsAreTheTablesDefaults) {
  const ruduzu::Options o;
  const auto fallback = [](const char* name) { return ruduzu::FindSetting(name).fallback; };
  EXPECT_EQ(o.jpegQuality, fallback("jpeg quality"));
  EXPECT_EQ(o.pngLevel, fallback("png level"));
  EXPECT_EQ(o.maxPixels, fallback("max pixels"));
  EXPECT_EQ(o.postScriptSeconds, fallback("postscript seconds"));
  EXPECT_EQ(o.tiffSeconds, fallback("tiff seconds"));
  EXPECT_EQ(o.wmfSeconds, fallback("wmf seconds"));
  EXPECT_EQ(o.rendererFolderBytes, fallback("renderer folder bytes"));
  EXPECT_EQ(o.rendererMemory, fallback("renderer memory"));
  EXPECT_EQ(o.tiffCompression, ruduzu::FindSetting("tiff compression").fallbackWords);
}

TEST(LibraryApi, OptionsOutOfRangeAreRefusedBeforeTheFileIsRead) {
  TempDir dir;
  const std::string eps = SaveRamp(dir, "ramp.eps", 4, 4, 0);
  struct Case {
    const char* name;
    // Lambdas that capture nothing convert to this plain function pointer, which lets a table row
    // carry the change it makes.
    void (*set)(ruduzu::Options&);
  } cases[] = {
      {"resolution", [](ruduzu::Options& o) { o.resolution = 2401; }},
      {"negative resolution", [](ruduzu::Options& o) { o.resolution = -1; }},
      {"buffer size", [](ruduzu::Options& o) { o.bufferSize = -5; }},
      {"JPEG quality", [](ruduzu::Options& o) { o.jpegQuality = 0; }},
      {"PNG level", [](ruduzu::Options& o) { o.pngLevel = 10; }},
      {"TIFF compression", [](ruduzu::Options& o) { o.tiffCompression = "zip"; }},
      {"PostScript time limit", [](ruduzu::Options& o) { o.postScriptSeconds = 0; }},
      {"TIFF time limit",
       [](ruduzu::Options& o) {
         // Most returns 64 bits while the field has 32, hence the cast of the value one past the
         // limit.
         o.tiffSeconds = static_cast<std::uint32_t>(Most("tiff seconds") + 1);
       }},
      {"WMF time limit", [](ruduzu::Options& o) { o.wmfSeconds = 0; }},
      {"renderer folder", [](ruduzu::Options& o) { o.rendererFolderBytes = 0; }},
      {"renderer memory",
       [](ruduzu::Options& o) { o.rendererMemory = Most("renderer memory") + 1; }},
  };
  for (const Case& c : cases) {
    // Options are made afresh for each case, so exactly one setting is out of range, and the EPS
    // itself is valid. A refusal can then come only from that setting.
    ruduzu::Options options;
    c.set(options);
    ruduzu::Info info;
    ruduzu::Image image;
    EXPECT_EQ(ruduzu::Identify(eps, options, &info).status, STATUS_INVALID_PARAMETER) << c.name;
    EXPECT_EQ(info.status, STATUS_INVALID_PARAMETER) << c.name;
    const ruduzu::Result r = ruduzu::Load(eps, options, &image);
    EXPECT_EQ(r.status, STATUS_INVALID_PARAMETER) << c.name;
    // The reason must state what the setting has to be; the status alone would not tell the caller
    // which value to mend.
    EXPECT_NE(r.reason.find(" must be "), std::string::npos) << c.name << ": " << r.reason;
    EXPECT_EQ(ruduzu::LoadToFile(eps, dir.Path("o.png"), options).status, STATUS_INVALID_PARAMETER)
        << c.name;
  }
}

// Records what a load hands over; fails or throws at a chosen row.
class RecordingSink : public ruduzu::RowSink {
 public:
  // No row has index -1, so a sink left at these defaults accepts the whole image.
  int failAt = -1;
  int throwAt = -1;
  ruduzu::ImageShape shape;
  std::vector<int> rows;
  bool ended = false;

  ruduzu::Result Begin(const ruduzu::ImageShape& s) override {
    shape = s;
    return {};
  }
  // The failure checks come before the row is recorded, so rows holds only those that were
  // accepted: with failAt at 3 it ends as 0, 1, 2.
  ruduzu::Result Row(int index, const std::uint8_t*) override {
    if (index == throwAt) throw std::runtime_error("disk full");
    if (index == failAt) return ruduzu::Result{STATUS_FILE_WRITE, "the caller's store is full"};
    rows.push_back(index);
    return {};
  }
  // The flag tells a load that ran to its end from one that stopped, since the sink has no other
  // sign of completion.
  ruduzu::Result End() override {
    ended = true;
    return {};
  }
};

TEST(LibraryApi, SinkGetsEveryRowInOrderAndStopsTheLoadOnFailure) {
  TempDir dir;
  const std::string eps = SaveRamp(dir, "ramp.eps", 9, 6, 1);
  RecordingSink whole;
  ASSERT_TRUE(ruduzu::Load(eps, {}, whole).ok());
  // Nine grey pixels with one channel make 9 bytes a row.
  EXPECT_EQ(whole.shape.rowBytes(), 9u);
  EXPECT_EQ(whole.rows, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(whole.ended);

  RecordingSink failing;
  failing.failAt = 3;
  ruduzu::Result r = ruduzu::Load(eps, {}, failing);
  EXPECT_EQ(r.status, STATUS_FILE_WRITE);
  // The sink's own status and words come back unchanged, so a caller can recognise its own failure
  // in the load's result.
  EXPECT_EQ(r.reason, "the caller's store is full");
  EXPECT_EQ(failing.rows.size(), 3u);
  EXPECT_FALSE(failing.ended);

  RecordingSink throwing;
  throwing.throwAt = 2;
  // An exception from the sink must not escape the library call: it comes back as a failed result
  // whose reason contains the exception's text.
  r = ruduzu::Load(eps, {}, throwing);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.reason.find("disk full"), std::string::npos) << r.reason;
}

// Counts the rows LoadToFile and LoadToWriter report; fails or throws at a count.
class RecordingProgress : public ruduzu::LoadProgress {
 public:
  // Counts reported here start at 1, so -1 matches none of them and the default object lets the
  // load finish.
  int failAt = -1;
  int throwAt = -1;
  std::vector<std::pair<int, int>> calls;

  // The first argument is the number of rows done, not an index. Unlike the recording sink, this
  // one notes the call before it fails, so failAt at 2 leaves two entries, whereas a throwing call
  // leaves none.
  ruduzu::Result Rows(int rows, int height) override {
    if (rows == throwAt) throw std::runtime_error("no screen");
    calls.emplace_back(rows, height);
    if (rows == failAt) return ruduzu::Result{ruduzu::kStatusCancelled, "the user stopped it"};
    return {};
  }
};

class DiscardingWriter : public ruduzu::Writer {
 public:
  // The bytes are accepted and dropped, since the tests that use this writer look only at the
  // progress calls and the result.
  ruduzu::Result Write(const std::uint8_t*, std::size_t) override { return {}; }
};

TEST(LibraryApi, ProgressCountsTheRowsWrittenAndItsFailureStopsTheLoad) {
  TempDir dir;
  const std::string eps = SaveRamp(dir, "ramp.eps", 9, 4, 1);
  // One call is expected after each of the four rows, with the full height repeated. The file and
  // the writer path must produce the same list.
  const std::vector<std::pair<int, int>> every{{1, 4}, {2, 4}, {3, 4}, {4, 4}};
  RecordingProgress toFile;
  ruduzu::Result r =
      ruduzu::LoadToFile(ruduzu::Source::File(eps), dir.Path("ramp.pgm"), {}, "", nullptr, toFile);
  ASSERT_TRUE(r.ok()) << ruduzu::Describe(r);
  EXPECT_EQ(toFile.calls, every);
  EXPECT_TRUE(std::filesystem::exists(dir.Path("ramp.pgm")));
  RecordingProgress toWriter;
  DiscardingWriter writer;
  r = ruduzu::LoadToWriter(ruduzu::Source::File(eps), writer, {}, "png", toWriter);
  ASSERT_TRUE(r.ok()) << ruduzu::Describe(r);
  EXPECT_EQ(toWriter.calls, every);

  RecordingProgress failing;
  failing.failAt = 2;
  r = ruduzu::LoadToFile(ruduzu::Source::File(eps), dir.Path("stopped.pgm"), {}, "", nullptr,
                         failing);
  EXPECT_EQ(r.status, ruduzu::kStatusCancelled);
  EXPECT_EQ(r.reason, "the user stopped it");
  EXPECT_EQ(failing.calls.size(), 2u);
  // Two rows had already been reported when the load was stopped, yet no partial file may remain
  // under the output's name.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("stopped.pgm")));

  RecordingProgress throwing;
  throwing.throwAt = 1;
  r = ruduzu::LoadToWriter(ruduzu::Source::File(eps), writer, {}, "pgm", throwing);
  EXPECT_FALSE(r.ok());
  // As with a throwing sink, the exception is turned into a failed result that keeps its words.
  EXPECT_NE(r.reason.find("no screen"), std::string::npos) << r.reason;

  // A rendering stopped at its first row: its TIFF preview is not tried instead.
  RecordingProgress first;
  // Stopping at the first row is the earliest moment progress can refuse. A second attempt from
  // the preview would report rows of its own and raise the call count above 1, and the empty
  // warnings list shows that no fallback was noted.
  first.failAt = 1;
  std::vector<std::string> warnings;
  ruduzu::Options options;
  options.warnings = &warnings;
  r = ruduzu::LoadToFile(ruduzu::Source::File(std::string(RUDUZU_SAMPLES_DIR) + "/target_tiff.eps"),
                         dir.Path("target.png"), options, "", nullptr, first);
  EXPECT_EQ(r.status, ruduzu::kStatusCancelled) << ruduzu::Describe(r);
  EXPECT_EQ(first.calls.size(), 1u);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_FALSE(std::filesystem::exists(dir.Path("target.png")));
}

TEST(LibraryApi, PreviewOfABinaryEpsLoadsAtTheSizeIdentified) {
  const std::string eps = std::string(RUDUZU_SAMPLES_DIR) + "/target_tiff.eps";
  ruduzu::Options options;
  // With the PostScript skipped, both calls have to work from the preview, so the size Identify
  // promises must be the one Load delivers. A caller may size its buffers from the first call.
  options.skipPostScript = true;
  ruduzu::Info info;
  ASSERT_TRUE(ruduzu::Identify(eps, options, &info).ok());
  ruduzu::Image image;
  const ruduzu::Result r = ruduzu::Load(eps, options, &image);
  ASSERT_TRUE(r.ok()) << ruduzu::Describe(r);
  EXPECT_EQ(image.shape.width, info.width);
  EXPECT_EQ(image.shape.height, info.height);
  // The buffer has to hold complete rows with no padding after the last one.
  EXPECT_EQ(image.pixels.size(), image.shape.rowBytes() * static_cast<std::size_t>(info.height));
}

// Widths and seeds differ from file to file, so pixels that reach the wrong thread show up as a
// wrong size or wrong values. Five rounds on eight threads give 40 loads that overlap.
TEST(LibraryApi, ConcurrentLoadsOfDifferentFilesKeepTheirOwnPixels) {
  TempDir dir;
  constexpr int kThreads = 8;
  std::vector<std::string> files;
  for (int i = 0; i < kThreads; ++i)
    files.push_back(SaveRamp(dir, "f" + std::to_string(i) + ".eps", 61 + i, 47, i * 31));
  // Both vectors get their full size before a thread starts. No element moves afterwards, and each
  // thread writes only to its own index, so no lock is needed.
  std::vector<ruduzu::Image> images(kThreads);
  std::vector<ruduzu::Result> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing its variable while the
    // threads run.
    threads.emplace_back([&, i] {
      // A default Result counts as ok, which lets the first round start. The loop stops at the
      // first failure, so a later success cannot overwrite it.
      for (int round = 0; round < 5 && results[i].ok(); ++round)
        results[i] = ruduzu::Load(files[i], {}, &images[i]);
    });
  }
  // All threads are joined before their results are read; the join makes their writes visible
  // here.
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(results[i].ok()) << i << ": " << ruduzu::Describe(results[i]);
    EXPECT_EQ(images[i].pixels, Ramp(61 + i, 47, i * 31)) << i;
  }
}

// A cancel ends a render within moments: the TIFF preview never takes the PostScript's
// place, no output is left, and the call says it was cancelled. A call that starts after the
// request ends at once; Reset() makes the token serve again.
TEST(LibraryApi, ACancelledRenderTakesNoFallbackAndLeavesNoOutput) {
  TempDir dir;
  const std::string eps = dir.Path("slow.eps");
  if (!testsupport::tool::MakeNeverEndingTiffPreviewEps(dir, eps)) {
    GTEST_SKIP() << "the sample generator or a sibling is not built";
  }
  // The output gets a folder of its own because the test's main folder already holds the EPS. The
  // folder being empty at the end then covers temporary files too, not just slow.png.
  const std::string out = dir.Path("out");
  std::filesystem::create_directory(out);
  ruduzu::Cancel cancel;
  std::vector<std::string> warnings;
  ruduzu::Options options;
  options.cancel = &cancel;
  options.warnings = &warnings;
  // The 300 ms delay lets the load get under way, so the request meets a running render and not a
  // call about to start.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.Request();
  });
  const auto start = std::chrono::steady_clock::now();
  ruduzu::Result r = ruduzu::LoadToFile(eps, out + "/slow.png", options);
  const auto took = std::chrono::steady_clock::now() - start;
  // The join comes before the checks: leaving the test with a thread still joinable would end the
  // whole program. It also guarantees that the request has been made.
  canceller.join();
  EXPECT_EQ(r.status, ruduzu::kStatusCancelled) << ruduzu::Describe(r);
  EXPECT_EQ(ruduzu::StatusName(r.status), std::string("STATUS_CANCELLED"));
  // The file would render without end, so the load returns only through the cancel or a time
  // limit. Three seconds leave room for a slow machine after the 300 ms delay.
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_TRUE(std::filesystem::is_empty(out));

  // The token is still set from the request above, so this load of an ordinary sample must be
  // refused at the start, within 100 ms. Only Reset clears it, and the same call with the same
  // options then succeeds.
  ruduzu::Image image;
  const auto again = std::chrono::steady_clock::now();
  r = ruduzu::Load(std::string(RUDUZU_SAMPLES_DIR) + "/target_tiff.eps", options, &image);
  EXPECT_EQ(r.status, ruduzu::kStatusCancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(100));
  cancel.Reset();
  r = ruduzu::Load(std::string(RUDUZU_SAMPLES_DIR) + "/target_tiff.eps", options, &image);
  EXPECT_TRUE(r.ok()) << ruduzu::Describe(r);
}

// A poll asked on the calling thread cancels a save between two rows: the EPS never
// appears, nor its pending folder.
TEST(LibraryApi, APollThatAnswersYesStopsASaveBetweenRows) {
  TempDir dir;
  constexpr int kSide = 8000;  // long enough a save for a second poll, 50 ms after the first
  const Bytes pixels(static_cast<std::size_t>(kSide) * kSide, 128);
  const ruduzu::ImageView view{kSide, kSide, 1, pixels.data(), 0};
  int polls = 0;
  // The poll gets the address of the counter and answers yes on the second call only. A third call
  // would find 3 and answer no.
  ruduzu::Cancel cancel([](void* count) { return ++*static_cast<int*>(count) == 2; }, &polls);
  ruduzu::Options options;
  options.cancel = &cancel;
  const ruduzu::Result r = ruduzu::Save(view, dir.Path("big.eps"), options);
  EXPECT_EQ(r.status, ruduzu::kStatusCancelled) << ruduzu::Describe(r);
  // Exactly two polls mean that none followed the yes. That requested() is still true shows the
  // answer was remembered, since asking the poll again would give no.
  EXPECT_EQ(polls, 2);
  EXPECT_TRUE(cancel.requested());
  // The pixels come from memory, so this folder held nothing before the save and must hold nothing
  // after it.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path("")));
}

// A cancel ends a metafile's play at once: the player is killed rather than waited for. In a
// process of its own (a death test re-run from the start), so that the WMF sibling comes from
// a folder beside a player that never answers and runs unconfined.
TEST(LibraryApiDeathTest, ACancelEndsAMetafilePlayAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string bin = testsupport::tool::BinDir();
  const std::string samplegen = bin + "/ruduzu_samplegen";
  // The generator and the sibling are separate build products, so a build without either of them
  // skips the test.
  if (!std::filesystem::exists(bin + "/Ravodu.so") || !std::filesystem::exists(samplegen)) {
    GTEST_SKIP() << "the WMF sibling or the sample generator is not built";
  }
  TempDir dir;
  const std::string modules = dir.Path("modules");
  std::filesystem::create_directory(modules);
  std::filesystem::copy_file(bin + "/Ravodu.so", modules + "/Ravodu.so");
  // exec replaces the shell with sleep, so one process is left to kill and no child of it lives
  // on. Its 60 seconds are far beyond the 3 allowed below, so waiting for the player would fail
  // the test.
  const std::string player = dir.Write("modules/ravodu_play", "#!/bin/sh\nexec sleep 60\n");
  // The script needs the execute permission to be started as a program.
  std::filesystem::permissions(player, std::filesystem::perms::owner_all);
  const std::string eps = dir.Path("wmf.eps");
  // The sample carries a WMF preview and no PostScript, so the load below has the metafile as its
  // only picture.
  ASSERT_EQ(testsupport::tool::RunProgram(samplegen, {"eps", eps, "--sample-wmf", "--no-ps"}, dir)
                .exitCode,
            0);
  // The environment is changed inside the statement that runs in the child, so other tests keep
  // their own. The exit code joins two conditions, the cancelled status and an end within 3
  // seconds, and the description printed to stderr helps when it is not 0.
  EXPECT_EXIT(
      {
        ::setenv("ZAZUZE_MODULE_DIR", modules.c_str(), 1);
        ::setenv("RUDUZU_CONFINEMENT", "off", 1);
        ruduzu::Cancel cancel;
        ruduzu::Options options;
        options.skipPostScript = true;
        options.cancel = &cancel;
        std::thread canceller([&] {
          // The wait gives the load time to start the player before the request arrives.
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          cancel.Request();
        });
        const auto start = std::chrono::steady_clock::now();
        ruduzu::Image image;
        const ruduzu::Result r = ruduzu::Load(eps, options, &image);
        const bool soon = std::chrono::steady_clock::now() - start < std::chrono::seconds(3);
        canceller.join();
        std::fprintf(stderr, "%s\n", ruduzu::Describe(r).c_str());
        std::_Exit(r.status == ruduzu::kStatusCancelled && soon ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// The native resolution through the library as a 1.0 program can ask it: a mark in
// Options::resolution (no new field), the images in PageImages beside Info, and the setting
// that sets the mark.
TEST(LibraryApi, NativeResolutionIsAMarkInTheResolutionAndItsImagesComeApart) {
  TempDir dir;
  std::string hex;
  // The image has 20 x 10 samples of 8 bits, so it takes 200 bytes of two hex digits each.
  for (int i = 0; i < 20 * 10; ++i) hex += "3c";
  const std::string eps =
      dir.Write("scaled.eps",
                "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 9.6 4.8\n%%EndComments\n"
                "9.6 4.8 scale 20 10 8 [20 0 0 -10 0 10] currentfile /ASCIIHexDecode "
                "filter image\n" +
                    hex + ">\nshowpage\n");
  // The image fills a page of 9.6 x 4.8 points, so its native resolution is 20 * 72 / 9.6 = 150
  // across and 10 * 72 / 4.8 = 150 down. At that resolution the page measures 20 x 10 pixels, one
  // for each sample.
  ruduzu::Options options;
  ASSERT_TRUE(ruduzu::SetSetting(options, "native resolution", "1").ok());
  EXPECT_EQ(options.resolution, ruduzu::kNativeResolution);
  ruduzu::Info info;
  ruduzu::PageImages images;
  ASSERT_TRUE(ruduzu::Identify(ruduzu::Source::File(eps), options, &info, &images).ok());
  EXPECT_EQ(info.width, 20);
  EXPECT_EQ(info.height, 10);
  // The flag is checked before the list, so that a page whose images were not listed is told apart
  // from one with none.
  ASSERT_TRUE(images.listed);
  ASSERT_EQ(images.images.size(), 1u);
  EXPECT_EQ(images.images[0].width, 20);
  EXPECT_EQ(images.resolutionX, 150);
  const std::string json = ruduzu::InfoJson(info, images);
  EXPECT_NE(json.find(",\"images\":[{\"width\":20,\"height\":10,\"bits\":8,\"colour\":1}],"
                      "\"resolution\":{\"x\":150,\"y\":150}}"),
            std::string::npos)
      << json;
  // Without the PageImages argument the JSON leaves the images out, so programs that pass only an
  // Info get no new field.
  EXPECT_EQ(ruduzu::InfoJson(info).find("images"), std::string::npos);
  ruduzu::Image image;
  ASSERT_TRUE(ruduzu::Load(eps, options, &image).ok());
  EXPECT_EQ(image.shape.width, 20);
  EXPECT_EQ(image.shape.height, 10);

  std::string text;
  ASSERT_TRUE(ruduzu::GetSetting(options, "native resolution", &text).ok());
  EXPECT_EQ(text, "1");
  ASSERT_TRUE(ruduzu::SetSetting(options, "native resolution", "0").ok());
  EXPECT_EQ(options.resolution, 0);
  // The mark is no resolution a number sets; with another resolution or size it is refused.
  EXPECT_FALSE(ruduzu::SetSetting(options, "resolution", "-2147483648").ok());
  // The refused text must leave the option at the 0 set just before, not at a half-applied value.
  EXPECT_EQ(options.resolution, 0);
  // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
  // types, and the braced list needs its elements to share one.
  for (const auto& other : {+[](ruduzu::Options& o) { o.resolutionX = 150; },
                            +[](ruduzu::Options& o) { o.fitWidth = 100; }}) {
    ruduzu::Options both;
    both.resolution = ruduzu::kNativeResolution;
    // The mark already asks for a resolution taken from the images, so a second one or a width to
    // fit would contradict it. CheckOptions refuses the pair without a file being involved.
    other(both);
    const ruduzu::Result r = ruduzu::CheckOptions(both);
    EXPECT_EQ(r.status, ruduzu::kStatusInvalidParameter);
    EXPECT_NE(r.reason.find("cannot be asked together"), std::string::npos) << r.reason;
  }
}

}  // namespace
