// fltInfo's work: the bounding box through the kernel, scaled to the host's resolution.
#include "page_choice.h"
#include "page_geometry.h"
#include "ps_filter.h"
#include "zazuze.h"

namespace ruzivo {

// Answers an information request by scanning the open file for its page, scaling that page to
// pixels and filling the caller's record. The record is written only after each check has passed,
// so a refusal leaves it untouched. No rendering takes place.
std::int32_t InfoPostScript(InfoRequest* request) {
  if (request == nullptr || request->info == nullptr || request->file == INVALID_FILE_HANDLE) {
    return STATUS_INVALID_PARAMETER;
  }
  postscript::PageChoice choice;
  std::int32_t status =
      postscript::ScanPage(request->file, postscript::CropOf(request->options), &choice);
  // Rewinds whatever the scan returned, before any status is acted on.
  V_FileSeek(request->file, 0, 0, SEEK_ORIGIN_START);
  if (status == STATUS_FILE_READ) return STATUS_NOT_RECOGNISED;  // unreadable: not ours
  if (status != STATUS_SUCCESS) return status;
  // The scan can succeed with paper as its source; such a file is declined here, whereas
  // PrepareInput accepts it when defaultPage is set.
  if (choice.source == postscript::PageSource::kPaper) return STATUS_NOT_RECOGNISED;  // no page
  postscript::PageGeometry page;
  if ((status = postscript::MakePageGeometry(choice.box, request->options, &page)) !=
      STATUS_SUCCESS)
    return status;

  FileInfo& info = *request->info;
  info.format = SIBLING_FORMAT_POSTSCRIPT;
  info.width = page.width;
  info.height = page.height;
  const bool transparent =
      request->options != nullptr && (request->options->renderFlags & LOADRENDER_TRANSPARENT) != 0;
  const std::uint64_t channels = transparent ? 4 : 3;
  info.bitsPerPixel = static_cast<std::int32_t>(channels * 8);
  // Widened before multiplying, so the product is formed in 64 bits: 612 by 792 pixels at 3
  // channels make 1454112 bytes.
  SetFileInfoImageSize(info, static_cast<std::uint64_t>(page.width) *
                                 static_cast<std::uint64_t>(page.height) * channels);
  constexpr char16_t kCompression[] = u"PostScript";
  static_assert(sizeof kCompression <= sizeof info.compression);
  // Fills the whole field, with zeros after the name, so nothing from earlier contents remains.
  for (std::size_t i = 0; i < sizeof info.compression / sizeof(char16_t); ++i) {
    info.compression[i] = i < sizeof kCompression / sizeof(char16_t) ? kCompression[i] : 0;
  }
  return STATUS_SUCCESS;
}

}  // namespace ruzivo
