// The binary EPS header's sections and the PostScript's DSC comments, read through the kernel.
#include "roads/file_facts.h"

#include "file_signatures.h"
#include "internal/kernel_guards.h"
#include "postscript_start.h"
#include "zazuze.h"

namespace host {
namespace {

constexpr std::uint32_t kSignatureBytes = 4;  // "%!PS"

}  // namespace

bool ReadFileFacts(const std::u16string& name, TextStart textStart, FileFacts* facts) {
  *facts = FileFacts{};
  const zazuze::File file = zazuze::File::ForReading(name.c_str());
  if (file.Get() == INVALID_FILE_HANDLE) return false;
  std::uint8_t start[formats::kBinaryHeaderBytes] = {};
  // A file shorter than the header gives a short read, and a failed read a negative count; `have`
  // below turns the latter into 0, so the tests see only bytes that were read.
  const std::int32_t got = V_FileRead(file.Get(), start, formats::kBinaryHeaderBytes);
  // Seeking to the end yields the size but leaves the position there, so the section read below
  // has to seek first.
  const std::int64_t size = V_FileSeek(file.Get(), 0, 0, SEEK_ORIGIN_END);
  facts->size = size;
  const std::size_t have = got > 0 ? static_cast<std::size_t>(got) : 0;
  // Only a full header can be binary: ReadBinaryEpsHeader takes no count, so it must not be given
  // a partly filled buffer.
  const bool binary = got == formats::kBinaryHeaderBytes && formats::IsBinaryEps(start, have);
  if (formats::IsPostScriptText(start, have) ||
      (textStart != TextStart::kPostScript && formats::IsPostScriptProgram(start, have)) ||
      (textStart == TextStart::kAnyText && !binary)) {
    facts->postScriptText = true;
    facts->dscRead = size >= 0 && postscript::ScanDscComments(file.Get(), 0, size, &facts->dsc) ==
                                      STATUS_SUCCESS;
  } else if (binary) {
    facts->binary = true;
    const formats::BinaryEpsHeader header = formats::ReadBinaryEpsHeader(start);
    facts->postScript = header.postScript;
    facts->wmf = header.wmf;
    facts->tiff = header.tiff;
    const formats::Section& ps = facts->postScript;
    // With no section, or a size that is unknown, there is nothing to check: the fault stays kNone
    // and dscRead false.
    if (ps.length == 0 || ps.offset == 0 || size < 0) return true;
    // The sum is made in 64 bits, since in 32 an offset of 0xFFFFFFF0 and a length of 0x20 would
    // wrap to 16 and pass. A section may end exactly at the file's end: offset 30 and length 70
    // fit 100 bytes.
    if (static_cast<std::uint64_t>(ps.offset) + ps.length > static_cast<std::uint64_t>(size)) {
      facts->postScriptFault = SectionFault::kPastEnd;
      return true;
    }
    std::uint8_t first[kSignatureBytes] = {};
    // A section shorter than the signature is read only to its own length, so bytes after it
    // cannot complete a "%!PS".
    const std::int32_t read =
        V_FileSeek(file.Get(), ps.offset, 0, SEEK_ORIGIN_START) == std::int64_t{ps.offset}
            ? V_FileRead(file.Get(), first,
                         ps.length < kSignatureBytes ? ps.length : kSignatureBytes)
            : 0;
    if (!formats::IsPostScriptText(first, read > 0 ? static_cast<std::size_t>(read) : 0)) {
      facts->postScriptFault = SectionFault::kNotPostScript;
      return true;
    }
    facts->dscRead = postscript::ScanDscComments(file.Get(), ps.offset, ps.length, &facts->dsc) ==
                     STATUS_SUCCESS;
  }
  return true;
}

}  // namespace host
