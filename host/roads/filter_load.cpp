// fltLoad through a LoadRequest whose rows go to the host's sink, or stop at the first row.
#include "roads/filter_load.h"

#include "base/host_limits.h"
#include "internal/kernel_guards.h"
#include "zazuze.h"

namespace host {
namespace {

// A probe's row callback answers this to end the load at its first row; the filters pass
// any answer but 1 on unchanged.
constexpr std::int32_t kProbeStop = 2;

std::int32_t HOST_CALL StopAtFirstRow(FileInfo*, BitmapDesc*, std::uint8_t*, std::uint32_t,
                                      std::int32_t, std::int32_t, void*) {
  return kProbeStop;
}

std::int32_t Run(const FilterCall& call, FileInfo* info, ExtraData* extra, RowCallback callback,
                 void* userData) {
  BitmapDesc bitmap{};
  bitmap.structSize = sizeof(BitmapDesc);
  bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
  const zazuze::BitmapStorage bitmapStorage(&bitmap);
  LoadRequest request{};
  request.fileName = call.name->c_str();
  request.bitmap = &bitmap;
  request.rowCallback = callback;
  request.userData = userData;
  request.bufferSize = call.bufferSize > 0 ? call.bufferSize : kDefaultBufferSize;
  request.options = call.options;
  request.info = info;
  request.extra = extra;
  ClearFailureNote();
  return call.entry(&request);
}

}  // namespace

HostResult RunFilterLoad(const FilterCall& call, RowSink* sink) {
  const std::int32_t loaded = Run(call, call.info, call.extra, &SinkRowCallback, sink);
  if (loaded != STATUS_SUCCESS) {
    const HostResult filter = FilterResult(loaded);
    if (!sink->failure().ok() && sink->failure().status == loaded) return sink->failure();
    return filter;
  }
  ClearFailureNote();
  return sink->Finish();
}

HostResult ProbeFirstRow(const FilterCall& call) {
  FileInfo info = *call.info;
  ExtraData extra{};
  const std::int32_t loaded = Run(call, &info, &extra, &StopAtFirstRow, nullptr);
  if (loaded == kProbeStop) {
    ClearFailureNote();
    return HostResult::Success();
  }
  if (loaded == STATUS_SUCCESS) return HostResult::Failure(STATUS_CORRUPT, "the image has no rows");
  return FilterResult(loaded);
}

}  // namespace host
