// fltLoad for format 300: hands the PostScript to the PostScript sibling, either the binary
// EPS file's PostScript section as the memory file "Memory", or a plain file by its name.
#include "postscript_handoff.h"

#include <algorithm>
#include <cstring>

#include "binary_eps_header.h"
#include "eps_limits.h"
#include "eps_source.h"
#include "epsf_marker.h"
#include "file_signatures.h"
#include "internal/kernel_guards.h"
#include "sibling_registry.h"
#include "vtclasses_.h"

namespace eps {

namespace {

constexpr char16_t kMemoryFileName[] = u"Memory";

LoadRequest CopyRequest(const LoadRequest& request, const char16_t* fileName) {
  LoadRequest copy;
  std::memcpy(&copy, &request, sizeof(LoadRequest));
  copy.fileName = fileName;
  return copy;
}

// What reading the section into its holder came to.
enum class SectionRead { kWhole, kEndedEarly, kNoMemory };

// The first piece of a section of `length` bytes.
std::uint32_t FirstPiece(std::uint32_t length) {
  return std::min(length, kSectionFirstPieceBytes);
}

// Reads `length` bytes at the file's position into `section`, which holds FirstPiece(length)
// bytes, in pieces that double from there: the holder grows only once a piece has been
// filled, so a section that the file ends inside never costs a block of its claimed size.
// Only the bytes that reads report are relied on: a read that delivers fewer than asked has
// met the end of the file.
SectionRead ReadSection(FileHandle file, std::uint32_t length, V_BufferHolder& section) {
  std::uint32_t capacity = FirstPiece(length);
  std::uint32_t got = 0;
  for (;;) {
    const std::uint32_t asked = capacity - got;
    const std::int32_t n = V_FileRead(file, section.Buffer() + got, asked);
    if (n < 0 || static_cast<std::uint32_t>(n) != asked) return SectionRead::kEndedEarly;
    got = capacity;
    if (got == length) return SectionRead::kWhole;
    capacity = length - capacity > capacity ? 2 * capacity : length;
    if (!section.Grow(capacity, got)) return SectionRead::kNoMemory;
  }
}

std::int32_t HandOffSection(const LoadRequest& request, zazuze::File& file,
                            const std::uint8_t* header) {
  const formats::Section postScript = formats::ReadBinaryEpsHeader(header).postScript;
  const std::uint32_t offset = postScript.offset;
  const std::uint32_t length = postScript.length;
  if (offset == 0 || length == 0) return STATUS_INVALID_FORMAT;
  V_BufferHolder section(FirstPiece(length));
  if (section.Buffer() == nullptr) return STATUS_NO_MEMORY;
  V_FileSeek(file.Get(), offset, 0, SEEK_ORIGIN_START);
  const SectionRead read = ReadSection(file.Get(), length, section);
  file.Close();
  if (read == SectionRead::kNoMemory) return STATUS_NO_MEMORY;
  if (read == SectionRead::kEndedEarly) return STATUS_FILE_READ;

  const zazuze::MemoryFile memory(section.Buffer(), length);
  if (memory.Created() != STATUS_SUCCESS) return memory.Created();
  LoadRequest copy = CopyRequest(request, kMemoryFileName);
  return CallPostScriptLoad(&copy);
}

// Units of `name` before its terminator, or -1 when there is none within the longest name.
std::int64_t NameUnits(const char16_t* name) {
  for (std::uint32_t i = 0; i < kMaxHandOffNameUnits; ++i) {
    if (name[i] == 0) return i;
  }
  return -1;
}

std::int32_t HandOffByName(const LoadRequest& request, zazuze::File& file,
                           const std::uint8_t* header) {
  if (!formats::HasEpsfMarker(header, formats::kBinaryHeaderBytes)) return STATUS_INVALID_FORMAT;
  file.Close();  // the sibling opens the file itself
  // The name buffer holds 5000 wide characters, or the whole name when it is longer: a long
  // name is handed on whole, never cut or overrun.
  const std::int64_t units = NameUnits(request.fileName);
  if (units < 0) return STATUS_INVALID_PARAMETER;
  const auto bufferUnits =
      std::max<std::uint32_t>(kHandOffNameUnits, static_cast<std::uint32_t>(units) + 1);
  const zazuze::Block name(bufferUnits, sizeof(char16_t), kSourceFile);
  if (name.Get() == nullptr) return STATUS_NO_MEMORY;
  std::memcpy(name.Get(), request.fileName, (static_cast<std::size_t>(units) + 1) * 2);
  LoadRequest copy = CopyRequest(request, name.Get<char16_t>());
  return CallPostScriptLoad(&copy);
}

}  // namespace

std::int32_t CallPostScriptLoad(LoadRequest* copy) {
  if (EnsureSiblingLoaded(SIBLING_POSTSCRIPT) == 0) return STATUS_PDF_FILTER_MISSING;
  auto load = SiblingEntry<FilterLoadEntry>(SIBLING_POSTSCRIPT, kEntryLoad);
  if (load == nullptr) return STATUS_PDF_FILTER_MISSING;
  return load(copy);
}

std::int32_t PostScriptHandOff(LoadRequest* request) {
  if (request == nullptr || request->fileName == nullptr) return STATUS_INVALID_PARAMETER;
  zazuze::File file = zazuze::File::ForReading(request->fileName);
  if (!file.IsOpen()) return STATUS_FILE_OPEN;
  std::uint8_t header[formats::kBinaryHeaderBytes];
  if (V_FileRead(file.Get(), header, formats::kBinaryHeaderBytes) != formats::kBinaryHeaderBytes) {
    return STATUS_FILE_READ;
  }
  if (formats::IsBinaryEps(header, sizeof header)) return HandOffSection(*request, file, header);
  return HandOffByName(*request, file, header);
}

}  // namespace eps
