// The limits of one call, which a host gives the sibling filters beside the filter contract
// (its records have no room for them): the kernel keeps them for the calling thread
// (V_SetCallSettings), as it keeps the failure note, and a sibling reads them as its entry
// begins. Two threads may load at once with different limits. The defaults and ranges below
// are the one owner of these limits' values.
#ifndef RUDUZU_CALL_SETTINGS_H
#define RUDUZU_CALL_SETTINGS_H

#include <cstddef>
#include <cstdint>

#include "zazuze.h"

// A field of 0 asks for the sibling's default; a value outside its range counts as 0.
struct CallSettings {
  std::uint32_t structSize;           // +0, sizeof(CallSettings)
  std::uint32_t postScriptSeconds;    // +4, wall-clock time of one PostScript render
  std::uint32_t tiffSeconds;          // +8, of one TIFF decode (rows delivered included)
  std::uint32_t wmfSeconds;           // +12, of one metafile's play
  std::uint64_t rendererMemoryBytes;  // +16, address space of one renderer process
  std::uint64_t rendererFolderBytes;  // +24, what a renderer may write into its private folder
};
// 64-bit fields at offsets that every compiler aligns alike (mingw aligns them at 8).
static_assert(offsetof(CallSettings, rendererMemoryBytes) == 16 &&
                  offsetof(CallSettings, rendererFolderBytes) == 24 && sizeof(CallSettings) == 32,
              "CallSettings layout");

namespace limits {

inline constexpr std::uint32_t kDefaultPostScriptSeconds = 120;
inline constexpr std::uint32_t kDefaultTiffSeconds = 60;
inline constexpr std::uint32_t kDefaultWmfSeconds = 30;
inline constexpr std::uint32_t kMaxLimitSeconds = 24 * 3600;  // each of the three
// A smaller renderer memory is raised to kMinRendererMemoryBytes, which Ghostscript needs
// to start at all.
inline constexpr std::uint64_t kMaxRendererMemoryBytes = std::uint64_t{4} << 30;  // 4 GiB
inline constexpr std::uint64_t kMinRendererMemoryBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kDefaultRendererFolderBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMaxRendererFolderBytes = std::uint64_t{1} << 40;

// `value` when it is 1 to `most`, else `fallback`.
inline constexpr std::uint64_t SettingOr(std::uint64_t value, std::uint64_t fallback,
                                         std::uint64_t most) {
  return value == 0 || value > most ? fallback : value;
}

// The calling thread's settings (all 0 when the host set none).
inline CallSettings ThisCall() {
  CallSettings settings{};
  V_GetCallSettings(&settings, sizeof settings);
  return settings;
}

// The host's side: `settings` are the calling thread's while the scope lives, and the
// settings before it afterwards, so that scopes nest.
class CallSettingsScope {
 public:
  explicit CallSettingsScope(const CallSettings& settings) : before_(ThisCall()) {
    CallSettings given = settings;
    given.structSize = sizeof given;
    V_SetCallSettings(&given);
  }
  ~CallSettingsScope() { V_SetCallSettings(&before_); }
  CallSettingsScope(const CallSettingsScope&) = delete;
  CallSettingsScope& operator=(const CallSettingsScope&) = delete;

 private:
  CallSettings before_;
};

}  // namespace limits

#endif  // RUDUZU_CALL_SETTINGS_H
