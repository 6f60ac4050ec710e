// The public API's results, status names, options and version.
#include <cmath>

#include "base/host_limits.h"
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

HostResult OutOfRange(const char* option, long long low, long long high, bool zeroIsDefault) {
  return HostResult::Failure(STATUS_INVALID_PARAMETER,
                             std::string(option) + " must be " + (zeroIsDefault ? "0 or " : "") +
                                 std::to_string(low) + " to " + std::to_string(high));
}

// The siblings' limits (CallSettings) within their ranges.
HostResult CheckLimits(const ruduzu::Options& options) {
  const struct {
    const settings::Setting& setting;
    double value;
    bool zeroIsDefault;  // 0 stands for the default, outside the range
  } checks[] = {
      {settings::Get("postscript seconds"), double(options.postScriptSeconds), false},
      {settings::Get("tiff seconds"), double(options.tiffSeconds), false},
      {settings::Get("wmf seconds"), double(options.wmfSeconds), false},
      {settings::Get("renderer folder bytes"), double(options.rendererFolderBytes), false},
      {settings::Get("renderer memory"), double(options.rendererMemory), true},
  };
  for (const auto& c : checks) {
    if ((c.zeroIsDefault && c.value == 0) || settings::Within(c.setting, c.value)) continue;
    return OutOfRange(c.setting.name, static_cast<long long>(c.setting.least),
                      static_cast<long long>(c.setting.most), c.zeroIsDefault);
  }
  return HostResult::Success();
}

}  // namespace

HostResult CheckOptions(const ruduzu::Options& options) {
  const auto within = [](long long value, long long low, long long high) {
    return value >= low && value <= high;
  };
  if (options.resolution != 0 && !within(options.resolution, kMinResolution, kMaxResolution)) {
    return OutOfRange("the resolution", kMinResolution, kMaxResolution, true);
  }
  const auto decimalWithin = [](double value) {
    return value == 0 || (value >= kMinDecimalResolution && value <= kMaxResolution);
  };
  if (!decimalWithin(options.resolutionX) || !decimalWithin(options.resolutionY)) {
    return HostResult::Failure(STATUS_INVALID_PARAMETER, "the resolution must be 0 or 0.001 to " +
                                                             std::to_string(kMaxResolution));
  }
  if (!within(options.fitWidth, 0, kMaxFitSide) || !within(options.fitHeight, 0, kMaxFitSide)) {
    return OutOfRange("the fitted size", 1, kMaxFitSide, true);
  }
  const bool fits = options.fitWidth != 0 || options.fitHeight != 0;
  if (fits && (options.resolution != 0 || options.resolutionX != 0 || options.resolutionY != 0)) {
    return HostResult::Failure(STATUS_INVALID_PARAMETER,
                               "a fitted size and a resolution cannot be asked together");
  }
  if (options.bufferSize != 0 && !within(options.bufferSize, kMinBufferSize, kMaxBufferSize)) {
    return OutOfRange("the buffer size", kMinBufferSize, kMaxBufferSize, true);
  }
  if (!within(options.jpegQuality, kMinJpegQuality, kMaxJpegQuality)) {
    return OutOfRange("the JPEG quality", kMinJpegQuality, kMaxJpegQuality, false);
  }
  if (!within(options.pngLevel, kMinPngLevel, kMaxPngLevel)) {
    return OutOfRange("the PNG level", kMinPngLevel, kMaxPngLevel, false);
  }
  if (!TiffCompressionByName(options.tiffCompression)) {
    return HostResult::Failure(STATUS_INVALID_PARAMETER,
                               "the TIFF compression must be none, lzw or deflate");
  }
  if (options.maxPixels > kMaxPixelBudget) {
    return HostResult::Failure(STATUS_INVALID_PARAMETER, "the pixel budget must be at most " +
                                                             std::to_string(kMaxPixelBudget));
  }
  return CheckLimits(options);
}

LoadSettings ToSettings(const ruduzu::Options& options) {
  LoadSettings settings;
  settings.skipPostScript = options.skipPostScript;
  settings.bufferSize = options.bufferSize;
  settings.resolution = options.resolution;
  const auto milli = [](double dpi) { return static_cast<std::uint32_t>(std::lround(dpi * 1000)); };
  if (options.fitWidth != 0 || options.fitHeight != 0) {
    settings.fitSize = true;
    settings.renderX = static_cast<std::uint32_t>(options.fitWidth);
    settings.renderY = static_cast<std::uint32_t>(options.fitHeight);
  } else if (options.resolutionX != 0 || options.resolutionY != 0) {
    settings.renderX = milli(options.resolutionX != 0 ? options.resolutionX : options.resolutionY);
    settings.renderY = milli(options.resolutionY != 0 ? options.resolutionY : options.resolutionX);
  }
  settings.transparent = options.transparent;
  settings.keepAlpha = options.keepAlpha || options.transparent;
  settings.output.jpegQuality = options.jpegQuality;
  if (const auto compression = TiffCompressionByName(options.tiffCompression)) {
    settings.output.tiffCompression = *compression;
  }
  settings.output.pngLevel = options.pngLevel;
  settings.maxPixels = options.maxPixels;
  settings.strict = options.strict;
  settings.limits.postScriptSeconds = options.postScriptSeconds;
  settings.limits.tiffSeconds = options.tiffSeconds;
  settings.limits.wmfSeconds = options.wmfSeconds;
  settings.limits.rendererFolderBytes = options.rendererFolderBytes;
  settings.limits.rendererMemoryBytes =
      options.rendererMemory != 0 ? options.rendererMemory : DefaultRendererMemory();
  return settings;
}

void PassWarnings(const ruduzu::Options& options, const std::vector<std::string>& warnings) {
  if (options.warnings == nullptr) return;
  options.warnings->insert(options.warnings->end(), warnings.begin(), warnings.end());
}

ruduzu::Result ToPublic(const HostResult& result) {
  return ruduzu::Result{result.status, result.message};
}

HostResult FromPublic(const ruduzu::Result& result) {
  return HostResult::Failure(result.status, result.reason);
}

}  // namespace host

namespace ruduzu {

const char* StatusName(int status) {
  return ::StatusName(status);
}

const char* StatusText(int status) {
  return ::StatusText(status);
}

std::string Describe(const Result& result) {
  return host::DescribeResult(host::FromPublic(result));
}

const char* Version() {
  return RUDUZU_VERSION;
}

}  // namespace ruduzu
