// The per-thread limits that a host sets for the siblings' calls (V_SetCallSettings).
#include "call_settings.h"

#include <algorithm>
#include <cstring>

#include "zazuze.h"

namespace {

// Each thread holds its own settings record, default until set; the setter replaces it whole and
// the getter copies it out, both cutting the copy to the size the caller states.
CallSettings& ThreadSettings() {
  thread_local CallSettings settings{};
  return settings;
}

}  // namespace

extern "C" {

void HOST_CALL V_SetCallSettings(const CallSettings* settings) {
  CallSettings kept{};
  if (settings != nullptr) {
    // Fields past a shorter caller's structSize keep their defaults; bytes past this record's size
    // are ignored.
    const std::size_t given = std::min<std::size_t>(settings->structSize, sizeof kept);
    std::memcpy(&kept, settings, given);
    kept.structSize = sizeof kept;
  }
  // Null settings arrive here as defaults, clearing earlier limits.
  ThreadSettings() = kept;
}

std::int32_t HOST_CALL V_GetCallSettings(CallSettings* settings, std::int32_t size) {
  if (settings == nullptr || size <= 0) return 0;
  // A smaller buffer gets just the leading bytes.
  const std::size_t copied =
      std::min<std::size_t>(static_cast<std::size_t>(size), sizeof(CallSettings));
  std::memcpy(settings, &ThreadSettings(), copied);
  return static_cast<std::int32_t>(copied);
}

}  // extern "C"
