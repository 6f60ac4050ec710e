// The public API's identification and its JSON line.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "dsc_comments.h"
#include "failure_reason.h"
#include "page_geometry.h"
#include "public/api_bridge.h"
#include "roads/load_job.h"
#include "roads/roads.h"
#include "settings_table.h"
#include "system/utf_text.h"

namespace host {
namespace {

// Gives the corners in the order llx, lly, urx, ury. Text that does not parse as a box gives an
// empty vector, which InfoJson takes as "leave the key out".
std::vector<double> PublicBox(const postscript::DscValue& value) {
  postscript::BoundingBox box;
  if (!postscript::ParseBoxValue(value.text.data(), value.text.size(), &box)) return {};
  return {box.llx, box.lly, box.urx, box.ury};
}

// The whole text must be one positive decimal number, since from_chars has to stop exactly at its
// end: "2" gives 2, while "2 ", "+2", "-1", an empty text or a number too large for int give 0.
// InfoJson omits a level of 0.
int PublicLanguageLevel(const postscript::DscValue& value) {
  int level = 0;
  const char* end = value.text.data() + value.text.size();
  const auto [next, error] = std::from_chars(value.text.data(), end, level);
  return error == std::errc() && next == end && level > 0 ? level : 0;
}

// Starts from a fresh Info, so nothing of an earlier call survives in a reused object. Identify
// also calls it with a default Identification after a failure, then sets the status and error
// itself. Warnings are copied in the host's own spelling; Identify respells them afterwards.
void FillPublicInfo(const std::string& path, const Identification& id, ruduzu::Info* info) {
  *info = ruduzu::Info{};
  info->file = path;
  // A file answered by the host's fallback counts as a success here, whatever status the
  // identification carries. Identify still overwrites this when LoadableResult refuses the file.
  info->status = id.hostFallback ? STATUS_SUCCESS : id.status;
  info->format = id.info.format;
  info->width = id.info.width;
  info->height = id.info.height;
  info->bitsPerPixel = id.info.bitsPerPixel;
  info->imageSize = FileInfoImageSize(id.info);
  info->compression = CompressionName(id.info);
  info->fallback = id.hostFallback;
  info->road = RoadName(id.road);
  info->warnings = id.warnings;
  const FileFacts& facts = id.facts;
  // Without DSC comments read, the boxes, texts and language level keep Info's defaults.
  if (facts.dscRead) {
    const postscript::DscComments& dsc = facts.dsc;
    info->boundingBox = PublicBox(dsc.boundingBox);
    info->hiResBoundingBox = PublicBox(dsc.hiResBoundingBox);
    info->title = CleanReasonDetail(dsc.title.text);
    info->creator = CleanReasonDetail(dsc.creator.text);
    info->creationDate = CleanReasonDetail(dsc.creationDate.text);
    info->languageLevel = PublicLanguageLevel(dsc.languageLevel);
  }
  info->binary = facts.binary;
  info->postScriptSection = {facts.postScript.offset, facts.postScript.length};
  info->wmfSection = {facts.wmf.offset, facts.wmf.length};
  info->tiffSection = {facts.tiff.offset, facts.tiff.length};
  info->compressed = id.compressed;
  info->skipped = id.skipped;
  info->pageSource = id.pageSource;
  if (id.renderFallback != Road::kNone) {
    info->renderFallbackRoad = RoadName(id.renderFallback);
    info->renderFallbackWidth = id.renderFallbackInfo.width;
    info->renderFallbackHeight = id.renderFallbackInfo.height;
  }
}

// Leaves `listed` unset when no images were recorded, so a caller can tell "not looked for" from
// "looked for, none drawn", which has `listed` set and an empty list.
void FillPageImages(const Identification& id, ruduzu::PageImages* images) {
  *images = ruduzu::PageImages{};
  if (!id.imagesRecorded) return;
  images->listed = true;
  for (const DrawnImage& image : id.drawnImages) {
    images->images.push_back({image.width, image.height, image.bits, image.colours});
  }
  images->found = id.imagesFound;
  // Only the PostScript road gets a resolution; for the others JsonImages sees the default and
  // decides by that.
  if (id.road != Road::kPostScript) return;
  const LoadOptions& o = id.options;
  // renderX and renderY are in thousandths: 300000 means 300. A zero renderY follows renderX, so
  // 300000 and 0 give 300 by 300. With renderX 0 and renderY 150000, x takes the fallback and y is
  // 150. With both zero, both take the fallback.
  const double across = o.renderX != 0 ? o.renderX / 1000.0 : 0;
  const double down = o.renderY != 0 ? o.renderY / 1000.0 : across;
  const double fallback = o.resolution > 0 ? o.resolution : settings::kDefaultResolution;
  images->resolutionX = across != 0 ? across : fallback;
  images->resolutionY = down != 0 ? down : fallback;
}

// Returns a fragment that begins with a comma, to be placed inside an object that already has
// members.
std::string JsonImages(const ruduzu::PageImages& found) {
  std::string text = ",\"images\":[";
  for (std::size_t i = 0; i < found.images.size(); ++i) {
    const ruduzu::PageImage& image = found.images[i];
    text += std::string(i ? "," : "") + "{\"width\":" + std::to_string(image.width) +
            ",\"height\":" + std::to_string(image.height) +
            ",\"bits\":" + std::to_string(image.bits) +
            ",\"colour\":" + std::to_string(image.colour) + "}";
  }
  text += "]";
  // The total is written only when it exceeds the list: 3 listed of 5 found adds "imagesFound":5,
  // while 3 of 3 adds nothing.
  if (found.found > static_cast<int>(found.images.size())) {
    text += ",\"imagesFound\":" + std::to_string(found.found);
  }
  if (found.resolutionX > 0) {
    text += ",\"resolution\":{\"x\":" + postscript::FormatNumber(found.resolutionX) +
            ",\"y\":" + postscript::FormatNumber(found.resolutionY) + "}";
  }
  return text;
}

std::string JsonBox(const std::vector<double>& box) {
  std::string out = "[";
  for (std::size_t i = 0; i < box.size(); ++i)
    out += (i ? "," : "") + postscript::FormatNumber(box[i]);
  return out + "]";
}

std::string JsonSection(const ruduzu::Section& s) {
  return "{\"offset\":" + std::to_string(s.offset) + ",\"length\":" + std::to_string(s.length) +
         "}";
}

}  // namespace
}  // namespace host

namespace ruduzu {

Result Identify(const std::string& path, const Options& options, Info* info) {
  return Identify(Source::File(path), options, info);
}

Result Identify(const Source& input, const Options& options, Info* info) {
  return Identify(input, options, info, nullptr);
}

// Each step runs only while `asked` is ok, so the first failure is the one reported: bad options,
// then cancellation, then an unusable input, then the identification itself. `images` is reset
// before anything can fail, so an early return never leaves old entries in it.
Result Identify(const Source& input, const Options& options, Info* info, PageImages* images) {
  if (images != nullptr) *images = PageImages{};
  if (info == nullptr) return Result{STATUS_INVALID_PARAMETER, "no Info to fill"};
  const std::string& path = input.name();
  try {
    // Declared first in the block so that it outlives the input and covers the later cancellation
    // check too.
    host::PublicCall call(options);
    host::Identification id;
    host::HostResult asked = host::CheckOptions(options);
    host::PublicInput in(input);
    if (asked.ok() && call.cancelled()) asked = host::CancelledResult();
    if (asked.ok()) asked = in.status();
    host::LoadSettings settings = host::ToSettings(options);
    settings.describeRenderFallback = true;
    if (asked.ok()) asked = host::Identify(in.road(), settings, &id);
    if (!asked.ok()) {
      // A failed call still fills Info: the file's name, the failing status and the same reason
      // the Result carries.
      host::FillPublicInfo(path, host::Identification{}, info);
      info->status = asked.status;
      const Result r = host::ToPublic(asked, options.spelling);
      info->error = r.reason;
      return r;
    }
    host::FillPublicInfo(path, id, info);
    if (images != nullptr) host::FillPageImages(id, images);
    // Only Info's copy is respelled. PassWarnings below gets id.warnings in the host's spelling,
    // because it applies the options' spelling itself.
    for (std::string& w : info->warnings) w = host::SpellSettings(w, options.spelling);
    // The file was identified but may still not be loadable. Info and the images then keep what
    // was found, with the status and error replaced. A cancellation takes the place of such a
    // refusal, but not of a success.
    host::HostResult loadable = host::LoadableResult(id);
    if (!loadable.ok() && call.cancelled()) loadable = host::CancelledResult();
    const ruduzu::Result r = host::ToPublic(loadable, options.spelling);
    host::PassWarnings(options, id.warnings);
    if (!r.ok()) {
      info->status = r.status;
      const char* meaning = ruduzu::StatusText(r.status);
      // Falls back from the reason to the status's general text, then to an empty string; the null
      // test matters because a std::string cannot be built from a null pointer.
      info->error = !r.reason.empty() ? r.reason : meaning != nullptr ? meaning : "";
    }
    return r;
  } catch (const std::bad_alloc&) {
    // Info may be unfilled or partly filled at this point, so only the returned Result tells the
    // outcome.
    return Result{STATUS_NO_MEMORY, "no memory to identify the file"};
  }
}

// The keys from file to compression are written every time; the later ones appear only when they
// hold something, so a reader must take a missing key as "not known" or "does not apply". The text
// has no line end.
std::string InfoJson(const Info& info) {
  std::string line =
      "{\"file\":" + host::JsonString(info.file) + ",\"status\":" + std::to_string(info.status) +
      ",\"format\":" + std::to_string(info.format) + ",\"width\":" + std::to_string(info.width) +
      ",\"height\":" + std::to_string(info.height) +
      ",\"bitsPerPixel\":" + std::to_string(info.bitsPerPixel) +
      ",\"imageSize\":" + std::to_string(info.imageSize) +
      ",\"compression\":" + host::JsonString(info.compression);
  if (info.fallback) line += ",\"fallback\":true";
  if (!info.road.empty()) line += ",\"road\":" + host::JsonString(info.road);
  if (!info.warnings.empty()) {
    line += ",\"warnings\":[";
    for (std::size_t i = 0; i < info.warnings.size(); ++i) {
      line += (i ? "," : "") + host::JsonString(info.warnings[i]);
    }
    line += "]";
  }
  if (!info.error.empty()) line += ",\"error\":" + host::JsonString(info.error);
  if (!info.boundingBox.empty()) line += ",\"boundingBox\":" + host::JsonBox(info.boundingBox);
  if (!info.hiResBoundingBox.empty()) {
    line += ",\"hiResBoundingBox\":" + host::JsonBox(info.hiResBoundingBox);
  }
  const std::pair<const char*, const std::string*> texts[] = {
      {"title", &info.title}, {"creator", &info.creator}, {"creationDate", &info.creationDate}};
  for (const auto& [key, text] : texts) {
    if (!text->empty()) line += ",\"" + std::string(key) + "\":" + host::JsonString(*text);
  }
  if (info.languageLevel > 0) line += ",\"languageLevel\":" + std::to_string(info.languageLevel);
  // All three sections are written together, even those with a length of 0.
  if (info.binary) {
    line += ",\"sections\":{\"postscript\":" + host::JsonSection(info.postScriptSection) +
            ",\"wmf\":" + host::JsonSection(info.wmfSection) +
            ",\"tiff\":" + host::JsonSection(info.tiffSection) + "}";
  }
  if (!info.compressed.empty()) line += ",\"compressed\":" + host::JsonString(info.compressed);
  if (!info.skipped.empty()) line += ",\"skipped\":" + host::JsonString(info.skipped);
  if (!info.pageSource.empty()) line += ",\"pageSource\":" + host::JsonString(info.pageSource);
  if (!info.renderFallbackRoad.empty()) {
    line += ",\"ifRenderFails\":{\"road\":" + host::JsonString(info.renderFallbackRoad) +
            ",\"width\":" + std::to_string(info.renderFallbackWidth) +
            ",\"height\":" + std::to_string(info.renderFallbackHeight) + "}";
  }
  return line + "}";
}

// Without listed images the line is exactly that of the other overload.
std::string InfoJson(const Info& info, const PageImages& images) {
  std::string line = InfoJson(info);
  if (!images.listed) return line;
  // Relies on the other overload ending in "}": the brace is taken off, the images' members are
  // added, and the object is closed again.
  line.pop_back();  // the closing brace
  return line + host::JsonImages(images) + "}";
}

}  // namespace ruduzu
