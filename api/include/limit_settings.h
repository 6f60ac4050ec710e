// Limits a user may set for the sibling filters, read from the environment when a load
// starts (the ruduzu tool sets them from its options before it starts any thread). The
// filters' records have no room for them, and every sibling reads them the same way.
#ifndef RUDUZU_LIMIT_SETTINGS_H
#define RUDUZU_LIMIT_SETTINGS_H

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace limits {

// Wall-clock seconds of one render or decode, per road.
inline constexpr const char* kPostScriptSecondsVariable = "RUDUZU_POSTSCRIPT_SECONDS";
inline constexpr const char* kTiffSecondsVariable = "RUDUZU_TIFF_SECONDS";
inline constexpr const char* kWmfSecondsVariable = "RUDUZU_WMF_SECONDS";
// Address space of one renderer process (Ghostscript), in bytes.
inline constexpr const char* kRendererMemoryVariable = "RUDUZU_RENDERER_MEMORY";
// Bytes all the files in one renderer's private folder may hold together.
inline constexpr const char* kRendererFolderVariable = "RUDUZU_RENDERER_FOLDER_BYTES";

// The variable's value when it is a whole number from 1 to `most`, else `fallback`.
inline std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback, std::uint64_t most) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  std::uint64_t value = 0;
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || ptr != end || value == 0 || value > most) return fallback;
  return value;
}

}  // namespace limits

#endif  // RUDUZU_LIMIT_SETTINGS_H
