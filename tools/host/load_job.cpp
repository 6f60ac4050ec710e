// The load road of the host: fltInfo, fltLoad and the row callback.
#include "load_job.h"

#include "eps_module.h"
#include "host_limits.h"
#include "internal/kernel_guards.h"
#include "output_file.h"
#include "row_sink.h"
#include "standard_streams.h"
#include "zazuze.h"

namespace host {
namespace {

// Rows stream to standard output; TIFF, whose writer seeks back, goes through an unnamed
// temporary file first.
HostResult LoadToStandardOutput(const std::string& input, Identification* id, RasterFormat format,
                                const LoadSettings& settings) {
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // Declared before the sink, so that the temporary file is closed only after the sink that writes
  // to it is gone. It stays null for the other formats, and then nothing is left to copy.
  std::unique_ptr<std::FILE, FileCloser> spool;
  if (format == RasterFormat::kTiff) {
    spool.reset(std::tmpfile());
    if (!spool) return HostResult::Failure(STATUS_FILE_CREATE, "cannot make a temporary file");
  }
  RowSink sink(format, settings.keepAlpha, spool ? spool.get() : stdout, settings.output);
  const HostResult r = LoadIdentified(input, id, settings, &sink);
  if (!r.ok()) return r;
  return spool ? CopyToStandardOutput(spool.get()) : HostResult::Success();
}

}  // namespace

HostResult LoadableResult(const Identification& id) {
  if (id.loadable()) return HostResult::Success();
  return id.failure;
}

// Each step runs only when the one before succeeded, so the first failure is the one returned.
// LoadToRaster calls this before it creates any output.
HostResult IdentifyForLoad(const std::string& input, const LoadSettings& settings,
                           Identification* id) {
  HostResult r = Identify(input, settings, id);
  if (r.ok()) r = LoadableResult(*id);
  if (r.ok()) r = CheckPixelBudget(id->info.width, id->info.height, settings.maxPixels);
  return r;
}

HostResult LoadIdentified(const std::string& input, Identification* id,
                          const LoadSettings& settings, RowSink* sink) {
  const EpsModule* module = nullptr;
  HostResult r = GetEpsModule(&module);
  if (!r.ok()) return r;
  // request.fileName points into this string, so it must live until the load returns.
  std::u16string name;
  r = HostFileName(input, &name);
  if (!r.ok()) return r;

  BitmapDesc bitmap{};
  bitmap.structSize = sizeof(BitmapDesc);
  bitmap.flags = BITMAP_FLAG_ROWS_ONLY;
  const zazuze::BitmapStorage bitmapStorage(&bitmap);

  LoadRequest request{};
  request.fileName = name.c_str();
  request.bitmap = &bitmap;
  request.rowCallback = &SinkRowCallback;
  request.userData = sink;
  request.bufferSize = settings.bufferSize > 0 ? settings.bufferSize : kDefaultBufferSize;
  // The load gets the very records that Identify filled, so `id` must come from an identification
  // of the same file.
  request.options = &id->options;
  request.info = &id->info;
  request.extra = &id->extra;
  sink->LimitPixels(settings.maxPixels);
  ClearFailureNote();
  const std::int32_t loaded = module->load(&request);
  if (loaded != STATUS_SUCCESS) {
    // The sink's words are used only when its status is the one the module returned: then the
    // failure came from the sink. With another status the module's own answer is described
    // instead.
    if (!sink->failure().ok() && sink->failure().status == loaded) return sink->failure();
    return FilterResult(loaded);
  }
  return sink->Finish();
}

HostResult LoadToRaster(const std::string& input, const std::string& output, RasterFormat format,
                        const LoadSettings& settings) {
  // Tested before anything is created, since the rename in Commit would replace the input with the
  // output.
  if (SameExistingFile(input, output)) {
    return HostResult::Because(REASON_OUTPUT_IS_INPUT);
  }
  Identification id;
  HostResult r = IdentifyForLoad(input, settings, &id);
  if (!r.ok()) return r;
  if (output == kStandardStreamName) return LoadToStandardOutput(input, &id, format, settings);
  PendingOutput out;
  r = out.Create(output);
  if (!r.ok()) return r;
  RowSink sink(format, settings.keepAlpha, out.stream(), settings.output);
  r = LoadIdentified(input, &id, settings, &sink);
  // Returning here destroys the uncommitted `out`, which removes the temporary file and leaves the
  // target as it was.
  if (!r.ok()) return r;
  return out.Commit();
}

}  // namespace host
