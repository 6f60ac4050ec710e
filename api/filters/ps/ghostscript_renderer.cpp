// Ghostscript's command line and its raster pipe, read with poll against the job's deadline.
#include "ghostscript_renderer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "child_process.h"
#include "confinement.h"
#include "failure_reason.h"
#include "host_status.h"
#include "renderer_program.h"
#include "ruzivo_limits.h"

namespace ruzivo {
namespace {

// After the file has run: a page when it showed none, so a file without showpage still
// renders. The names come from systemdict in case the file redefined them.
constexpr const char* kPageIfNone =
    "systemdict /currentpagedevice get exec /PageCount get 0 eq "
    "{ systemdict /showpage get exec } if";

constexpr const char* kErrorFileName = "/renderer-errors.txt";
constexpr const char* kBlackErrorFileName = "/renderer-errors-black.txt";  // the second render
// How much of the renderer's error output is looked at for its first error line.
constexpr std::size_t kErrorScanBytes = 16 * 1024;

// True when the folder's files (the input aside) take more than `budget` bytes of disk, or
// there are more than kMaxRendererFolderEntries of them. Links are never followed.
bool FolderOverBudget(const std::string& folder, const std::string& input, std::uint64_t budget) {
  std::uint64_t bytes = 0;
  std::uint64_t entries = 0;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (++entries > kMaxRendererFolderEntries) return true;
    struct stat info {};
    if (it->path() == input || ::lstat(it->path().c_str(), &info) != 0) continue;
    bytes +=
        static_cast<std::uint64_t>(info.st_blocks) * 512;  // what the disk gives, sparse or not
    if (bytes > budget) return true;
  }
  return false;
}

class GhostscriptStream : public RasterStream {
 public:
  GhostscriptStream(std::unique_ptr<ChildProcess> child, const RenderJob& job,
                    std::string errorPath)
      : child_(std::move(child)),
        deadline_(job.deadline),
        errorPath_(std::move(errorPath)),
        folder_(job.privateFolder),
        input_(job.inputPath),
        folderBytes_(job.folderBytes) {}

  bool folderFull() const override { return folderFull_; }

  ~GhostscriptStream() override { End(); }

  std::string ErrorLine() override {
    End();  // whatever it wrote before the raster ended is complete
    UniqueFd file(::open(errorPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0) return {};
    std::string text(kErrorScanBytes, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(file.get(), text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return FirstErrorLine(text);
  }

  std::int32_t Read(std::uint8_t* buffer, std::size_t count, std::size_t* got) override {
    *got = 0;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return STATUS_RENDER_TIMEOUT;
      if (V_CancelRequested() != 0) return STATUS_CANCELLED;  // the stream ends the renderer
      if (FolderFull()) return STATUS_LIMIT_EXCEEDED;
      struct pollfd ready = {child_->output(), POLLIN, 0};
      const int waited = ::poll(
          &ready, 1,
          static_cast<int>(std::min<std::int64_t>(left.count() + 1, kFolderCheckInterval.count())));
      if (waited < 0 && errno != EINTR) return STATUS_RENDER_FAILED;
      if (waited <= 0) continue;
      const ssize_t n = ::read(child_->output(), buffer, count);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) return STATUS_RENDER_FAILED;
      outputEnded_ = outputEnded_ || n == 0;
      *got = static_cast<std::size_t>(n);
      return STATUS_SUCCESS;
    }
  }

 private:
  // A renderer whose output has ended is waited for (it is ending), any other killed.
  void End() {
    if (outputEnded_) {
      child_->Finish(kRendererExitGrace);
    } else {
      child_->Stop();
    }
  }

  // Measures the folder at most once an interval; once full, it stays full.
  bool FolderFull() {
    if (folderFull_ || folderBytes_ == 0) return folderFull_;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextCheck_) return false;
    nextCheck_ = now + kFolderCheckInterval;
    folderFull_ = FolderOverBudget(folder_, input_, folderBytes_);
    if (folderFull_) child_->Stop();  // it writes no further
    return folderFull_;
  }

  std::unique_ptr<ChildProcess> child_;  // killed and reaped with the stream
  std::chrono::steady_clock::time_point deadline_;
  std::string errorPath_;
  std::string folder_;
  std::string input_;
  std::uint64_t folderBytes_;
  std::chrono::steady_clock::time_point nextCheck_{};
  bool folderFull_ = false;
  bool outputEnded_ = false;
};

}  // namespace

bool IsPostScriptErrorLine(std::string_view line) {
  constexpr std::string_view kStart = "Error: /";
  if (line.substr(0, kStart.size()) != kStart) return false;
  std::size_t at = kStart.size();
  // The error's name: PostScript's regular characters, no delimiter.
  constexpr std::string_view kDelimiters = "()<>[]{}/%";
  while (at < line.size() && line[at] > 0x20 && line[at] < 0x7F &&
         kDelimiters.find(line[at]) == std::string_view::npos) {
    ++at;
  }
  return at > kStart.size() && line.substr(at, 4) == " in ";
}

std::string FirstErrorLine(std::string_view output) {
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = output.substr(at, end - at);
    at = end + 1;
    if (IsPostScriptErrorLine(line)) return CleanReasonDetail(line);
  }
  return {};
}

std::uint64_t RenderThreads(const postscript::PageGeometry& page) {
  const std::int64_t pixels = std::int64_t{page.width} * std::int64_t{page.height};
  return pixels >= kThreadedRenderPixels ? kRenderThreads : 1;
}

std::vector<std::string> GhostscriptArguments(const RenderJob& job) {
  const postscript::PageGeometry& page = job.page;
  // The page is set here from our own reading of the box rather than by Ghostscript's EPS
  // handling (-dNOEPS), which ignores "(atend)" boxes and plain "%!PS" files; FIXEDMEDIA and
  // FIXEDRESOLUTION keep the PostScript from changing the raster size we checked. The page
  // is given in points, the box's exact sides, as -dEPSCrop gives it: Ghostscript rounds it
  // to the pixels MakePageGeometry predicts and clips at the exact page edge, so the render
  // is -dEPSCrop's own.
  std::vector<std::string> arguments = {
      "gs",
      "-q",
      "-dSAFER",
      "-dBATCH",
      "-dNOPAUSE",
      "-dNOEPS",
      "-dFIXEDMEDIA",
      "-dFIXEDRESOLUTION",
      "-sDEVICE=ppmraw",
      "-r" + postscript::DescribeResolution(page),
      "-dDEVICEWIDTHPOINTS=" + postscript::FormatNumber(page.widthPoints),
      "-dDEVICEHEIGHTPOINTS=" + postscript::FormatNumber(page.heightPoints),
      job.smoothText ? "-dTextAlphaBits=4" : "-dTextAlphaBits=1",
      job.smoothGraphics ? "-dGraphicsAlphaBits=4" : "-dGraphicsAlphaBits=1",
      "-sOutputFile=%stdout",
      "-sstdout=%stderr",  // PostScript's own output never mixes with the raster
      "-c",
      // Moves the box's exact corner to the page's on every page, also after a setpagedevice.
      std::string("<< /BeginPage { pop ") +
          (job.blackPage ? "gsave 0 setgray clippath fill grestore " : "") +
          postscript::FormatNumber(-page.originX) + " " + postscript::FormatNumber(-page.originY) +
          " translate } bind >> setpagedevice",
      "-f",
      job.inputPath,
      "-c",
      kPageIfNone,
  };
  if (!job.recordingProlog.empty()) {
    // Nothing painted and no raster: PostScript's standard output is the stream, which the
    // prolog's records reach unmixed with any raster.
    for (auto& argument : arguments) {
      if (argument == "-sDEVICE=ppmraw") argument = "-sDEVICE=nullpage";
    }
    std::erase_if(arguments, [](const std::string& a) {
      return a == "-sOutputFile=%stdout" || a == "-sstdout=%stderr";
    });
    const auto page = std::find(arguments.begin(), arguments.end(), "-c");
    arguments.insert(page, {"-c", job.recordingProlog});
    return arguments;
  }
  const std::uint64_t threads = RenderThreads(page);
  if (threads > 1) {
    arguments.insert(arguments.begin() + 1, "-dNumRenderingThreads=" + std::to_string(threads));
  }
  return arguments;
}

GhostscriptRenderer::GhostscriptRenderer(std::string program, std::string searchPath, bool confine)
    : program_(std::move(program)), searchPath_(std::move(searchPath)), confine_(confine) {}

std::int32_t GhostscriptRenderer::Start(const RenderJob& job,
                                        std::unique_ptr<RasterStream>* stream) {
  ChildLaunch launch;
  launch.program = postscript::FindProgram(
      program_, searchPath_.empty() ? postscript::ProgramSearchPath() : searchPath_);
  if (launch.program.empty()) return ReportFailure(REASON_RENDERER_MISSING);
  launch.arguments = GhostscriptArguments(job);
  const std::string& bubblewrap = confine_ ? confinement::Bubblewrap() : std::string();
  if (!bubblewrap.empty()) {
    // Confined, with the private folder its only writable place.
    std::vector<std::string> confined =
        confinement::Arguments(bubblewrap, launch.program, job.privateFolder);
    confined.push_back(launch.program);
    confined.insert(confined.end(), launch.arguments.begin() + 1, launch.arguments.end());
    launch.arguments = std::move(confined);
    launch.program = bubblewrap;
    launch.ownPidNamespace = confinement::OwnNamespace();
  }
  // A clean environment: nothing of ours (GS_OPTIONS, GS_LIB and the like) reaches the
  // renderer, and its temporary files go to the private folder.
  launch.environment = {"TMPDIR=" + job.privateFolder, "TEMP=" + job.privateFolder,
                        "TMP=" + job.privateFolder, "LC_ALL=C"};
  launch.workingFolder = job.privateFolder;
  launch.errorPath = job.privateFolder + (job.blackPage ? kBlackErrorFileName : kErrorFileName);
  launch.addressSpaceBytes = job.memoryBytes;
  launch.fileSizeBytes = kRendererFileSizeBytes;
  const auto left =
      std::chrono::ceil<std::chrono::seconds>(job.deadline - std::chrono::steady_clock::now());
  launch.cpuSeconds = (static_cast<std::uint64_t>(std::max<std::int64_t>(left.count(), 1)) +
                       kRendererCpuGraceSeconds) *
                      RenderThreads(job.page);

  auto child = std::make_unique<ChildProcess>();
  const std::int32_t started = child->Start(launch);
  if (started == STATUS_RENDERER_MISSING) return ReportFailure(REASON_RENDERER_MISSING);
  if (started != STATUS_SUCCESS) return started;
  *stream = std::make_unique<GhostscriptStream>(std::move(child), job, launch.errorPath);
  return STATUS_SUCCESS;
}

}  // namespace ruzivo
