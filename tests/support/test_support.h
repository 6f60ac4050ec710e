// Helpers shared by the test suites: temporary files, UTF-16 names, and the check that no
// kernel block, open file or memory file outlives a test.
#ifndef RUDUZU_TEST_SUPPORT_H
#define RUDUZU_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "file_signatures.h"
#include "zazuze.h"
#include "zazuze_test_hooks.h"

// Checks our kernel's answer to an operation whose result the contract leaves open; over the
// strict kernel the operation runs and its answer (0) is not looked at.
#define EXPECT_KERNEL_ANSWER(call, expected) \
  do {                                       \
    if (testsupport::kStrictKernel) {        \
      (void)(call);                          \
    } else {                                 \
      EXPECT_EQ(call, expected);             \
    }                                        \
  } while (0)

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// True in the suites built over the strict kernel (tests/kernel_strict), which answers 0
// wherever the contract gives the caller nothing: a seek, a close, a table exchange.
#if defined(RUDUZU_STRICT_KERNEL)
inline constexpr bool kStrictKernel = true;
#else
inline constexpr bool kStrictKernel = false;
#endif

// The file's position, as the routines beneath the kernel stand: a seek of 0 from the
// current position through the file's own table. Exact for an unbuffered kernel (the strict
// one); ours may have read ahead, and answers its own seek with the position instead.
inline std::int64_t Position(FileHandle file) {
  if (!kStrictKernel) return V_FileSeek(file, 0, 0, SEEK_ORIGIN_CURRENT);
  IORoutineTable own{};
  V_GetIORoutines(&own, sizeof own, 0, 0);
  V_SwapHandleIORoutines(file, &own);
  IORoutineTable back = own;
  V_SwapHandleIORoutines(file, &back);
  const IORoutineEntry& seek = own.entries[IO_ROUTINE_SEEK];
  return reinterpret_cast<IoSeekRoutine>(seek.routine)(V_GetIOHandle(file), 0, 0,
                                                       SEEK_ORIGIN_CURRENT, seek.routineData);
}

inline std::u16string U16(const std::string& text) {
  // Test names are ASCII; anything else is widened byte by byte.
  return std::u16string(text.begin(), text.end());
}

inline Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A directory of its own for each test, removed afterwards.
class TempDir {
 public:
  TempDir() : path_(MakeDirectory()) {}
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string file = Path(name);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  std::string Write(const std::string& name, const std::string& text) const {
    return Write(name, ToBytes(text));
  }

 private:
  static std::filesystem::path MakeDirectory() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
#if defined(_WIN32)
    // No mkdtemp here: random names until one is new.
    std::random_device random;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
      const std::filesystem::path path = base / ("ruduzu-test-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(path, error)) return path;
    }
    std::abort();
#else
    std::string pattern = (base / "ruduzu-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()) == nullptr) std::abort();
    return buffer.data();
#endif
  }
  static constexpr int kMaxAttempts = 100;

  std::filesystem::path path_;
};

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens a file through the kernel for reading.
inline FileHandle OpenForRead(const std::string& path) {
  const std::u16string name = U16(path);
  return V_FileOpen(name.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ);
}

// Fails the test that leaves a block, a file or a memory file behind, and clears the hooks.
class LeakCheck : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { ZzTest_Reset(); }
  void OnTestEnd(const testing::TestInfo& info) override {
    ZzTest_Reset();
    const std::int32_t blocks = ZzTest_LiveBlocks();
    const std::int32_t files = ZzTest_OpenFiles();
    const std::int32_t memfiles = ZzTest_LiveMemFiles();
    const std::int32_t bitmaps = ZzTest_LiveBitmaps();
    if (blocks != 0 || files != 0 || memfiles != 0 || bitmaps != 0) {
      std::fprintf(stderr, "%s.%s left %d blocks, %d files, %d memory files, %d bitmaps\n",
                   info.test_suite_name(), info.name(), blocks, files, memfiles, bitmaps);
      std::fflush(stderr);
      std::_Exit(3);  // a leak on one road must not hide behind a passing test
    }
  }
};

// The section words of a binary EPS header, in the header's order.
struct SectionWords {
  std::uint32_t psOffset = 0, psLength = 0, wmfOffset = 0, wmfLength = 0, tiffOffset = 0,
                tiffLength = 0;
};

// The 30-byte binary EPS header naming the given sections (the checksum, never read, 0x3412).
inline Bytes BinaryHeader(const SectionWords& w) {
  Bytes header(std::begin(formats::kBinaryEpsSignature), std::end(formats::kBinaryEpsSignature));
  for (std::uint32_t word :
       {w.psOffset, w.psLength, w.wmfOffset, w.wmfLength, w.tiffOffset, w.tiffLength}) {
    for (int shift = 0; shift < 32; shift += 8) header.push_back((word >> shift) & 0xFF);
  }
  header.push_back(0x12);  // checksum, never read
  header.push_back(0x34);
  return header;
}

}  // namespace testsupport

#endif  // RUDUZU_TEST_SUPPORT_H
