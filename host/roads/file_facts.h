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

// What text counts as PostScript text.
enum class TextStart {
  kPostScript,  // only text that begins "%!PS"
  kProgram,     // "%!" and "%%!" too, whatever follows on the line
  kAnyText,     // any text: the input was taken for PostScript by its name already
};

struct FileFacts {
  std::int64_t size = -1;                              // bytes in the file; -1 when unknown
  bool binary = false;                                 // begins with the binary EPS signature
  bool postScriptText = false;                         // PostScript text, as TextStart takes it
  formats::Section postScript, wmf, tiff;              // of a binary file; length 0: absent
  SectionFault postScriptFault = SectionFault::kNone;  // of a binary file's PostScript section
  bool dscRead = false;  // the PostScript (the whole text, or the binary's section) was read
  postscript::DscComments dsc;
};

// Reads the first 30 bytes and the DSC comments of the PostScript through the kernel; which
// text is PostScript text, `start` says (a binary EPS file is binary whatever it says).
// False when the file cannot be opened; every fact found is kept otherwise.
bool ReadFileFacts(const std::u16string& name, TextStart start, FileFacts* facts);

}  // namespace host

#endif  // RUDUZU_FILE_FACTS_H
