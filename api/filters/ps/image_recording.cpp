// The recording prolog, its token and the parsing of its lines.
#include "image_recording.h"

#include <sys/random.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace ruzivo {
namespace {

constexpr std::size_t kTokenBytes = 16;
constexpr double kMaxMatrixValue = 1e9;

// The prolog, TOKEN standing for the token. The private dictionary is reached only from the
// execute-only procedures (by //name, resolved as they are read). R writes a record from
// [width height bits colours matrix kind]; DI makes that array from an image dictionary
// (ImageType 3 through its DataDict), or null; each wrapper copies its operands, calls the
// operator itself and records only once the operator returned. Every line starts on a line
// of its own, whatever the document printed before it.
constexpr std::string_view kProlog = R"PS(
<< /t (\nTOKEN ) /f (%stdout) (w) file /s 40 string /g 8 dict >> begin
/R { dup type /arraytype ne { pop } {
  mark exch {
    aload pop exch
    matrix invertmatrix matrix currentmatrix matrix concatmatrix
    matrix defaultmatrix matrix invertmatrix matrix concatmatrix
    //f //t writestring exch //f exch writestring
    5 1 roll 4 array astore { //f ( ) writestring //f exch //s cvs writestring } forall
    { //f ( ) writestring //f exch //s cvs writestring } forall
    //f (\n) writestring
  } stopped pop cleartomark } ifelse } bind executeonly def
/DI { //g begin /k exch def /d exch def /n count def
  { d /ImageType get 3 eq { /d d /DataDict get def } if
    /r [ d /Width get d /Height get
         k (imagemask) eq { 1 1 } { d /BitsPerComponent get d /Decode get length 2 idiv } ifelse
         d /ImageMatrix get k ] def
  } stopped { count n sub { pop } repeat /r null def } if
  r end } bind executeonly def
userdict /image { dup type /dicttype eq { dup (image) //DI exec exch //image //R exec }
  { 4 index 4 index 4 index 1 5 index (image) 6 array astore 6 1 roll //image //R exec } ifelse
} bind executeonly put
userdict /imagemask { dup type /dicttype eq { dup (imagemask) //DI exec exch //imagemask //R exec }
  { 4 index 4 index 1 1 5 index (imagemask) 6 array astore 6 1 roll //imagemask //R exec } ifelse
} bind executeonly put
userdict /colorimage { 1 index { dup } { 1 } ifelse
  dup 6 add index 1 index 6 add index 2 index 6 add index 4 index 4 index 7 add index
  (colorimage) 6 array astore exch 7 add 1 roll //colorimage //R exec
} bind executeonly put
<< /EndPage { exch pop 2 ne dup { //f (\nTOKEN page\n) writestring //f flushfile } if }
   bind executeonly >> setpagedevice
end
)PS";

// The next word of `rest` (blank-separated), taken off it; empty at the end.
std::string_view NextWord(std::string_view* rest) {
  const std::size_t start = rest->find_first_not_of(' ');
  if (start == std::string_view::npos) {
    *rest = {};
    return {};
  }
  const std::size_t end = rest->find(' ', start);
  const std::string_view word = rest->substr(start, end - start);
  *rest = end == std::string_view::npos ? std::string_view() : rest->substr(end);
  return word;
}

bool WholeIn(std::string_view word, std::int64_t least, std::int64_t most, std::int32_t* out) {
  std::int64_t value = 0;
  const auto [next, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || next != word.data() + word.size()) return false;
  if (value < least || value > most) return false;
  *out = static_cast<std::int32_t>(value);
  return true;
}

bool Number(std::string_view word, double* out) {
  const auto [next, error] = std::from_chars(word.data(), word.data() + word.size(), *out);
  return error == std::errc() && next == word.data() + word.size() && std::isfinite(*out) &&
         std::fabs(*out) <= kMaxMatrixValue;
}

}  // namespace

std::string RecordingToken() {
  unsigned char bytes[kTokenBytes];
  std::size_t got = 0;
  while (got < kTokenBytes) {
    const ssize_t n = ::getrandom(bytes + got, kTokenBytes - got, 0);
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    token.push_back(kDigits[b >> 4]);
    token.push_back(kDigits[b & 15]);
  }
  return token;
}

std::string RecordingProlog(const std::string& token) {
  std::string prolog(kProlog);
  constexpr std::string_view kMark = "TOKEN";
  for (std::size_t at = prolog.find(kMark); at != std::string::npos;
       at = prolog.find(kMark, at + token.size())) {
    prolog.replace(at, kMark.size(), token);
  }
  return prolog;
}

RecordLine ParseRecordLine(std::string_view line, std::string_view token, DrawnImage* image) {
  if (token.empty()) return RecordLine::kOther;
  std::string_view rest = line;
  if (NextWord(&rest) != token) return RecordLine::kOther;
  const std::string_view kind = NextWord(&rest);
  const bool ended = rest.find_first_not_of(' ') == std::string_view::npos;
  if (kind == "page") return ended ? RecordLine::kPageEnd : RecordLine::kOther;
  if (kind != "image" && kind != "colorimage" && kind != "imagemask") return RecordLine::kOther;
  DrawnImage found{};
  found.mask = kind == "imagemask" ? 1 : 0;
  if (!WholeIn(NextWord(&rest), 1, kMaxDrawnImageSide, &found.width) ||
      !WholeIn(NextWord(&rest), 1, kMaxDrawnImageSide, &found.height) ||
      !WholeIn(NextWord(&rest), 1, 16, &found.bits) ||
      !WholeIn(NextWord(&rest), 1, 4, &found.colours)) {
    return RecordLine::kOther;
  }
  constexpr std::string_view kBits = " 1 2 4 8 12 16 ";
  if (kBits.find(" " + std::to_string(found.bits) + " ") == std::string_view::npos) {
    return RecordLine::kOther;
  }
  for (double& v : found.matrix) {
    if (!Number(NextWord(&rest), &v)) return RecordLine::kOther;
  }
  if (rest.find_first_not_of(' ') != std::string_view::npos) return RecordLine::kOther;
  *image = found;
  return RecordLine::kImage;
}

}  // namespace ruzivo
