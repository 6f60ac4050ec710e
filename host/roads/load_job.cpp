// The load road of the host: fltInfo, fltLoad and the row callback.
#include "roads/load_job.h"

#include "roads/eps_module.h"
#include "roads/roads.h"
#include "roads/row_sink.h"
#include "system/output_file.h"
#include "system/standard_streams.h"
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
  std::unique_ptr<std::FILE, FileCloser> spool;
  if (format == RasterFormat::kTiff) {
    spool.reset(std::tmpfile());
    if (!spool) return HostResult::Failure(STATUS_FILE_CREATE, "cannot make a temporary file");
  }
  RowSink sink(format, settings.keepAlpha, spool ? spool.get() : stdout, settings.output);
  const HostResult r = LoadIdentified(input, id, settings, &sink);
  if (!r.ok()) return r;
  HostResult done = spool ? CopyToStandardOutput(spool.get()) : HostResult::Success();
  done.warnings = id->warnings;
  return done;
}

}  // namespace

HostResult LoadableResult(const Identification& id) {
  if (id.loadable()) return HostResult::Success();
  return id.refusal.ok() ? id.failure : id.refusal;
}

HostResult IdentifyForLoad(const std::string& input, const LoadSettings& settings,
                           Identification* id) {
  HostResult r = Identify(input, settings, id);
  if (r.ok()) r = LoadableResult(*id);
  if (r.ok()) r = CheckPixelBudget(id->info.width, id->info.height, settings.maxPixels);
  return r;
}

HostResult LoadIdentified(const std::string& input, Identification* id,
                          const LoadSettings& settings, RowSink* sink) {
  const limits::CallSettingsScope limits(settings.limits);
  const EpsModule* module = nullptr;
  HostResult r = GetEpsModule(&module);
  if (!r.ok()) return r;
  std::u16string name;
  r = HostFileName(input, &name);
  if (!r.ok()) return r;
  sink->LimitPixels(settings.maxPixels);
  r = LoadAlongRoad(*module, name, settings, id, sink);
  r.warnings = id->warnings;
  return r;
}

HostResult LoadToRaster(const std::string& input, const std::string& output, RasterFormat format,
                        const LoadSettings& settings) {
  if (SameExistingFile(input, output)) {
    return HostResult::Because(REASON_OUTPUT_IS_INPUT);
  }
  Identification id;
  HostResult r = IdentifyForLoad(input, settings, &id);
  if (!r.ok()) {
    r.warnings = id.warnings;
    return r;
  }
  if (output == kStandardStreamName) return LoadToStandardOutput(input, &id, format, settings);
  PendingOutput out;
  r = out.CreateUnnamed(output);
  if (!r.ok()) return r;
  RowSink sink(format, settings.keepAlpha, out.stream(), settings.output);
  r = LoadIdentified(input, &id, settings, &sink);
  if (!r.ok()) return r;
  r = out.Commit();
  r.warnings = id.warnings;
  return r;
}

}  // namespace host
