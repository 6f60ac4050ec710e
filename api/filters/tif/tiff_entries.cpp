// Vuzari's entries: identify a TIFF, load its first image row by row, refuse to save.
// Nothing is thrown across an entry; several threads may call them on different files.
#include <chrono>
#include <new>

#include "call_settings.h"
#include "failure_reason.h"
#include "filter_entry.h"
#include "internal/kernel_guards.h"
#include "row_sink.h"
#include "tiff_client.h"
#include "tiff_layout.h"
#include "tiff_limits.h"
#include "tiff_rows.h"
#include "zazuze.h"

namespace vuzari {
namespace {

// The layout, refused when its pixels are out of all proportion to the file's bytes.
std::int32_t ReadCheckedLayout(TIFF* tiff, TiffLayout* layout) {
  const std::int32_t status = ReadLayout(tiff, layout);
  if (status != STATUS_SUCCESS) return status;
  // One factor is widened first, since a 32-bit product would wrap: 65536 x 65536 would give 0.
  const std::uint64_t pixels = std::uint64_t{layout->width} * layout->height;
  // This calls the SizeProc that TiffFile::Open gave to libtiff. It restores the file position and
  // returns 0 when the end cannot be found, so a large image is then refused.
  const std::uint64_t bytes = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
  // Dividing the pixels avoids a product of bytes that could overflow. For 100,000,000 pixels the
  // quotient is 24414, so a file of 24414 bytes passes and one of 24413 does not.
  if (pixels > kExpansionFreePixels && pixels / kMaxPixelsPerByte > bytes) {
    return ReportFailure(
        REASON_TIFF_EXPANSION_LIMIT,
        {std::to_string(pixels), std::to_string(bytes), std::to_string(kMaxPixelsPerByte)});
  }
  return STATUS_SUCCESS;
}

// The probe runs before libtiff so that a foreign file gets a different status from a damaged
// TIFF. The info record is filled only once every check has passed.
std::int32_t Identify(InfoRequest* request) {
  if (request == nullptr || request->info == nullptr || request->file == INVALID_FILE_HANDLE) {
    return STATUS_INVALID_PARAMETER;
  }
  switch (ProbeHeader(request->file)) {
    case HeaderProbe::kNotTiff:
      return STATUS_NOT_RECOGNISED;
    case HeaderProbe::kReadFailed:
      return STATUS_FILE_READ;
    case HeaderProbe::kTiff:
      break;
  }
  // Closing this TIFF on return leaves the host's file handle open, as CloseProc does nothing.
  const auto tiff = TiffFile::Open(request->file);
  if (!tiff) return STATUS_CORRUPT;
  TiffLayout layout;
  const std::int32_t status = ReadCheckedLayout(tiff->get(), &layout);
  if (status != STATUS_SUCCESS) return status;
  FillFileInfo(layout, request->info);
  return STATUS_SUCCESS;
}

// A bitmap the host set up itself must already have the delivered geometry: rows of another
// depth would be misread.
bool MatchesBitmap(const BitmapDesc& bitmap, const TiffLayout& layout) {
  return bitmap.width == static_cast<std::int32_t>(layout.width) &&
         bitmap.height == static_cast<std::int32_t>(layout.height) &&
         bitmap.bitsPerPixel == layout.deliveredBitsPerPixel;
}

// Both kinds of bitmap, set up by the host or here, get the same palette, colour count and orders
// below, so the record describes the rows that follow.
std::int32_t SetUpBitmap(BitmapDesc* bitmap, const TiffLayout& layout) {
  if ((bitmap->flags & BITMAP_FLAG_SET_UP) != 0) {
    if (!MatchesBitmap(*bitmap, layout)) return STATUS_INVALID_PARAMETER;
  } else {
    // structSize is read from the host's own record, so the host has to fill it in before the
    // load.
    const std::int32_t init =
        V_BitmapInit(bitmap, bitmap->structSize, static_cast<std::int32_t>(layout.width),
                     static_cast<std::int32_t>(layout.height), layout.deliveredBitsPerPixel);
    if (init != STATUS_SUCCESS) return init;
  }
  // A grey row holds one byte per pixel, used as a palette index. Entry 100 is (100, 100, 100), so
  // each sample is its own brightness.
  if (layout.grey) {
    PaletteEntry greys[PALETTE_CAPACITY];
    for (int i = 0; i < PALETTE_CAPACITY; ++i) {
      const auto level = static_cast<std::uint8_t>(i);
      greys[i] = PaletteEntry{level, level, level, 0};
    }
    V_BitmapSetPalette(bitmap, greys, PALETTE_CAPACITY);
    bitmap->colors = PALETTE_CAPACITY;
  } else {
    // Clears a count that a bitmap set up by the host may still carry.
    bitmap->colors = 0;
  }
  bitmap->rowOrder = ROW_ORDER_TOP_DOWN;
  bitmap->componentOrder = COMPONENT_ORDER_RGB;
  return STATUS_SUCCESS;
}

// Layout and bitmap are settled before the first row callback, so a file refused by those checks
// delivers no rows.
std::int32_t Load(LoadRequest* request) {
  if (request == nullptr || request->fileName == nullptr || request->bitmap == nullptr ||
      request->rowCallback == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  const auto seconds =
      limits::SettingOr(limits::ThisCall().tiffSeconds, kDefaultDecodeSeconds, kMaxDecodeSeconds);
  // The clock starts before the file is opened, so probing and reading the layout use up part of
  // the time. A steady clock is not moved by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  const zazuze::File file = zazuze::File::ForReading(request->fileName);
  if (!file.IsOpen()) return STATUS_FILE_OPEN;
  // Unlike Identify, this gives one status for a foreign file and for a failed read.
  if (ProbeHeader(file.Get()) != HeaderProbe::kTiff) return STATUS_INVALID_FORMAT;
  // The TIFF is closed before the file: it is declared after it.
  const auto tiff = TiffFile::Open(file.Get());
  if (!tiff) return STATUS_CORRUPT;
  TiffLayout layout;
  std::int32_t status = ReadCheckedLayout(tiff->get(), &layout);
  if (status != STATUS_SUCCESS) return status;
  status = SetUpBitmap(request->bitmap, layout);
  if (status != STATUS_SUCCESS) return status;
  // The sink is a temporary that only borrows the request; it lives until this call returns.
  status = DeliverTiffRows(tiff->get(), layout, RowSink(request, layout.height), deadline);
  // Only the timeout gets a reason, with the seconds that applied; other statuses go back as they
  // are.
  if (status == STATUS_RENDER_TIMEOUT) {
    return ReportFailure(REASON_TIFF_TIME_LIMIT, {std::to_string(seconds)});
  }
  return status;
}

}  // namespace
}  // namespace vuzari

extern "C" {

FILTER_EXPORT std::int32_t HOST_CALL fltInfo(InfoRequest* request) {
  return GuardEntry([&] { return vuzari::Identify(request); }, STATUS_CORRUPT);
}

// Allocations and std::to_string inside Load may throw, and an exception must not cross this C
// entry.
FILTER_EXPORT std::int32_t HOST_CALL fltLoad(LoadRequest* request) {
  return GuardEntry([&] { return vuzari::Load(request); }, STATUS_CORRUPT);
}

// fltSave and fltFreeData: api/filters/read_only_entries.cpp.
}  // extern "C"
