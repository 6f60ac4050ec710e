// Picks the reader of an input image by its first bytes.
#include "codecs/grey_source.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "codecs/image_codecs.h"
#include "file_signatures.h"
#include "system/input_kind.h"
#include "system/standard_streams.h"

namespace host {
namespace {

// The deadline of a source opened at `start`.
InputDeadline DeadlineFor(const InputTimeLimits& limits, bool tiff,
                          std::chrono::steady_clock::time_point start) {
  // The default deadline never passes, so a limit of 0 simply leaves it alone. For a TIFF with
  // limits of 30 and 10 seconds, the second Sooner wins and the failure names the TIFF limit; on a
  // tie the general limit stays.
  InputDeadline deadline;
  if (limits.seconds != 0) {
    deadline = deadline.Sooner(start, limits.seconds, REASON_SAVE_INPUT_TIME_LIMIT);
  }
  if (tiff && limits.tiffSeconds != 0) {
    deadline = deadline.Sooner(start, limits.tiffSeconds, REASON_TIFF_TIME_LIMIT);
  }
  return deadline;
}

// Opens the reader its first bytes call for; *tiff tells a TIFF input.
HostResult OpenSource(const std::string& path, std::unique_ptr<GreySource>* source, bool* tiff,
                      bool keepColour) {
  const std::vector<std::uint8_t>* memory = CurrentMemoryInput();
  std::FILE* stream = nullptr;
  if (memory != nullptr && path == kMemoryFileName) {
    // Refused before fmemopen, which may itself reject a size of zero.
    if (memory->empty()) return HostResult::Failure(STATUS_INVALID_FORMAT, "the input is empty");
    // The stream reads the vector's own bytes, so the memory input must outlive the source. The
    // const_cast only suits fmemopen's signature, as "rb" never writes.
    stream = fmemopen(const_cast<std::uint8_t*>(memory->data()), memory->size(), "rb");
  } else {
    HostResult special = RefuseSpecialFile(path);
    if (!special.ok()) return special;
    stream = std::fopen(path.c_str(), "rb");
  }
  if (stream == nullptr) {
    return HostResult::Failure(STATUS_FILE_OPEN,
                               "cannot open " + path + ": " + std::strerror(errno));
  }
  // The kind is told by bytes read once, never by seeking back: pipes work as inputs too.
  const int first = std::getc(stream);
  if (first == 'P') {
    const int kind = std::getc(stream);
    // The reader takes over the stream just after its two magic bytes, with '5' passed as 5. Any
    // other second byte, as in "P7", falls through to the refusal at the end.
    if (kind >= '1' && kind <= '6') return OpenNetpbmSource(stream, kind - '0', source, keepColour);
  } else if (first == formats::kPngSignature[0]) {
    // The first byte is already consumed, so only the rest is compared. On a match the stream
    // stands right after the signature, where the PNG reader expects it.
    unsigned char rest[sizeof formats::kPngSignature - 1] = {};
    if (std::fread(rest, 1, sizeof rest, stream) == sizeof rest &&
        std::memcmp(rest, formats::kPngSignature + 1, sizeof rest) == 0) {
      const ImageCodecs* codecs = nullptr;
      HostResult loaded = GetImageCodecs(&codecs);
      if (!loaded.ok()) {
        // No reader owns the stream yet, so it is closed here.
        std::fclose(stream);
        return loaded;
      }
      return codecs->openPngSource(stream, source, keepColour);
    }
  }
  // The second byte is read only after 0xFF. For any other first byte it stays in the stream,
  // which the TIFF test below relies on.
  const bool jpeg = first == 0xFF && std::getc(stream) == 0xD8;
  // Holds bytes two to four: the repeated order letter, then the version number in either byte
  // order. "II" 42 0 matches at order[1], "MM" 0 42 at order[2]; 43 marks BigTIFF.
  unsigned char order[3] = {};
  *tiff = !jpeg && (first == 'I' || first == 'M') &&
          std::fread(order, 1, sizeof order, stream) == sizeof order && order[0] == first &&
          (order[1] == 42 || order[2] == 42 || order[1] == 43 || order[2] == 43);
  if (jpeg || *tiff) {
    // Both libraries read from the start, and libtiff seeks: a pipe is read through "-".
    if (std::fseek(stream, 0, SEEK_SET) != 0) {
      std::fclose(stream);
      return HostResult::Failure(STATUS_FILE_READ,
                                 "a JPEG or TIFF image must be a file or come through -");
    }
    const ImageCodecs* codecs = nullptr;
    HostResult loaded = GetImageCodecs(&codecs);
    if (!loaded.ok()) {
      std::fclose(stream);
      return loaded;
    }
    return jpeg ? codecs->openJpegSource(stream, source, keepColour)
                : codecs->openTiffSource(stream, source, keepColour);
  }
  // An empty file ends here too, since EOF matches none of the first bytes.
  std::fclose(stream);
  return HostResult::Failure(STATUS_INVALID_FORMAT, "not a PNG, netpbm, JPEG or TIFF image");
}

}  // namespace

HostResult OpenGreySource(const std::string& path, std::unique_ptr<GreySource>* source,
                          const InputTimeLimits& limits, bool keepColour) {
  // Taken before the open, so time spent opening and reading the header comes off the limit,
  // although the deadline is attached only afterwards. On failure `source` is not touched here.
  const auto start = std::chrono::steady_clock::now();
  bool tiff = false;
  HostResult r = OpenSource(path, source, &tiff, keepColour);
  if (r.ok()) (*source)->LimitTime(DeadlineFor(limits, tiff, start));
  return r;
}

}  // namespace host
