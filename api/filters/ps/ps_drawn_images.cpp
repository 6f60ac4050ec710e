// fltDrawnImages' work: the recording pass over a private copy of the PostScript, its output
// read line by line against the render's deadline, and the images it recorded kept.
#include <string>

#include "failure_reason.h"
#include "ghostscript_renderer.h"
#include "image_recording.h"
#include "private_folder.h"
#include "ps_filter.h"

namespace ruzivo {
namespace {

constexpr const char* kInputName = "/input.ps";
// A record is far shorter; a longer line is no record and is passed over to its end.
constexpr std::size_t kMaxRecordLineBytes = 512;

// Takes the pass's output a line at a time: records of the token are kept, anything else the
// PostScript printed is passed over without being stored.
class RecordReader {
 public:
  RecordReader(std::string token, DrawnImagesRequest* request)
      : token_(std::move(token)), request_(request) {}

  // Feeds bytes; false once the first page has ended (nothing after it counts).
  bool Take(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const char c = static_cast<char>(bytes[i]);
      if (c != '\n' && c != '\r') {
        if (line_.size() < kMaxRecordLineBytes) {
          line_.push_back(c);
        } else {
          tooLong_ = true;
        }
        continue;
      }
      if (!tooLong_ && !EndLine()) return false;
      line_.clear();
      tooLong_ = false;
    }
    return true;
  }

 private:
  bool EndLine() {
    DrawnImage image{};
    switch (ParseRecordLine(line_, token_, &image)) {
      case RecordLine::kPageEnd:
        request_->pageEnded = 1;
        return false;
      case RecordLine::kImage:
        if (request_->found < request_->capacity) request_->images[request_->found] = image;
        if (request_->found < INT32_MAX) ++request_->found;
        return true;
      case RecordLine::kOther:
        return true;
    }
    return true;
  }

  std::string token_;
  DrawnImagesRequest* request_;
  std::string line_;
  bool tooLong_ = false;
};

}  // namespace

std::int32_t ListDrawnImages(DrawnImagesRequest* request, const LoadSettings& settings) {
  if (request == nullptr || request->structSize != sizeof(DrawnImagesRequest) ||
      request->fileName == nullptr || request->capacity < 0 ||
      request->capacity > kMaxDrawnImages ||
      (request->capacity > 0 && request->images == nullptr)) {
    return STATUS_INVALID_PARAMETER;
  }
  request->found = 0;
  request->pageEnded = 0;
  request->pageWidth = request->pageHeight = 0;
  const std::string token = RecordingToken();
  if (token.empty()) return STATUS_RENDER_FAILED;

  PrivateFolder folder(settings.temporaryParent);  // destroyed after the renderer
  if (!folder.ok()) return STATUS_FILE_CREATE;
  RenderJob job;
  job.privateFolder = folder.path();
  job.inputPath = folder.path() + kInputName;
  // The page only frames the run: the default resolution, and the default paper when the
  // file gives no page of its own.
  LoadOptions options{};
  if (request->options != nullptr) {
    options.flags = request->options->flags;
    options.renderFlags =
        request->options->renderFlags & (LOADRENDER_CROP_BOX | LOADRENDER_CROP_WHOLE_BOX);
  }
  std::int32_t status = PrepareInput(request->fileName, &options, true, job.inputPath, &job.page);
  if (status != STATUS_SUCCESS) return status;
  request->pageWidth = job.page.widthPoints;
  request->pageHeight = job.page.heightPoints;
  job.deadline = std::chrono::steady_clock::now() + settings.timeout;
  job.folderBytes = settings.folderBytes;
  job.memoryBytes = settings.memoryBytes;
  job.recordingProlog = RecordingProlog(token);

  GhostscriptRenderer ghostscript;
  Renderer* renderer = settings.renderer != nullptr ? settings.renderer : &ghostscript;
  if (V_CancelRequested() != 0) return STATUS_CANCELLED;
  std::unique_ptr<RasterStream> stream;
  if ((status = renderer->Start(job, &stream)) != STATUS_SUCCESS) return status;
  RecordReader reader(token, request);
  std::uint8_t buffer[kRasterReadBytes];
  for (;;) {
    std::size_t got = 0;
    status = stream->Read(buffer, sizeof buffer, &got);
    if (status != STATUS_SUCCESS || got == 0 || !reader.Take(buffer, got)) break;
  }
  if (status == STATUS_RENDER_TIMEOUT) {
    const std::chrono::duration<double> seconds = settings.timeout;
    return ReportFailure(REASON_RENDER_TIME_LIMIT, {postscript::FormatNumber(seconds.count())});
  }
  if (status == STATUS_LIMIT_EXCEEDED && stream->folderFull()) {
    return ReportFailure(REASON_RENDERER_FOLDER_LIMIT, {std::to_string(settings.folderBytes)});
  }
  return status;
}

}  // namespace ruzivo
