// The public API's file kinds and raster format names, for programs that choose a road by
// the file before they load it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "codecs/raster_format.h"
#include "file_signatures.h"
#include "ruduzu/ruduzu.h"

namespace ruduzu {
namespace {

std::string NameOf(const std::optional<host::RasterFormat>& format) {
  if (!format) return "";
  switch (*format) {
    case host::RasterFormat::kJpeg:
      return "jpeg";
    case host::RasterFormat::kTiff:
      return "tiff";
    default:
      return host::RasterFormatExtension(*format);
  }
}

}  // namespace

FileKind KindOfStart(const std::uint8_t* start, std::size_t got) {
  const auto& png = formats::kPngSignature;
  if (formats::IsBinaryEps(start, got)) return FileKind::kBinaryEps;
  if (got >= 4 && start[0] == '%' && start[1] == '!') return FileKind::kPostScript;
  if (got >= sizeof png && std::memcmp(start, png, sizeof png) == 0) return FileKind::kRasterImage;
  if (got >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF) {
    return FileKind::kRasterImage;  // JPEG
  }
  if (got >= 4 && (std::memcmp(start, "II*\0", 4) == 0 || std::memcmp(start, "MM\0*", 4) == 0)) {
    return FileKind::kRasterImage;  // TIFF
  }
  const auto space = [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#';
  };
  if (got >= 3 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6' && space(start[2])) {
    return FileKind::kRasterImage;  // netpbm
  }
  return FileKind::kOther;
}

FileKind KindOfFile(const std::string& path) {
  // Told by stat before anything opens it: a FIFO with no writer never opens, a device may
  // act on an open.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return FileKind::kOther;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FileKind::kOther;
  struct stat opened {};
  unsigned char start[8] = {};
  ssize_t got = -1;
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) got = ::read(fd, start, sizeof start);
  ::close(fd);
  return got > 0 ? KindOfStart(start, static_cast<std::size_t>(got)) : FileKind::kOther;
}

std::string RasterFormatNamed(const std::string& name) {
  return NameOf(host::RasterFormatByName(name));
}

std::string RasterFormatOfPath(const std::string& path) {
  return NameOf(host::RasterFormatForPath(path));
}

std::string RasterFormatExtension(const std::string& format) {
  const std::optional<host::RasterFormat> named = host::RasterFormatByName(format);
  return named ? host::RasterFormatExtension(*named) : "";
}

}  // namespace ruduzu
