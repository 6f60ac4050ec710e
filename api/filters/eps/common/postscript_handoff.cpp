// fltLoad for format 300: hands the PostScript to the PostScript sibling, either the binary
// EPS file's PostScript section as the memory file "Memory", or a plain file by its name.
#include "postscript_handoff.h"

#include <algorithm>
#include <cstring>

#include "sibling_registry.h"
#include "vtclasses_.h"

namespace eps {

namespace {

constexpr char kEpsfMarker[4] = {'E', 'P', 'S', 'F'};
constexpr char16_t kMemoryFileName[] = u"Memory";

LoadRequest CopyRequest(const LoadRequest& request, const char16_t* fileName) {
  LoadRequest copy;
  std::memcpy(&copy, &request, sizeof(LoadRequest));
  copy.fileName = fileName;
  return copy;
}

std::int32_t HandOffSection(const LoadRequest& request, zazuze::File& file,
                            const std::uint8_t* header) {
  const std::uint32_t offset = HeaderWord(header, kPostScriptOffsetAt);
  const std::uint32_t length = HeaderWord(header, kPostScriptLengthAt);
  if (offset == 0 || length == 0) return STATUS_INVALID_FORMAT;
  // A header may claim a section far beyond the file: such a section cannot be read whole,
  // and is refused before a block of its claimed size is allocated.
  const std::int64_t fileEnd = V_FileSeek(file.Get(), 0, 0, SEEK_ORIGIN_END);
  if (fileEnd < 0 || std::uint64_t{offset} + length > static_cast<std::uint64_t>(fileEnd)) {
    return STATUS_FILE_READ;
  }
  V_BufferHolder section(length);
  if (section.Buffer() == nullptr) return STATUS_NO_MEMORY;
  V_FileSeek(file.Get(), offset, 0, SEEK_ORIGIN_START);
  const std::int32_t got = V_FileRead(file.Get(), section.Buffer(), length);
  file.Close();
  if (got < 0 || static_cast<std::uint32_t>(got) != length) return STATUS_FILE_READ;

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
  if (!HasEpsfMarker(header, kHeaderBytes)) return STATUS_INVALID_FORMAT;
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

bool HasEpsfMarker(const std::uint8_t* bytes, std::uint32_t count) {
  const auto* zero = static_cast<const std::uint8_t*>(std::memchr(bytes, 0, count));
  const std::uint32_t text = zero != nullptr ? static_cast<std::uint32_t>(zero - bytes) : count;
  const auto* end = bytes + text;
  return std::search(bytes, end, kEpsfMarker, kEpsfMarker + sizeof kEpsfMarker) != end;
}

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
  std::uint8_t header[kHeaderBytes];
  if (V_FileRead(file.Get(), header, kHeaderBytes) != kHeaderBytes) return STATUS_FILE_READ;
  if (HeaderWord(header, 0) == kBinaryEpsMagic) return HandOffSection(*request, file, header);
  return HandOffByName(*request, file, header);
}

}  // namespace eps
