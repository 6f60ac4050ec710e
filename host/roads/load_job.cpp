// The load road of the host: fltInfo, fltLoad and the row callback.
#include "roads/load_job.h"

#include <cerrno>
#include <cstdio>

#include "base/write_failure.h"
#include "roads/eps_module.h"
#include "roads/roads.h"
#include "roads/row_sink.h"
#include "system/cancellation.h"
#include "system/interrupt_cleanup.h"
#include "system/output_file.h"
#include "system/standard_streams.h"
#include "zazuze.h"

namespace host {
namespace {

// Rows stream to the stream, which failures name as `where`; TIFF, whose writer seeks back,
// goes through an unnamed temporary file first.
HostResult LoadIdentifiedToStream(RoadInput& input, Identification* id, std::FILE* stream,
                                  RasterFormat format, const LoadSettings& settings,
                                  const char* writeFailure, const std::string& where) {
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> spool;
  const std::string spoolFolder = P_tmpdir;  // where tmpfile() makes its files
  if (format == RasterFormat::kTiff) {
    errno = 0;
    spool.reset(std::tmpfile());
    if (!spool) {
      return NameOutputFolder(SystemCreateFailure(errno, "cannot make a temporary file"),
                              spoolFolder);
    }
  }
  RowSink sink(format, settings.keepAlpha, spool ? spool.get() : stream, settings.output);
  if (spool) sink.AllowDiscard();  // standard output keeps what reached it
  const HostResult r = LoadIdentified(input, id, settings, &sink);
  if (!r.ok()) return NameOutputFolder(r, spool ? spoolFolder : where);
  HostResult done = spool ? CopyToStream(spool.get(), stream, writeFailure) : HostResult::Success();
  done.warnings = id->warnings;
  return NameOutputFolder(std::move(done), where);
}

}  // namespace

HostResult LoadableResult(const Identification& id) {
  if (id.loadable()) return HostResult::Success();
  return id.refusal.ok() ? id.failure : id.refusal;
}

HostResult IdentifyForLoad(RoadInput& input, const LoadSettings& settings, Identification* id) {
  HostResult r = Identify(input, settings, id);
  if (r.ok()) r = LoadableResult(*id);
  if (r.ok()) r = CheckPixelBudget(id->info.width, id->info.height, settings.maxPixels);
  // A sibling whose identification was cancelled (a metafile measured by its player) leaves
  // the module answering that no section could be read.
  if (!r.ok() && CancelRequested()) return CancelledResult();
  return r;
}

HostResult LoadIdentified(RoadInput& input, Identification* id, const LoadSettings& settings,
                          RowSink* sink) {
  const limits::CallSettingsScope limits(settings.limits);
  const EpsModule* module = nullptr;
  HostResult r = GetEpsModule(&module);
  if (!r.ok()) return r;
  std::u16string name;
  r = HostFileName(input.moduleName(), &name);
  if (!r.ok()) return r;
  // Only the module's own hex road starts no renderer and no player.
  if (id->road != Road::kHexImage) NeedRunFolder();
  sink->LimitPixels(settings.maxPixels);
  sink->Watch(settings.rowWatch);
  input.PrepareForLoad();
  r = LoadAlongRoad(*module, name, settings, id, sink);
  r.warnings = id->warnings;
  return r;
}

HostResult LoadToRaster(RoadInput& input, const std::string& output, RasterFormat format,
                        const LoadSettings& settings, const std::string& outputRoot, Road* road) {
  if (input.isFile() && SameExistingFile(input.path(), output)) {
    return HostResult::Because(REASON_OUTPUT_IS_INPUT);
  }
  Identification id;
  // Read when the call returns, whichever way: the road identification chose, or the
  // fallback the load moved on to.
  struct RoadTold {
    const Identification& id;
    Road* road;
    ~RoadTold() {
      if (road != nullptr) *road = id.road;
    }
  } told{id, road};
  HostResult r = IdentifyForLoad(input, settings, &id);
  if (!r.ok()) {
    r.warnings = id.warnings;
    return r;
  }
  if (output == kStandardStreamName) {
    return LoadIdentifiedToStream(input, &id, stdout, format, settings,
                                  "writing standard output failed", OutputFolderOf(output));
  }
  PendingOutput out;
  r = out.CreateUnnamed(output, outputRoot);
  if (!r.ok()) return r;
  RowSink sink(format, settings.keepAlpha, out.stream(), settings.output);
  sink.AllowDiscard();  // the pending output is the host's until it is committed
  r = LoadIdentified(input, &id, settings, &sink);
  if (!r.ok()) return NameOutputFolder(std::move(r), OutputFolderOf(output));
  r = out.Commit();
  r.warnings = id.warnings;
  return r;
}

HostResult LoadToRaster(const std::string& input, const std::string& output, RasterFormat format,
                        const LoadSettings& settings) {
  RoadInput in(input);
  return LoadToRaster(in, output, format, settings);
}

HostResult LoadToStream(RoadInput& input, std::FILE* stream, RasterFormat format,
                        const LoadSettings& settings) {
  Identification id;
  HostResult r = IdentifyForLoad(input, settings, &id);
  if (!r.ok()) {
    r.warnings = id.warnings;
    return r;
  }
  constexpr const char* kWriteFailure = "writing the output failed";
  r = LoadIdentifiedToStream(input, &id, stream, format, settings, kWriteFailure, "the output");
  if (r.ok() && std::fflush(stream) != 0) {
    HostResult failed = HostResult::Failure(STATUS_FILE_WRITE, kWriteFailure);
    failed.warnings = std::move(r.warnings);
    return failed;
  }
  return r;
}

}  // namespace host
