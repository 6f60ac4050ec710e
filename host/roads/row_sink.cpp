// The row callback of a load.
#include "roads/row_sink.h"

#include <unistd.h>

#include <new>
#include <utility>

#include "base/host_limits.h"
#include "roads/identification.h"
#include "system/cancellation.h"

namespace host {
namespace {

// Turns the rows that a load calls back with into one raster image. The first row fixes the size,
// the pixel layout and the writer; each row is then converted and written in strict order, and
// Finish ends the image only when the full height has come. A failure recorded in failure_ is
// answered to every later row. DiscardRows empties the stream and forgets the writer, so that
// another road can start again from its own first row.
constexpr std::uint32_t kRowFlagsRequired = ROW_FLAG_DATA | ROW_FLAG_WHOLE_ROW;

}  // namespace

RowSink::RowSink(RasterFormat format, bool keepAlpha, std::FILE* stream,
                 const RasterOptions& options)
    : format_(format), keepAlpha_(keepAlpha), stream_(stream), options_(options) {}

// The format here serves only to choose the layout, as the given writer does the encoding. With no
// stream, DiscardRows always answers false.
RowSink::RowSink(std::unique_ptr<RasterWriter> writer, bool keepAlpha)
    : format_(RasterFormat::kPng),
      keepAlpha_(keepAlpha),
      stream_(nullptr),
      givenWriter_(std::move(writer)) {}

std::int32_t RowSink::OnRow(const BitmapDesc* bitmap, const std::uint8_t* row, std::uint32_t flags,
                            std::int32_t index, std::int32_t count) {
  if (!failure_.ok()) return failure_.status;
  // Asked at each row, so a cancelled load stops at its next row instead of running to the end.
  if (CancelRequested()) {
    failure_ = CancelledResult();
    return failure_.status;
  }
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
  // With a height of 3, indexes 0, 1 and 2 pass in turn; a fourth row, index 3, matches
  // rowsWritten_ but fails the height test.
  if (index != rowsWritten_ || index >= height_) {
    return Fail(STATUS_CORRUPT, "row " + std::to_string(index) + " arrived out of order");
  }
  HostResult r = writer_->WriteRow(converter_.Convert(row, layout_));
  if (!r.ok()) return Keep(std::move(r));
  ++rowsWritten_;
  if (watch_ != nullptr) {
    // The row is counted before the watch is asked, so a failure here leaves rowsWritten_
    // including it.
    r = watch_->RowsWritten(rowsWritten_, height_);
    if (!r.ok()) return Keep(std::move(r));
  }
  return STATUS_SUCCESS;
}

HostResult RowSink::Finish() {
  if (!failure_.ok()) return failure_;
  if (writer_ == nullptr) return HostResult::Failure(STATUS_CORRUPT, "the image has no rows");
  if (rowsWritten_ != height_) {
    return HostResult::Failure(STATUS_CORRUPT, "only " + std::to_string(rowsWritten_) + " of " +
                                                   std::to_string(height_) + " rows arrived");
  }
  return writer_->End();
}

bool RowSink::DiscardRows() {
  if (!discardable_ || stream_ == nullptr || !failure_.ok()) return false;
  writer_.reset();  // whatever it still writes is cut with the rest
  // The flush comes first, so that buffered bytes cannot land after the cut; without the seek, the
  // next write would continue at the old offset and leave a gap before it.
  if (std::fflush(stream_) != 0 || ::ftruncate(::fileno(stream_), 0) != 0 ||
      std::fseek(stream_, 0, SEEK_SET) != 0) {
    Fail(STATUS_FILE_WRITE, "the rows written could not be discarded");
    return false;
  }
  converter_ = RowConverter{};
  height_ = 0;
  rowsWritten_ = 0;
  return true;
}

std::int32_t RowSink::Start(const BitmapDesc& bitmap) {
  if (bitmap.rowOrder != ROW_ORDER_TOP_DOWN) {
    return Fail(STATUS_UNSUPPORTED, "rows that arrive bottom row first cannot be streamed");
  }
  if (bitmap.height <= 0 || bitmap.height > kMaxImageHeight) {
    return Fail(STATUS_LIMIT_EXCEEDED, "image height " + std::to_string(bitmap.height) +
                                           " is outside 1 to " + std::to_string(kMaxImageHeight));
  }
  // The size a sibling reports only once it has rendered (plain EPSF) meets the budget here,
  // before anything is written.
  HostResult r = CheckPixelBudget(bitmap.width, bitmap.height, pixelBudget_);
  if (!r.ok()) return Keep(std::move(r));
  r = converter_.Configure(bitmap);
  if (!r.ok()) return Keep(std::move(r));
  height_ = bitmap.height;
  // Needs Configure to have run, since the converter learns there whether the source is grey or
  // has alpha. Alpha stays only when it is both asked for and present.
  layout_ =
      LayoutFor(format_, converter_.sourceIsGrey(), keepAlpha_ && converter_.sourceHasAlpha());
  writer_ = givenWriter_ != nullptr ? std::move(givenWriter_)
                                    : MakeRasterWriter(format_, stream_, options_);
  r = writer_->Begin(RasterGeometry{bitmap.width, bitmap.height, layout_});
  if (!r.ok()) return Keep(std::move(r));
  return STATUS_SUCCESS;
}

std::int32_t RowSink::Fail(std::int32_t status, std::string message) {
  return Keep(HostResult::Failure(status, std::move(message)));
}

// Recording the failure lets the fallback code tell an output that failed from data that did not
// decode.
std::int32_t RowSink::Keep(HostResult failure) {
  failure_ = std::move(failure);
  return failure_.status;
}

std::int32_t HOST_CALL SinkRowCallback(FileInfo*, BitmapDesc* bitmap, std::uint8_t* row,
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

}  // namespace host
