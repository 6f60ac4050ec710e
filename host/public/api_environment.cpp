// The limits' environment variables, read once with getenv, for the callers that ask.

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "ruduzu/ruduzu.h"

namespace ruduzu {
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

// The most of the setting's range.
std::uint64_t Most(const char* setting) {
  return static_cast<std::uint64_t>(FindSetting(setting).most);
}

Options Read() {
  Options o;
  o.postScriptSeconds =
      FromEnvironment(kPostScriptSecondsVariable, o.postScriptSeconds, Most("postscript seconds"));
  o.tiffSeconds = FromEnvironment(kTiffSecondsVariable, o.tiffSeconds, Most("tiff seconds"));
  o.wmfSeconds = FromEnvironment(kWmfSecondsVariable, o.wmfSeconds, Most("wmf seconds"));
  o.saveInputSeconds =
      FromEnvironment(kSaveInputSecondsVariable, o.saveInputSeconds, Most("save input seconds"));
  o.rendererFolderBytes = FromEnvironment(kRendererFolderVariable, o.rendererFolderBytes,
                                          Most("renderer folder bytes"));
  return o;
}

}  // namespace

const Options& EnvironmentDefaults() {
  static const Options defaults = Read();
  return defaults;
}

}  // namespace ruduzu
