// The host's second look at the module's hex image answer: the data must start on the line
// after the image operator's, and nothing on the operator's logical line may read it
// through a PostScript filter. Otherwise the module has taken something else for its rows
// (a procedure's text, filtered data), and rendering the PostScript gives the true picture.
#ifndef RUDUZU_IMAGE_OPERATOR_LINE_H
#define RUDUZU_IMAGE_OPERATOR_LINE_H

#include <cstdint>
#include <string>

namespace host {

// Empty when the bytes before `dataStart` of the file `name` end with a line end after a line
// that is no hex data, and that line, with the lines before it that open the braces it
// closes, names no filter ("filter", "/ASCIIHexDecode", "/ASCII85Decode", "/FlateDecode",
// "/RunLengthDecode", "/DCTDecode", "/LZWDecode"); otherwise why not, in words. Empty too
// when the file cannot be read there (the module's own load then tells).
std::string DoubtAboutHexData(const std::u16string& name, std::int64_t dataStart);

}  // namespace host

#endif  // RUDUZU_IMAGE_OPERATOR_LINE_H
