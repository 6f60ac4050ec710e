// ruduzu info: what fltInfo says of each file, as text or one JSON object a line.
#include <cinttypes>
#include <cstdio>

#include "commands.h"
#include "identify.h"
#include "utf_text.h"

namespace cli {
namespace {

std::string JsonLine(const std::string& file, std::int32_t status, const host::Identification& id) {
  const FileInfo& info = id.info;
  std::string line = "{\"file\":" + host::JsonString(file) +
                     ",\"status\":" + std::to_string(id.hostFallback ? STATUS_SUCCESS : status) +
                     ",\"format\":" + std::to_string(info.format) +
                     ",\"width\":" + std::to_string(info.width) +
                     ",\"height\":" + std::to_string(info.height) +
                     ",\"bitsPerPixel\":" + std::to_string(info.bitsPerPixel) +
                     ",\"imageSize\":" + std::to_string(FileInfoImageSize(info)) +
                     ",\"compression\":" + host::JsonString(host::CompressionName(info));
  if (id.hostFallback) line += ",\"fallback\":true";
  return line + "}";
}

}  // namespace

std::string FailureLine(const std::string& file, const host::HostResult& result) {
  return "ruduzu: " + file + ": " + host::DescribeResult(result);
}

std::string PrecisionNote(const std::string& file) {
  return "ruduzu: " + file + ": note: samples of more than 8 bits were scaled to 8 bits";
}

int RunInfo(const Options& options) {
  int failures = 0;
  for (const std::string& file : options.files) {
    host::Identification id;
    const host::HostResult asked = host::Identify(file, options.load, &id);
    const std::int32_t status = asked.ok() ? id.status : asked.status;
    if (options.json) {
      std::printf("%s\n", JsonLine(file, status, asked.ok() ? id : host::Identification{}).c_str());
    } else if (id.hostFallback) {
      std::printf("%s: plain EPSF, rendered through PostScript (format %d)\n", file.c_str(),
                  EPS_FORMAT_POSTSCRIPT);
    } else if (asked.ok() && status == STATUS_SUCCESS) {
      const FileInfo& info = id.info;
      std::printf("%s: format %d, %d x %d, %d bits per pixel, image size %" PRIu64
                  ", compression \"%s\"\n",
                  file.c_str(), info.format, info.width, info.height, info.bitsPerPixel,
                  FileInfoImageSize(info), host::CompressionName(info).c_str());
    }
    std::fflush(stdout);
    if (!id.loadable() || !asked.ok()) {
      ++failures;
      const host::HostResult shown = asked.ok() ? host::HostResult::Failure(status) : asked;
      std::fprintf(stderr, "%s\n", FailureLine(file, shown).c_str());
    }
  }
  return failures == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace cli
