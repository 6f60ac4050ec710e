// The PostScript hand-off: the binary EPS file's section as the memory file "Memory", a
// plain EPSF file by its name, the request copy, every failure with everything released;
// and the buffer holder it uses.
#include <gtest/gtest.h>

#include "delegation_fixture.h"
#include "postscript_handoff.h"
#include "vtclasses_.h"

using namespace delegation;
using testsupport::U16;

namespace {

using HandOffTest = SiblingTest;

// The section covers bytes 100 to 1099. In a file of 1500 bytes there are others on both sides, so
// a wrong start or length would show in what is read.
constexpr std::uint32_t kSectionAt = 100, kSectionBytes = 1000;

// A host LoadRequest whose every byte is set, so that the copy can be compared whole.
struct HostLoad {
  FileInfo info{};
  ExtraData extra{};
  std::u16string name;
  LoadRequest request;
  // Byte i gets i * 13 + 1 modulo 256: 1, 14, 27 and so on, with byte 20 wrapping to 5.
  // Neighbouring bytes differ, so a shifted or partial copy shows. Only the name, info and extra
  // pointers are then made real; the other fields are to be copied, not followed.
  explicit HostLoad(const std::string& path) : name(U16(path)) {
    std::memset(&request, 0, sizeof request);
    auto* bytes = reinterpret_cast<std::uint8_t*>(&request);
    for (std::size_t i = 0; i < sizeof request; ++i)
      bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    info.format = EPS_FORMAT_POSTSCRIPT;
    request.fileName = name.c_str();
    request.info = &info;
    request.extra = &extra;
  }
  std::int32_t HandOff() { return eps::PostScriptHandOff(&request); }
};

// The bytes of `seen` equal the host's request except fileName.
void ExpectCopyOfRequest(const FakeSiblingControl& fake, const LoadRequest& host) {
  // Works on the bytes the sibling saved during its call. The copy's address is only compared, not
  // followed, since the copy need not exist once the hand-off has returned.
  LoadRequest seen;
  std::memcpy(&seen, fake.loadRequestBytes, sizeof seen);
  EXPECT_NE(fake.loadRequest, &host);
  EXPECT_NE(seen.fileName, host.fileName);
  // fileName is the one field meant to differ. With the host's value put in, a single memcmp
  // covers all the rest, padding included.
  seen.fileName = host.fileName;
  EXPECT_EQ(std::memcmp(&seen, &host, sizeof seen), 0);
}

TEST_F(HandOffTest, BinarySectionIsReadAsTheMemoryFile) {
  const Bytes content = BinaryEps({.psOffset = kSectionAt, .psLength = kSectionBytes}, 1500,
                                  {{kSectionAt, "%!PS-Adobe-3.0 EPSF-3.0\r\n"}});
  HostLoad host(dir_.Write("f.eps", content));
  FakeSiblingControl& ps = Fake(eps::SIBLING_POSTSCRIPT);
  ps.loadResult = 42;
  // The first read asks for 1100 bytes and should get 1000, the second should get none, and the
  // seek to the end should report the size. Together they show that the sibling sees the section
  // as a whole file.
  SetSteps(ps, {Open(), Read(kSectionBytes + 100), Read(10), Seek(0, SEEK_ORIGIN_END)});
  EXPECT_EQ(host.HandOff(), 42);
  EXPECT_EQ(std::u16string(ps.loadFileName), u"Memory");
  ExpectCopyOfRequest(ps, host.request);
  // Exactly the section's bytes, then the end of its file.
  ASSERT_EQ(ps.readLength, kSectionBytes);
  EXPECT_TRUE(std::equal(ps.readBytes, ps.readBytes + kSectionBytes, content.begin() + kSectionAt));
  EXPECT_EQ(ps.stepResults[2].result, 0);
  EXPECT_KERNEL_ANSWER(ps.stepResults[3].result, kSectionBytes);
  EXPECT_EQ(ZzTest_LiveMemFiles(), 0);
  // A sum of two call counts, zero only if neither of the other siblings was asked.
  EXPECT_EQ(Fake(eps::SIBLING_TIFF).loadCalls + Fake(eps::SIBLING_WMF).loadCalls, 0);
}

TEST_F(HandOffTest, PlainFileIsHandedOnByItsName) {
  const std::string text = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 10 10\r\n";
  HostLoad host(dir_.Write("plain.eps", text));
  FakeSiblingControl& ps = Fake(eps::SIBLING_POSTSCRIPT);
  // Asks for more than the 51 bytes of the text, so that the comparison below also shows where the
  // file ends.
  SetSteps(ps, {Open(), Read(500)});
  EXPECT_EQ(host.HandOff(), 1);
  EXPECT_EQ(std::u16string(ps.loadFileName), host.name);
  ExpectCopyOfRequest(ps, host.request);  // the name in a buffer of its own
  EXPECT_EQ(std::string(ps.readBytes, ps.readBytes + ps.readLength), text);
  EXPECT_EQ(ZzTest_OpenFiles(), 0);
}

TEST_F(HandOffTest, FailuresReleaseEverything) {
  const Bytes section = BinaryEps({.psOffset = kSectionAt, .psLength = kSectionBytes}, 1500);
  // The marker is looked for in the first 30 bytes only. After 26 filler bytes it fills bytes 26
  // to 29 and just fits; after 27 its last letter is byte 30 and it is not found.
  const std::string epsf29 = std::string(26, 'x') + "EPSF" + "\r\nmore";  // ends at byte 29
  const std::string epsf27 = std::string(27, 'x') + "EPSF\r\n";           // starts at byte 27
  const struct {
    const char* name;
    // In the first case EPSF does occur, but at byte 40, past the header. In the zero-byte case it
    // lies within the header, but the search ends at the zero. The cut section has 1099 bytes
    // where 100 + 1000 are needed.
    Bytes content;
    std::int32_t expected;
  } cases[] = {
      {"no EPSF", testsupport::ToBytes("%!PS-Adobe-3.0\r\n%%Title: (a plain page, EPSF later)\r\n"),
       STATUS_INVALID_FORMAT},
      {"EPSF ending at byte 29", testsupport::ToBytes(epsf29), 1},
      {"EPSF starting at byte 27", testsupport::ToBytes(epsf27), STATUS_INVALID_FORMAT},
      {"zero byte before EPSF",
       testsupport::ToBytes(std::string("%!PS") + '\0' + "-EPSF-3.0\r\n" + std::string(20, 'y')),
       STATUS_INVALID_FORMAT},
      {"29 bytes", testsupport::ToBytes(std::string(25, 'x') + "EPSF"), STATUS_FILE_READ},
      {"binary, PostScript offset 0", BinaryEps({.psOffset = 0, .psLength = 10}, 100),
       STATUS_INVALID_FORMAT},
      {"binary, PostScript length 0", BinaryEps({.psOffset = 30, .psLength = 0}, 100),
       STATUS_INVALID_FORMAT},
      {"binary, file ends inside the section", Bytes(section.begin(), section.begin() + 1099),
       STATUS_FILE_READ},
      {"binary, section far beyond the file",
       BinaryEps({.psOffset = 30, .psLength = 0xFFFFFFF0u}, 100), STATUS_FILE_READ},
      {"binary, whole section", section, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Also gives each case fresh call counts; two cases reach the sibling, and each must see
    // exactly one call.
    UseFakes(kComplete);
    HostLoad host(dir_.Write("f.eps", c.content));
    // A block of a section's claimed size would be refused here (-1 instead of -7).
    ZzTest_SetAllocationLimit(eps::kSectionFirstPieceBytes);
    EXPECT_EQ(host.HandOff(), c.expected);
    // The limit is process-wide, so it is lifted before the next case prepares its own file and
    // modules.
    ZzTest_SetAllocationLimit(0);
    EXPECT_EQ(Fake(eps::SIBLING_POSTSCRIPT).loadCalls, c.expected == 1 ? 1 : 0);
    EXPECT_EQ(ZzTest_OpenFiles(), 0);
    EXPECT_EQ(ZzTest_LiveBlocks(), 0);
    EXPECT_EQ(ZzTest_LiveMemFiles(), 0);
  }
  HostLoad absent(dir_.Path("absent.eps"));
  EXPECT_EQ(absent.HandOff(), STATUS_FILE_OPEN);
  // The same host is used again with only its name removed, so the status changes from a failed
  // open to a refused argument.
  absent.request.fileName = nullptr;
  EXPECT_EQ(absent.HandOff(), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(eps::PostScriptHandOff(nullptr), STATUS_INVALID_PARAMETER);
}

// Injects one failure per case. A count of 0 injects nothing, and 1 or 2 picks which allocation or
// read fails: the header is the first read and the section the second.
TEST_F(HandOffTest, ShortReadsAndRefusedBlocks) {
  const std::string binary =
      dir_.Write("b.eps", BinaryEps({.psOffset = kSectionAt, .psLength = kSectionBytes}, 1500));
  const std::string plain =
      dir_.Write("p.eps", "%!PS-Adobe-3.0 EPSF-3.0\r\n" + std::string(40, 'z'));
  const struct {
    const char* name;
    const std::string& path;
    std::int32_t failAllocation, shortRead, expected;
  } cases[] = {
      {"section buffer refused", binary, 1, 0, STATUS_NO_MEMORY},
      {"name buffer refused", plain, 1, 0, STATUS_NO_MEMORY},
      {"header read short", binary, 0, 1, STATUS_FILE_READ},
      {"section read short", binary, 0, 2, STATUS_FILE_READ},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostLoad host(c.path);
    // The order matters: the reset clears what the previous case left, and the failures are armed
    // after it, because a later reset would drop them.
    ZzTest_Reset();
    ZzTest_FailAllocation(c.failAllocation);
    ZzTest_ShortRead(c.shortRead);
    EXPECT_EQ(host.HandOff(), c.expected);
    EXPECT_EQ(ZzTest_OpenFiles(), 0);
    EXPECT_EQ(ZzTest_LiveBlocks(), 0);
    EXPECT_EQ(ZzTest_LiveMemFiles(), 0);
  }
  // Checked once for all cases: the sibling is called only when the whole section or name is in
  // memory.
  EXPECT_EQ(Fake(eps::SIBLING_POSTSCRIPT).loadCalls, 0);
}

TEST_F(HandOffTest, PostScriptSiblingMissing) {
  const std::string binary =
      dir_.Write("b.eps", BinaryEps({.psOffset = kSectionAt, .psLength = kSectionBytes}, 1500));
  const std::string plain =
      dir_.Write("p.eps", "%!PS-Adobe-3.0 EPSF-3.0\r\n" + std::string(40, 'z'));
  // Three ways to lack the entry: no modules at all, no PostScript module, and a PostScript module
  // without fltLoad. All give the same status, for a binary and for a plain file.
  for (const char* folder : {kNoFakes, kNoPostScript, kLacking}) {
    for (const std::string* path : {&binary, &plain}) {
      SCOPED_TRACE(std::string(folder) + " " + *path);
      UseFakes(folder);
      HostLoad host(*path);
      EXPECT_EQ(host.HandOff(), STATUS_PDF_FILTER_MISSING);
      EXPECT_EQ(ZzTest_OpenFiles(), 0);
      EXPECT_EQ(ZzTest_LiveBlocks(), 0);
      EXPECT_EQ(ZzTest_LiveMemFiles(), 0);
      // The section was read into a block (and made a memory file) before the sibling was
      // asked for; the name was copied.
      EXPECT_EQ(ZzTest_AllocationCount(), 1);
    }
  }
}

// A routine table whose open ignores the name and opens one real file, so that names the
// operating system would refuse reach the hand-off.
struct AnyNameOpens {
  // The routines as they were before the swap. OpenTarget calls these, since going through the
  // current table would lead back to itself.
  IORoutineTable inner{};
  std::u16string target;
};

// Drops the requested name and opens the target instead. The object arrives through data, the
// pointer stored beside the routine in the table.
extern "C" std::int32_t HOST_CALL OpenTarget(const char16_t*, std::int32_t mode,
                                             std::int32_t permission, void* data) {
  auto* self = static_cast<AnyNameOpens*>(data);
  const IORoutineEntry& open = self->inner.entries[IO_ROUTINE_OPEN];
  // The inner routine gets its own routineData, not the pointer this function was given, which
  // means nothing to it.
  return reinterpret_cast<IoOpenRoutine>(open.routine)(self->target.c_str(), mode, permission,
                                                       open.routineData);
}

// Chosen: a name of 5000 characters or more gets a buffer sized to it and reaches the
// sibling whole.
TEST_F(HandOffTest, LongNamesReachTheSiblingWhole) {
  AnyNameOpens redirect;
  redirect.target = U16(dir_.Write("p.eps", "%!PS-Adobe-3.0 EPSF-3.0\r\n" + std::string(40, 'z')));
  V_GetIORoutines(&redirect.inner, sizeof(IORoutineTable), 0, 0);
  IORoutineTable table = redirect.inner;
  table.entries[IO_ROUTINE_OPEN] = {reinterpret_cast<GenericRoutine>(&OpenTarget), &redirect};
  // The swap leaves the previous routines in table, so the same call at the end puts them back.
  // Until then redirect must stay alive, because the installed entry points at it.
  V_SwapIORoutines(&table, 0, 0);
  // The lengths lie on both sides of 5000: with its closing zero, a name of 4999 characters takes
  // exactly 5000 units and one of 5000 takes 5001.
  for (std::size_t length : {4998u, 4999u, 5000u, 6000u}) {
    SCOPED_TRACE(length);
    FakeSiblingControl& ps = Fake(eps::SIBLING_POSTSCRIPT);
    ps = FakeSiblingControl{};
    HostLoad host("");
    host.name = std::u16string(length, u'n');
    // Assigning the long name may give the string new storage, so the pointer set by the
    // constructor has to be renewed.
    host.request.fileName = host.name.c_str();
    // An expectation and not an assertion, so that a failure does not leave the test before the
    // routines are swapped back.
    EXPECT_EQ(host.HandOff(), 1);
    EXPECT_EQ(std::u16string(ps.loadFileName), host.name);
  }
  V_SwapIORoutines(&table, 0, 0);
}

TEST(BufferHolder, OwnsItsBlockUntilReleased) {
  {
    V_BufferHolder holder(100);
    ASSERT_NE(holder.Buffer(), nullptr);
    // Writes the last byte asked for, so the block has to be at least 100 bytes long.
    holder.Buffer()[99] = 1;
    EXPECT_EQ(ZzTest_LiveBlocks(), 1);
    holder.Release();
    EXPECT_EQ(holder.Buffer(), nullptr);
    EXPECT_EQ(ZzTest_LiveBlocks(), 0);
    holder.Release();  // releasing an empty holder does nothing
  }
  {
    // No Release here: the destructor has to free the block at the end of this scope.
    V_BufferHolder holder(100);
    EXPECT_EQ(ZzTest_LiveBlocks(), 1);
  }
  EXPECT_EQ(ZzTest_LiveBlocks(), 0);
  // A refused block is reported by a null Buffer, not by an exception, so users of the holder must
  // check it after construction.
  ZzTest_FailAllocation(1);
  V_BufferHolder refused(100);
  EXPECT_EQ(refused.Buffer(), nullptr);
}

}  // namespace
