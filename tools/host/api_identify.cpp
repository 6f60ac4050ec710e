// The public API's identification and its JSON line.
#include <new>

#include "api_bridge.h"
#include "load_job.h"
#include "utf_text.h"

namespace host {
namespace {

void FillPublicInfo(const std::string& path, const Identification& id, ruduzu::Info* info) {
  *info = ruduzu::Info{};
  info->file = path;
  info->status = id.hostFallback ? STATUS_SUCCESS : id.status;
  info->format = id.info.format;
  info->width = id.info.width;
  info->height = id.info.height;
  info->bitsPerPixel = id.info.bitsPerPixel;
  info->imageSize = FileInfoImageSize(id.info);
  info->compression = CompressionName(id.info);
  info->fallback = id.hostFallback;
}

}  // namespace
}  // namespace host

namespace ruduzu {

Result Identify(const std::string& path, const Options& options, Info* info) {
  if (info == nullptr) return Result{STATUS_INVALID_PARAMETER, "no Info to fill"};
  try {
    host::Identification id;
    host::HostResult asked = host::CheckOptions(options);
    if (asked.ok()) asked = host::Identify(path, host::ToSettings(options), &id);
    if (!asked.ok()) {
      host::FillPublicInfo(path, host::Identification{}, info);
      info->status = asked.status;
      return host::ToPublic(asked);
    }
    host::FillPublicInfo(path, id, info);
    return host::ToPublic(host::LoadableResult(id));
  } catch (const std::bad_alloc&) {
    return Result{STATUS_NO_MEMORY, "no memory to identify the file"};
  }
}

std::string InfoJson(const Info& info) {
  std::string line =
      "{\"file\":" + host::JsonString(info.file) + ",\"status\":" + std::to_string(info.status) +
      ",\"format\":" + std::to_string(info.format) + ",\"width\":" + std::to_string(info.width) +
      ",\"height\":" + std::to_string(info.height) +
      ",\"bitsPerPixel\":" + std::to_string(info.bitsPerPixel) +
      ",\"imageSize\":" + std::to_string(info.imageSize) +
      ",\"compression\":" + host::JsonString(info.compression);
  if (info.fallback) line += ",\"fallback\":true";
  return line + "}";
}

}  // namespace ruduzu
