// fltLoad's work: copy the PostScript into a private folder, render it, and stream the first
// page's rows to the host.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "dsc_comments.h"
#include "failure_reason.h"
#include "ghostscript_renderer.h"
#include "kernel_io.h"
#include "page_choice.h"
#include "page_geometry.h"
#include "private_folder.h"
#include "ps_filter.h"
#include "raster_reader.h"

namespace ruzivo {
namespace {

constexpr const char* kInputName = "/input.eps";

std::int32_t WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return STATUS_FILE_WRITE;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return STATUS_SUCCESS;
}

// Copies the whole file from the kernel handle's start into a new file at path. The copy must
// reach the size the file tells: a read that delivers nothing before the end would otherwise
// pass for the end, and a cut copy renders as a page that lacks the rest, reported as success.
std::int32_t CopyToFile(FileHandle from, const std::string& path) {
  const std::int64_t size = V_FileSeek(from, 0, 0, SEEK_ORIGIN_END);
  if (size < 0 || V_FileSeek(from, 0, 0, SEEK_ORIGIN_START) != 0) return STATUS_FILE_READ;
  const zazuze::Block chunk = KernelBlock(kCopyChunkBytes);
  if (chunk.Get() == nullptr) return STATUS_NO_MEMORY;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return STATUS_FILE_CREATE;
  std::uint64_t total = 0;
  std::int32_t status = STATUS_SUCCESS;
  for (;;) {
    const std::int64_t got = zazuze::ReadUpTo(from, chunk.Get(), kCopyChunkBytes);
    if (got < 0) {
      status = STATUS_FILE_READ;
      break;
    }
    if (got == 0) break;
    if (total + static_cast<std::uint64_t>(got) > kMaxInputBytes) {
      status = ReportFailure(REASON_POSTSCRIPT_SIZE_LIMIT, {std::to_string(kMaxInputBytes)});
      break;
    }
    total += static_cast<std::uint64_t>(got);
    if ((status = WriteAll(fd, chunk.Get(), static_cast<std::size_t>(got))) != STATUS_SUCCESS) {
      break;
    }
  }
  if (::close(fd) != 0 && status == STATUS_SUCCESS) status = STATUS_FILE_WRITE;
  if (status == STATUS_SUCCESS && total != static_cast<std::uint64_t>(size)) {
    status = STATUS_FILE_READ;
  }
  return status;
}

}  // namespace

std::int32_t PrepareInput(const char16_t* name, const LoadOptions* options, bool defaultPage,
                          const std::string& copy, postscript::PageGeometry* page) {
  const zazuze::File file = zazuze::File::ForReading(name);
  if (file.Get() == INVALID_FILE_HANDLE) return STATUS_FILE_OPEN;
  postscript::PageChoice choice;
  std::int32_t status = postscript::ScanPage(file.Get(), postscript::CropOf(options), &choice);
  if (status == STATUS_NOT_RECOGNISED) {
    choice = postscript::PageChoice{
        postscript::PageSource::kPaper, postscript::FindDefaultPaper().box, {}};
    status = STATUS_SUCCESS;
  }
  if (status != STATUS_SUCCESS) return status;
  // The default paper only when the host asked for it (no box is a refusal otherwise).
  if (choice.source == postscript::PageSource::kPaper && !defaultPage) {
    return ReportFailure(REASON_NO_BOUNDING_BOX);
  }
  status = postscript::MakePageGeometry(choice.box, options, page);
  if (status == STATUS_NOT_RECOGNISED) return ReportFailure(REASON_NO_BOUNDING_BOX);
  if (status != STATUS_SUCCESS) return status;
  return CopyToFile(file.Get(), copy);
}

namespace {

// A pixel rendered on white (w) and on black (b) is coverage a of colour c over each:
// w = a c + (1 - a) 255 and b = a c, so 255 - a 255 = w - b and c = b / a. `row` holds the
// white rendering's R, G, B and becomes R, G, B, alpha, the colour unblended. A clear pixel
// has no colour of its own: it keeps the white rendering's, the page's, so that a reader who
// drops the alpha sees the page as an opaque rendering shows it.
void SolveCoverage(const std::uint8_t* white, const std::uint8_t* black, std::uint8_t* row,
                   std::int32_t width) {
  for (std::int32_t x = 0; x < width; ++x, white += 3, black += 3, row += 4) {
    int gap = 0;
    for (int c = 0; c < 3; ++c) gap += std::clamp(white[c] - black[c], 0, 255);
    const int alpha = 255 - (gap + 1) / 3;
    for (int c = 0; c < 3; ++c) {
      row[c] = alpha == 0
                   ? white[c]
                   : static_cast<std::uint8_t>(std::min(255, (black[c] * 255 + alpha / 2) / alpha));
    }
    row[3] = static_cast<std::uint8_t>(alpha);
  }
}

// Rows of `reader` to the host; with `black`, the same page rendered on black, read in step,
// and the rows delivered as R, G, B, alpha.
std::int32_t DeliverRows(LoadRequest* request, RasterReader& reader, RasterReader* black,
                         std::int32_t width, std::int32_t height) {
  const std::int32_t channels = black != nullptr ? 4 : 3;
  BitmapDesc* bitmap = request->bitmap;
  const std::int32_t bits = channels * 8;
  if ((bitmap->flags & BITMAP_FLAG_SET_UP) == 0) {
    const std::int32_t status = V_BitmapInit(bitmap, bitmap->structSize, width, height, bits);
    if (status != STATUS_SUCCESS) return status;
  }
  bitmap->rowOrder = ROW_ORDER_TOP_DOWN;
  bitmap->componentOrder = COMPONENT_ORDER_RGB;
  FileInfo* info = request->info;
  info->width = width;
  info->height = height;
  info->bitsPerPixel = bits;
  const std::uint32_t rowBytes =  // width is limited
      static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(channels);
  const std::uint32_t renderedBytes = static_cast<std::uint32_t>(width) * 3;
  SetFileInfoImageSize(*info,
                       static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(height));
  const zazuze::Block row = KernelBlock(rowBytes);
  const zazuze::Block pair = KernelBlock(black != nullptr ? 2 * renderedBytes : 1);
  if (row.Get() == nullptr || pair.Get() == nullptr) return STATUS_NO_MEMORY;
  for (std::int32_t y = 0; y < height; ++y) {
    std::int32_t status = STATUS_SUCCESS;
    if (black == nullptr) {
      status = reader.ReadExact(row.Get(), rowBytes);
    } else if ((status = reader.ReadExact(pair.Get(), renderedBytes)) == STATUS_SUCCESS &&
               (status = black->ReadExact(pair.Get() + renderedBytes, renderedBytes)) ==
                   STATUS_SUCCESS) {
      SolveCoverage(pair.Get(), pair.Get() + renderedBytes, row.Get(), width);
    }
    if (status != STATUS_SUCCESS) return status;
    const std::uint32_t flags = RowFlags(y, height);
    status = request->rowCallback(info, bitmap, row.Get(), flags, y, 1, request->userData);
    if (status != STATUS_SUCCESS) return status;
  }
  return STATUS_SUCCESS;
}

}  // namespace

std::int32_t LoadPostScript(LoadRequest* request, const LoadSettings& settings) {
  if (request == nullptr || request->fileName == nullptr || request->bitmap == nullptr ||
      request->info == nullptr || request->rowCallback == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  postscript::RenderScale scale;  // the options' own checks come before any work
  if (postscript::ResolveScale(request->options, postscript::BoundingBox{}, &scale) !=
      STATUS_SUCCESS) {
    return STATUS_INVALID_PARAMETER;
  }

  // Destroyed last: the renderer is gone before its folder is removed.
  PrivateFolder folder(settings.temporaryParent);
  if (!folder.ok()) return STATUS_FILE_CREATE;
  RenderJob job;
  job.privateFolder = folder.path();
  job.inputPath = folder.path() + kInputName;
  const bool defaultPage =
      request->options != nullptr && (request->options->flags & LOADOPTION_DEFAULT_PAGE) != 0;
  std::int32_t status =
      PrepareInput(request->fileName, request->options, defaultPage, job.inputPath, &job.page);
  if (status != STATUS_SUCCESS) return status;

  GhostscriptRenderer ghostscript;
  Renderer* renderer = settings.renderer != nullptr ? settings.renderer : &ghostscript;
  job.deadline = std::chrono::steady_clock::now() + settings.timeout;
  job.folderBytes = settings.folderBytes;
  job.memoryBytes = settings.memoryBytes;
  const std::uint32_t renderFlags = request->options != nullptr ? request->options->renderFlags : 0;
  const bool transparent = (renderFlags & LOADRENDER_TRANSPARENT) != 0;
  job.smoothText = (renderFlags & LOADRENDER_SHARP_TEXT) == 0;
  job.smoothGraphics = (renderFlags & LOADRENDER_SHARP_GRAPHICS) == 0;
  // A transparent page is rendered twice at once, on white and on black, read in step.
  std::unique_ptr<RasterStream> stream, blackStream;
  if (V_CancelRequested() != 0) return STATUS_CANCELLED;
  if ((status = renderer->Start(job, &stream)) != STATUS_SUCCESS) return status;
  if (transparent) {
    RenderJob onBlack = job;
    onBlack.blackPage = true;
    if ((status = renderer->Start(onBlack, &blackStream)) != STATUS_SUCCESS) return status;
  }
  const auto timedOut = [&] {
    const std::chrono::duration<double> seconds = settings.timeout;
    return ReportFailure(REASON_RENDER_TIME_LIMIT, {postscript::FormatNumber(seconds.count())});
  };

  RasterReader reader(stream.get());
  std::optional<RasterReader> black;
  if (transparent) black.emplace(blackStream.get());
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t channels = 0;
  status = reader.ReadHeader(&width, &height, &channels);
  if (status == STATUS_SUCCESS && channels != 3) status = STATUS_RENDER_FAILED;
  if (status == STATUS_SUCCESS && black) {
    std::int32_t blackWidth = 0, blackHeight = 0, blackChannels = 0;
    status = black->ReadHeader(&blackWidth, &blackHeight, &blackChannels);
    if (status == STATUS_SUCCESS &&
        (blackWidth != width || blackHeight != height || blackChannels != 3)) {
      status = STATUS_RENDER_FAILED;
    }
  }
  // Any further pages are never read: the stream's end stops the renderer.
  if (status == STATUS_SUCCESS) {
    status = DeliverRows(request, reader, black ? &*black : nullptr, width, height);
  }
  const bool folderFull = stream->folderFull() || (blackStream && blackStream->folderFull());
  if (status == STATUS_RENDER_TIMEOUT) return timedOut();
  if (status == STATUS_LIMIT_EXCEEDED && folderFull) {
    return ReportFailure(REASON_RENDERER_FOLDER_LIMIT, {std::to_string(settings.folderBytes)});
  }
  if (status == STATUS_RENDER_FAILED) {
    std::string line = stream->ErrorLine();
    if (line.empty() && blackStream) line = blackStream->ErrorLine();
    return line.empty() ? ReportFailure(REASON_RENDERER_NO_PAGE)
                        : ReportFailure(REASON_RENDERER_ERROR, {line});
  }
  return status;
}

}  // namespace ruzivo
