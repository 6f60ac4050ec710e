// The module's entries: argument checks, the identify worker's choice of road, fltLoad's
// dispatch and the preview road's file handling, fltSave's checks, registration.
#include "eps_entries.h"

#include <gtest/gtest.h>

#include "eps_internal.h"
#include "loaded_module.h"
#include "test_support.h"
#include "zazuze_test_hooks.h"

using testsupport::Bytes;
using testsupport::OpenForRead;
using testsupport::TempDir;
using testsupport::U16;

namespace {

// Opens the file, optionally moves its position, and runs fltInfo on it. The handle belongs to the
// caller of fltInfo, so it is closed here whatever the result.
std::int32_t Identify(const std::string& path, FileInfo* info, std::int64_t startAt = 0) {
  InfoRequest request{};
  request.file = OpenForRead(path);
  request.info = info;
  if (startAt > 0) V_FileSeek(request.file, static_cast<std::uint32_t>(startAt), 0, 0);
  const std::int32_t result = fltInfo(&request);
  V_FileClose(request.file);
  return result;
}

// Each content misses recognition for one reason: it is shorter than the 30 bytes of a header, or
// its first bytes are not exactly the expected ones. Case and a leading blank both count.
TEST(EpsInfo, ShortAndForeignFilesAreNotRecognised) {
  TempDir dir;
  FileInfo info{};
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"29 bytes", "%!PS-Adobe-3.0 EPSF-3.0 abcde"},
      {"lower-case ps", "%!ps-Adobe-3.0 EPSF-3.0\r\n100 50 8 [] {} image\r\n"},
      {"blank first", " %!PS-Adobe-3.0 EPSF-3.0\r\n100 50 8 [] {} image\r\n"},
      {"foreign", std::string(100, 'z')},
  };
  for (const auto& c : cases) {
    // Guards the table itself: the case named "29 bytes" must have that length and no other case
    // may, so an edited literal cannot quietly stop testing the limit.
    ASSERT_EQ(c.name == std::string("29 bytes"), c.content.size() == 29);
    EXPECT_EQ(Identify(dir.Write("f", c.content), &info), STATUS_NOT_RECOGNISED) << c.name;
    // The work buffer has to be given back on the refusal road too.
    EXPECT_EQ(ZzTest_LiveBlocks(), 0) << c.name;
  }
}

TEST(EpsInfo, ArgumentChecksComeFirst) {
  FileInfo info{};
  InfoRequest request{};
  request.info = &info;
  request.file = INVALID_FILE_HANDLE;
  // Clears the counters so that the zero below speaks for fltInfo alone: a refused argument must
  // not cost an allocation.
  ZzTest_Reset();
  EXPECT_EQ(fltInfo(&request), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ZzTest_AllocationCount(), 0);
  EXPECT_EQ(fltInfo(nullptr), STATUS_INVALID_PARAMETER);
  // No file was opened under this number. It only has to differ from INVALID_FILE_HANDLE, so that
  // the null info is the reason for the refusal.
  request.file = 5;
  request.info = nullptr;
  EXPECT_EQ(fltInfo(&request), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ZzTest_AllocationCount(), 0);
}

TEST(EpsInfo, WorkBufferRefusedGivesNoMemory) {
  TempDir dir;
  FileInfo info{};
  const std::string path = dir.Write("f", std::string(100, 'z'));
  // Armed after the file is written, so that the allocation refused is fltInfo's first one. This
  // content would otherwise give STATUS_NOT_RECOGNISED, so the memory status shows that the buffer
  // comes before recognition.
  ZzTest_FailAllocation(1);
  EXPECT_EQ(Identify(path, &info), STATUS_NO_MEMORY);
}

TEST(EpsInfo, ReadsFromOffsetZeroWhereverThePositionStands) {
  TempDir dir;
  Bytes file = testsupport::BinaryHeader({});
  // The filler makes position 200 a place where a read would succeed but find only 'x' bytes.
  // Reading from there would end in "not recognised" instead.
  file.resize(400, 'x');
  FileInfo info{};
  // A binary header naming no section: the binary road answers -520, which it reaches only
  // when the header was read from offset 0.
  EXPECT_EQ(Identify(dir.Write("f", file), &info, 200), STATUS_EPS_NO_SECTION);
}

struct LoadFixture {
  FileInfo info{};
  BitmapDesc bitmap{};
  LoadRequest request{};
  std::u16string name;
  // The request points at this object's own members, name included, so a copy or move would leave
  // it pointing at the original. An empty path becomes a null fileName, which the argument checks
  // need.
  explicit LoadFixture(std::int32_t format, const std::string& path = "") : name(U16(path)) {
    info.format = format;
    request.info = &info;
    request.bitmap = &bitmap;
    request.fileName = path.empty() ? nullptr : name.c_str();
    request.bufferSize = 4096;
  }
};

TEST(EpsLoad, DispatchChecks) {
  EXPECT_EQ(fltLoad(nullptr), STATUS_INVALID_PARAMETER);
  LoadFixture noInfo(EPS_FORMAT_HEX_IMAGE);
  noInfo.request.info = nullptr;
  EXPECT_EQ(fltLoad(&noInfo.request), STATUS_INVALID_PARAMETER);

  TempDir dir;
  const std::string path =
      dir.Write("f.eps", testsupport::BinaryHeader({.tiffOffset = 30, .tiffLength = 10}));
  // Reset after the file is written, so that the read count below covers only the fltLoad calls.
  ZzTest_Reset();
  // The file exists and names a TIFF section, so only the format number can be the reason for the
  // refusal. It must be judged before the file is touched.
  for (std::int32_t format : {0, 15, 17, 62, 65, 299, 301, -1}) {
    LoadFixture load(format, path);
    EXPECT_EQ(fltLoad(&load.request), STATUS_INVALID_FORMAT) << format;
  }
  EXPECT_EQ(ZzTest_SystemReads(), 0);  // nothing was opened or read
  // The preview formats are known ones, so here the null file name is what is refused.
  for (std::int32_t format : {EPS_FORMAT_TIFF_PREVIEW, EPS_FORMAT_WMF_PREVIEW}) {
    LoadFixture load(format);
    EXPECT_EQ(fltLoad(&load.request), STATUS_INVALID_PARAMETER) << format;
  }
}

TEST(EpsLoad, PreviewRoadClosesItsFileOnEveryResult) {
  TempDir dir;
  // One file names both previews, so it serves either format. With it, both roads get past the
  // header and as far as the sibling.
  const std::string good = dir.Write(
      "good.eps", testsupport::BinaryHeader(
                      {.wmfOffset = 30, .wmfLength = 5, .tiffOffset = 30, .tiffLength = 5}));
  // One byte less than the 30-byte header: opening succeeds and the read fails, which leaves an
  // open file to clean up.
  const std::string shortFile = dir.Write("short.eps", std::string(29, 'x'));
  const struct {
    std::int32_t format;
    std::string path;
    std::int32_t expected;
  } cases[] = {
      {EPS_FORMAT_TIFF_PREVIEW, dir.Path("absent.eps"), STATUS_FILE_OPEN},
      {EPS_FORMAT_WMF_PREVIEW, dir.Path("absent.eps"), STATUS_FILE_OPEN},
      {EPS_FORMAT_TIFF_PREVIEW, shortFile, STATUS_FILE_READ},
      {EPS_FORMAT_WMF_PREVIEW, shortFile, STATUS_FILE_READ},
      // No sibling module can be found from here: the delegated load reports it missing.
      {EPS_FORMAT_TIFF_PREVIEW, good, STATUS_TIFF_FILTER_MISSING},
      {EPS_FORMAT_WMF_PREVIEW, good, STATUS_WMF_FILTER_MISSING},
  };
  // Points the module search at a folder that was not created, so the result does not depend on
  // which modules are installed. The environment belongs to the whole process, hence the removal
  // after the loop.
  testsupport::SetEnv(ZAZUZE_MODULE_DIR_ENV, dir.Path("no-modules"));
  for (const auto& c : cases) {
    LoadFixture load(c.format, c.path);
    EXPECT_EQ(fltLoad(&load.request), c.expected) << c.format << " " << c.path;
    // fltLoad opens the file by name itself, so it must also close it, including when the sibling
    // turns out to be missing.
    EXPECT_EQ(ZzTest_OpenFiles(), 0);
  }
  testsupport::UnsetEnv(ZAZUZE_MODULE_DIR_ENV);
}

TEST(EpsSave, ChecksComeBeforeAnyCallback) {
  EXPECT_EQ(fltSave(nullptr), STATUS_INVALID_PARAMETER);
  BitmapDesc bitmap{};
  SaveRequest request{};
  // The folder does not exist, so an attempt to create the file could not succeed. The statuses
  // below come from the checks.
  const std::u16string name = u"/nonexistent/x.eps";
  request.bitmap = &bitmap;
  request.bitsPerPixel = 8;
  EXPECT_EQ(fltSave(&request), STATUS_INVALID_PARAMETER);  // no file name
  request.fileName = name.c_str();
  request.bitmap = nullptr;
  EXPECT_EQ(fltSave(&request), STATUS_INVALID_PARAMETER);
  request.bitmap = &bitmap;
  request.bitsPerPixel = 24;
  // A marker value: a refused save must leave the host's flags as they were.
  request.flags = 0x1234;
  EXPECT_EQ(fltSave(&request), STATUS_BITS_PER_PIXEL);  // callbacks are null: never called
  EXPECT_EQ(request.flags, 0x1234u);
}

TEST(EpsModule, RegistrationHandsTheKernelItsOwnAddress) {
  ZzTest_Reset();
  EXPECT_EQ(VEXA_Load(), STATUS_SUCCESS);
  // Any address inside the module would identify it; the one handed over is that of the
  // registration function.
  EXPECT_EQ(ZzTest_LastRegisteredModule(), reinterpret_cast<void*>(&VEXA_Load));
}

TEST(EpsModule, LoadableModuleExportsTheEntries) {
  // The build or test runner must set this variable. Without it the test fails instead of being
  // skipped.
  const char* bin = std::getenv("RUDUZU_TEST_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const testsupport::LoadedModule module(std::string(bin) + "/" +
                                         testsupport::ModuleFile("Ruduzu"));
  ASSERT_TRUE(module.IsOpen());
  // The registration entry: decorated on Windows; an ELF name cannot carry that decoration.
#if defined(_WIN32)
  const char* const registration = "_VEXA_Load@0";
#else
  const char* const registration = "VEXA_Load";
#endif
  for (const char* name : {"fltInfo", "fltLoad", "fltSave", registration}) {
    EXPECT_NE(module.Find<void*>(name), nullptr) << name;
  }
  // This is the mangled name of an internal C++ function, and the next line tries a decorated form
  // of an entry. Neither may be exported: only the plain names belong to the module's interface.
  EXPECT_EQ(module.Find<void*>("_ZN3eps12IdentifyFileEP11InfoRequest"), nullptr);
  EXPECT_EQ(module.Find<void*>("fltInfo@4"), nullptr);
  auto registerEntry = module.Find<std::int32_t(HOST_CALL*)()>(registration);
  ASSERT_NE(registerEntry, nullptr);
  ZzTest_Reset();
  EXPECT_EQ(registerEntry(), STATUS_SUCCESS);
  // The module has its own copy of the registration function, so the address must be the one found
  // in the module and not that of the copy linked into this program.
  EXPECT_EQ(ZzTest_LastRegisteredModule(), reinterpret_cast<void*>(registerEntry));
}

}  // namespace
