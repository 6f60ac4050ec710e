// The vocabulary of an identification: how a load is asked for, the road a file takes, what
// the module answered and the host decided; with the small steps that identification, the
// road choice and the load and save jobs share.
#ifndef RUDUZU_IDENTIFICATION_H
#define RUDUZU_IDENTIFICATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "base/host_limits.h"
#include "base/host_result.h"
#include "call_settings.h"
#include "codecs/raster_format.h"
#include "drawn_images.h"
#include "host_records.h"
#include "page_choice.h"
#include "roads/file_facts.h"
#include "system/standard_streams.h"

namespace host {

class RowWatch;

// How a load is asked for. LoadOptions carries flags and resolution to the module and the
// siblings, for both fltInfo and fltLoad.
struct LoadSettings {
  bool skipPostScript = false;  // LOADOPTION_SKIP_POSTSCRIPT: the previews decide
  std::int32_t bufferSize = 0;  // LoadRequest.bufferSize; 0: the default
  std::int32_t resolution = 0;  // LoadOptions.resolution (dpi); 0: the renderer's 72
  bool keepAlpha = false;       // PNG or TIFF output of 32-bit pixels keeps the fourth byte
  RasterOptions output;         // JPEG quality, TIFF compression
  std::uint64_t maxPixels = kDefaultMaxPixels;  // width x height a load may deliver
  bool strict = false;  // no fallback: the first road's failure is the result
  // Rendered content only (LoadOptions' host extension): thousandths of a dpi across and down
  // (0: `resolution`), or with fitSize the pixels the page fits within (0: that side free).
  std::uint32_t renderX = 0;
  std::uint32_t renderY = 0;
  bool fitSize = false;
  bool transparent = false;    // RGBA from the renderer, the unpainted page clear
  bool smoothText = true;      // the renderer smooths text's edges
  bool smoothGraphics = true;  // and those of graphics
  postscript::Crop crop = postscript::Crop::kPage;  // where a PostScript page is cut
  // Rendered pages at the resolution that maps their largest image's samples one to one
  // onto pixels (roads/native_resolution.h); the module's hex images are native already.
  bool nativeResolution = false;
  // For an answer without a load (info): find the preview a binary EPS file's failed render
  // would fall back to, and its size (Identification::renderFallback). Its sibling's
  // identification may cost a measure (a metafile's player), which a load does not need.
  bool describeRenderFallback = false;
  // The most bytes gzip input may inflate to (RoadInput::Serve).
  std::uint64_t inflateLimit = kDefaultStandardInputLimit;
  // The siblings' limits, theirs on this thread while Identify or LoadIdentified runs.
  CallSettings limits{};
  // Told of each row a load writes (LoadIdentified); may be null.
  RowWatch* rowWatch = nullptr;
};

// REASON_PIXEL_BUDGET when width x height is above `budget`, else success.
HostResult CheckPixelBudget(std::int64_t width, std::int64_t height, std::uint64_t budget);

// The road a file takes to its pixels.
enum class Road {
  kNone,         // not loadable
  kHexImage,     // the module decodes the hex image data itself (format 16)
  kPostScript,   // the PostScript sibling renders (format 300)
  kTiffPreview,  // a binary EPS file's TIFF preview (format 63)
  kWmfPreview,   // a binary EPS file's WMF preview (format 64)
};

// "hex-image", "postscript", "tiff-preview", "wmf-preview"; "" for kNone.
const char* RoadName(Road road);

struct Identification {
  std::int32_t status = STATUS_NOT_RECOGNISED;  // what fltInfo answered
  HostResult failure;         // when status is not 1: why, in words (the siblings' note included)
  bool hostFallback = false;  // the host hands the whole PostScript text to the sibling itself
  // Where that text's page comes from (postscript::PageSourceName); empty on other roads.
  std::string pageSource;
  FileInfo info{};
  ExtraData extra{};  // shared by fltInfo and fltLoad of one file
  LoadOptions options{};

  std::int64_t dataStart = -1;  // after a hex image answer: where the module's scan stopped
  Road road = Road::kNone;
  FileFacts facts;                    // the binary header's sections, the DSC comments
  std::string compressed;             // "gzip" for input inflated before its road
  std::string skipped;                // what was passed over before the PostScript (or its lack
                                      // of a "%!" line: RoadInput::headerless), in words
  std::vector<std::string> warnings;  // each fallback taken, in words
  HostResult refusal;                 // not ok: a load is known to fail, and why
  // A binary EPS file rendered from its PostScript: the preview a failed render falls back
  // to, with its size (kNone: none, or --strict).
  Road renderFallback = Road::kNone;
  FileInfo renderFallbackInfo{};
  // With LoadSettings::nativeResolution: the images the page draws (for a hex image, the
  // module's one), at most kMaxDrawnImages of them, and how many were drawn in all.
  bool imagesRecorded = false;
  std::vector<DrawnImage> drawnImages;
  std::int32_t imagesFound = 0;

  // True when the file can be loaded: fltInfo answered 1, or the host renders it, and no
  // failure is known beforehand.
  bool loadable() const { return (status == STATUS_SUCCESS || hostFallback) && refusal.ok(); }
};

struct EpsModule;

// Runs the module's fltInfo on the open file with id's records (options as set): status,
// info and failure are filled; the status is returned.
std::int32_t RunModuleInfo(const EpsModule& module, FileHandle file, Identification* id);

// The host's name for a path: its bytes as UTF-16 (FileNameToUtf16), or a failure for an
// empty name or one holding a zero byte.
HostResult HostFileName(const std::string& path, std::u16string* name);

// FileInfo.compression as UTF-8.
std::string CompressionName(const FileInfo& info);

}  // namespace host

#endif  // RUDUZU_IDENTIFICATION_H
