// The public API's results, status names, options and version.
#include <cmath>

#include "base/host_limits.h"
#include "base/write_failure.h"
#include "codecs/raster_format.h"
#include "host_status.h"
#include "public/api_bridge.h"
#include "settings_table.h"
#include "system/memory_share.h"

#ifndef RUDUZU_VERSION
#error "RUDUZU_VERSION is set by the build"
#endif

namespace host {
namespace {

// How often a Cancel's poll is asked while a call runs.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

}  // namespace

bool TokenCancel::Requested() {
  if (token_ == nullptr) return false;
  // The token's own flag comes first: it costs little, and once set it makes further polls
  // needless.
  if (token_->requested()) return true;
  const ruduzu::Cancel::Poll poll = token_->poll();
  if (poll == nullptr) return false;
  const auto now = std::chrono::steady_clock::now();
  // Limits how often the caller's poll runs, however often the host asks. After a poll at 0 ms, a
  // question at 30 ms is answered false without polling, and one at 50 ms polls again. A steady
  // clock keeps this right when the system time is changed.
  if (now < nextPoll_) return false;
  nextPoll_ = now + kPollInterval;
  if (!poll(token_->pollContext())) return false;
  // Stores the yes in the caller's token, so later questions are answered true by the flag even if
  // the poll would change its mind.
  token_->Request();
  return true;
}

// The scope is given the address of this object's own token_, so a PublicCall must stay in place
// while it lives. Without a Cancel it gets null.
PublicCall::PublicCall(const ruduzu::Options& options)
    : token_(options.cancel), scope_(options.cancel != nullptr ? &token_ : nullptr) {}

// Expects options that CheckOptions has accepted: the conversions to unsigned here do not check
// for negative or oversized values.
LoadSettings ToSettings(const ruduzu::Options& options) {
  LoadSettings settings;
  settings.skipPostScript = options.skipPostScript;
  settings.bufferSize = options.bufferSize;
  // The public field mixes a number with the native mark; the host keeps them apart, so the mark
  // becomes a flag and the resolution 0.
  settings.nativeResolution = options.resolution == ruduzu::kNativeResolution;
  settings.resolution = settings.nativeResolution ? 0 : options.resolution;
  // The host takes axis resolutions in thousandths: 72.5 becomes 72500. Rounding matters because a
  // product that falls just under a whole number would otherwise lose one.
  const auto milli = [](double dpi) { return static_cast<std::uint32_t>(std::lround(dpi * 1000)); };
  // renderX and renderY have two meanings, told apart by fitSize: the fit width and height as
  // given when it is set, otherwise resolutions in thousandths.
  if (options.fitWidth != 0 || options.fitHeight != 0) {
    settings.fitSize = true;
    settings.renderX = static_cast<std::uint32_t>(options.fitWidth);
    settings.renderY = static_cast<std::uint32_t>(options.fitHeight);
  } else if (options.resolutionX != 0 || options.resolutionY != 0) {
    // One axis given alone serves for both: resolutionX 300 with resolutionY 0 gives 300000 twice.
    settings.renderX = milli(options.resolutionX != 0 ? options.resolutionX : options.resolutionY);
    settings.renderY = milli(options.resolutionY != 0 ? options.resolutionY : options.resolutionX);
  }
  settings.transparent = options.transparent;
  // "all" turns on both kinds of smoothing, "text" and "graphics" one each, and another word
  // neither.
  settings.smoothText = options.antialias == "all" || options.antialias == "text";
  settings.smoothGraphics = options.antialias == "all" || options.antialias == "graphics";
  settings.crop = options.crop == "whole-box" ? postscript::Crop::kWholeBox
                  : options.crop == "box"     ? postscript::Crop::kBox
                                              : postscript::Crop::kPage;
  // Transparency would be lost if the alpha channel were dropped, so asking for it keeps alpha
  // too.
  settings.keepAlpha = options.keepAlpha || options.transparent;
  settings.output.jpegQuality = options.jpegQuality;
  // A name that is not known leaves the compression LoadSettings starts with.
  if (const auto compression = TiffCompressionByName(options.tiffCompression)) {
    settings.output.tiffCompression = *compression;
  }
  settings.output.pngLevel = options.pngLevel;
  settings.maxPixels = options.maxPixels;
  settings.strict = options.strict;
  settings.inflateLimit = options.inflateLimit;
  settings.limits.postScriptSeconds = options.postScriptSeconds;
  settings.limits.tiffSeconds = options.tiffSeconds;
  settings.limits.wmfSeconds = options.wmfSeconds;
  settings.limits.rendererFolderBytes = options.rendererFolderBytes;
  // 0 stands for the process's default, fetched at each conversion and not stored in the options.
  settings.limits.rendererMemoryBytes =
      options.rendererMemory != 0 ? options.rendererMemory : DefaultRendererMemory();
  return settings;
}

void PassWarnings(const ruduzu::Options& options, const std::vector<std::string>& warnings) {
  // Collecting warnings is optional. When asked for, they are appended, so those of earlier calls
  // stay in the vector.
  if (options.warnings == nullptr) return;
  for (const std::string& w : warnings) {
    options.warnings->push_back(SpellSettings(w, options.spelling));
  }
}

// Setting names inside the message are put in the spelling the caller chose; the status is passed
// on unchanged.
ruduzu::Result ToPublic(const HostResult& result, SettingSpelling spelling) {
  return ruduzu::Result{result.status, SpellSettings(result.message, spelling)};
}

HostResult FromPublic(const ruduzu::Result& result) {
  // Good results take this path too, their status carried over as it is.
  return HostResult::Failure(result.status, result.reason);
}

}  // namespace host

namespace ruduzu {

const char* StatusName(int status) {
  // The leading :: picks the global function; without it this function would call itself.
  return ::StatusName(status);
}

const char* StatusText(int status) {
  return ::StatusText(status);
}

Result WriteRefused(int error, const std::string& where) {
  // The system error is first turned into the host's write failure, then the place is named in it,
  // so programs writing their own output report in the same words as the host.
  return host::ToPublic(host::NameOutputFolder(host::SystemWriteFailure(error, {}), where));
}

std::string Describe(const Result& result) {
  return host::DescribeResult(host::FromPublic(result));
}

// The header's numbers are written by hand while the project's come from the build; raising only
// one of them stops the compilation.
static_assert(RUDUZU_VERSION_MAJOR == RUDUZU_PROJECT_VERSION_MAJOR &&
                  RUDUZU_VERSION_MINOR == RUDUZU_PROJECT_VERSION_MINOR &&
                  RUDUZU_VERSION_PATCH == RUDUZU_PROJECT_VERSION_PATCH,
              "the header's version macros must be the project's version");

const char* Version() {
  return RUDUZU_VERSION;
}

}  // namespace ruduzu
