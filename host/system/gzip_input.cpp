// gzip input inflated through zlib into memory.
#include "system/gzip_input.h"

#include <zlib.h>

#include <string>

namespace host {
namespace {

// Inflates gzip data in steps of at most 64 KiB: input is read by position, run through one zlib
// stream and appended to the caller's vector. Success needs the input to run out just after a
// member's end, so empty or cut data fails.
constexpr std::uint32_t kChunkBytes = 64 * 1024;

struct Inflater {
  z_stream stream{};
  bool open = false;
  ~Inflater() {
    if (open) inflateEnd(&stream);
  }
};

HostResult Damaged(const char* why) {
  return HostResult::Because(REASON_INFLATE_FAILED, {why});
}

}  // namespace

HostResult InflateGzip(InputSource& source, std::uint64_t limit, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  Inflater z;
  // Adding 16 makes zlib accept only the gzip wrapper.
  if (inflateInit2(&z.stream, 16 + MAX_WBITS) != Z_OK) return Damaged("zlib cannot start");
  z.open = true;
  std::vector<std::uint8_t> in(kChunkBytes);
  std::vector<std::uint8_t> out(kChunkBytes);
  std::uint64_t offset = 0;
  bool ended = false;  // the last member ended at a stream end
  for (;;) {
    if (z.stream.avail_in == 0) {
      const std::int64_t got = source.ReadAt(offset, in.data(), kChunkBytes);
      if (got < 0) return HostResult::Failure(STATUS_FILE_READ, "reading the input failed");
      if (got == 0) break;
      offset += static_cast<std::uint64_t>(got);
      z.stream.next_in = in.data();
      z.stream.avail_in = static_cast<uInt>(got);
    }
    // The reset waits until more input is known to exist, so a file ending with its last member
    // succeeds.
    if (ended) {  // another member follows, as gunzip reads concatenated files
      if (inflateReset(&z.stream) != Z_OK) return Damaged("zlib cannot go on");
      ended = false;
    }
    z.stream.next_out = out.data();
    z.stream.avail_out = kChunkBytes;
    const int r = inflate(&z.stream, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
      return Damaged(z.stream.msg != nullptr ? z.stream.msg : "damaged data");
    }
    const std::size_t produced = kChunkBytes - z.stream.avail_out;
    // Tested before appending: with a limit of 100000, a first 65536 bytes fit and a second 65536
    // are refused. Earlier chunks stay in *bytes on failure.
    if (bytes->size() + produced > limit) {
      return HostResult::Because(REASON_INFLATED_LIMIT, {std::to_string(limit)});
    }
    bytes->insert(bytes->end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(produced));
    if (r == Z_STREAM_END) ended = true;
  }
  if (!ended) return Damaged("the data ends before its end");
  return HostResult::Success();
}

}  // namespace host
