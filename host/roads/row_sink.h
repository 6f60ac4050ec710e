// The row callback of a load: checks each row against the bitmap the module or sibling set
// up, converts it and streams it to a raster writer. The writer is set up at the first row,
// so nothing is written before the filter has said what the image is.
#ifndef RUDUZU_ROW_SINK_H
#define RUDUZU_ROW_SINK_H

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "base/host_result.h"
#include "codecs/raster_format.h"
#include "codecs/raster_writer.h"
#include "codecs/row_converter.h"
#include "host_records.h"

namespace host {

// Told of the rows as they reach the writer, for a caller that shows a load's progress.
class RowWatch {
 public:
  virtual ~RowWatch() = default;
  // After each row: `rows` of `height` written. A failure stops the load as the sink's own
  // does (no other road is tried after it).
  virtual HostResult RowsWritten(std::int32_t rows, std::int32_t height) = 0;
};

class RowSink {
 public:
  // Writes `format` onto the stream (which must outlive the sink). keepAlpha: 32-bit pixels
  // go to PNG or TIFF as RGBA.
  RowSink(RasterFormat format, bool keepAlpha, std::FILE* stream,
          const RasterOptions& options = {});
  // Hands the rows to `writer` in the layout the source has, as for PNG: grey for a grey
  // palette, RGB otherwise, RGBA for 32-bit pixels with keepAlpha.
  RowSink(std::unique_ptr<RasterWriter> writer, bool keepAlpha);

  // One row as rowCallback receives it: 1 to go on, otherwise the failure's status (kept in
  // failure()). Rows must come whole, one at a time, top row first, index 0 first.
  std::int32_t OnRow(const BitmapDesc* bitmap, const std::uint8_t* row, std::uint32_t flags,
                     std::int32_t index, std::int32_t count);

  // Refuses, at the first row, an image of more pixels than `budget` (none set: no budget).
  void LimitPixels(std::uint64_t budget) { pixelBudget_ = budget; }
  // Tells `watch` (may be null; it must outlive the sink) of each row written.
  void Watch(RowWatch* watch) { watch_ = watch; }
  // After a successful fltLoad: fails unless every row of the height came; ends the writer.
  HostResult Finish();

  // Marks the stream as the host's own file (a pending output, a spool), which DiscardRows
  // may empty. Without it rows that reached the stream stay (standard output, a caller's
  // writer).
  void AllowDiscard() { discardable_ = true; }
  // Drops every row written so far, so that another road can start from an empty stream:
  // the writer goes, the file is cut to nothing and the sink is as new. False, and nothing
  // changes, when the sink may not discard (AllowDiscard not called, a caller's writer) or
  // the sink itself has failed; false too when the file cannot be cut, the sink then failed.
  bool DiscardRows();

  const HostResult& failure() const { return failure_; }
  // Rows that reached the writer so far.
  std::int32_t rowsWritten() const { return rowsWritten_; }

 private:
  std::int32_t Start(const BitmapDesc& bitmap);
  std::int32_t Fail(std::int32_t status, std::string message);
  // Keeps the failure whole (its reason and details), as the sink's result.
  std::int32_t Keep(HostResult failure);

  RasterFormat format_;
  bool keepAlpha_;
  std::FILE* stream_;
  RasterOptions options_;
  RowConverter converter_;
  PixelLayout layout_ = PixelLayout::kGrey8;
  std::unique_ptr<RasterWriter> givenWriter_;  // the caller's, taken up at the first row
  std::unique_ptr<RasterWriter> writer_;       // set once the first row has arrived
  std::int32_t height_ = 0;
  std::int32_t rowsWritten_ = 0;
  std::uint64_t pixelBudget_ = std::numeric_limits<std::uint64_t>::max();
  bool discardable_ = false;
  RowWatch* watch_ = nullptr;
  HostResult failure_;
};

// LoadRequest.rowCallback with userData pointing at a RowSink. Nothing is thrown out of it.
std::int32_t HOST_CALL SinkRowCallback(FileInfo* info, BitmapDesc* bitmap, std::uint8_t* row,
                                       std::uint32_t flags, std::int32_t index, std::int32_t count,
                                       void* userData);

}  // namespace host

#endif  // RUDUZU_ROW_SINK_H
