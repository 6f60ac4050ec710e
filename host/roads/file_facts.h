// What the host reads of an EPS file itself, without the module and without rendering: the
// binary EPS header's sections and the DSC comments of the PostScript (header and trailer).
#ifndef RUDUZU_FILE_FACTS_H
#define RUDUZU_FILE_FACTS_H

#include <cstdint>
#include <string>

#include "binary_eps_header.h"
#include "dsc_comments.h"

namespace host {

// Why a binary file's declared PostScript section cannot be its PostScript.
enum class SectionFault {
  kNone,           // absent, or in the file and beginning with "%!PS"
  kPastEnd,        // offset + length lies beyond the file's end
  kNotPostScript,  // in the file, but its first bytes are not "%!PS"
};

struct FileFacts {
  std::int64_t size = -1;       // bytes in the file; -1 when unknown
  bool binary = false;          // begins with the binary EPS signature
  bool postScriptText = false;  // begins with "%!PS" (or "%!", "%%!" when programs are taken)
  formats::Section postScript, wmf, tiff;              // of a binary file; length 0: absent
  SectionFault postScriptFault = SectionFault::kNone;  // of a binary file's PostScript section
  bool dscRead = false;  // the PostScript (the whole text, or the binary's section) was read
  postscript::DscComments dsc;
};

// Reads the first 30 bytes and the DSC comments of the PostScript through the kernel; with
// anyProgram, text that begins "%!" or "%%!" counts as PostScript text too. False when the
// file cannot be opened; every fact found is kept otherwise.
bool ReadFileFacts(const std::u16string& name, bool anyProgram, FileFacts* facts);

}  // namespace host

#endif  // RUDUZU_FILE_FACTS_H
