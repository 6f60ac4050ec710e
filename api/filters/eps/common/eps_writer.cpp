// The EPS writer behind fltSave: an 8-bit image as EPS 3.0 text, a header program with one
// "image" operator, upper-case hex rows of at most 120 digits a line, and the trailer.
#include <array>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "eps_limits.h"
#include "eps_source.h"
#include "eps_writer.h"
#include "internal/kernel_guards.h"

namespace eps {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kPixelsPerInch = 96.0;

constexpr std::int32_t kBytesPerLine = kHexDigitsPerLine / 2;

// Two upper-case hex digits for every byte value, high digit first, as one 16-bit store.
constexpr std::array<std::array<char, 2>, 256> MakeHexTable() {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = {kDigits[b >> 4], kDigits[b & 0x0F]};
  return table;
}
constexpr std::array<std::array<char, 2>, 256> kHexPairs = MakeHexTable();

#if defined(__SSE2__)
// Sixteen bytes to 32 digits: each nibble n becomes '0' + n, plus 7 above 9 (to 'A'-'F').
inline void EncodeHex16(const std::uint8_t* bytes, char* out) {
  const __m128i low4 = _mm_set1_epi8(0x0F);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), low4);
  const __m128i low = _mm_and_si128(v, low4);
  const auto digits = [](__m128i n) {
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letters);
  };
  const __m128i h = digits(high), l = digits(low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(h, l));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(h, l));
}
#endif

void EncodeHex(const std::uint8_t* bytes, std::int32_t count, char* out) {
  std::int32_t i = 0;
#if defined(__SSE2__)
  if (count >= 16) {
    for (; i + 16 <= count; i += 16) EncodeHex16(bytes + i, out + 2 * i);
    // The tail as the last 16 bytes, overlapping digits already written with equal ones.
    if (i < count) EncodeHex16(bytes + count - 16, out + 2 * (count - 16));
    return;
  }
#endif
  for (; i < count; ++i) std::memcpy(out + 2 * i, kHexPairs[bytes[i]].data(), 2);
}

// The size in points of `pixels` at 96 pixels per inch, through single precision as the
// stored files have always had it.
std::int32_t PointsOf(std::int32_t pixels) {
  return static_cast<std::int32_t>(static_cast<double>(static_cast<float>(pixels)) *
                                   kPointsPerInch / kPixelsPerInch);
}

// One save. Every write is examined (bytes written are what the kernel reports): the first
// that stores fewer bytes than asked makes the result STATUS_FILE_WRITE and stops the header
// and the rows; the trailer is still attempted. Nothing else of the kernel's is examined.
class EpsWriter {
 public:
  explicit EpsWriter(SaveRequest* request)
      : request_(request),
        pixWidth_(PointsOf(request->bitmap->width)),
        pixHeight_(PointsOf(request->bitmap->height)) {}

  std::int32_t Run();

 private:
  void Finish() {
    request_->finishCallback(request_->bitmap, &prepared_, &flagsCopy_, &rowBuffer_, &saveContext_);
  }
  void Write(const char* text, std::size_t length) {
    if (failed_) return;
    if (V_FileWrite(file_.Get(), text, static_cast<std::uint32_t>(length)) !=
        static_cast<std::int32_t>(length)) {
      failed_ = true;
    }
  }
  void WriteFixed(const char* text) { Write(text, std::strlen(text)); }
  template <typename... Values>
  void WriteFormatted(const char* format, Values... values) {
    const int n = std::snprintf(Line(), kWriterLineBytes, format, values...);
    if (n > 0) Write(Line(), static_cast<std::size_t>(n));
  }
  char* Line() const { return line_.Get<char>(); }
  enum class RowsEnd { kDone, kFetchFailed, kWriteFailed };
  void WriteHeader();
  RowsEnd WriteRows(std::int32_t& result);

  SaveRequest* const request_;
  const std::int32_t pixWidth_;
  const std::int32_t pixHeight_;
  std::uint32_t flagsCopy_ = 0;
  // Null until prepareCallback sets them, so that finishCallback never sees stale values.
  BitmapDesc* prepared_ = nullptr;
  std::uint8_t* rowBuffer_ = nullptr;
  void* saveContext_ = nullptr;
  zazuze::File file_;
  zazuze::Block line_;
  bool failed_ = false;
};

std::int32_t EpsWriter::Run() {
  flagsCopy_ = request_->flags | SAVE_FLAG_PREPARED_COPY;
  std::int32_t result =
      request_->prepareCallback(request_->bitmap, &prepared_, 8, &flagsCopy_, &rowBuffer_, 1,
                                request_->userData, request_->userData2, &saveContext_);
  request_->flags = flagsCopy_;
  if (result < 1) {
    Finish();
    return result;
  }
  // A prepared bitmap the writer cannot read would crash the save: refused as an argument.
  if (prepared_ == nullptr || (rowBuffer_ == nullptr && prepared_->width > 0)) {
    Finish();
    return STATUS_INVALID_PARAMETER;
  }
  file_ = zazuze::File(request_->fileName, FILE_MODE_CREATE_WRITE, FILE_PERMISSION_WRITE);
  if (!file_.IsOpen()) {
    Finish();
    return STATUS_FILE_CREATE;
  }
  WriteFixed("%!PS-Adobe-3.0 EPSF-3.0\r\n");
  line_ = zazuze::Block(kWriterLineBytes, 1, kSourceFile);
  if (Line() == nullptr) {
    file_.Close();
    Finish();
    return STATUS_NO_MEMORY;
  }
  WriteHeader();
  if (!failed_ && WriteRows(result) == RowsEnd::kFetchFailed) {
    // A row that could not be fetched ends the save at once, without the trailer.
    file_.Close();
    Finish();
    line_.Release();
    return result;
  }
  const bool failedBeforeTrailer = failed_;
  failed_ = false;  // the trailer is attempted whatever went before
  WriteFixed("%%Trailer\r\n");
  WriteFixed("showpage\r\n");
  failed_ = failed_ || failedBeforeTrailer;
  line_.Release();
  // The close's answer is not examined: a write that could not land has already come up
  // short in V_FileWrite, where the kernel reports it.
  file_.Close();
  Finish();
  return failed_ ? STATUS_FILE_WRITE : result;
}

void EpsWriter::WriteHeader() {
  const unsigned width = static_cast<unsigned>(prepared_->width);
  const unsigned height = static_cast<unsigned>(prepared_->height);
  WriteFormatted("%%%%TemplateBox:0 0 %u %u\r\n", width, height);
  WriteFormatted("%%%%BoundingBox: 0 0 %d %d\r\n", pixWidth_, pixHeight_);
  WriteFixed("%%PageOrigin:0 0\r\n");
  WriteFormatted("/width %u def\r\n", width);
  WriteFormatted("/height %u def\r\n", height);
  WriteFormatted("/pixwidth %u def\r\n", static_cast<unsigned>(pixWidth_));
  WriteFormatted("/pixheight %u def\r\n", static_cast<unsigned>(pixHeight_));
  WriteFixed("/picstr width string def\r\n");
  WriteFixed("/dopic {\r\n");
  WriteFixed("gsave\r\n");
  WriteFixed("width height 8\r\n");
  WriteFixed("[width 0 0 height neg 0 height]\r\n");
  WriteFixed("{currentfile picstr readhexstring pop}\r\n");
  WriteFixed("image\r\n");
  WriteFixed("grestore\r\n");
  WriteFixed("} def\r\n");
  WriteFixed("pixwidth pixheight scale\r\n");
  WriteFixed("dopic\r\n");
}

// Fetches, encodes and writes the rows, top row first; result takes each fetch's answer.
EpsWriter::RowsEnd EpsWriter::WriteRows(std::int32_t& result) {
  const BitmapDesc* caller = request_->bitmap;
  const std::int32_t height = caller->height;
  // Checked at entry too; a prepareCallback that made the height negative ends the save as
  // after a failed fetch, with an invalid argument and no row fetched.
  if (height < 0) {
    result = STATUS_INVALID_PARAMETER;
    return RowsEnd::kFetchFailed;
  }
  const bool bottomUp = caller->rowOrder == ROW_ORDER_BOTTOM_UP;
  const std::int32_t first = bottomUp ? height - 1 : 0;
  const std::int32_t end = bottomUp ? -1 : height;
  const std::int32_t step = bottomUp ? -1 : 1;
  for (std::int32_t index = first; index != end; index += step) {
    result =
        request_->getRowCallback(request_->bitmap, prepared_, rowBuffer_, index, 1, request_->flags,
                                 request_->userData, request_->userData2, saveContext_);
    if (result != STATUS_SUCCESS) return RowsEnd::kFetchFailed;
    const std::int32_t width = prepared_->width;
    const std::uint8_t* bytes = rowBuffer_;
    std::int32_t left = width > 0 ? width : 0;
    // Full lines of 120 digits, then the rest of the row, always ended by CR LF (a row of a
    // multiple of 60 bytes ends with an empty line).
    for (;;) {
      const std::int32_t take = left < kBytesPerLine ? left : kBytesPerLine;
      EncodeHex(bytes, take, Line());
      std::memcpy(Line() + 2 * take, "\r\n", 3);
      Write(Line(), static_cast<std::size_t>(2 * take) + 2);
      if (failed_) return RowsEnd::kWriteFailed;
      if (take < kBytesPerLine) break;
      bytes += take;
      left -= take;
    }
  }
  return RowsEnd::kDone;
}

}  // namespace

std::int32_t WriteTextLine(FileHandle file, const char* text) {
  if (text == nullptr || file == INVALID_FILE_HANDLE) return STATUS_INVALID_PARAMETER;
  const std::size_t length = std::strlen(text);
  return V_FileWrite(file, text, static_cast<std::uint32_t>(length)) ==
                 static_cast<std::int32_t>(length)
             ? 1
             : 0;
}

std::int32_t WriteEps(SaveRequest* request) {
  if (request == nullptr || request->fileName == nullptr || request->bitmap == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  if (request->bitsPerPixel != 8) return STATUS_BITS_PER_PIXEL;
  // A null callback would be called blind: refused before any of them is called.
  if (request->prepareCallback == nullptr || request->finishCallback == nullptr ||
      request->getRowCallback == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  // A negative height never meets the row loop's end: refused with the other arguments,
  // before any callback, allocation or file.
  if (request->bitmap->height < 0) return STATUS_INVALID_PARAMETER;
  return EpsWriter(request).Run();
}

}  // namespace eps
