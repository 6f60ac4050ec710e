// The colour EPS writer: the text of the module's writer with a three-component colorimage.
#include "codecs/colour_eps_writer.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/write_failure.h"
#include "system/cancellation.h"

namespace host {
namespace {

constexpr std::int32_t kHexDigitsPerLine = 120;  // as the module's writer cuts its rows
constexpr std::size_t kBytesPerLine = kHexDigitsPerLine / 2;

// The size in points of `pixels` at 96 pixels per inch, through single precision as the
// module's writer computes it, so that both bounding boxes agree.
std::int32_t PointsOf(std::int32_t pixels) {
  return static_cast<std::int32_t>(static_cast<double>(static_cast<float>(pixels)) * 72.0 / 96.0);
}

// The module's header lines for an image of that size, with a row string of three bytes a
// pixel and the three-component operator, each ended by CR LF.
std::string Header(std::int32_t width, std::int32_t height) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  const std::string pw = std::to_string(PointsOf(width)), ph = std::to_string(PointsOf(height));
  const std::string lines[] = {"%!PS-Adobe-3.0 EPSF-3.0",
                               "%%TemplateBox:0 0 " + w + " " + h,
                               "%%BoundingBox: 0 0 " + pw + " " + ph,
                               "%%PageOrigin:0 0",
                               "/width " + w + " def",
                               "/height " + h + " def",
                               "/pixwidth " + pw + " def",
                               "/pixheight " + ph + " def",
                               "/picstr width 3 mul string def",
                               "/dopic {",
                               "gsave",
                               "width height 8",
                               "[width 0 0 height neg 0 height]",
                               "{currentfile picstr readhexstring pop}",
                               "false 3 colorimage",
                               "grestore",
                               "} def",
                               "pixwidth pixheight scale",
                               "dopic"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// One row's bytes as upper-case hex lines of at most 120 digits, each ended by CR LF (a row
// of a multiple of 60 bytes ends with an empty line, as the module's writer has it).
void EncodeRow(const std::uint8_t* bytes, std::size_t count, std::string* text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text->clear();
  for (;;) {
    const std::size_t take = count < kBytesPerLine ? count : kBytesPerLine;
    for (std::size_t i = 0; i < take; ++i) {
      text->push_back(kDigits[bytes[i] >> 4]);
      text->push_back(kDigits[bytes[i] & 0x0F]);
    }
    text->append("\r\n");
    if (take < kBytesPerLine) return;
    bytes += take;
    count -= take;
  }
}

}  // namespace

HostResult WriteColourEps(GreySource& source, std::FILE* stream, PreviewScaler* preview) {
  if (!source.rgb()) {
    return HostResult::Failure(STATUS_INVALID_PARAMETER, "colour EPS needs RGB rows");
  }
  const auto put = [stream](const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) == text.size()) {
      return HostResult::Success();
    }
    return StreamWriteFailure(stream, errno, "cannot write the EPS");
  };
  HostResult r = put(Header(source.width(), source.height()));
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(source.width());
  std::vector<std::uint8_t> row(rowBytes);
  std::string text;
  text.reserve(2 * rowBytes + 2 * (rowBytes / kBytesPerLine + 1));
  for (std::int32_t y = 0; r.ok() && y < source.height(); ++y) {
    if (CancelRequested()) return CancelledResult();
    if (source.deadline().Passed()) return source.deadline().Failure();
    r = source.ReadRow(row.data());
    if (!r.ok()) return r;
    if (preview != nullptr) preview->AddRow(row.data());
    EncodeRow(row.data(), rowBytes, &text);
    r = put(text);
  }
  return r.ok() ? put("%%Trailer\r\nshowpage\r\n") : r;
}

}  // namespace host
