// libtiff's client procedures on the kernel's file operations, and the per-handle handlers.
#include "tiff_client.h"

#include <cstdint>
#include <cstring>

#include "tiff_limits.h"
#include "zazuze.h"

namespace vuzari {
namespace {

// The kernel file rides in libtiff's client data pointer.
FileHandle FileOf(thandle_t data) {
  return static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(data));
}

std::int64_t Seek(FileHandle file, std::int64_t offset, std::int32_t origin) {
  const OffsetHalves halves = SplitOffset(offset);
  return V_FileSeek(file, halves.low, halves.high, origin);
}

tmsize_t ReadProc(thandle_t data, void* buffer, tmsize_t size) {
  if (size < 0) return -1;
  constexpr tmsize_t kChunk = 1 << 30;  // the kernel counts in 32 bits
  auto* out = static_cast<std::uint8_t*>(buffer);
  tmsize_t done = 0;
  while (done < size) {
    const tmsize_t want = size - done < kChunk ? size - done : kChunk;
    const std::int32_t got = V_FileRead(FileOf(data), out + done, static_cast<std::uint32_t>(want));
    if (got <= 0) break;
    done += got;
  }
  return done;
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SeekProc(thandle_t data, toff_t offset, int whence) {
  const FileHandle file = FileOf(data);
  if (offset > static_cast<toff_t>(INT64_MAX)) return static_cast<toff_t>(-1);
  const auto signedOffset = static_cast<std::int64_t>(offset);
  std::int64_t result = -1;
  switch (whence) {
    case SEEK_SET:
      result = Seek(file, signedOffset, SEEK_ORIGIN_START);
      break;
    case SEEK_CUR:
      result = Seek(file, signedOffset, SEEK_ORIGIN_CURRENT);
      break;
    case SEEK_END: {
      // A section window honours only offset 0 from the end: find the end, then go there.
      const std::int64_t end = Seek(file, 0, SEEK_ORIGIN_END);
      if (end < 0 || signedOffset == 0) {
        result = end;
      } else {
        result = signedOffset > INT64_MAX - end ? -1 : Seek(file, end + signedOffset, 0);
      }
      break;
    }
    default:
      break;
  }
  return result < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(result);
}

int CloseProc(thandle_t) {
  return 0;
}  // the kernel file belongs to the caller

toff_t SizeProc(thandle_t data) {
  const FileHandle file = FileOf(data);
  const std::int64_t here = Seek(file, 0, SEEK_ORIGIN_CURRENT);
  const std::int64_t end = Seek(file, 0, SEEK_ORIGIN_END);
  if (here >= 0) Seek(file, here, SEEK_ORIGIN_START);
  return end < 0 ? 0 : static_cast<toff_t>(end);
}

int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

struct OptionsHolder {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  ~OptionsHolder() {
    if (options != nullptr) TIFFOpenOptionsFree(options);
  }
};

}  // namespace

HeaderProbe ProbeHeader(FileHandle file) {
  if (Seek(file, 0, SEEK_ORIGIN_START) != 0) return HeaderProbe::kReadFailed;
  std::uint8_t head[4] = {};
  // A read may come up short before the end of the file: read on until four bytes or the end.
  std::uint32_t have = 0;
  while (have < sizeof head) {
    const std::int32_t got = V_FileRead(file, head + have, sizeof head - have);
    if (got < 0) return HeaderProbe::kReadFailed;
    if (got == 0) return HeaderProbe::kNotTiff;
    have += static_cast<std::uint32_t>(got);
  }
  const bool little =
      head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
  const bool big =
      head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
  return little || big ? HeaderProbe::kTiff : HeaderProbe::kNotTiff;
}

int TiffFile::OnError(TIFF*, void* self, const char*, const char*, va_list) {
  static_cast<TiffFile*>(self)->errorSeen_ = true;
  return 1;  // handled: nothing reaches libtiff's process-wide handlers
}

int TiffFile::OnWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

std::unique_ptr<TiffFile> TiffFile::Open(FileHandle file) {
  std::unique_ptr<TiffFile> self(new TiffFile());
  OptionsHolder holder;
  if (holder.options == nullptr) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(holder.options, static_cast<tmsize_t>(kMaxLibraryAllocation));
  TIFFOpenOptionsSetErrorHandlerExtR(holder.options, &TiffFile::OnError, self.get());
  TIFFOpenOptionsSetWarningHandlerExtR(holder.options, &TiffFile::OnWarning, self.get());
  if (Seek(file, 0, SEEK_ORIGIN_START) != 0) return nullptr;
  // "m": no memory mapping; every byte comes through the kernel.
  self->tiff_ = TIFFClientOpenExt(
      "section", "rm", reinterpret_cast<thandle_t>(static_cast<std::intptr_t>(file)), ReadProc,
      WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc, holder.options);
  if (self->tiff_ == nullptr) return nullptr;
  return self;
}

TiffFile::~TiffFile() {
  if (tiff_ != nullptr) TIFFClose(tiff_);
}

}  // namespace vuzari
