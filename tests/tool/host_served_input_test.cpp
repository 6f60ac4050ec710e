// The served input: every read open of its name reads the one source through a cursor of
// its own, everything else reaches the table that served before, the kernel's memory files
// included, and files left open when it goes read as failing. A file source gives the file's
// bytes wherever a read falls against the head it keeps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/kernel_guards.h"
#include "system/input_source.h"
#include "system/served_input.h"
#include "test_support.h"
#include "zazuze.h"
#include "zazuze_test_hooks.h"

namespace {

using testsupport::TempDir;

std::string ReadAll(FileHandle file) {
  std::string out;
  char buffer[7];
  for (std::int32_t got; (got = V_FileRead(file, buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

// Reads inside the head a file source keeps, across its end, past it, and at the file's end,
// for files shorter and longer than the head, in an order that reads the head first or not.
TEST(FileSource, ReadsGiveTheFilesBytesInsideAndOutsideTheHeadKept) {
  constexpr std::uint64_t kHead = 64 * 1024;
  struct Read {
    std::uint64_t offset;
    std::uint32_t count;
  };
  for (const std::uint64_t size : {std::uint64_t{10}, kHead - 1, kHead, 3 * kHead + 5}) {
    std::string bytes(size, '\0');
    for (std::uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    TempDir dir;
    const std::string path = dir.Write("file.bin", bytes);
    for (const bool farFirst : {false, true}) {
      std::unique_ptr<host::FileSource> source;
      ASSERT_TRUE(host::FileSource::Open(path, &source).ok());
      ASSERT_NE(source, nullptr);
      std::vector<Read> reads = {{0, 4096},        {0, 65536},    {100, 30}, {kHead - 10, 10},
                                 {kHead - 10, 20}, {kHead, 100},  {5, 0},    {size, 8},
                                 {size - 3, 8},    {2 * kHead, 7}};
      if (farFirst) reads.insert(reads.begin(), Read{kHead + 1, 16});
      for (const Read& read : reads) {
        std::string got(read.count, '\0');
        const std::int64_t n = source->ReadAt(read.offset, got.data(), read.count);
        const std::string expected =
            read.offset < size ? bytes.substr(read.offset, read.count) : std::string();
        ASSERT_EQ(n, static_cast<std::int64_t>(expected.size()))
            << size << " bytes, at " << read.offset << ", " << read.count;
        EXPECT_EQ(got.substr(0, expected.size()), expected)
            << size << " bytes, at " << read.offset << ", " << read.count;
      }
    }
  }
}

TEST(ServedInput, EachOpenOfTheNameReadsTheSourceFromItsOwnPosition) {
  const std::string text = "%!PS-Adobe-3.0 EPSF-3.0\nthe served bytes\n";
  host::MemorySource source(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const host::ServedInput served(u"served.eps", source);
  const zazuze::File first = zazuze::File::ForReading(u"served.eps");
  const zazuze::File second = zazuze::File::ForReading(u"served.eps");
  ASSERT_TRUE(first.IsOpen() && second.IsOpen());
  char four[4];
  ASSERT_EQ(V_FileRead(first.Get(), four, 4), 4);
  EXPECT_EQ(ReadAll(second.Get()), text);
  EXPECT_EQ(ReadAll(first.Get()), text.substr(4));
  EXPECT_EQ(V_FileSeek(first.Get(), 0, 0, SEEK_ORIGIN_END), static_cast<std::int64_t>(text.size()));
  EXPECT_EQ(V_FileSeek(first.Get(), 6, 0, SEEK_ORIGIN_START), 6);
  ASSERT_EQ(V_FileRead(first.Get(), four, 4), 4);
  EXPECT_EQ(std::string(four, 4), text.substr(6, 4));
  EXPECT_EQ(V_FileWrite(first.Get(), "x", 1), 0) << "a served input is read only";
}

TEST(ServedInput, OtherNamesAndTheKernelsMemoryFilesPassThrough) {
  TempDir dir;
  const std::string other = dir.Write("other.eps", "another file");
  const std::string served = "served";
  host::MemorySource source(reinterpret_cast<const std::uint8_t*>(served.data()), served.size());
  const host::ServedInput input(u"Memory input", source);
  const std::u16string otherName(other.begin(), other.end());
  const zazuze::File file = zazuze::File::ForReading(otherName.c_str());
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(ReadAll(file.Get()), "another file");

  const std::string section = "a section handed on";
  const zazuze::MemoryFile memory(section.data(), static_cast<std::uint32_t>(section.size()));
  ASSERT_EQ(memory.Created(), STATUS_SUCCESS);
  const zazuze::File inMemory = zazuze::File::ForReading(u"Memory");
  ASSERT_TRUE(inMemory.IsOpen());
  EXPECT_EQ(ReadAll(inMemory.Get()), section);
}

TEST(ServedInput, AFileLeftOpenReadsAsFailingOnceTheInputHasGone) {
  const std::string text = "bytes";
  host::MemorySource source(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::int32_t openBefore = ZzTest_OpenFiles();
  FileHandle left = INVALID_FILE_HANDLE;
  {
    const host::ServedInput served(u"gone.eps", source);
    left = V_FileOpen(u"gone.eps", FILE_MODE_READ, 0);
    ASSERT_NE(left, INVALID_FILE_HANDLE);
  }
  char byte;
  EXPECT_EQ(V_FileRead(left, &byte, 1), 0);
  EXPECT_EQ(V_FileClose(left), STATUS_SUCCESS);
  EXPECT_EQ(ZzTest_OpenFiles(), openBefore);
  // The table that served before is back: the name opens the system's file of that name.
  EXPECT_EQ(V_FileOpen(u"gone.eps", FILE_MODE_READ, 0), INVALID_FILE_HANDLE);
}

}  // namespace
