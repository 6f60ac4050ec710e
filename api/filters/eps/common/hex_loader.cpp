// The hex image loader: fltLoad's road for format 16. Rescans the file to stand after the
// operator line, sets the bitmap up and decodes the hex digits that follow into rows.
#include "hex_loader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "binary_eps_header.h"
#include "eps_limits.h"
#include "eps_source.h"
#include "file_signatures.h"
#include "hex_runs.h"
#include "image_scan.h"
#include "internal/kernel_guards.h"

namespace eps {

namespace {

constexpr std::uint8_t kSkip = 0x10;     // white space between digits
constexpr std::uint8_t kInvalid = 0x20;  // any other byte that is not a digit

// Digit values; PostScript white space (NUL, TAB, LF, FF, CR, blank) is skipped. Lower-case
// digits read as 10 to 15. Every other byte ends the load: taking it as some digit value would
// deliver rows of garbage reported as success.
constexpr std::array<std::uint8_t, 256> MakeDigitTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) table[c] = kSkip;
  return table;
}
constexpr std::array<std::uint8_t, 256> kDigitValue = MakeDigitTable();

struct Depth {
  std::int64_t bytesPerRow;
  std::int32_t paletteCount;
};

// Bytes per row and palette entries of a supported depth; false for any other depth.
bool DepthOf(std::int32_t bits, std::int64_t width, Depth& depth) {
  switch (bits) {
    case 1:
      depth = {(width + 7) / 8, 2};
      return true;
    case 4:
      depth = {(width + 1) / 2, 16};
      return true;
    case 8:
      depth = {width, 256};
      return true;
    case 24:
      depth = {3 * width, 0};
      return true;
    case 32:
      depth = {4 * width, 0};
      return true;
    default:
      return false;
  }
}

void FillPalette(PaletteEntry* palette, std::int32_t bits) {
  if (bits == 1) {
    palette[1] = {255, 255, 255, 0};  // entry 0 stays black
    return;
  }
  const int count = bits == 4 ? 16 : 256;
  const int step = bits == 4 ? 16 : 1;
  for (int i = 0; i < count; ++i) {
    const auto g = static_cast<std::uint8_t>(i * step);
    palette[i] = {g, g, g, 0};
  }
}

// Runs the identify worker's "%!PS" road on the loader's own handle, so that the position
// comes to rest after the operator line. The re-run is confined to that road: a file that no
// longer begins with "%!PS" (it may have become a binary EPS file) is refused with -9 rather
// than sent down the binary road with a request that has no options or extra data.
std::int32_t RescanHexImage(FileHandle file, FileInfo* info, bool* foundOperator) {
  *foundOperator = false;
  InfoRequest request{};
  request.file = file;
  request.info = info;
  V_FileSeek(file, 0, 0, SEEK_ORIGIN_START);
  zazuze::Block work(kWorkBufferBytes, 1, kSourceFile);
  if (work.Get() == nullptr) return STATUS_NO_MEMORY;
  if (V_FileRead(file, work.Get(), formats::kBinaryHeaderBytes) != formats::kBinaryHeaderBytes ||
      !formats::IsPostScriptText(work.Get(), formats::kBinaryHeaderBytes)) {
    return STATUS_INVALID_FORMAT;
  }
  return ScanPostScriptImage(&request, std::move(work), foundOperator);
}

// True when no byte is left to read at the file's position; a byte that is there is taken.
bool AtEnd(FileHandle file) {
  std::uint8_t probe;
  return V_FileRead(file, &probe, 1) != 1;
}

// The digit stream after the operator line, read in chunks of the host's size. Only the
// bytes a read actually delivered are ever decoded.
class HexStream {
 public:
  HexStream(FileHandle file, std::uint8_t* chunk, std::uint32_t size)
      : file_(file), chunk_(chunk), size_(size) {}

  void Fill() {
    const std::int32_t got = V_FileRead(file_, chunk_, size_);
    filled_ = got > 0 ? static_cast<std::uint32_t>(got) : 0;
    position_ = 0;
  }

  // Decodes one row of `bytes` bytes into row. STATUS_SUCCESS, STATUS_FILE_READ when the data
  // ends first, STATUS_INVALID_FORMAT at a byte that is neither a digit nor white space.
  std::int32_t DecodeRow(std::uint8_t* row, std::uint32_t bytes) {
    // The position lives in locals while digits are stored: the row's bytes could otherwise
    // alias the members, costing a reload of both after every store.
    std::uint32_t out = 0;
    std::uint32_t position = position_;
    std::uint32_t filled = filled_;
    while (out < bytes) {
      // Runs of digits and the line breaks between them, a block at a time.
      const HexRun run = decodeRuns_(chunk_ + position, filled - position, row + out, bytes - out);
      out += run.bytes;
      position += run.textBytes;
      // Both digits of a byte adjacent in the chunk.
      while (out < bytes && position + 1 < filled) {
        const std::uint8_t high = kDigitValue[chunk_[position]];
        const std::uint8_t low = kDigitValue[chunk_[position + 1]];
        if ((high | low) > 0x0F) break;
        row[out++] = static_cast<std::uint8_t>((high << 4) | low);
        position += 2;
      }
      if (out == bytes) break;
      // White space between the digits (the line breaks), skipped in place.
      if (position < filled && kDigitValue[chunk_[position]] == kSkip) {
        do {
          ++position;
        } while (position < filled && kDigitValue[chunk_[position]] == kSkip);
        if (filled - position >= 2) continue;
      }
      position_ = position;
      std::uint8_t high, low;
      std::int32_t status = NextDigit(high);
      if (status == STATUS_SUCCESS) status = NextDigit(low);
      if (status != STATUS_SUCCESS) return status;
      row[out++] = static_cast<std::uint8_t>((high << 4) | low);
      position = position_;  // a refill may have come between
      filled = filled_;
    }
    position_ = position;
    return STATUS_SUCCESS;
  }

 private:
  std::int32_t NextDigit(std::uint8_t& digit) {
    for (;;) {
      if (position_ >= filled_) {
        Fill();
        if (filled_ == 0) return STATUS_FILE_READ;  // the file ended before the row did
      }
      const std::uint8_t v = kDigitValue[chunk_[position_++]];
      if (v == kSkip) continue;
      if (v == kInvalid) return STATUS_INVALID_FORMAT;
      digit = v;
      return STATUS_SUCCESS;
    }
  }

  const FileHandle file_;
  std::uint8_t* const chunk_;
  const std::uint32_t size_;
  const HexRunDecoder decodeRuns_ = ChosenHexRunDecoder();
  std::uint32_t filled_ = 0;
  std::uint32_t position_ = 0;
};

}  // namespace

std::int32_t LoadHexImage(LoadRequest* request, FileInfo* info) {
  if (request == nullptr || request->bitmap == nullptr || request->rowCallback == nullptr ||
      request->fileName == nullptr || info == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  // A chunk of no bytes could never deliver a digit: refused like any invalid argument.
  if (request->bufferSize == 0) return STATUS_INVALID_PARAMETER;
  BitmapDesc* const bitmap = request->bitmap;
  const std::int32_t savedComponentOrder = bitmap->componentOrder;
  PaletteEntry palette[PALETTE_CAPACITY] = {};

  const zazuze::File file = zazuze::File::ForReading(request->fileName);
  if (!file.IsOpen()) return STATUS_FILE_OPEN;
  bool foundOperator = false;
  const std::int32_t scanned = RescanHexImage(file.Get(), info, &foundOperator);
  // The scan's "not recognised" is not examined: the FileInfo as it stands describes the
  // image. A file no longer PostScript, or a scan short of memory, leaves no sound position.
  if (scanned == STATUS_INVALID_FORMAT || scanned == STATUS_NO_MEMORY) return scanned;

  const std::int32_t bits = info->bitsPerPixel;
  const std::int64_t width = info->width;
  Depth depth{};
  if (!DepthOf(bits, width, depth)) return STATUS_INVALID_FORMAT;
  // Sizes come from the file's text or the host's FileInfo: a negative width or height, or
  // a width whose row sizes do not fit 32 bits, is refused before the bitmap or any buffer
  // is touched (a negative height would otherwise pass as an image of no rows, loaded).
  if (width < 0 || info->height < 0 || depth.bytesPerRow > kMaxHexRowBytes ||
      4 * width + 16 > kMaxRowBufferBytes) {
    return STATUS_INVALID_FORMAT;
  }
  // The data begins after the operator line only when the scan reached that line. A scan
  // that ended at a line it could not read before the file's end (a read that failed or came
  // up short) leaves the position inside the text: decoding from there would deliver rows
  // shifted by whatever it passed, reported as success. A scan that read the whole file
  // without finding the operator leaves the host's FileInfo to describe the image.
  if (!foundOperator && !AtEnd(file.Get())) return STATUS_FILE_READ;

  if ((bitmap->flags & BITMAP_FLAG_SET_UP) == 0) {
    V_BitmapInit(bitmap, bitmap->structSize, info->width, info->height, bits);
  }
  if (depth.paletteCount > 0) {
    FillPalette(palette, bits);
    bitmap->colors = depth.paletteCount;
  }
  // A host's own set-up may claim more colours than the palette holds: never read past it.
  if (bitmap->colors > 0) {
    V_BitmapSetPalette(bitmap, palette, std::min(bitmap->colors, PALETTE_CAPACITY));
  }
  bitmap->rowOrder = ROW_ORDER_TOP_DOWN;
  bitmap->componentOrder =
      (savedComponentOrder == 0 || savedComponentOrder == 1) ? savedComponentOrder : 0;

  // The row buffer's size depends on the bitmap as set up, and is checked before either
  // buffer is allocated: a host bitmap too wide for a 32-bit count costs no allocation.
  const std::int64_t rowBufferBytes = 4 * std::max<std::int64_t>({width, bitmap->width, 0}) + 16;
  if (rowBufferBytes > kMaxRowBufferBytes) return STATUS_NO_MEMORY;
  const zazuze::Block chunk(static_cast<std::uint32_t>(request->bufferSize), 1, kSourceFile);
  if (chunk.Get() == nullptr) return STATUS_NO_MEMORY;
  const zazuze::Block row(static_cast<std::uint32_t>(rowBufferBytes), 1, kSourceFile);
  if (row.Get() == nullptr) return STATUS_NO_MEMORY;

  HexStream stream(file.Get(), chunk.Get(), static_cast<std::uint32_t>(request->bufferSize));
  stream.Fill();
  const auto rowBytes = static_cast<std::uint32_t>(depth.bytesPerRow);
  for (std::int32_t index = 0; index < info->height; ++index) {
    const std::int32_t decoded = stream.DecodeRow(row.Get(), rowBytes);
    // Data that ends before the last row is complete (STATUS_FILE_READ) or that holds a byte
    // which is neither a digit nor white space (STATUS_INVALID_FORMAT) ends the load: the
    // complete rows have been delivered, the incomplete one is not.
    if (decoded != STATUS_SUCCESS) return decoded;
    const std::uint32_t flags = RowFlags(index, info->height);
    const std::int32_t answer =
        request->rowCallback(request->info, bitmap, row.Get(), flags, index, 1, request->userData);
    if (answer != STATUS_SUCCESS) return answer;
  }
  return STATUS_SUCCESS;
}

}  // namespace eps
