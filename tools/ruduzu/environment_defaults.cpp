// The tool's environment variables for the limits, read once with getenv.
#include "environment_defaults.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace cli {
namespace {

// The variable's value when it is a whole number from 1 to `most`, else `fallback`.
template <typename Number>
Number FromEnvironment(const char* name, Number fallback, std::uint64_t most) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  std::uint64_t value = 0;
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || ptr != end || value == 0 || value > most) return fallback;
  return static_cast<Number>(value);
}

ruduzu::Options Read() {
  ruduzu::Options o;
  o.postScriptSeconds =
      FromEnvironment(kPostScriptSecondsVariable, o.postScriptSeconds, ruduzu::kMaxLimitSeconds);
  o.tiffSeconds = FromEnvironment(kTiffSecondsVariable, o.tiffSeconds, ruduzu::kMaxLimitSeconds);
  o.wmfSeconds = FromEnvironment(kWmfSecondsVariable, o.wmfSeconds, ruduzu::kMaxLimitSeconds);
  o.saveInputSeconds =
      FromEnvironment(kSaveInputSecondsVariable, o.saveInputSeconds, ruduzu::kMaxLimitSeconds);
  o.rendererFolderBytes = FromEnvironment(kRendererFolderVariable, o.rendererFolderBytes,
                                          ruduzu::kMaxRendererFolderBytes);
  return o;
}

}  // namespace

const ruduzu::Options& EnvironmentDefaults() {
  static const ruduzu::Options defaults = Read();
  return defaults;
}

}  // namespace cli
