// The module as a Windows host meets it: Ruduzu.dll loaded by LoadLibraryW from the kernel's
// folder, its four exports found by their exact names, and a save, identify and load of an
// image run through the stdcall entry pointers alone (this program does not link the module).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "windows_api.h"
#include "zazuze.h"
#include "zazuze_test_hooks.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// Drives the module only through pointers found at run time. Module loads the DLL once for the
// process, and Resolve looks up the entries on it for the tests that call them. The round trip
// saves a random 8-bit image, identifies the written file, then loads it using the identified
// FileInfo, so those steps must keep that order. During the save, Prepare, GetRow and Finish work
// on a SaveHost; during the load, TakeRow collects rows into a LoadHost, whose pixels are compared
// with the original.
extern "C" typedef std::int32_t(HOST_CALL* RegisterEntry)();

constexpr std::int32_t kWidth = 37;  // odd: rows are not a multiple of 4 bytes
constexpr std::int32_t kHeight = 23;
// Integer division rounds up to a multiple of 4: (37 + 3) / 4 * 4 = 40, so each row carries 3
// bytes of padding.
constexpr std::int32_t kPaddedRowBytes = (kWidth + 3) / 4 * 4;  // the rows of imageSize
constexpr std::int32_t kLoadBufferBytes = 4096;

// The folder of this program, where the build puts Zazuze.dll and Ruduzu.dll.
std::wstring ProgramFolder() {
  std::vector<wchar_t> path(MAX_PATH * 4);
  // A null module handle asks for the path of the running program. The returned length excludes
  // the terminator, so the string is built from it and not from the whole buffer.
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring folder(path.data(), length);
  // The + 1 keeps the trailing separator, so a file name can be appended directly.
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// Ruduzu.dll, loaded once for the whole program as a host keeps its filters.
class Module {
 public:
  // The static is built on the first call. Nothing here unloads the module, so pointers from Find
  // stay usable for the rest of the run.
  static Module& Get() {
    static Module module;
    return module;
  }
  HMODULE handle() const { return handle_; }
  template <typename Entry>
  Entry Find(const char* name) const {
    // The lookup checks only the name. Entry must match the export's real signature and calling
    // convention, since the casts would hide a mismatch. A name that is not exported gives null.
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(handle_, name)));
  }

 private:
  // A failed load is not reported here. It leaves handle_ null, which the exports test asserts on.
  Module() : handle_(LoadLibraryW((ProgramFolder() + L"Ruduzu.dll").c_str())) {}
  HMODULE handle_;
};

struct Entries {
  FilterInfoEntry info;
  FilterLoadEntry load;
  FilterSaveEntry save;
  RegisterEntry registration;
};

Entries Resolve() {
  const Module& module = Module::Get();
  return Entries{module.Find<FilterInfoEntry>("fltInfo"), module.Find<FilterLoadEntry>("fltLoad"),
                 module.Find<FilterSaveEntry>("fltSave"),
                 module.Find<RegisterEntry>("_VEXA_Load@0")};
}

// The host side of a save: the caller's bitmap is already 8 bits, so it is offered as is.
struct SaveHost {
  // Borrowed from the test, so the image must outlive the save call.
  const Bytes* pixels = nullptr;
  BitmapDesc bitmap{};
  Bytes rowBuffer;
  std::int32_t finishCalls = 0;
};

// Hands back the caller's own bitmap and a buffer owned by SaveHost, so Finish has nothing to
// release. The context is set to the host because Finish receives no userData.
extern "C" std::int32_t HOST_CALL Prepare(BitmapDesc* bitmap, BitmapDesc** prepared, std::int32_t,
                                          std::uint32_t*, std::uint8_t** rowBuffer, std::int32_t,
                                          void* userData, void*, void** context) {
  auto* host = static_cast<SaveHost*>(userData);
  *prepared = bitmap;
  *rowBuffer = host->rowBuffer.data();
  *context = host;
  return STATUS_SUCCESS;
}

extern "C" std::int32_t HOST_CALL Finish(BitmapDesc*, BitmapDesc**, std::uint32_t*, std::uint8_t**,
                                         void** context) {
  if (*context != nullptr) ++static_cast<SaveHost*>(*context)->finishCalls;
  return STATUS_SUCCESS;
}

extern "C" std::int32_t HOST_CALL GetRow(BitmapDesc*, BitmapDesc*, std::uint8_t* row,
                                         std::int32_t index, std::int32_t count, std::uint32_t,
                                         void* userData, void*, void*) {
  const auto* host = static_cast<SaveHost*>(userData);
  // Serves a single row per call, with index 0 to 22; anything else is refused so that the copy
  // below stays inside the image.
  if (count != 1 || index < 0 || index >= kHeight) return STATUS_INVALID_PARAMETER;
  // The source rows are packed without padding: row 2 starts at byte 2 * 37 = 74. Only 37 bytes of
  // the row buffer are written.
  std::copy_n(host->pixels->begin() + static_cast<std::ptrdiff_t>(index) * kWidth, kWidth, row);
  return STATUS_SUCCESS;
}

// Rows are appended as they arrive, so pixels equals the source only if they come from top to
// bottom; indexes records the order so the test can check it.
struct LoadHost {
  Bytes pixels;
  std::vector<std::int32_t> indexes;
};

extern "C" std::int32_t HOST_CALL TakeRow(FileInfo*, BitmapDesc*, std::uint8_t* row,
                                          std::uint32_t flags, std::int32_t index, std::int32_t,
                                          void* userData) {
  auto* host = static_cast<LoadHost*>(userData);
  // Both flags must be set; a row carrying just one of them is refused.
  if ((flags & (ROW_FLAG_DATA | ROW_FLAG_WHOLE_ROW)) != (ROW_FLAG_DATA | ROW_FLAG_WHOLE_ROW)) {
    return STATUS_INVALID_PARAMETER;
  }
  host->indexes.push_back(index);
  // Takes the first 37 bytes and drops any padding behind them, which keeps the result comparable
  // with the packed source.
  host->pixels.insert(host->pixels.end(), row, row + kWidth);
  return STATUS_SUCCESS;
}

TEST(WindowsHost, ExportsAreFoundByTheirExactNames) {
  ASSERT_NE(Module::Get().handle(), nullptr) << "LoadLibraryW error " << GetLastError();
  const Entries entries = Resolve();
  EXPECT_NE(entries.info, nullptr);
  EXPECT_NE(entries.load, nullptr);
  EXPECT_NE(entries.save, nullptr);
  EXPECT_NE(entries.registration, nullptr);
  // 32-bit stdcall normally decorates a name with an underscore and the argument bytes. These
  // variants must be absent, while the registration entry is expected with its full decoration.
  for (const char* decorated :
       {"fltInfo@4", "fltLoad@4", "fltSave@4", "VEXA_Load@0", "VEXA_Load", "_fltInfo@4"}) {
    EXPECT_EQ(Module::Get().Find<FARPROC>(decorated), nullptr) << decorated;
  }
}

TEST(WindowsHost, VersionResourceNamesTheModule) {
  const std::wstring file = ProgramFolder() + L"Ruduzu.dll";
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
  for (const auto& [key, expected] :
       {std::pair<const wchar_t*, std::wstring>{L"InternalName", L"RUDUZU"},
        std::pair<const wchar_t*, std::wstring>{L"OriginalFilename", L"Ruduzu.dll"}}) {
    // VerQueryValueW points this into block, so it needs no freeing but is valid only while block
    // lives.
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    ASSERT_TRUE(VerQueryValueW(block.data(), path.c_str(), &value, &length));
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), expected);
  }
}

TEST(WindowsHost, RegistrationHandsTheKernelAnAddressInsideTheModule) {
  const Entries entries = Resolve();
  ASSERT_NE(entries.registration, nullptr);
  // Reset before the call, because the count below must come from this one registration.
  ZzTest_Reset();
  EXPECT_EQ(entries.registration(), STATUS_SUCCESS);
  EXPECT_EQ(ZzTest_RegisterCount(), 1);
  HMODULE owner = nullptr;
  // FROM_ADDRESS makes the second argument an address instead of a name, hence the cast.
  // UNCHANGED_REFCOUNT means the handle needs no matching FreeLibrary.
  ASSERT_TRUE(GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      static_cast<LPCWSTR>(ZzTest_LastRegisteredModule()), &owner));
  EXPECT_EQ(owner, Module::Get().handle());
}

TEST(WindowsHost, SavedImageIsIdentifiedAndLoadsBackIdentical) {
  const Entries entries = Resolve();
  ASSERT_NE(entries.save, nullptr);
  Bytes pixels(static_cast<std::size_t>(kWidth) * kHeight);
  // The fixed seed gives the same pixels on every run.
  std::mt19937 random(5);
  for (auto& b : pixels) b = static_cast<std::uint8_t>(random());

  // A name beyond ASCII reaches CreateFileW unchanged.
  TempDir dir;
  const std::wstring wideName =
      (std::filesystem::path(dir.Path("")) / L"grau-\u00E9\u65E5-\U0001F600.eps").wstring();
  // Copies unit by unit, which works because wchar_t is 16 bits on Windows; the last character
  // before the extension stays a surrogate pair. The requests keep pointers into this string, so
  // it must outlive them.
  const std::u16string name(wideName.begin(), wideName.end());

  SaveHost save;
  save.pixels = &pixels;
  save.bitmap.structSize = sizeof(BitmapDesc);
  save.bitmap.width = kWidth;
  save.bitmap.height = kHeight;
  save.bitmap.bitsPerPixel = 8;
  save.bitmap.rowOrder = ROW_ORDER_TOP_DOWN;
  save.rowBuffer.assign(kWidth + 16, 0);
  SaveRequest saveRequest{};
  saveRequest.fileName = name.c_str();
  saveRequest.bitmap = &save.bitmap;
  saveRequest.bitsPerPixel = 8;
  saveRequest.userData = &save;
  saveRequest.prepareCallback = Prepare;
  saveRequest.finishCallback = Finish;
  saveRequest.getRowCallback = GetRow;
  ASSERT_EQ(entries.save(&saveRequest), STATUS_SUCCESS);
  EXPECT_EQ(save.finishCalls, 1);
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(wideName)));

  FileInfo info{};
  InfoRequest infoRequest{};
  infoRequest.file = V_FileOpen(name.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ);
  ASSERT_NE(infoRequest.file, INVALID_FILE_HANDLE);
  infoRequest.info = &info;
  // The result is kept aside so that the file is closed before an ASSERT can leave the test.
  const std::int32_t identified = entries.info(&infoRequest);
  EXPECT_EQ(V_FileClose(infoRequest.file), STATUS_SUCCESS);
  ASSERT_EQ(identified, STATUS_SUCCESS);
  EXPECT_EQ(info.format, EPS_FORMAT_HEX_IMAGE);
  EXPECT_EQ(info.width, kWidth);
  EXPECT_EQ(info.height, kHeight);
  EXPECT_EQ(info.bitsPerPixel, 8);
  // Counts padded rows: 40 * 23 = 920 bytes, not the 851 of the packed pixels.
  EXPECT_EQ(FileInfoImageSize(info), static_cast<std::uint64_t>(kPaddedRowBytes) * kHeight);

  LoadHost load;
  BitmapDesc bitmap{};
  bitmap.structSize = sizeof(BitmapDesc);
  LoadRequest loadRequest{};
  loadRequest.fileName = name.c_str();
  loadRequest.bitmap = &bitmap;
  loadRequest.rowCallback = TakeRow;
  loadRequest.userData = &load;
  loadRequest.bufferSize = kLoadBufferBytes;
  loadRequest.info = &info;
  EXPECT_EQ(entries.load(&loadRequest), STATUS_SUCCESS);
  EXPECT_EQ(bitmap.width, kWidth);
  EXPECT_EQ(bitmap.height, kHeight);
  EXPECT_EQ(bitmap.colors, 256);
  // Freed before the next ASSERT, which could otherwise end the test with the bitmap still held.
  V_BitmapFree(&bitmap);
  ASSERT_EQ(load.indexes.size(), static_cast<std::size_t>(kHeight));
  for (std::int32_t i = 0; i < kHeight; ++i) EXPECT_EQ(load.indexes[i], i);
  EXPECT_EQ(load.pixels, pixels);
}

}  // namespace
