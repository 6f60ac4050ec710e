// The renderer that runs Ghostscript as a child process under -dSAFER, with the private
// folder as its temporary and working folder and the PPM raster on its standard output.
#ifndef RUZIVO_GHOSTSCRIPT_RENDERER_H
#define RUZIVO_GHOSTSCRIPT_RENDERER_H

#include <string>
#include <string_view>
#include <vector>

#include "renderer.h"
#include "renderer_program.h"

namespace ruzivo {

class GhostscriptRenderer : public Renderer {
 public:
  // program: a bare name looked up in the absolute entries of searchPath (a PATH-style list;
  // empty means $PATH, or /usr/local/bin:/usr/bin:/bin when that is unset).
  // confine: run it in bubblewrap when that works here (confinement.h); stand-ins in a
  // temporary folder, which a confined program cannot see, run without.
  explicit GhostscriptRenderer(std::string program = postscript::kRendererProgram,
                               std::string searchPath = "", bool confine = true);
  std::int32_t Start(const RenderJob& job, std::unique_ptr<RasterStream>* stream) override;

 private:
  std::string program_;
  std::string searchPath_;
  bool confine_;
};

// True for a line shaped as Ghostscript reports a PostScript error, "Error: /NAME in ...".
bool IsPostScriptErrorLine(std::string_view line);

// The line a user should see from the renderer's error output: the first line shaped as a
// PostScript error, cleaned and bounded as reasons' details are; empty when there is none.
// Nothing else the renderer printed is quoted, so that a renderer taken over cannot pass what
// it found out through the reason in any shape it likes.
std::string FirstErrorLine(std::string_view output);

// The argument vector for a job (argv[0] included), exposed for tests.
std::vector<std::string> GhostscriptArguments(const RenderJob& job);

// Threads that render the job's page: kRenderThreads for a page of kThreadedRenderPixels or
// more, else 1.
std::uint64_t RenderThreads(const postscript::PageGeometry& page);

}  // namespace ruzivo

#endif  // RUZIVO_GHOSTSCRIPT_RENDERER_H
