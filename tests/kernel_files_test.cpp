// The kernel's files: buffered reads and writes, seeks, routine-table exchanges, memory
// files and memory blocks, as the filters rely on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#if defined(__linux__)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host_reasons.h"
#include "test_support.h"
#include "zazuze.h"
#include "zazuze_test_hooks.h"

using testsupport::Bytes;
using testsupport::OpenForRead;
using testsupport::TempDir;
using testsupport::U16;

namespace {

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  std::mt19937 random(7);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::int64_t Tell(FileHandle file) {
  return V_FileSeek(file, 0, 0, SEEK_ORIGIN_CURRENT);
}

TEST(KernelFiles, OneByteReadsCostNoSystemCallPerByte) {
  TempDir dir;
  const Bytes data = Pattern(1 << 20);
  const FileHandle file = OpenForRead(dir.Write("big.bin", data));
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  ZzTest_Reset();
  Bytes back;
  std::uint8_t byte;
  while (V_FileRead(file, &byte, 1) == 1) back.push_back(byte);
  EXPECT_EQ(back, data);
  EXPECT_LE(ZzTest_SystemReads(), 200);
  EXPECT_EQ(V_FileClose(file), STATUS_SUCCESS);
}

TEST(KernelFiles, ReadsStayExactAcrossSeeks) {
  TempDir dir;
  const Bytes data = Pattern(300000);
  const FileHandle file = OpenForRead(dir.Write("seek.bin", data));
  std::mt19937 random(11);
  std::int64_t position = 0;
  for (int step = 0; step < 2000; ++step) {
    const int action = static_cast<int>(random() % 4);
    if (action == 0) {
      position = random() % data.size();
      EXPECT_EQ(V_FileSeek(file, static_cast<std::uint32_t>(position), 0, SEEK_ORIGIN_START),
                position);
    } else if (action == 1) {
      const std::int64_t delta = static_cast<std::int64_t>(random() % 200) - 100;
      if (position + delta < 0) continue;
      const auto bits = static_cast<std::uint64_t>(delta);
      position += delta;
      EXPECT_EQ(V_FileSeek(file, static_cast<std::uint32_t>(bits),
                           static_cast<std::int32_t>(bits >> 32), SEEK_ORIGIN_CURRENT),
                position);
    } else {
      const std::uint32_t count = static_cast<std::uint32_t>(random() % (action == 2 ? 8 : 70000));
      Bytes chunk(count);
      const std::int32_t got = V_FileRead(file, chunk.data(), count);
      const std::int64_t expected =
          std::max<std::int64_t>(0, std::min<std::int64_t>(count, data.size() - position));
      ASSERT_EQ(got, expected);
      EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + got, data.begin() + position));
      position += got;
    }
    ASSERT_EQ(Tell(file), position);
  }
  EXPECT_EQ(V_FileSeek(file, 0, 0, SEEK_ORIGIN_END), static_cast<std::int64_t>(data.size()));
  V_FileClose(file);
}

// A read larger than the buffer, after part of the buffer was read, goes past the buffer
// to the routines: a seek back a few bytes then reads the file, not the buffer's old bytes.
TEST(KernelFiles, ASeekBackAfterAReadPastTheBufferReadsTheFile) {
  TempDir dir;
  const Bytes data = Pattern(400000);
  const FileHandle file = OpenForRead(dir.Write("past.bin", data));
  Bytes chunk(200000);
  ASSERT_EQ(V_FileRead(file, chunk.data(), 100), 100);
  ASSERT_EQ(V_FileRead(file, chunk.data(), 200000), 200000);
  const auto back = static_cast<std::uint64_t>(std::int64_t{-10});
  ASSERT_EQ(V_FileSeek(file, static_cast<std::uint32_t>(back),
                       static_cast<std::int32_t>(back >> 32), SEEK_ORIGIN_CURRENT),
            200090);
  ASSERT_EQ(V_FileRead(file, chunk.data(), 10), 10);
  EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + 10, data.begin() + 200090));
  EXPECT_EQ(V_FileClose(file), STATUS_SUCCESS);
}

// After a table exchange (which gives unread bytes back and lands pending writes), the
// routine-level position of a platform file is the logical one, where a test can see it.
void ExpectHandleAt(FileHandle file, std::int64_t position) {
  IORoutineTable table;
  ASSERT_EQ(V_GetIORoutines(&table, sizeof table, 0, 0), STATUS_SUCCESS);
  ASSERT_EQ(V_SwapHandleIORoutines(file, &table), STATUS_SUCCESS);
  ASSERT_EQ(V_SwapHandleIORoutines(file, &table), STATUS_SUCCESS);
#if defined(__linux__)
  EXPECT_EQ(::lseek(V_GetIOHandle(file), 0, SEEK_CUR), position);
#endif
  // After an exchange the kernel counts positions afresh; a seek makes it know them again.
  EXPECT_EQ(V_FileSeek(file, static_cast<std::uint32_t>(position),
                       static_cast<std::int32_t>(position >> 32), SEEK_ORIGIN_START),
            position);
}

// Large reads in a row are read ahead on a thread of the file's own: every other call still
// sees the file exactly where the reads left it, and the routines' own position agrees
// after an exchange.
TEST(KernelFiles, ReadsAheadStayExactAcrossEveryOtherCall) {
  TempDir dir;
  const Bytes data = Pattern(24 << 20);
  const FileHandle file = OpenForRead(dir.Write("ahead.bin", data));
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  std::mt19937 random(5);
  std::int64_t position = 0;
  const std::int64_t size = static_cast<std::int64_t>(data.size());
  for (int step = 0; step < 400; ++step) {
    const int action = static_cast<int>(random() % 10);
    if (action == 0) {
      position = random() % data.size();
      ASSERT_EQ(V_FileSeek(file, static_cast<std::uint32_t>(position), 0, SEEK_ORIGIN_START),
                position);
    } else if (action == 1) {
      ASSERT_EQ(Tell(file), position);
      ExpectHandleAt(file, position);
    } else {
      // Runs of 256 KiB pieces or of the loader's 32 KiB reads (each read ahead once the run
      // is long enough), some reads of other sizes, some small.
      std::uint32_t count = 256 * 1024;
      int reads = 1;
      if (action == 2) count = static_cast<std::uint32_t>(random() % 100);
      if (action == 3) count = 64 * 1024 + static_cast<std::uint32_t>(random() % (2 << 20));
      if (action == 4) {
        count = 32 * 1024 - static_cast<std::uint32_t>(random() % 2);
        reads = 1 + static_cast<int>(random() % 80);
      }
      for (int r = 0; r < reads; ++r) {
        Bytes chunk(count);
        const std::int32_t got = V_FileRead(file, chunk.data(), count);
        const std::int64_t expected =
            std::max<std::int64_t>(0, std::min<std::int64_t>(count, size - position));
        ASSERT_EQ(got, expected) << "step " << step;
        ASSERT_TRUE(std::equal(chunk.begin(), chunk.begin() + got, data.begin() + position))
            << "step " << step;
        position += got;
      }
    }
  }
  // To the end and past it.
  Bytes rest(size - position + 10);
  ASSERT_EQ(V_FileRead(file, rest.data(), static_cast<std::uint32_t>(rest.size())),
            size - position);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end() - 10, data.begin() + position));
  EXPECT_EQ(V_FileRead(file, rest.data(), 1), 0);
  EXPECT_EQ(V_FileSeek(file, 0, 0, SEEK_ORIGIN_END), size);
  EXPECT_EQ(V_FileClose(file), STATUS_SUCCESS);
}

// Writes are written behind, a megabyte at a time, once a file has grown large:
// seeks, reads and handle requests in between still find every byte where it was written.
TEST(KernelFiles, WritesBehindLandInOrderAmongSeeksAndReads) {
  TempDir dir;
  const std::string path = dir.Path("behind.bin");
  const std::u16string name = U16(path);
  const FileHandle file = V_FileOpen(name.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE);
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  const Bytes source = Pattern(1 << 20);
  Bytes model;
  std::int64_t position = 0;
  std::mt19937 random(3);
  for (int step = 0; step < 3000; ++step) {
    const int action = static_cast<int>(random() % 100);
    if (action == 0 && !model.empty()) {
      position = random() % model.size();
      ASSERT_EQ(V_FileSeek(file, static_cast<std::uint32_t>(position), 0, SEEK_ORIGIN_START),
                position);
    } else if (action == 1 && !model.empty()) {
      const std::uint32_t count = static_cast<std::uint32_t>(random() % 5000);
      Bytes chunk(count);
      const std::int32_t got = V_FileRead(file, chunk.data(), count);
      const std::int64_t expected = std::min<std::int64_t>(count, model.size() - position);
      ASSERT_EQ(got, expected) << "step " << step;
      ASSERT_TRUE(std::equal(chunk.begin(), chunk.begin() + got, model.begin() + position));
      position += got;
    } else if (action == 2) {
      ExpectHandleAt(file, position);
    } else {
      // Lines of the writer's size, now and then a piece larger than a buffer.
      const std::uint32_t count =
          action == 3 ? 1500000 : 100 + static_cast<std::uint32_t>(random() % 60);
      const std::size_t from = random() % (source.size() - 4000);
      Bytes piece(count);
      for (std::uint32_t i = 0; i < count; ++i) piece[i] = source[(from + i) % source.size()];
      ASSERT_EQ(V_FileWrite(file, piece.data(), count), static_cast<std::int32_t>(count));
      if (static_cast<std::int64_t>(model.size()) < position + count)
        model.resize(position + count);
      std::copy(piece.begin(), piece.end(), model.begin() + position);
      position += count;
    }
  }
  ASSERT_GT(model.size(), 4u << 20);
  EXPECT_EQ(V_FileClose(file), STATUS_SUCCESS);
  EXPECT_EQ(testsupport::ReadFileBytes(path), model);
}

#if defined(__linux__)
// Every byte a write accepts has its room on the disk already, written behind or not: the
// file's blocks always cover what was accepted.
TEST(KernelFiles, EveryAcceptedByteHasItsRoomReserved) {
  TempDir dir;
  const std::string path = dir.Path("room.bin");
  const std::u16string name = U16(path);
  const FileHandle file = V_FileOpen(name.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE);
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  const std::string line(122, 'r');
  std::int64_t accepted = 0;
  for (int i = 0; i < 80000; ++i) {
    ASSERT_EQ(V_FileWrite(file, line.data(), 122), 122);
    accepted += 122;
    if (i % 500 == 0) {
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      ASSERT_GE(static_cast<std::int64_t>(st.st_blocks) * 512, accepted) << "line " << i;
    }
  }
  EXPECT_EQ(V_FileClose(file), STATUS_SUCCESS);
}

// A write behind that cannot land (here the process's file size limit, past which the
// reservation still succeeds) fails a later write and the close: no save is reported whole.
TEST(KernelFiles, AWriteBehindThatCannotLandFailsALaterWriteAndTheClose) {
  TempDir dir;
  const std::u16string name = U16(dir.Path("limited.bin"));
  const FileHandle file = V_FileOpen(name.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE);
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 6 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string line(122, 'e');
  bool cameUpShort = false;
  for (int i = 0; i < 80000 && !cameUpShort; ++i) {
    cameUpShort = V_FileWrite(file, line.data(), 122) != 122;
  }
  const std::int32_t closed = V_FileClose(file);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_TRUE(cameUpShort);
  EXPECT_EQ(closed, STATUS_FILE_WRITE);
  // Said by the system to the thread that wrote behind, and still reported.
  EXPECT_EQ(V_TakeFailureReason(nullptr, 0), REASON_FILE_TOO_LARGE);
}
#endif

TEST(KernelFiles, OpenFailsForMissingFilesAndDirectories) {
  TempDir dir;
  EXPECT_EQ(OpenForRead(dir.Path("absent")), INVALID_FILE_HANDLE);
  EXPECT_EQ(OpenForRead(dir.Path("")), INVALID_FILE_HANDLE);
  EXPECT_EQ(V_FileOpen(nullptr, FILE_MODE_READ, FILE_PERMISSION_READ), INVALID_FILE_HANDLE);
  const char16_t unpaired[] = {u'/', 0xD800, u'x', 0};
  EXPECT_EQ(V_FileOpen(unpaired, FILE_MODE_READ, FILE_PERMISSION_READ), INVALID_FILE_HANDLE);
  EXPECT_EQ(V_FileRead(12345, nullptr, 0), -1);
  EXPECT_EQ(V_FileClose(12345), STATUS_INVALID_PARAMETER);
}

TEST(KernelFiles, CreateTruncatesAndBufferedWritesLand) {
  TempDir dir;
  const std::string path = dir.Write("out.txt", std::string(5000, 'x'));
  const std::u16string name = U16(path);
  const FileHandle file = V_FileOpen(name.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE);
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  ZzTest_Reset();
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "line " + std::to_string(i) + "\r\n";
    ASSERT_EQ(V_FileWrite(file, line.data(), static_cast<std::uint32_t>(line.size())),
              static_cast<std::int32_t>(line.size()));
    expected += line;
  }
#if !defined(_WIN32)
  // Held in the buffer, their room reserved first. (A Windows file system that cannot
  // reserve, as under wine, has its files written through.)
  EXPECT_LT(ZzTest_SystemWrites(), 20);
#endif
  EXPECT_EQ(V_FileClose(file), STATUS_SUCCESS);
  EXPECT_EQ(testsupport::ReadFileBytes(path), testsupport::ToBytes(expected));
}

#if !defined(_WIN32)
TEST(KernelFiles, WritesNeverFollowALinkAtTheEndOfTheName) {
  TempDir dir;
  const std::string victim = dir.Write("victim.txt", "precious");
  std::filesystem::create_symlink(victim, dir.Path("link.txt"));
  const std::u16string link = U16(dir.Path("link.txt"));
  EXPECT_EQ(V_FileOpen(link.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE),
            INVALID_FILE_HANDLE);
  EXPECT_EQ(testsupport::ReadFileBytes(victim), testsupport::ToBytes("precious"));
  const FileHandle read = V_FileOpen(link.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ);
  ASSERT_NE(read, INVALID_FILE_HANDLE);  // reading through a link is the user's choice
  V_FileClose(read);
}
#endif

TEST(KernelFiles, AFileOpenForWritingCanBeReadAlongside) {
  TempDir dir;
  const std::u16string name = U16(dir.Path("shared.txt"));
  const FileHandle writer = V_FileOpen(name.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE);
  ASSERT_NE(writer, INVALID_FILE_HANDLE);
  EXPECT_EQ(V_FileWrite(writer, "0123456789", 10), 10);
  ASSERT_EQ(V_FileSeek(writer, 0, 0, SEEK_ORIGIN_CURRENT), 10);  // flushed to the routines
  const FileHandle first = V_FileOpen(name.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ);
  const FileHandle second = V_FileOpen(name.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ);
  ASSERT_NE(first, INVALID_FILE_HANDLE);
  ASSERT_NE(second, INVALID_FILE_HANDLE);
  char buffer[10];
  EXPECT_EQ(V_FileRead(first, buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(V_FileClose(second), STATUS_SUCCESS);
  EXPECT_EQ(V_FileClose(first), STATUS_SUCCESS);
  EXPECT_EQ(V_FileClose(writer), STATUS_SUCCESS);
}

TEST(KernelFiles, NamesBeyondAsciiReachTheFileSystemWhole) {
  TempDir dir;
  // Two-byte, three-byte and surrogate-pair characters.
  const std::u16string leaf = u"bild-\u00E9\u65E5-\U0001F600.txt";
  const std::u16string name = U16(dir.Path("")) + leaf;
  const FileHandle file = V_FileOpen(name.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE);
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  EXPECT_EQ(V_FileWrite(file, "abc", 3), 3);
  EXPECT_EQ(V_FileClose(file), STATUS_SUCCESS);
  const std::filesystem::path expected = std::filesystem::path(dir.Path("")) / leaf;
  EXPECT_EQ(std::filesystem::file_size(expected), 3u);
  const FileHandle again = V_FileOpen(name.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ);
  ASSERT_NE(again, INVALID_FILE_HANDLE);
  V_FileClose(again);
}

// A device that can hold no byte cannot reserve room either: it is written through, so
// the very write whose bytes cannot land comes up short, small or large.
TEST(KernelFiles, WritesThatCannotLandComeUpShortAtOnce) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs a device that refuses every write (/dev/full)";
#endif
  const std::u16string full = u"/dev/full";
  FileHandle file = V_FileOpen(full.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE);
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  V_TakeFailureReason(nullptr, 0);
  EXPECT_LT(V_FileWrite(file, "abc", 3), 1);
  // What the system said is left for the host, outside the filters' contract.
  EXPECT_EQ(V_TakeFailureReason(nullptr, 0), REASON_NO_SPACE);
  const Bytes block(40000, 'a');
  EXPECT_LT(V_FileWrite(file, block.data(), 40000), 1);
  EXPECT_EQ(V_FileClose(file), STATUS_FILE_WRITE);
  EXPECT_EQ(V_TakeFailureReason(nullptr, 0), REASON_NO_SPACE);
}

// The room reserved ahead of the writes is given back at the close: a small file takes
// the disk blocks its bytes need, not the reservation's.
TEST(KernelFiles, AClosedFileKeepsNoReservedRoom) {
#if !defined(__linux__)
  GTEST_SKIP() << "reservation is Linux's fallocate";
#else
  TempDir dir;
  const std::string path = dir.Path("small.bin");
  const std::u16string name = U16(path);
  const FileHandle file = V_FileOpen(name.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE);
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  ASSERT_EQ(V_FileWrite(file, "0123456789", 10), 10);
  EXPECT_EQ(V_FileClose(file), STATUS_SUCCESS);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 10);
  EXPECT_LE(st.st_blocks * 512, 16 * 1024);
#endif
}

TEST(KernelFiles, InjectedShortReadsAndWrites) {
  TempDir dir;
  const std::string path = dir.Write("ten.bin", "0123456789");
  FileHandle file = OpenForRead(path);
  char buffer[10];
  ZzTest_ShortRead(2);
  EXPECT_EQ(V_FileRead(file, buffer, 4), 4);
  EXPECT_EQ(V_FileRead(file, buffer, 4), 3);
  EXPECT_EQ(V_FileRead(file, buffer, 4), 3);  // 7 consumed before: "789"
  EXPECT_EQ(std::string(buffer, 3), "789");
  V_FileClose(file);

  const std::u16string name = U16(dir.Path("w.bin"));
  file = V_FileOpen(name.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE);
  ZzTest_ShortWrite(1);
  EXPECT_EQ(V_FileWrite(file, "abcd", 4), 3);
  EXPECT_EQ(V_FileWrite(file, "ef", 2), 2);
  V_FileClose(file);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.Path("w.bin")), testsupport::ToBytes("abcef"));
}

// A routine table over the default one that records the seeks its routines see.
struct Recorder {
  IORoutineTable inner;
  std::vector<std::pair<std::int64_t, std::int32_t>> seeks;
  int opens = 0;
  int closes = 0;
};

extern "C" std::int64_t HOST_CALL RecordingSeek(std::int32_t handle, std::uint32_t low,
                                                std::int32_t high, std::int32_t origin,
                                                void* data) {
  auto* recorder = static_cast<Recorder*>(data);
  recorder->seeks.emplace_back(
      static_cast<std::int64_t>(
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low),
      origin);
  const IORoutineEntry& seek = recorder->inner.entries[IO_ROUTINE_SEEK];
  return reinterpret_cast<IoSeekRoutine>(seek.routine)(handle, low, high, origin, seek.routineData);
}

extern "C" std::int32_t HOST_CALL RecordingOpen(const char16_t* name, std::int32_t mode,
                                                std::int32_t permission, void* data) {
  auto* recorder = static_cast<Recorder*>(data);
  ++recorder->opens;
  const IORoutineEntry& open = recorder->inner.entries[IO_ROUTINE_OPEN];
  return reinterpret_cast<IoOpenRoutine>(open.routine)(name, mode, permission, open.routineData);
}

extern "C" std::int32_t HOST_CALL RecordingClose(std::int32_t handle, void* data) {
  auto* recorder = static_cast<Recorder*>(data);
  ++recorder->closes;
  const IORoutineEntry& close = recorder->inner.entries[IO_ROUTINE_CLOSE];
  return reinterpret_cast<IoCloseRoutine>(close.routine)(handle, close.routineData);
}

IORoutineTable RecordingTable(Recorder* recorder) {
  V_GetIORoutines(&recorder->inner, sizeof(IORoutineTable), 0, 0);
  IORoutineTable table = recorder->inner;
  table.entries[IO_ROUTINE_SEEK] = {reinterpret_cast<GenericRoutine>(&RecordingSeek), recorder};
  table.entries[IO_ROUTINE_OPEN] = {reinterpret_cast<GenericRoutine>(&RecordingOpen), recorder};
  table.entries[IO_ROUTINE_CLOSE] = {reinterpret_cast<GenericRoutine>(&RecordingClose), recorder};
  return table;
}

bool SameTable(const IORoutineTable& a, const IORoutineTable& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(KernelRoutineTables, SwappingTwiceRestoresTheTableServingEveryOpen) {
  TempDir dir;
  const std::string path = dir.Write("f.bin", "hello");
  IORoutineTable before;
  ASSERT_EQ(V_GetIORoutines(&before, sizeof before, 0, 0), STATUS_SUCCESS);
  Recorder recorder;
  IORoutineTable exchange = RecordingTable(&recorder);
  const IORoutineTable installed = exchange;
  V_SwapIORoutines(&exchange, 0, 0);
  EXPECT_TRUE(SameTable(exchange, before));  // the buffer now holds the table that served
  const FileHandle file = OpenForRead(path);
  EXPECT_EQ(recorder.opens, 1);
  IORoutineTable now;
  V_GetIORoutines(&now, sizeof now, 0, 0);
  EXPECT_TRUE(SameTable(now, installed));
  V_SwapIORoutines(&exchange, 0, 0);
  V_GetIORoutines(&now, sizeof now, 0, 0);
  EXPECT_TRUE(SameTable(now, before));
  EXPECT_TRUE(SameTable(exchange, installed));
  // The file keeps the table it was opened with.
  V_FileClose(file);
  EXPECT_EQ(recorder.closes, 1);
}

TEST(KernelRoutineTables, HandleExchangeGivesBackUnreadBytesFirst) {
  TempDir dir;
  const Bytes data = Pattern(100000);
  const FileHandle file = OpenForRead(dir.Write("f.bin", data));
  std::uint8_t byte[10];
  ASSERT_EQ(V_FileRead(file, byte, 10), 10);  // the kernel has buffered far more
  Recorder recorder;
  IORoutineTable exchange = RecordingTable(&recorder);
  ASSERT_EQ(V_SwapHandleIORoutines(file, &exchange), STATUS_SUCCESS);
  // The routine-level position is the logical one, 10.
  EXPECT_EQ(reinterpret_cast<IoSeekRoutine>(recorder.inner.entries[IO_ROUTINE_SEEK].routine)(
                V_GetIOHandle(file), 0, 0, SEEK_ORIGIN_CURRENT, nullptr),
            10);
  ASSERT_EQ(V_FileRead(file, byte, 1), 1);
  EXPECT_EQ(byte[0], data[10]);
  EXPECT_EQ(Tell(file), 11);
  EXPECT_FALSE(recorder.seeks.empty());
  V_SwapHandleIORoutines(file, &exchange);
  EXPECT_EQ(V_FileClose(file), STATUS_SUCCESS);
  EXPECT_EQ(recorder.closes, 0);  // closed by the restored default table
}

TEST(KernelRoutineTables, PerThreadTables) {
  Recorder recorder;
  IORoutineTable exchange = RecordingTable(&recorder);
  V_SwapIORoutines(&exchange, 0, 0);
  IORoutineTable other{};
  std::thread([&other] { V_GetIORoutines(&other, sizeof other, 0, 0); }).join();
  EXPECT_TRUE(SameTable(other, recorder.inner));
  V_SwapIORoutines(&exchange, 0, 0);
}

TEST(KernelMemoryFiles, MemoryReadsExactlyTheBufferWhileItExists) {
  const std::u16string memory = u"Memory";
  EXPECT_EQ(V_FileOpen(memory.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ), INVALID_FILE_HANDLE);
  const Bytes data = Pattern(1000);
  std::int32_t handle = 0;
  ASSERT_EQ(V_MemFileCreate(&handle, 0, 4, data.data(), 1000), STATUS_SUCCESS);
  const FileHandle file = V_FileOpen(memory.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ);
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  Bytes back(1200);
  EXPECT_EQ(V_FileRead(file, back.data(), 1200), 1000);
  back.resize(1000);
  EXPECT_EQ(back, data);
  EXPECT_EQ(V_FileSeek(file, 0, 0, SEEK_ORIGIN_END), 1000);
  EXPECT_EQ(V_FileSeek(file, 998, 0, SEEK_ORIGIN_START), 998);
  EXPECT_EQ(V_FileRead(file, back.data(), 5), 2);
  EXPECT_EQ(V_MemFileRelease(handle, 0, 0), STATUS_SUCCESS);
  V_FileSeek(file, 0, 0, SEEK_ORIGIN_START);
  EXPECT_EQ(V_FileRead(file, back.data(), 5), 0);  // released: reads as ended
  V_FileClose(file);
  EXPECT_EQ(V_MemFileRelease(handle, 0, 0), STATUS_INVALID_PARAMETER);
}

TEST(KernelMemory, BlocksCountAndInjectedFailures) {
  const std::int32_t live = ZzTest_LiveBlocks();
  void* a = V_MemAlloc(10, 3, __LINE__, "test");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ZzTest_LiveBlocks(), live + 1);
  ZzTest_FailAllocation(2);
  void* b = V_MemAlloc(1, 1, __LINE__, "test");
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(V_MemAlloc(1, 1, __LINE__, "test"), nullptr);
  EXPECT_EQ(V_MemAlloc(0x10000, 0x10000, __LINE__, "test"), nullptr);  // 2^32 bytes
  V_MemFree(a, __LINE__, "test");
  V_MemFree(b, __LINE__, "test");
  V_MemFree(nullptr, __LINE__, "test");
  EXPECT_EQ(ZzTest_LiveBlocks(), live);
}

}  // namespace

namespace {

TEST(KernelFiles, EscapedNameBytesReachTheFileSystemAsThoseBytes) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows names are UTF-16 themselves";
#else
  TempDir dir;
  // "caf\xE9.txt" in Latin-1: the byte 0xE9 is not UTF-8 and travels as U+DCE9.
  const std::u16string name = U16(dir.Path("")) + u"caf\xDCE9.txt";
  const FileHandle file = V_FileOpen(name.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE);
  ASSERT_NE(file, INVALID_FILE_HANDLE);
  EXPECT_EQ(V_FileWrite(file, "abcd", 4), 4);
  EXPECT_EQ(V_FileClose(file), STATUS_SUCCESS);
  EXPECT_EQ(std::filesystem::file_size(dir.Path("caf\xE9.txt")), 4u);
  // Other lone surrogates name nothing.
  const std::u16string bad = U16(dir.Path("")) + u"x\xDC41.txt";
  EXPECT_EQ(V_FileOpen(bad.c_str(), FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE),
            INVALID_FILE_HANDLE);
#endif
}

}  // namespace
