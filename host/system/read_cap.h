// A cap on what identification lets the module's scan read of PostScript text. The scan
// reads logical lines until it meets an image operator, so text without one (a vector
// drawing of 200 MB) would be read to its end; beyond the cap the file reads as ended. An
// image operator further on than the cap is then not the module's: the text renders through
// the PostScript sibling instead, which reads it all.
#ifndef RUDUZU_READ_CAP_H
#define RUDUZU_READ_CAP_H

#include <cstdint>

#include "host_records.h"

namespace host {

// Bytes of PostScript text the module's scan may read while identifying.
inline constexpr std::int64_t kIdentifyScanBytes = 256 * 1024;

// While it lives, reads of `file` through its own routine table stop at `limit` bytes from
// the start of the file. The file's table is exchanged (V_SwapHandleIORoutines) and given
// back when the cap goes, before the file is closed; the cap must not move.
class ReadCap {
 public:
  ReadCap(FileHandle file, std::int64_t limit);
  ~ReadCap();
  ReadCap(const ReadCap&) = delete;
  ReadCap& operator=(const ReadCap&) = delete;

 private:
  static std::int32_t HOST_CALL Read(std::int32_t handle, void* buffer, std::uint32_t count,
                                     void* data);

  FileHandle file_;
  std::int64_t limit_;
  IORoutineTable table_{};  // ours until the exchange, then the file's own until the restore
};

}  // namespace host

#endif  // RUDUZU_READ_CAP_H
