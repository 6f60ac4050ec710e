// The binary EPS header's sections and the PostScript's DSC comments, read through the kernel.
#include "roads/file_facts.h"

#include <cstring>

#include "internal/kernel_guards.h"
#include "zazuze.h"

namespace host {
namespace {

constexpr std::size_t kBinaryHeaderBytes = 30;
constexpr std::uint8_t kBinaryNumber[4] = {0xC5, 0xD0, 0xD3, 0xC6};

std::uint32_t Little32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

}  // namespace

bool ReadFileFacts(const std::u16string& name, FileFacts* facts) {
  *facts = FileFacts{};
  const zazuze::File file = zazuze::File::ForReading(name.c_str());
  if (file.Get() == INVALID_FILE_HANDLE) return false;
  std::uint8_t start[kBinaryHeaderBytes] = {};
  const std::int32_t got = V_FileRead(file.Get(), start, kBinaryHeaderBytes);
  const std::int64_t size = V_FileSeek(file.Get(), 0, 0, SEEK_ORIGIN_END);
  facts->size = size;
  if (got >= 4 && std::memcmp(start, "%!PS", 4) == 0) {
    facts->postScriptText = true;
    facts->dscRead =
        size >= 0 && ruzivo::ScanDscComments(file.Get(), 0, size, &facts->dsc) == STATUS_SUCCESS;
  } else if (got == static_cast<std::int32_t>(kBinaryHeaderBytes) &&
             std::memcmp(start, kBinaryNumber, 4) == 0) {
    facts->binary = true;
    facts->postScript = {Little32(start + 4), Little32(start + 8)};
    facts->wmf = {Little32(start + 12), Little32(start + 16)};
    facts->tiff = {Little32(start + 20), Little32(start + 24)};
    const EpsSection& ps = facts->postScript;
    if (ps.present() && ps.offset != 0 && size >= 0 &&
        static_cast<std::uint64_t>(ps.offset) + ps.length <= static_cast<std::uint64_t>(size)) {
      facts->dscRead =
          ruzivo::ScanDscComments(file.Get(), ps.offset, ps.length, &facts->dsc) == STATUS_SUCCESS;
    }
  }
  return true;
}

}  // namespace host
