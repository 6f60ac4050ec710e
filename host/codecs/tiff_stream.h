// libtiff's client procedures over a stdio stream that stays the caller's (closing leaves it
// open), shared by the TIFF reader and writer, and its messages kept per open.
#ifndef RUDUZU_TIFF_STREAM_H
#define RUDUZU_TIFF_STREAM_H

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/host_result.h"

namespace host::tiff_stream {

inline constexpr std::size_t kMessageBytes = 200;

inline tsize_t Read(thandle_t handle, tdata_t data, tsize_t size) {
  return static_cast<tsize_t>(
      std::fread(data, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(handle)));
}
inline tsize_t Write(thandle_t handle, tdata_t data, tsize_t size) {
  return static_cast<tsize_t>(
      std::fwrite(data, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(handle)));
}
inline tsize_t NoTransfer(thandle_t, tdata_t, tsize_t) {
  return 0;
}
inline toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  auto* stream = static_cast<std::FILE*>(handle);
  if (fseeko(stream, static_cast<off_t>(offset), whence) != 0) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(ftello(stream));
}
inline int KeepOpen(thandle_t) {
  return 0;
}
inline toff_t Size(thandle_t handle) {
  auto* stream = static_cast<std::FILE*>(handle);
  std::fflush(stream);
  const off_t here = ftello(stream);
  if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) return 0;
  const off_t size = ftello(stream);
  fseeko(stream, here, SEEK_SET);
  return static_cast<toff_t>(size < 0 ? 0 : size);
}
inline int NoMap(thandle_t, tdata_t*, toff_t*) {
  return 0;
}
inline void NoUnmap(thandle_t, tdata_t, toff_t) {}

// The last error libtiff reported on one open; warnings are dropped.
struct Messages {
  char last[kMessageBytes] = "";

  static int OnError(TIFF*, void* self, const char*, const char* format, va_list arguments) {
    std::vsnprintf(static_cast<Messages*>(self)->last, kMessageBytes, format, arguments);
    return 1;
  }
  static int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

  // `what`, then libtiff's own words when it said any, as a failure of `status`.
  HostResult Failure(std::int32_t status, const char* what) const {
    std::string text = what;
    if (last[0] != '\0') text += std::string(": libtiff: ") + last;
    return HostResult::Failure(status, text);
  }
};

// Opens the stream (mode "r", "w" or "w8") with the messages kept in `messages`.
inline TIFF* Open(std::FILE* stream, const char* mode, Messages* messages) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, &Messages::OnError, messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &Messages::OnWarning, nullptr);
  const bool reading = mode[0] == 'r';
  TIFF* tiff = TIFFClientOpenExt(reading ? "input" : "output", mode, stream,
                                 reading ? &Read : &NoTransfer, reading ? &NoTransfer : &Write,
                                 &Seek, &KeepOpen, &Size, &NoMap, &NoUnmap, options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

}  // namespace host::tiff_stream

#endif  // RUDUZU_TIFF_STREAM_H
