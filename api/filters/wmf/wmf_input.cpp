// The metafile probe and reader on the kernel's file operations.
#include "wmf_input.h"

#include <algorithm>
#include <cstdio>

#include "internal/kernel_reads.h"
#include "wmf_limits.h"
#include "zazuze.h"

namespace ravodu {

HeaderProbe ProbeHeader(FileHandle file) {
  if (V_FileSeek(file, 0, 0, SEEK_ORIGIN_START) != 0) return HeaderProbe::kReadFailed;
  std::uint8_t head[6] = {};
  const std::int64_t got = zazuze::ReadUpTo(file, head, sizeof head);
  if (got < 0) return HeaderProbe::kReadFailed;
  if (got < static_cast<std::int64_t>(sizeof head)) return HeaderProbe::kNotWmf;
  const bool placeable = head[0] == 0xD7 && head[1] == 0xCD && head[2] == 0xC6 && head[3] == 0x9A;
  const unsigned type = head[0] | (head[1] << 8);
  const unsigned headerWords = head[2] | (head[3] << 8);
  const unsigned version = head[4] | (head[5] << 8);
  const bool plain =
      (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
  return placeable || plain ? HeaderProbe::kWmf : HeaderProbe::kNotWmf;
}

// The size the metafile's header declares, in bytes, or 0 when the header cannot say.
std::uint64_t DeclaredSize(FileHandle file) {
  std::uint8_t head[22 + 18] = {};
  if (V_FileSeek(file, 0, 0, SEEK_ORIGIN_START) != 0) return 0;
  const std::int64_t got = zazuze::ReadUpTo(file, head, sizeof head);
  const bool placeable = got >= 22 && head[0] == 0xD7 && head[1] == 0xCD;
  const std::size_t at = placeable ? 22 : 0;
  if (got < static_cast<std::int64_t>(at + 18)) return 0;
  const std::uint64_t words = head[at + 6] | (head[at + 7] << 8) |
                              (static_cast<std::uint32_t>(head[at + 8]) << 16) |
                              (static_cast<std::uint32_t>(head[at + 9]) << 24);
  return words < 9 ? 0 : at + 2 * words;
}

std::int32_t ReadMetafile(FileHandle file, std::vector<std::uint8_t>* bytes) {
  // The size the file (or its section window) tells is used when it is known and within the
  // limit: reads past a section are not clipped, and the size keeps the bytes behind it out.
  // A section of size 0, or of no given size that runs on past the limit, falls back on the
  // size the metafile's header declares.
  const std::int64_t told = V_FileSeek(file, 0, 0, SEEK_ORIGIN_END);
  std::uint64_t want = told > 0 ? static_cast<std::uint64_t>(told) : 0;
  if (want == 0 || want > kMaxMetafileBytes) {
    const std::uint64_t declared = DeclaredSize(file);
    if (declared != 0) want = want == 0 ? declared : std::min(want, declared);
  }
  if (want == 0) want = kMaxMetafileBytes;  // read to the end of the data
  if (want > kMaxMetafileBytes) return STATUS_LIMIT_EXCEEDED;
  if (V_FileSeek(file, 0, 0, SEEK_ORIGIN_START) != 0) return STATUS_FILE_READ;
  constexpr std::uint32_t kChunk = 64 * 1024;
  bytes->clear();
  while (bytes->size() < want) {
    const std::size_t before = bytes->size();
    const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunk, want - before));
    bytes->resize(before + step);
    const std::int64_t got = zazuze::ReadUpTo(file, bytes->data() + before, step);
    if (got < 0) return STATUS_FILE_READ;
    bytes->resize(before + static_cast<std::size_t>(got));
    if (got < step) break;
  }
  return STATUS_SUCCESS;
}

}  // namespace ravodu
