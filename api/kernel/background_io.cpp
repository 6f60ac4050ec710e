// The jobs of a file's background thread: one read routine call, or writes until every
// byte is stored or a write stores nothing.
#include "background_io.h"

#include "kernel_internal.h"

namespace zz {

bool BackgroundIo::StartRead(IoReadRoutine read, std::int32_t handle, void* buffer,
                             std::uint32_t count, void* data) {
  inFlightRead_ = true;
  return thread_.Start([=] { return std::int64_t{read(handle, buffer, count, data)}; });
}

bool BackgroundIo::StartWrite(IoWriteRoutine write, std::int32_t handle, const void* buffer,
                              std::uint32_t count, void* data) {
  inFlightRead_ = false;
  writeError_ = 0;
  return thread_.Start([=, this] {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    TakeWriteError();  // the thread's own note: only what these writes say counts
    while (done < count) {
      const std::int32_t put = write(handle, bytes + done, count - done, data);
      if (put <= 0) break;
      done += static_cast<std::uint32_t>(put);
    }
    writeError_ = done < count ? TakeWriteError() : 0;
    return std::int64_t{done};
  });
}

}  // namespace zz
