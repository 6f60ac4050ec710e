// The PostScript sibling's work behind its entries: identification from the bounding box,
// and loading by rendering a private copy of the PostScript.
#ifndef RUZIVO_PS_FILTER_H
#define RUZIVO_PS_FILTER_H

#include <chrono>
#include <cstdint>
#include <string>

#include "drawn_images.h"
#include "host_records.h"
#include "renderer.h"
#include "ruzivo_limits.h"

namespace ruzivo {

// fltInfo: STATUS_SUCCESS with FileInfo filled (format SIBLING_FORMAT_POSTSCRIPT, the box's
// size in pixels at the requested resolution, 24 bits); STATUS_NOT_RECOGNISED for anything
// but "%!PS" text with a usable box; STATUS_LIMIT_EXCEEDED for a box beyond the raster
// limits; STATUS_INVALID_PARAMETER for a missing record or a resolution outside
// 1..postscript::kMaxResolution.
std::int32_t InfoPostScript(InfoRequest* request);

struct LoadSettings {
  Renderer* renderer = nullptr;  // null: Ghostscript
  // Wall-clock time for the whole render, from the renderer's start to the last row (the
  // host's row callbacks included); the renderer's CPU limit follows from it.
  std::chrono::milliseconds timeout = kDefaultRenderTimeout;
  std::string temporaryParent;  // where private folders go; empty: $TMPDIR or /tmp
  std::uint64_t folderBytes = kDefaultRendererFolderBytes;  // what the renderer may write there
  std::uint64_t memoryBytes = kRendererAddressSpaceBytes;   // the renderer's address space
};

// fltLoad: renders the file named by the request and delivers the first page's rows, top row
// first, as 24-bit RGB. STATUS_SUCCESS; STATUS_INVALID_PARAMETER; STATUS_FILE_OPEN,
// STATUS_FILE_READ, STATUS_FILE_CREATE, STATUS_FILE_WRITE; STATUS_INVALID_FORMAT when the
// file has no usable box; STATUS_LIMIT_EXCEEDED; the renderer's statuses (missing, failed,
// timeout); a row callback's result other than 1, unchanged.
std::int32_t LoadPostScript(LoadRequest* request, const LoadSettings& settings);

// Opens the named file through the kernel, finds its page (the default paper when it has none
// and defaultPage allows it) at the options' scale and copies it whole to `copy`.
std::int32_t PrepareInput(const char16_t* name, const LoadOptions* options, bool defaultPage,
                          const std::string& copy, postscript::PageGeometry* page);

// fltDrawnImages: runs the file's PostScript once on the null device, in the same private
// folder, confinement and limits as a render, and records the images its first page draws
// (drawn_images.h). STATUS_SUCCESS; STATUS_INVALID_PARAMETER for a bad request; the
// preparing's and the renderer's statuses as LoadPostScript gives them.
std::int32_t ListDrawnImages(DrawnImagesRequest* request, const LoadSettings& settings);

}  // namespace ruzivo

#endif  // RUZIVO_PS_FILTER_H
