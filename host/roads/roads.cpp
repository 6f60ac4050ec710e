// The road decision and its fallbacks, for identification and for loading alike.
#include "roads/roads.h"

#include "internal/kernel_guards.h"
#include "page_choice.h"
#include "page_geometry.h"
#include "renderer_program.h"
#include "roads/filter_load.h"
#include "roads/image_operator_line.h"
#include "roads/native_resolution.h"
#include "roads/postscript_sibling.h"
#include "system/cancellation.h"
#include "system/interrupt_cleanup.h"
#include "zazuze.h"

namespace host {
namespace {

constexpr char16_t kPostScriptCompression[] = u"PostScript";

std::string Described(const HostResult& r) {
  return DescribeResult(r);
}

// The module's hex loader failed after `rows` whole rows: the row it stopped in, in words.
HostResult HexFailure(const HostResult& r, std::int32_t rows, std::int32_t height) {
  const std::vector<std::string> where = {std::to_string(rows + 1), std::to_string(height)};
  if (r.status == STATUS_FILE_READ) return HostResult::Because(REASON_HEX_DATA_STOPS, where);
  if (r.status == STATUS_INVALID_FORMAT) return HostResult::Because(REASON_HEX_DATA_INVALID, where);
  return r;
}

// Whether the bytes after the operator line can hold every row as two hex digits a byte
// (blanks and line ends only add to that count).
HostResult CheckHexDataLength(const Identification& id) {
  const FileInfo& info = id.info;
  if (id.dataStart < 0 || id.facts.size < id.dataStart || info.width <= 0 || info.height <= 0 ||
      info.bitsPerPixel <= 0) {
    return HostResult::Success();  // the module's own load tells
  }
  const auto rowBytes =
      (static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.bitsPerPixel) + 7) /
      8;
  const std::uint64_t needed = 2 * rowBytes * static_cast<std::uint64_t>(info.height);
  const auto available = static_cast<std::uint64_t>(id.facts.size - id.dataStart);
  if (available >= needed) return HostResult::Success();
  return HostResult::Because(REASON_HEX_DATA_SHORT,
                             {std::to_string(available), std::to_string(info.height)});
}

FilterCall ModuleCall(const EpsModule& module, const std::u16string& name,
                      const LoadSettings& settings, Identification* id) {
  return FilterCall{module.load, &name, &id->info, &id->extra, &id->options, settings.bufferSize};
}

// The host renders the whole text: the page ChoosePage gives (the DSC box, a document's own
// page, or the default paper, which --strict refuses).
void UsePostScriptText(const std::u16string& name, const LoadSettings& settings,
                       Identification* id) {
  id->hostFallback = true;
  id->road = Road::kPostScript;
  id->info = FileInfo{};
  id->info.format = EPS_FORMAT_POSTSCRIPT;
  const std::uint64_t channels = settings.transparent ? 4 : 3;
  id->info.bitsPerPixel = static_cast<std::int32_t>(channels * 8);
  static_assert(sizeof kPostScriptCompression <= sizeof id->info.compression);
  std::copy(std::begin(kPostScriptCompression), std::end(kPostScriptCompression),
            id->info.compression);
  // The sibling's load makes the same choice from the same comments.
  const postscript::PageChoice page = id->facts.dscRead
                                          ? postscript::ChoosePage(id->facts.dsc, settings.crop)
                                          : postscript::ChoosePage({}, settings.crop);
  const postscript::BoundingBox box = page.box;
  id->pageSource = postscript::PageSourceName(page.source);
  if (page.source == postscript::PageSource::kPaper) {
    if (settings.strict) {
      id->refusal = HostResult::Because(REASON_NO_BOUNDING_BOX);
      return;
    }
    id->options.flags |= LOADOPTION_DEFAULT_PAGE;
    id->warnings.push_back("no bounding box: rendering the page on the default paper, " +
                           page.paperName + " (" + postscript::DescribeBox(box) + ")");
  }
  if (settings.nativeResolution && postscript::RendererInstalled()) {
    ChooseNativeResolution(name, id);
  }
  postscript::RenderScale scale;
  if (postscript::ResolveScale(&id->options, box, &scale) != STATUS_SUCCESS) {
    id->refusal =
        HostResult::Failure(STATUS_INVALID_PARAMETER, "the resolution or size is out of range");
    return;
  }
  postscript::PageGeometry geometry;
  ClearFailureNote();
  const std::int32_t measured = postscript::MakePageGeometry(box, scale, &geometry);
  if (measured != STATUS_SUCCESS) {
    id->refusal = measured == STATUS_NOT_RECOGNISED ? HostResult::Because(REASON_NO_BOUNDING_BOX)
                                                    : FilterResult(measured);
    return;
  }
  id->info.width = geometry.width;
  id->info.height = geometry.height;
  SetFileInfoImageSize(id->info, static_cast<std::uint64_t>(geometry.width) *
                                     static_cast<std::uint64_t>(geometry.height) * channels);
  if (!postscript::RendererInstalled()) id->refusal = HostResult::Because(REASON_RENDERER_MISSING);
}

// A binary EPS file's previews as the module picks them when the PostScript is skipped.
bool UsePreview(const EpsModule& module, const std::u16string& name, Identification* id) {
  Identification preview;
  preview.options = id->options;
  preview.options.flags |= LOADOPTION_SKIP_POSTSCRIPT;
  const zazuze::File file = zazuze::File::ForReading(name.c_str());
  if (file.Get() == INVALID_FILE_HANDLE) return false;
  if (RunModuleInfo(module, file.Get(), &preview) != STATUS_SUCCESS) return false;
  const std::int32_t format = preview.info.format;
  if (format != EPS_FORMAT_TIFF_PREVIEW && format != EPS_FORMAT_WMF_PREVIEW) return false;
  id->info = preview.info;
  id->options = preview.options;
  id->road = format == EPS_FORMAT_TIFF_PREVIEW ? Road::kTiffPreview : Road::kWmfPreview;
  return true;
}

// The module's PostScript road at the native resolution: its size asked of the module again
// at that scale, as a load will ask it.
void UseNativeResolution(const EpsModule& module, const std::u16string& name, Identification* id) {
  ChooseNativeResolution(name, id);
  if (id->options.renderX == 0) return;  // the default resolution stays
  const zazuze::File file = zazuze::File::ForReading(name.c_str());
  if (file.Get() == INVALID_FILE_HANDLE ||
      RunModuleInfo(module, file.Get(), id) != STATUS_SUCCESS) {
    id->refusal = id->failure.ok() ? HostResult::Failure(STATUS_FILE_OPEN) : id->failure;
  }
}

// The module's hex image, native at its own size: the one image of the page.
void RecordHexImage(Identification* id) {
  DrawnImage image{};
  image.width = id->info.width;
  image.height = id->info.height;
  image.bits = id->info.bitsPerPixel;  // the module's layout: 8-bit grey
  image.colours = 1;
  image.matrix[0] = 1;
  image.matrix[3] = -1;
  id->imagesRecorded = true;
  id->drawnImages = {image};
  id->imagesFound = 1;
}

const char* PreviewName(Road road) {
  return road == Road::kTiffPreview ? "the TIFF preview" : "the WMF preview";
}

// Why the module passed over a binary file's declared PostScript section, or success when it
// did not (none declared, or skipped on request).
HostResult SkippedSection(const Identification& id, const LoadSettings& settings) {
  const formats::Section& ps = id.facts.postScript;
  if (settings.skipPostScript) return HostResult::Success();
  switch (id.facts.postScriptFault) {
    case SectionFault::kNone:
      return HostResult::Success();
    case SectionFault::kPastEnd:
      return HostResult::Because(
          REASON_POSTSCRIPT_SECTION_PAST_END,
          {std::to_string(ps.length), std::to_string(ps.offset), std::to_string(id.facts.size)});
    case SectionFault::kNotPostScript:
      return HostResult::Because(REASON_POSTSCRIPT_SECTION_NOT_POSTSCRIPT,
                                 {std::to_string(ps.offset)});
  }
  return HostResult::Success();
}

Road RoadOfFormat(std::int32_t format) {
  switch (format) {
    case EPS_FORMAT_HEX_IMAGE:
      return Road::kHexImage;
    case EPS_FORMAT_POSTSCRIPT:
      return Road::kPostScript;
    case EPS_FORMAT_TIFF_PREVIEW:
      return Road::kTiffPreview;
    case EPS_FORMAT_WMF_PREVIEW:
      return Road::kWmfPreview;
    default:
      return Road::kNone;
  }
}

HostResult LoadPostScriptText(const std::u16string& name, const LoadSettings& settings,
                              Identification* id, RowSink* sink) {
  if (!id->refusal.ok()) return id->refusal;
  FilterLoadEntry entry = nullptr;
  const HostResult found = GetPostScriptLoad(&entry);
  if (!found.ok()) return found;
  NeedRunFolder();  // a hex image that falls back here renders after all
  return RunFilterLoad(
      FilterCall{entry, &name, &id->info, &id->extra, &id->options, settings.bufferSize}, sink);
}

// Whether a failed road may hand over to the next: nothing reached the output yet, the sink
// itself did not fail, fallbacks are allowed, and the call is not cancelled (an interrupt
// ends a render as a failure, which is no reason to try another road).
bool MayFallBack(const LoadSettings& settings, const RowSink& sink) {
  return !settings.strict && sink.rowsWritten() == 0 && sink.failure().ok() && !CancelRequested();
}

// The previews of a binary EPS file, in order, after the road `after` failed with `failure`.
HostResult LoadPreviews(const EpsModule& module, const std::u16string& name,
                        const LoadSettings& settings, Identification* id, RowSink* sink, Road after,
                        HostResult failure) {
  const char* failed = after == Road::kPostScript ? "the PostScript section" : PreviewName(after);
  for (const Road next : {Road::kTiffPreview, Road::kWmfPreview}) {
    if (next <= after || !MayFallBack(settings, *sink)) continue;
    const formats::Section& section = next == Road::kTiffPreview ? id->facts.tiff : id->facts.wmf;
    if (section.length == 0) continue;  // absent
    id->warnings.push_back(std::string(failed) + " failed with " + Described(failure) +
                           "; loading " + PreviewName(next) + " instead");
    id->road = next;
    id->info.format = next == Road::kTiffPreview ? EPS_FORMAT_TIFF_PREVIEW : EPS_FORMAT_WMF_PREVIEW;
    failure = RunFilterLoad(ModuleCall(module, name, settings, id), sink);
    if (failure.ok()) return failure;
    failed = PreviewName(next);
  }
  return failure;
}

}  // namespace

void ChooseRoad(const EpsModule& module, const std::u16string& name, const LoadSettings& settings,
                Identification* id) {
  id->road = id->status == STATUS_SUCCESS ? RoadOfFormat(id->info.format) : Road::kNone;
  switch (id->road) {
    case Road::kHexImage: {
      // A size beyond the budget is refused as the module gives it, before any decoding.
      const HostResult budget =
          CheckPixelBudget(id->info.width, id->info.height, settings.maxPixels);
      if (!budget.ok()) {
        id->refusal = budget;
        return;
      }
      // Compressed or filtered data behind the operator (run lengths, Flate, ASCII85) is
      // shorter than the hex rows it stands for: the PostScript knows how to read it.
      const HostResult shortData = CheckHexDataLength(*id);
      if (!shortData.ok() && !settings.strict && id->facts.postScriptText) {
        id->warnings.push_back(shortData.message + "; rendering the PostScript instead");
        UsePostScriptText(name, settings, id);
        return;
      }
      const HostResult probe = ProbeFirstRow(ModuleCall(module, name, settings, id));
      if (probe.ok() && settings.nativeResolution) RecordHexImage(id);
      if (probe.ok()) {
        // Data that starts elsewhere than after the operator's line, or that a filter reads,
        // is not the rows the module would decode: the PostScript knows how to read it.
        const std::string doubt = settings.strict || !id->facts.postScriptText
                                      ? std::string()
                                      : DoubtAboutHexData(name, id->dataStart);
        if (!doubt.empty()) {
          id->warnings.push_back(doubt + "; rendering the PostScript instead");
          UsePostScriptText(name, settings, id);
        }
        return;
      }
      const HostResult failure = HexFailure(probe, 0, id->info.height);
      if (settings.strict || !id->facts.postScriptText) {
        id->refusal = failure;
        return;
      }
      id->warnings.push_back(failure.message + "; rendering the PostScript instead");
      UsePostScriptText(name, settings, id);
      return;
    }
    case Road::kPostScript: {
      if (postscript::RendererInstalled()) {
        if (settings.nativeResolution) UseNativeResolution(module, name, id);
        // Which preview a failed render gives, and its size, so that the answer says what
        // a load may deliver without rendering to find out.
        Identification preview;
        preview.options = id->options;
        if (settings.describeRenderFallback && id->facts.binary && !settings.strict &&
            UsePreview(module, name, &preview)) {
          id->renderFallback = preview.road;
          id->renderFallbackInfo = preview.info;
        }
        return;
      }
      const HostResult missing = HostResult::Because(REASON_RENDERER_MISSING);
      if (!settings.strict && UsePreview(module, name, id)) {
        id->warnings.push_back(missing.message + "; loading " + PreviewName(id->road) + " instead");
        return;
      }
      id->refusal = missing;
      return;
    }
    case Road::kTiffPreview:
    case Road::kWmfPreview: {
      // The module's road takes a preview in place of a declared PostScript section that is
      // not one: said as a fallback, refused when strict.
      const HostResult skipped = SkippedSection(*id, settings);
      if (skipped.ok()) return;
      if (settings.strict) {
        id->refusal = skipped;
        return;
      }
      id->warnings.push_back(skipped.message + "; loading " + PreviewName(id->road) + " instead");
      return;
    }
    case Road::kNone:
      if (id->status == STATUS_NOT_RECOGNISED && id->facts.postScriptText) {
        UsePostScriptText(name, settings, id);
      }
      return;
  }
}

namespace {

HostResult LoadAlong(const EpsModule& module, const std::u16string& name,
                     const LoadSettings& settings, Identification* id, RowSink* sink) {
  switch (id->road) {
    case Road::kHexImage: {
      const HostResult r = RunFilterLoad(ModuleCall(module, name, settings, id), sink);
      if (r.ok()) return r;
      const HostResult failure = HexFailure(r, sink->rowsWritten(), id->info.height);
      // Rows already written to an output the host owns are discarded: hex data that fails
      // in any row was no hex image, and the render takes its place.
      const bool delivered = sink->rowsWritten() > 0;
      const bool dataFailed = r.status == STATUS_FILE_READ || r.status == STATUS_INVALID_FORMAT;
      if (settings.strict || !sink->failure().ok() || CancelRequested() ||
          !id->facts.postScriptText || (delivered && (!dataFailed || !sink->DiscardRows()))) {
        return failure;
      }
      id->warnings.push_back(failure.message + (delivered ? "; rendering the PostScript instead, "
                                                            "the rows written discarded"
                                                          : "; rendering the PostScript instead"));
      UsePostScriptText(name, settings, id);
      return LoadPostScriptText(name, settings, id, sink);
    }
    case Road::kPostScript: {
      if (id->hostFallback) return LoadPostScriptText(name, settings, id, sink);
      const HostResult r = RunFilterLoad(ModuleCall(module, name, settings, id), sink);
      if (r.ok() || !id->facts.binary) return r;
      return LoadPreviews(module, name, settings, id, sink, Road::kPostScript, r);
    }
    case Road::kTiffPreview:
    case Road::kWmfPreview: {
      const HostResult r = RunFilterLoad(ModuleCall(module, name, settings, id), sink);
      if (r.ok() || !id->facts.binary) return r;
      return LoadPreviews(module, name, settings, id, sink, id->road, r);
    }
    case Road::kNone:
      break;
  }
  return id->failure;
}

}  // namespace

HostResult LoadAlongRoad(const EpsModule& module, const std::u16string& name,
                         const LoadSettings& settings, Identification* id, RowSink* sink) {
  if (!id->refusal.ok()) return id->refusal;
  if (CancelRequested()) return CancelledResult();
  const HostResult r = LoadAlong(module, name, settings, id, sink);
  // Whatever a road answered once the call was cancelled (a renderer ended by the interrupt
  // reads as a failed render), the call answers that it was cancelled.
  if (!r.ok() && CancelRequested()) return CancelledResult();
  return r;
}

}  // namespace host
