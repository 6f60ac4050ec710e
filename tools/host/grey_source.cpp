// Picks the reader of an input image by its first bytes.
#include "grey_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

// Reads up to eight bytes, rewinds, and passes the open stream to the PNG opener or, for P1 to P6,
// to the netpbm opener; a stream that matches neither is closed here.
HostResult OpenGreySource(const std::string& path, std::unique_ptr<GreySource>* source) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    return HostResult::Failure(STATUS_FILE_OPEN,
                               "cannot open " + path + ": " + std::strerror(errno));
  }
  unsigned char start[8] = {};
  const std::size_t got = std::fread(start, 1, sizeof start, stream);
  std::rewind(stream);
  static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The count is tested too: a shorter file cannot match the full signature, while two bytes are
  // enough for netpbm.
  if (got == sizeof start && std::memcmp(start, kPngSignature, sizeof start) == 0) {
    return OpenPngSource(stream, source);
  }
  if (got >= 2 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6') {
    return OpenNetpbmSource(stream, source);
  }
  std::fclose(stream);
  return HostResult::Failure(STATUS_INVALID_FORMAT, "not a PNG or netpbm image");
}

}  // namespace host
