// The public API's results, status names, options and version.
#include "api_bridge.h"
#include "host_status.h"

#ifndef RUDUZU_VERSION
#error "RUDUZU_VERSION is set by the build"
#endif

namespace host {

LoadSettings ToSettings(const ruduzu::Options& options) {
  LoadSettings settings;
  settings.skipPostScript = options.skipPostScript;
  settings.bufferSize = options.bufferSize;
  settings.resolution = options.resolution;
  settings.keepAlpha = options.keepAlpha;
  settings.output.jpegQuality = options.jpegQuality;
  if (const auto compression = TiffCompressionByName(options.tiffCompression)) {
    settings.output.tiffCompression = *compression;
  }
  settings.output.pngLevel = options.pngLevel;
  settings.maxPixels = options.maxPixels;
  return settings;
}

ruduzu::Result ToPublic(const HostResult& result) {
  // Only the status and the message cross over; the warnings of a HostResult go separately,
  // through PassWarnings.
  return ruduzu::Result{result.status, result.message};
}

HostResult FromPublic(const ruduzu::Result& result) {
  // The status is carried over as it stands, success included: SinkWriter sends the result of
  // every sink call through here, good or bad.
  return HostResult::Failure(result.status, result.reason);
}

}  // namespace host

namespace ruduzu {

const char* StatusName(int status) {
  // The leading :: picks the global function; without it this one would call itself without end.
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
