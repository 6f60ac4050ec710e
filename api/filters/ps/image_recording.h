// The recording pass: the PostScript run once on the null device with image, colorimage and
// imagemask wrapped so that each image the page draws is written to standard output as one
// line, marked with a token the document cannot know.
#ifndef RUZIVO_IMAGE_RECORDING_H
#define RUZIVO_IMAGE_RECORDING_H

#include <string>
#include <string_view>

#include "drawn_images.h"

namespace ruzivo {

// 32 hex digits from the system's random source; empty when it cannot give them.
std::string RecordingToken();

// The PostScript run before the document: it wraps the three operators in userdict (their
// procedures execute-only, so the token inside them cannot be read back), records each image
// once the operator has taken it, with its matrix to default user space, and marks the end of
// the first page.
std::string RecordingProlog(const std::string& token);

enum class RecordLine {
  kOther,    // not a record of this token, or one whose numbers are out of bounds
  kImage,    // an image, in *image
  kPageEnd,  // the first page ended
};

// One line of the pass's output (without its line end): "TOKEN image|colorimage|imagemask
// WIDTH HEIGHT BITS COLOURS A B C D TX TY" or "TOKEN page". The numbers are checked before
// use: sides 1 to kMaxDrawnImageSide, bits 1, 2, 4, 8, 12 or 16, colours 1 to 4, the matrix
// finite and within +-1e9.
RecordLine ParseRecordLine(std::string_view line, std::string_view token, DrawnImage* image);

}  // namespace ruzivo

#endif  // RUZIVO_IMAGE_RECORDING_H
