// The small steps of an identification that the road choice and the jobs share: the pixel
// budget, the module's fltInfo, names and texts of the records.
#include "roads/identification.h"

#include "roads/eps_module.h"
#include "system/utf_text.h"
#include "zazuze.h"

namespace host {
namespace {

// The array's size in UTF-16 units, taken from the record itself so that it follows a change
// there.
constexpr std::size_t kCompressionUnits = sizeof(FileInfo::compression) / sizeof(char16_t);

}  // namespace

HostResult CheckPixelBudget(std::int64_t width, std::int64_t height, std::uint64_t budget) {
  if (width <= 0 || height <= 0) return HostResult::Success();  // other checks refuse those
  const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // The budget itself is still allowed: 4000 x 3000 is 12000000 pixels, which passes a budget of
  // 12000000 and fails one of 11999999.
  if (pixels <= budget) return HostResult::Success();
  return HostResult::Because(
      REASON_PIXEL_BUDGET, {std::to_string(width), std::to_string(height), std::to_string(budget)});
}

const char* RoadName(Road road) {
  switch (road) {
    case Road::kHexImage:
      return "hex-image";
    case Road::kPostScript:
      return "postscript";
    case Road::kTiffPreview:
      return "tiff-preview";
    case Road::kWmfPreview:
      return "wmf-preview";
    case Road::kNone:
      break;
  }
  return "";
}

// `*name` is written only on success; after a failure it holds what the caller had in it.
HostResult HostFileName(const std::string& path, std::u16string* name) {
  std::optional<std::u16string> wide = FileNameToUtf16(path);
  if (!wide) {
    return HostResult::Because(REASON_NAME_UNUSABLE);
  }
  *name = std::move(*wide);
  return HostResult::Success();
}

std::string CompressionName(const FileInfo& info) {
  return Utf16ToUtf8(info.compression, kCompressionUnits);
}

// The caller sets id->options beforehand, as the request points straight at id's records and the
// module works on those, not on copies.
std::int32_t RunModuleInfo(const EpsModule& module, FileHandle file, Identification* id) {
  InfoRequest request{};
  request.file = file;
  request.info = &id->info;
  request.extra = &id->extra;
  request.options = &id->options;
  // A note left by an earlier call would otherwise be taken by FilterResult as the reason for this
  // one's failure.
  ClearFailureNote();
  id->status = module.info(&request);
  // A seek of 0 from the current position moves nothing and tells where the module stopped
  // reading, so it must come before anything else moves the file. It is recorded whatever the
  // status.
  id->dataStart = V_FileSeek(file, 0, 0, SEEK_ORIGIN_CURRENT);
  // An unrecognised file gets the host's own reason; other statuses, success included, go through
  // FilterResult.
  id->failure = id->status == STATUS_NOT_RECOGNISED ? HostResult::Because(REASON_NOT_EPS)
                                                    : FilterResult(id->status);
  return id->status;
}

}  // namespace host
