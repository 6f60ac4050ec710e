// The renderer interface: something that turns a PostScript file into a PPM ("P6", maxval
// 255) byte stream whose first page is the one delivered. Ghostscript implements it; tests inject
// fakes for the roads a real program reaches only slowly or not at all.
#ifndef RUZIVO_RENDERER_H
#define RUZIVO_RENDERER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "page_geometry.h"
#include "ruzivo_limits.h"

namespace ruzivo {

struct RenderJob {
  std::string inputPath;          // the PostScript, a file inside privateFolder
  std::string privateFolder;      // the renderer's temporary and working folder
  postscript::PageGeometry page;  // raster size, resolution and the box's lower-left corner
  std::chrono::steady_clock::time_point deadline;
  // Bytes the renderer may write into privateFolder (inputPath not counted); 0: no bound.
  std::uint64_t folderBytes = 0;
  // Address space of the renderer's process, in bytes.
  std::uint64_t memoryBytes = kRendererAddressSpaceBytes;
  // The page is painted black before the PostScript runs, not left white: a transparent load
  // renders twice, on white and on black, and solves each pixel's coverage and colour.
  bool blackPage = false;
  // Edges smoothed with 4 bits of coverage, or not at all.
  bool smoothText = true;
  bool smoothGraphics = true;
  // Not empty: the recording pass (image_recording.h). This PostScript runs before the file,
  // on the null device, and the stream is PostScript's own standard output, not a raster.
  std::string recordingProlog;
};

// The raster as it comes. Destroying the stream ends the rendering (the process is killed
// and reaped if it still runs).
class RasterStream {
 public:
  virtual ~RasterStream() = default;
  // Reads 1..count bytes, or sets *got to 0 at the end of the stream. STATUS_SUCCESS,
  // STATUS_RENDER_TIMEOUT once the job's deadline has passed, STATUS_LIMIT_EXCEEDED once the
  // renderer's folder holds more than the job allows (folderFull() then tells),
  // STATUS_CANCELLED once the host asks the thread's work to stop (V_CancelRequested), or
  // STATUS_RENDER_FAILED.
  virtual std::int32_t Read(std::uint8_t* buffer, std::size_t count, std::size_t* got) = 0;
  virtual bool folderFull() const { return false; }
  // After a failure: the renderer's first error line from its own output, cleaned of control
  // bytes and bounded in length, or empty when it said nothing.
  virtual std::string ErrorLine() { return {}; }
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  // STATUS_SUCCESS with a stream; STATUS_RENDERER_MISSING when the program cannot be run;
  // STATUS_RENDER_FAILED or STATUS_NO_MEMORY otherwise.
  virtual std::int32_t Start(const RenderJob& job, std::unique_ptr<RasterStream>* stream) = 0;
};

}  // namespace ruzivo

#endif  // RUZIVO_RENDERER_H
