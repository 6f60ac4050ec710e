// Fuzz target: a binary EPS header and body (the magic is supplied, the input starts at the
// header's first section word). Runs fltInfo and fltLoad for formats 300, 63 and 64 on it as
// the memory file "Memory" with no sibling reachable, then installs a section window over
// the TIFF section's words and drives seeks, reads and opens through it from the input's
// tail: positions must stay consistent and removal must restore the file's tables.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "eps_entries.h"
#include "file_signatures.h"
#include "fuzz_support.h"
#include "section_window.h"

using fuzzsupport::Require;

namespace {

constexpr const std::uint8_t (&kMagic)[4] = formats::kBinaryEpsSignature;
constexpr std::size_t kMaxWindowOps = 64;
constexpr std::size_t kOpBytes = 6;

void IdentifyAndLoad() {
  FileInfo info{};
  LoadOptions options{};
  InfoRequest request{};
  request.info = &info;
  request.options = &options;
  request.file = V_FileOpen(fuzzsupport::kMemoryName, FILE_MODE_READ, FILE_PERMISSION_READ);
  const std::int32_t identified = fltInfo(&request);
  V_FileClose(request.file);
  Require(identified == STATUS_EPS_NO_SECTION || identified == STATUS_NOT_RECOGNISED ||
          identified == STATUS_NO_MEMORY);
  for (std::int32_t format :
       {EPS_FORMAT_POSTSCRIPT, EPS_FORMAT_TIFF_PREVIEW, EPS_FORMAT_WMF_PREVIEW}) {
    FileInfo loadInfo{};
    loadInfo.format = format;
    LoadRequest load{};
    load.fileName = fuzzsupport::kMemoryName;
    load.info = &loadInfo;
    Require(fltLoad(&load) < 1);  // no sibling can serve it from here
  }
}

IORoutineTable OwnTable(FileHandle file) {
  IORoutineTable table{};
  V_GetIORoutines(&table, sizeof table, 0, 0);
  V_SwapHandleIORoutines(file, &table);
  IORoutineTable back = table;
  V_SwapHandleIORoutines(file, &back);
  return table;
}

void DriveWindow(const std::vector<std::uint8_t>& file, const std::uint8_t* ops,
                 std::size_t opCount) {
  const formats::Section tiff = fuzzsupport::HeaderOf(file.data(), file.size()).tiff;
  const auto start = static_cast<std::int32_t>(tiff.offset);
  const auto length = static_cast<std::int32_t>(tiff.length);
  if (!eps::IsSectionReachable(start, length)) return;
  const FileHandle eps = V_FileOpen(fuzzsupport::kMemoryName, FILE_MODE_READ, FILE_PERMISSION_READ);
  if (eps == INVALID_FILE_HANDLE) return;
  const IORoutineTable before = OwnTable(eps);
  std::uint8_t buffer[256];
  {
    const eps::InstalledSectionWindow window(
        [&](eps::SectionWindow* record) { eps::InstallSectionWindow(eps, start, length, record); });
    for (std::size_t i = 0; i < opCount; ++i) {
      const std::uint8_t* op = ops + i * kOpBytes;
      std::int32_t value;
      std::memcpy(&value, op + 2, sizeof value);
      switch (op[0] % 4) {
        case 0:
          V_FileSeek(eps, static_cast<std::uint32_t>(value), value < 0 ? -1 : 0, op[1] % 4);
          break;
        case 1:
          V_FileRead(eps, buffer, op[1]);
          break;
        case 2: {  // an open of any name shares the file from the section's start
          const FileHandle other = V_FileOpen(u"any name", FILE_MODE_READ, FILE_PERMISSION_READ);
          Require(other != INVALID_FILE_HANDLE);
          Require(V_FileSeek(other, 0, 0, SEEK_ORIGIN_CURRENT) == 0);
          V_FileRead(other, buffer, op[1]);
          Require(V_FileClose(other) == STATUS_SUCCESS);
          break;
        }
        default: {
          const std::int64_t at =
              V_FileSeek(eps, static_cast<std::uint32_t>(value & 0xFFFF), 0, SEEK_ORIGIN_START);
          Require(at == (value & 0xFFFF));
          Require(V_FileSeek(eps, 0, 0, SEEK_ORIGIN_CURRENT) == at);
          break;
        }
      }
    }
  }
  const IORoutineTable after = OwnTable(eps);
  Require(std::memcmp(&before, &after, sizeof before) == 0);
  Require(V_FileSeek(eps, 0, 0, SEEK_ORIGIN_START) == 0);
  Require(V_FileRead(eps, buffer, 4) ==
          static_cast<std::int32_t>(std::min<std::size_t>(4, file.size())));
  Require(V_FileClose(eps) == STATUS_SUCCESS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::StartFuzzing();
  std::vector<std::uint8_t> file(kMagic, kMagic + sizeof kMagic);
  file.insert(file.end(), data, data + size);
  // The window's operations come from the input's tail, after a header's worth of bytes.
  const std::size_t tail = size > 26 ? size - 26 : 0;
  const std::size_t opCount = std::min(kMaxWindowOps, tail / kOpBytes);
  {
    fuzzsupport::MemoryInput input(file.data(), file.size());
    IdentifyAndLoad();
    DriveWindow(file, data + size - opCount * kOpBytes, opCount);
  }
  fuzzsupport::CheckNothingLeft();
  return 0;
}
