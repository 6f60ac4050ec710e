// The limits of one call, which a host gives the sibling filters beside the filter contract
// (its records have no room for them): the kernel keeps them for the calling thread
// (V_SetCallSettings), as it keeps the failure note, and a sibling reads them as its entry
// begins. Two threads may load at once with different limits. Their defaults and ranges are
// those of the table of settings.
#ifndef RUDUZU_CALL_SETTINGS_H
#define RUDUZU_CALL_SETTINGS_H

#include <cstddef>
#include <cstdint>

#include "settings_table.h"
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

inline constexpr std::uint32_t kDefaultPostScriptSeconds =
    settings::Get("postscript seconds").fallback;
inline constexpr std::uint32_t kDefaultTiffSeconds = settings::Get("tiff seconds").fallback;
inline constexpr std::uint32_t kDefaultWmfSeconds = settings::Get("wmf seconds").fallback;
inline constexpr std::uint32_t kMaxLimitSeconds = settings::Get("postscript seconds").most;
static_assert(settings::Get("tiff seconds").most == kMaxLimitSeconds &&
              settings::Get("wmf seconds").most == kMaxLimitSeconds);
// A smaller renderer memory is raised to kMinRendererMemoryBytes, which Ghostscript needs
// to start at all.
inline constexpr std::uint64_t kMaxRendererMemoryBytes = settings::Get("renderer memory").most;
inline constexpr std::uint64_t kMinRendererMemoryBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kDefaultRendererFolderBytes =
    settings::Get("renderer folder bytes").fallback;
inline constexpr std::uint64_t kMaxRendererFolderBytes =
    settings::Get("renderer folder bytes").most;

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
