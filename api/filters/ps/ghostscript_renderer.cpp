// Ghostscript's command line and its raster pipe, read with poll against the job's deadline.
#include "ghostscript_renderer.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "child_process.h"
#include "failure_reason.h"
#include "host_status.h"
#include "ruzivo_limits.h"

namespace ruzivo {
namespace {

constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

// After the file has run: a page when it showed none, so a file without showpage still
// renders. The names come from systemdict in case the file redefined them.
constexpr const char* kPageIfNone =
    "systemdict /currentpagedevice get exec /PageCount get 0 eq "
    "{ systemdict /showpage get exec } if";

class GhostscriptStream : public RasterStream {
 public:
  GhostscriptStream(std::unique_ptr<ChildProcess> child,
                    std::chrono::steady_clock::time_point deadline)
      : child_(std::move(child)), deadline_(deadline) {}

  std::int32_t Read(std::uint8_t* buffer, std::size_t count, std::size_t* got) override {
    *got = 0;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return STATUS_RENDER_TIMEOUT;
      struct pollfd ready = {child_->output(), POLLIN, 0};
      const int waited =
          ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count() + 1, 60'000)));
      if (waited < 0 && errno != EINTR) return STATUS_RENDER_FAILED;
      if (waited <= 0) continue;
      const ssize_t n = ::read(child_->output(), buffer, count);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) return STATUS_RENDER_FAILED;
      *got = static_cast<std::size_t>(n);
      return STATUS_SUCCESS;
    }
  }

 private:
  std::unique_ptr<ChildProcess> child_;  // killed and reaped with the stream
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

std::string FindProgram(const std::string& program, const std::string& searchPath) {
  if (program.empty() || program.find('/') != std::string::npos) return std::string();
  std::size_t at = 0;
  while (at <= searchPath.size()) {
    std::size_t end = searchPath.find(':', at);
    if (end == std::string::npos) end = searchPath.size();
    const std::string folder = searchPath.substr(at, end - at);
    at = end + 1;
    if (folder.empty() || folder[0] != '/') continue;  // relative entries are never searched
    const std::string candidate = folder + "/" + program;
    struct stat info;
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::string();
}

std::vector<std::string> GhostscriptArguments(const RenderJob& job) {
  const PageGeometry& page = job.page;
  // The page is set here from our own reading of the box rather than by Ghostscript's EPS
  // handling (-dNOEPS), which ignores "(atend)" boxes and plain "%!PS" files; FIXEDMEDIA and
  // FIXEDRESOLUTION keep the PostScript from changing the raster size we checked.
  return {
      "gs",
      "-q",
      "-dSAFER",
      "-dBATCH",
      "-dNOPAUSE",
      "-dNOEPS",
      "-dFIXEDMEDIA",
      "-dFIXEDRESOLUTION",
      "-sDEVICE=ppmraw",
      "-r" + std::to_string(page.resolution),
      "-dDEVICEWIDTH=" + std::to_string(page.width),
      "-dDEVICEHEIGHT=" + std::to_string(page.height),
      "-dTextAlphaBits=4",
      "-dGraphicsAlphaBits=4",
      "-sOutputFile=%stdout",
      "-sstdout=%stderr",  // PostScript's own output never mixes with the raster
      "-c",
      // Moves the box's corner to the page's on every page, also after a setpagedevice.
      "<< /BeginPage { pop " + std::to_string(-page.originX) + " " + std::to_string(-page.originY) +
          " translate } bind >> setpagedevice",
      "-f",
      job.inputPath,
      "-c",
      kPageIfNone,
  };
}

GhostscriptRenderer::GhostscriptRenderer(std::string program, std::string searchPath)
    : program_(std::move(program)), searchPath_(std::move(searchPath)) {}

std::int32_t GhostscriptRenderer::Start(const RenderJob& job,
                                        std::unique_ptr<RasterStream>* stream) {
  std::string searchPath = searchPath_;
  if (searchPath.empty()) {
    const char* path = std::getenv("PATH");
    searchPath = path != nullptr ? path : kDefaultSearchPath;
  }
  ChildLaunch launch;
  launch.program = FindProgram(program_, searchPath);
  if (launch.program.empty()) return ReportFailure(REASON_RENDERER_MISSING);
  launch.arguments = GhostscriptArguments(job);
  // A clean environment: nothing of ours (GS_OPTIONS, GS_LIB and the like) reaches the
  // renderer, and its temporary files go to the private folder.
  launch.environment = {"TMPDIR=" + job.privateFolder, "TEMP=" + job.privateFolder,
                        "TMP=" + job.privateFolder, "LC_ALL=C"};
  launch.workingFolder = job.privateFolder;
  launch.addressSpaceBytes = kRendererAddressSpaceBytes;
  launch.fileSizeBytes = kRendererFileSizeBytes;
  const auto left =
      std::chrono::ceil<std::chrono::seconds>(job.deadline - std::chrono::steady_clock::now());
  launch.cpuSeconds = static_cast<std::uint64_t>(std::max<std::int64_t>(left.count(), 1)) +
                      kRendererCpuGraceSeconds;

  auto child = std::make_unique<ChildProcess>();
  const std::int32_t started = child->Start(launch);
  if (started == STATUS_RENDERER_MISSING) return ReportFailure(REASON_RENDERER_MISSING);
  if (started != STATUS_SUCCESS) return started;
  *stream = std::make_unique<GhostscriptStream>(std::move(child), job.deadline);
  return STATUS_SUCCESS;
}

}  // namespace ruzivo
