// libtiff over a kernel file: every read and seek goes through the kernel's file operations,
// so a section window shows libtiff only its section. Diagnostics stay with each handle.
#ifndef VUZARI_TIFF_CLIENT_H
#define VUZARI_TIFF_CLIENT_H

#include <tiffio.h>

#include <memory>

#include "host_records.h"

namespace vuzari {

// What the first bytes of a file say.
enum class HeaderProbe { kTiff, kNotTiff, kReadFailed };

// Reads the first four bytes from position 0: a classic or BigTIFF byte-order mark and
// version. Leaves the position unspecified.
HeaderProbe ProbeHeader(FileHandle file);

// An open TIFF on a kernel file. The kernel file stays its owner's: closing the TIFF closes
// nothing. Errors and warnings go to a handler of this handle only, never to stderr.
class TiffFile {
 public:
  // Seeks the file to 0 and opens it for reading; null when libtiff refuses it.
  static std::unique_ptr<TiffFile> Open(FileHandle file);
  ~TiffFile();
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;

  TIFF* get() const { return tiff_; }
  // True once libtiff has reported an error on this handle.
  bool errorSeen() const { return errorSeen_; }

 private:
  TiffFile() = default;
  static int OnError(TIFF*, void* self, const char*, const char*, va_list);
  static int OnWarning(TIFF*, void*, const char*, const char*, va_list);

  TIFF* tiff_ = nullptr;
  bool errorSeen_ = false;
};

}  // namespace vuzari

#endif  // VUZARI_TIFF_CLIENT_H
