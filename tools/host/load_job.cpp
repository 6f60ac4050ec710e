// The load road of the host: fltInfo, fltLoad and the row callback.
#include "load_job.h"

#include <memory>
#include <new>

#include "eps_module.h"
#include "host_limits.h"
#include "output_file.h"
#include "raster_writer.h"
#include "row_converter.h"
#include "zazuze.h"

namespace host {
namespace {

constexpr std::uint32_t kRowFlagsRequired = ROW_FLAG_DATA | ROW_FLAG_WHOLE_ROW;

// Receives the rows of one load: sets the writer up at the first row, from the bitmap as the
// module or sibling set it up, then converts and writes each row in turn.
class RowSink {
 public:
  RowSink(RasterFormat format, bool keepAlpha, std::FILE* stream)
      : format_(format), keepAlpha_(keepAlpha), stream_(stream) {}

  std::int32_t OnRow(const BitmapDesc* bitmap, const std::uint8_t* row, std::uint32_t flags,
                     std::int32_t index, std::int32_t count) {
    if (!failure_.ok()) return failure_.status;
    if (bitmap == nullptr || row == nullptr) {
      return Fail(STATUS_INVALID_PARAMETER, "a row arrived without its bitmap or bytes");
    }
    if ((flags & kRowFlagsRequired) != kRowFlagsRequired || count != 1) {
      return Fail(STATUS_UNSUPPORTED, "partial rows are not supported");
    }
    if (writer_ == nullptr) {
      const std::int32_t started = Start(*bitmap);
      if (started != STATUS_SUCCESS) return started;
    }
    if (index != rowsWritten_ || index >= height_) {
      return Fail(STATUS_CORRUPT, "row " + std::to_string(index) + " arrived out of order");
    }
    HostResult r = writer_->WriteRow(converter_.Convert(row, layout_));
    if (!r.ok()) return Fail(r.status, r.message);
    ++rowsWritten_;
    return STATUS_SUCCESS;
  }

  // After a successful fltLoad: every row must have come.
  HostResult Finish() {
    if (!failure_.ok()) return failure_;
    if (writer_ == nullptr) return HostResult::Failure(STATUS_CORRUPT, "the image has no rows");
    if (rowsWritten_ != height_) {
      return HostResult::Failure(STATUS_CORRUPT, "only " + std::to_string(rowsWritten_) + " of " +
                                                     std::to_string(height_) + " rows arrived");
    }
    return writer_->End();
  }

  const HostResult& failure() const { return failure_; }

 private:
  std::int32_t Start(const BitmapDesc& bitmap) {
    if (bitmap.rowOrder != ROW_ORDER_TOP_DOWN) {
      return Fail(STATUS_UNSUPPORTED, "rows that arrive bottom row first cannot be streamed");
    }
    if (bitmap.height <= 0 || bitmap.height > kMaxImageHeight) {
      return Fail(STATUS_LIMIT_EXCEEDED, "image height " + std::to_string(bitmap.height) +
                                             " is outside 1 to " + std::to_string(kMaxImageHeight));
    }
    HostResult r = converter_.Configure(bitmap);
    if (!r.ok()) return Fail(r.status, r.message);
    height_ = bitmap.height;
    layout_ =
        LayoutFor(format_, converter_.sourceIsGrey(), keepAlpha_ && converter_.sourceHasAlpha());
    writer_ = MakeRasterWriter(format_, stream_);
    r = writer_->Begin(RasterGeometry{bitmap.width, bitmap.height, layout_});
    if (!r.ok()) return Fail(r.status, r.message);
    return STATUS_SUCCESS;
  }

  std::int32_t Fail(std::int32_t status, std::string message) {
    failure_ = HostResult::Failure(status, std::move(message));
    return status;
  }

  RasterFormat format_;
  bool keepAlpha_;
  std::FILE* stream_;
  RowConverter converter_;
  PixelLayout layout_ = PixelLayout::kGrey8;
  std::unique_ptr<RasterWriter> writer_;
  std::int32_t height_ = 0;
  std::int32_t rowsWritten_ = 0;
  HostResult failure_;
};

std::int32_t HOST_CALL OnLoadRow(FileInfo*, BitmapDesc* bitmap, std::uint8_t* row,
                                 std::uint32_t flags, std::int32_t index, std::int32_t count,
                                 void* userData) {
  if (userData == nullptr) return STATUS_INVALID_PARAMETER;
  try {  // nothing is thrown across the module
    return static_cast<RowSink*>(userData)->OnRow(bitmap, row, flags, index, count);
  } catch (const std::bad_alloc&) {
    return STATUS_NO_MEMORY;
  } catch (...) {
    return STATUS_INVALID_PARAMETER;
  }
}

// Releases any pixel storage a filter made the kernel allocate despite BITMAP_FLAG_ROWS_ONLY.
struct BitmapGuard {
  BitmapDesc* bitmap;
  ~BitmapGuard() { V_BitmapFree(bitmap); }
};

}  // namespace

HostResult LoadToRaster(const std::string& input, const std::string& output, RasterFormat format,
                        const LoadSettings& settings) {
  if (SameExistingFile(input, output)) {
    return HostResult::Failure(STATUS_INVALID_PARAMETER, "the output would overwrite the input");
  }
  Identification id;
  HostResult r = Identify(input, settings, &id);
  if (!r.ok()) return r;
  if (!id.loadable()) {
    return HostResult::Failure(id.status, id.status == STATUS_NOT_RECOGNISED
                                              ? "not an EPS file that this module serves"
                                              : "");
  }
  const EpsModule* module = nullptr;
  r = GetEpsModule(&module);
  if (!r.ok()) return r;
  std::u16string name;
  r = HostFileName(input, &name);
  if (!r.ok()) return r;

  PendingOutput out;
  r = out.Create(output);
  if (!r.ok()) return r;
  RowSink sink(format, settings.keepAlpha, out.stream());
  BitmapDesc bitmap{};
  bitmap.structSize = sizeof(BitmapDesc);
  bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
  BitmapGuard bitmapGuard{&bitmap};

  LoadRequest request{};
  request.fileName = name.c_str();
  request.bitmap = &bitmap;
  request.rowCallback = &OnLoadRow;
  request.userData = &sink;
  request.bufferSize = settings.bufferSize > 0 ? settings.bufferSize : kDefaultBufferSize;
  request.options = &id.options;
  request.info = &id.info;
  request.extra = &id.extra;
  const std::int32_t loaded = module->load(&request);
  if (loaded != STATUS_SUCCESS) {
    if (!sink.failure().ok() && sink.failure().status == loaded) return sink.failure();
    return HostResult::Failure(loaded);
  }
  r = sink.Finish();
  if (!r.ok()) return r;
  return out.Commit();
}

}  // namespace host
