// Ravodu's entries: identify a metafile, render it and deliver 24-bit rows, refuse to save.
// Nothing is thrown across an entry; several threads may call them on different files.
#include <new>

#include "filter_entry.h"
#include "internal/kernel_guards.h"
#include "wmf_input.h"
#include "wmf_isolation.h"
#include "zazuze.h"

namespace ravodu {
namespace {

// Every picture is delivered as 24-bit R,G,B rows.
constexpr std::int32_t kDeliveredBitsPerPixel = 24;

// The casts to signed cannot overflow, because a successful Play has already refused any width or
// height above kMaxDimension (10000).
void FillFileInfo(const WmfSize& size, FileInfo* info) {
  info->format = SIBLING_FORMAT_WMF;
  info->width = static_cast<std::int32_t>(size.width);
  info->height = static_cast<std::int32_t>(size.height);
  info->bitsPerPixel = kDeliveredBitsPerPixel;  // a metafile has no depth of its own
  // Rows are counted without padding, in 64 bits from the first factor on: 101 x 50 pixels gives
  // 101 * 3 * 50 = 15150 bytes.
  SetFileInfoImageSize(*info, std::uint64_t{size.width} * 3 * size.height);
  const char16_t name[] = u"None";
  // The count takes in the terminating zero, so five units are copied for the four letters.
  for (std::size_t i = 0; i < sizeof name / sizeof name[0]; ++i) info->compression[i] = name[i];
}

// Plays the metafile in measuring mode to learn its size, since the probe only tells whether the
// header is a metafile's. The info record is written only after every step has succeeded.
std::int32_t Identify(InfoRequest* request) {
  if (request == nullptr || request->info == nullptr || request->file == INVALID_FILE_HANDLE) {
    return STATUS_INVALID_PARAMETER;
  }
  switch (ProbeHeader(request->file)) {
    case HeaderProbe::kNotWmf:
      return STATUS_NOT_RECOGNISED;
    case HeaderProbe::kReadFailed:
      return STATUS_FILE_READ;
    case HeaderProbe::kWmf:
      break;
  }
  std::vector<std::uint8_t> metafile;
  std::int32_t status = ReadMetafile(request->file, &metafile);
  if (status != STATUS_SUCCESS) return status;
  IsolatedPicture picture;
  // Without rendering no pixel memory is shared and rgb() stays null; only size() may be used
  // afterwards.
  status = picture.Play(metafile, false);
  if (status != STATUS_SUCCESS) return status;
  FillFileInfo(picture.size(), request->info);
  return STATUS_SUCCESS;
}

// A bitmap the host set up itself must already have the delivered geometry.
std::int32_t SetUpBitmap(BitmapDesc* bitmap, const WmfSize& raster) {
  const auto width = static_cast<std::int32_t>(raster.width);
  const auto height = static_cast<std::int32_t>(raster.height);
  // A bitmap already set up is compared and refused on a mismatch, never resized; any other is
  // initialised here with the raster's geometry.
  if ((bitmap->flags & BITMAP_FLAG_SET_UP) != 0) {
    if (bitmap->width != width || bitmap->height != height ||
        bitmap->bitsPerPixel != kDeliveredBitsPerPixel) {
      return STATUS_INVALID_PARAMETER;
    }
  } else {
    const std::int32_t init =
        V_BitmapInit(bitmap, bitmap->structSize, width, height, kDeliveredBitsPerPixel);
    if (init != STATUS_SUCCESS) return init;
  }
  bitmap->colors = 0;
  bitmap->rowOrder = ROW_ORDER_TOP_DOWN;
  bitmap->componentOrder = COMPONENT_ORDER_RGB;
  return STATUS_SUCCESS;
}

// Reads the whole metafile, has it rendered in full, then hands the rows over one by one, so a
// failed play never reaches the callback.
std::int32_t Load(LoadRequest* request) {
  if (request == nullptr || request->fileName == nullptr || request->bitmap == nullptr ||
      request->rowCallback == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  std::vector<std::uint8_t> metafile;
  {
    const zazuze::File file = zazuze::File::ForReading(request->fileName);
    if (!file.IsOpen()) return STATUS_FILE_OPEN;
    // Unlike Identify, a failed read of the header is reported here as an invalid format too.
    if (ProbeHeader(file.Get()) != HeaderProbe::kWmf) return STATUS_INVALID_FORMAT;
    const std::int32_t status = ReadMetafile(file.Get(), &metafile);
    if (status != STATUS_SUCCESS) return status;
  }
  // Must outlive the row loop: rgb() points into the shared mapping, which the destructor unmaps.
  IsolatedPicture picture;
  std::int32_t status = picture.Play(metafile, true);
  if (status != STATUS_SUCCESS) return status;
  const WmfSize raster = picture.size();
  status = SetUpBitmap(request->bitmap, raster);
  if (status != STATUS_SUCCESS) return status;
  const std::size_t rowBytes = std::size_t{raster.width} * 3;
  for (std::uint32_t y = 0; y < raster.height; ++y) {
    const std::uint32_t flags = RowFlags(y, raster.height);
    // Rows lie back to back, top first: at 100 pixels wide rowBytes is 300, so row 2 starts at
    // byte 600.
    const std::int32_t result =
        request->rowCallback(request->info, request->bitmap, picture.rgb() + y * rowBytes, flags,
                             static_cast<std::int32_t>(y), 1, request->userData);
    // Only 1 continues; any other value ends the load and goes back to the host unchanged, 0
    // included.
    if (result != 1) return result;
  }
  return STATUS_SUCCESS;
}

}  // namespace
}  // namespace ravodu

extern "C" {

// The request is passed on unchecked, as Identify tests it for null itself, inside the guard.
FILTER_EXPORT std::int32_t HOST_CALL fltInfo(InfoRequest* request) {
  return GuardEntry([&] { return ravodu::Identify(request); }, STATUS_CORRUPT);
}

FILTER_EXPORT std::int32_t HOST_CALL fltLoad(LoadRequest* request) {
  return GuardEntry([&] { return ravodu::Load(request); }, STATUS_CORRUPT);
}

// fltSave and fltFreeData: api/filters/read_only_entries.cpp.
}  // extern "C"
