// Plays a metafile in a process of its own, the player program ravodu_play next to the
// module. libwmf divides by zero on some hostile metafiles (and nothing bounds the time it
// takes): such a file must end its own load with a status, never the host process or the
// host's time. The player is exec'd afresh (between the fork and the exec the child makes only
// system calls, since the host's other threads may hold locks), dies with the host, leads a
// PID namespace of its own when confined (process_namespace.h), and reads the metafile from
// memory, so it never touches the kernel's files.
#ifndef RAVODU_WMF_ISOLATION_H
#define RAVODU_WMF_ISOLATION_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wmf_render.h"

namespace ravodu {

class IsolatedPicture {
 public:
  IsolatedPicture() = default;
  ~IsolatedPicture();
  IsolatedPicture(const IsolatedPicture&) = delete;
  IsolatedPicture& operator=(const IsolatedPicture&) = delete;

  // Measures the metafile and, with render set, plays it into memory shared with the player.
  // A status of PlayMetafile; STATUS_RENDERER_MISSING when the player program is not there;
  // STATUS_RENDER_TIMEOUT when it ran past its time limit (kMaxPlaySeconds, or the calling
  // thread's CallSettings::wmfSeconds); STATUS_RENDER_FAILED when it died, could not start,
  // or answered a size beyond the limits or the memory shared with it; STATUS_NO_MEMORY when
  // the shared memory cannot be had; STATUS_CANCELLED when the host cancelled the call
  // meanwhile (V_CancelRequested, asked every 100 ms): the player is killed and reaped.
  std::int32_t Play(const std::vector<std::uint8_t>& metafile, bool render);

  WmfSize size() const { return size_; }
  // width x height x 3 bytes, top row first, after a successful Play with render set.
  std::uint8_t* rgb() const { return rgb_; }

 private:
  void* shared_ = nullptr;
  std::size_t sharedBytes_ = 0;
  std::uint8_t* rgb_ = nullptr;
  WmfSize size_;
};

}  // namespace ravodu

#endif  // RAVODU_WMF_ISOLATION_H
