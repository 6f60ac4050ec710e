// The public API's loads: into a caller's row sink, into a whole image, into a raster file.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>

#include "codecs/raster_writer.h"
#include "public/api_bridge.h"
#include "roads/load_job.h"
#include "system/standard_descriptors.h"
#include "system/standard_streams.h"

namespace host {
namespace {

// The host's writer interface over a caller's sink: the rows the load converted go to it,
// and whatever it throws becomes a failure here, never reaching the module.
// A caller's call, whatever it throws becoming a failure that names `who`.
template <typename Call>
HostResult Guarded(const char* who, const Call& call) {
  // FromPublic runs inside the try as well, so a failed allocation while the caller's answer is
  // converted is caught like one thrown by the call itself.
  try {
    return FromPublic(call());
  } catch (const std::bad_alloc&) {
    // This handler has to stand first: std::bad_alloc is itself a std::exception, and the next
    // handler would otherwise turn it into an invalid-parameter failure.
    return HostResult::Failure(STATUS_NO_MEMORY, std::string(who) + " ran out of memory");
  } catch (const std::exception& e) {
    return HostResult::Failure(STATUS_INVALID_PARAMETER, std::string(who) + " failed: " + e.what());
  } catch (...) {
    // Something thrown that is no std::exception carries no text to quote, so the message can only
    // name who failed.
    return HostResult::Failure(STATUS_INVALID_PARAMETER, std::string(who) + " failed");
  }
}

// Lets a load that writes to a RasterWriter deliver to a caller's ruduzu::RowSink. The sink is
// held by reference and not owned, so it must outlive this writer. One writer serves one image,
// because the row count starts at 0 and Begin does not reset it.
class SinkWriter : public RasterWriter {
 public:
  explicit SinkWriter(ruduzu::RowSink& sink) : sink_(sink) {}

  HostResult Begin(const RasterGeometry& geometry) override {
    // The layout goes out as the plain number of its enumerator, so renumbering RasterGeometry's
    // layout enum would change what callers' sinks receive.
    const ruduzu::ImageShape shape{geometry.width, geometry.height,
                                   static_cast<int>(geometry.layout)};
    return Guarded(kWho, [&] { return sink_.Begin(shape); });
  }
  HostResult WriteRow(const std::uint8_t* pixels) override {
    // The host hands over rows without an index, so it is counted here: the first row is 0, the
    // second 1. The count moves on before the sink answers, so it advances even when the sink
    // fails or throws.
    return Guarded(kWho, [&] { return sink_.Row(nextRow_++, pixels); });
  }
  HostResult End() override {
    return Guarded(kWho, [&] { return sink_.End(); });
  }

 private:
  // Reads as the start of Guarded's messages, as in "the row sink failed: disk full".
  static constexpr const char* kWho = "the row sink";

  ruduzu::RowSink& sink_;
  int nextRow_ = 0;
};

// A caller's LoadProgress as the host's row watch.
class ProgressWatch : public RowWatch {
 public:
  // A null progress is accepted here. It is get() that then answers null, which keeps RowsWritten
  // from being reached through the settings.
  explicit ProgressWatch(ruduzu::LoadProgress* progress) : progress_(progress) {}

  HostResult RowsWritten(std::int32_t rows, std::int32_t height) override {
    // Uses progress_ without a check, so a watch must be handed on by get() and not by its own
    // address. An exception from the caller's progress becomes a failure named "the progress".
    return Guarded("the progress", [&] { return progress_->Rows(rows, height); });
  }
  // The watch for the settings: none without a caller's progress.
  RowWatch* get() { return progress_ != nullptr ? this : nullptr; }

 private:
  ruduzu::LoadProgress* progress_;
};

// A caller's writer as a stream the raster writers write to. The first failure the writer
// answers (or throws) is kept; the stream then fails every write.
class WriterStream {
 public:
  // The stream's cookie is this object's address, so the object must stay where it was built; that
  // is why copying is deleted. Of the four callbacks only the write one is given: the stream
  // cannot be read or seeked, and closing it does not call the writer's Finish.
  explicit WriterStream(ruduzu::Writer& writer) : writer_(writer) {
    const cookie_io_functions_t functions{nullptr, &WriterStream::Write, nullptr, nullptr};
    stream_ = ::fopencookie(this, "wb", functions);
    // The buffer is set before any other use of the stream, as setvbuf requires. It gathers the
    // raster writers' small writes, so the caller's Writer gets larger pieces.
    if (stream_ != nullptr) std::setvbuf(stream_, nullptr, _IOFBF, kBufferBytes);
  }
  ~WriterStream() {
    // Closing flushes whatever is still buffered, which may call Write once more. The caller's
    // writer must therefore outlive this object; failure_ is still valid here because members are
    // destroyed after this body.
    if (stream_ != nullptr) std::fclose(stream_);
  }
  WriterStream(const WriterStream&) = delete;
  WriterStream& operator=(const WriterStream&) = delete;

  // Null when the stream could not be made; the user of this class has to check before writing.
  std::FILE* get() const { return stream_; }
  const ruduzu::Result& failure() const { return failure_; }

  // The writer's Finish, guarded.
  ruduzu::Result Finish() {
    // Bypasses the stream, so it neither reads nor changes failure_. The caller looks at failure()
    // first and calls this only when nothing has failed.
    return GuardedWrite([&] { return writer_.Finish(); });
  }

 private:
  static constexpr std::size_t kBufferBytes = std::size_t{64} << 10;

  static ssize_t Write(void* cookie, const char* bytes, std::size_t count) {
    auto* self = static_cast<WriterStream*>(cookie);
    // After one failure the writer is not called again, even if the stream's user goes on writing.
    // This keeps failure_ the first failure and not a later consequence of it.
    if (!self->failure_.ok()) return -1;
    // The call comes from inside the C library's stream code, which an exception must not pass
    // through, so whatever the writer throws has to become a Result here.
    self->failure_ = GuardedWrite(
        [&] { return self->writer_.Write(reinterpret_cast<const std::uint8_t*>(bytes), count); });
    // A Writer has no way to report a partial write: a good answer means that all count bytes were
    // taken.
    if (self->failure_.ok()) return static_cast<ssize_t>(count);
    // Gives code that sees only the FILE a system error to report. The writer's own status and
    // reason stay in failure_, where LoadToWriterWatched fetches them.
    errno = EIO;
    return -1;
  }

  ruduzu::Writer& writer_;
  std::FILE* stream_ = nullptr;
  // A default Result is a success, the state until a write fails.
  ruduzu::Result failure_;
};

// Rows gathered into one buffer, allocated when the shape is known.
class ImageSink : public ruduzu::RowSink {
 public:
  // The Image belongs to the caller and must stay alive and untouched by others while rows arrive.
  explicit ImageSink(ruduzu::Image* image) : image_(image) {}

  ruduzu::Result Begin(const ruduzu::ImageShape& shape) override {
    const std::size_t rowBytes = shape.rowBytes();
    const auto height = static_cast<std::size_t>(shape.height);
    // Compares by division because rowBytes * height could overflow before it was checked. The
    // test for 0 guards that division. For example, 3000 bytes a row and 2000 rows need 6000000
    // bytes, so the check passes when max_size() / 3000 is at least 2000.
    if (rowBytes != 0 && height > image_->pixels.max_size() / rowBytes) {
      return ruduzu::Result{STATUS_LIMIT_EXCEEDED, "the image does not fit in memory"};
    }
    // Row takes its row length from this stored shape, so it must be set before the first row
    // comes. If the allocation below fails, the shape is left without pixels, and the Load that
    // owns this sink clears the Image.
    image_->shape = shape;
    try {
      // Caught here and not left to Guarded, so that the message speaks of the whole image instead
      // of the row sink.
      image_->pixels.resize(rowBytes * height);
    } catch (const std::bad_alloc&) {
      return ruduzu::Result{STATUS_NO_MEMORY, "no memory for the whole image"};
    }
    return {};
  }
  ruduzu::Result Row(int index, const std::uint8_t* pixels) override {
    const std::size_t rowBytes = image_->shape.rowBytes();
    // Rows lie end to end without padding: with 300 bytes a row, row 5 starts at byte 1500. There
    // is no bounds check, so Begin must have succeeded and index must be from 0 to below the
    // shape's height.
    std::copy(pixels, pixels + rowBytes,
              image_->pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * index));
    return {};
  }

 private:
  ruduzu::Image* image_;
};

// LoadToFile and LoadToWriter, `progress` (may be null) told of the rows.
ruduzu::Result LoadToFileWatched(const ruduzu::Source& input, const std::string& output,
                                 const ruduzu::Options& options, const std::string& format,
                                 ruduzu::LoadReport* report, ruduzu::LoadProgress* progress) {
  using ruduzu::LoadReport;
  using ruduzu::Result;
  // Cleared before anything can fail, so an early return never leaves the road of an earlier load
  // in the caller's report.
  if (report != nullptr) *report = LoadReport{};
  try {
    // A named format wins over the path's ending; the ending decides only when format is empty.
    const std::optional<RasterFormat> kind =
        format.empty() ? RasterFormatForPath(output) : RasterFormatByName(format);
    if (!kind) {
      return Result{
          STATUS_INVALID_PARAMETER,
          format.empty()
              ? "the output must end in .png, .jpg, .jpeg, .tif, .tiff, .pgm, .ppm or .pbm"
              : "unknown output format '" + format + "'"};
    }
    // Declared ahead of the checks and the load so that the caller's Cancel is in force until the
    // function returns.
    PublicCall call(options);
    HostResult checked = host::CheckOptions(options);
    // Before the input opens: with standard output closed, the input could take its place.
    if (checked.ok() && output == kStandardStreamName) checked = CheckStandardOutput();
    if (!checked.ok()) return ToPublic(checked, options.spelling);
    // A cancel asked before the call is answered here, before the input is opened.
    if (call.cancelled()) return ToPublic(CancelledResult(), options.spelling);
    PublicInput in(input);
    if (!in.status().ok()) return ToPublic(in.status(), options.spelling);
    Road road = Road::kNone;
    ProgressWatch watch(progress);
    LoadSettings settings = ToSettings(options);
    // The settings hold only a pointer to the watch, so watch must live until LoadToRaster has
    // returned.
    settings.rowWatch = watch.get();
    const HostResult r =
        LoadToRaster(in.road(), output, *kind, settings, options.outputRoot, &road);
    // Reported whether or not the load succeeded; a load that failed before choosing gives the
    // name of Road::kNone. The warnings below are likewise passed on after a failure.
    if (report != nullptr) report->road = RoadName(road);
    PassWarnings(options, r.warnings);
    return ToPublic(r, options.spelling);
  } catch (const std::bad_alloc&) {
    return Result{STATUS_NO_MEMORY, "no memory to load the file"};
  }
}

// As LoadToFileWatched, but a Writer has no path whose ending could tell the format, so an empty
// format is refused. There is no report and no standard output to check.
ruduzu::Result LoadToWriterWatched(const ruduzu::Source& input, ruduzu::Writer& output,
                                   const ruduzu::Options& options, const std::string& format,
                                   ruduzu::LoadProgress* progress) {
  using ruduzu::Result;
  try {
    const std::optional<RasterFormat> kind = RasterFormatByName(format);
    if (!kind) {
      return Result{STATUS_INVALID_PARAMETER, format.empty()
                                                  ? "a writer's output needs a format"
                                                  : "unknown output format '" + format + "'"};
    }
    PublicCall call(options);
    const HostResult checked = host::CheckOptions(options);
    if (!checked.ok()) return ToPublic(checked, options.spelling);
    if (call.cancelled()) return ToPublic(CancelledResult(), options.spelling);
    PublicInput in(input);
    if (!in.status().ok()) return ToPublic(in.status(), options.spelling);
    // Made only after the options, the cancel and the input have passed, so a call refused earlier
    // never touches the caller's writer.
    WriterStream stream(output);
    if (stream.get() == nullptr) {
      return Result{STATUS_NO_MEMORY, "no memory for the writer's stream"};
    }
    ProgressWatch watch(progress);
    LoadSettings settings = ToSettings(options);
    settings.rowWatch = watch.get();
    HostResult r = LoadToStream(in.road(), stream.get(), *kind, settings);
    PassWarnings(options, r.warnings);
    const ruduzu::Result& failed = stream.failure();
    // When the writer failed, the load usually fails too, but only with a general stream error, so
    // the writer's own answer is preferred. The exception is a writer's failure without a reason
    // while the load has failed as well: then the load's result is returned, as it may say more.
    if (!failed.ok() && (!failed.reason.empty() || r.ok())) return failed;
    if (!r.ok()) return ToPublic(r, options.spelling);
    // Reached only when every write and the load succeeded, so a Writer may take Finish as the
    // sign that its output is complete.
    return stream.Finish();
  } catch (const std::bad_alloc&) {
    return Result{STATUS_NO_MEMORY, "no memory to load the file"};
  }
}

}  // namespace
}  // namespace host

namespace ruduzu {

Result Load(const std::string& path, const Options& options, RowSink& sink) {
  return Load(Source::File(path), options, sink);
}

Result Load(const Source& input, const Options& options, RowSink& sink) {
  try {
    host::PublicCall call(options);
    host::HostResult r = host::CheckOptions(options);
    if (!r.ok()) return host::ToPublic(r, options.spelling);
    if (call.cancelled()) return host::ToPublic(host::CancelledResult(), options.spelling);
    const host::LoadSettings settings = host::ToSettings(options);
    host::PublicInput in(input);
    if (!in.status().ok()) return host::ToPublic(in.status(), options.spelling);
    host::Identification id;
    // Identification and load are separate steps sharing id: what is found here is handed to
    // LoadIdentified. When this step fails there is no load result to carry warnings, so they are
    // taken from id.
    r = host::IdentifyForLoad(in.road(), settings, &id);
    if (!r.ok()) {
      host::PassWarnings(options, id.warnings);
      return host::ToPublic(r, options.spelling);
    }
    // The host's RowSink owns the SinkWriter, which in turn only refers to the caller's sink.
    // Alpha follows settings.keepAlpha and not the option, because ToSettings also turns it on for
    // a transparent load.
    host::RowSink rows(std::make_unique<host::SinkWriter>(sink), settings.keepAlpha);
    r = host::LoadIdentified(in.road(), &id, settings, &rows);
    host::PassWarnings(options, r.warnings);
    return host::ToPublic(r, options.spelling);
  } catch (const std::bad_alloc&) {
    return Result{STATUS_NO_MEMORY, "no memory to load the file"};
  }
}

Result Load(const std::string& path, const Options& options, Image* image) {
  return Load(Source::File(path), options, image);
}

Result Load(const Source& input, const Options& options, Image* image) {
  // Checked before the line below writes through the pointer.
  if (image == nullptr) return Result{STATUS_INVALID_PARAMETER, "no Image to fill"};
  *image = Image{};
  host::ImageSink sink(image);
  const Result r = Load(input, options, sink);
  // A load can fail after some rows were stored; the caller then gets an empty Image and not a
  // partly filled one.
  if (!r.ok()) *image = Image{};
  return r;
}

Result LoadToFile(const std::string& path, const std::string& output, const Options& options,
                  const std::string& format) {
  return LoadToFile(Source::File(path), output, options, format);
}

Result LoadToFile(const Source& input, const std::string& output, const Options& options,
                  const std::string& format) {
  return LoadToFile(input, output, options, format, nullptr);
}

Result LoadToFile(const Source& input, const std::string& output, const Options& options,
                  const std::string& format, LoadReport* report) {
  return host::LoadToFileWatched(input, output, options, format, report, nullptr);
}

// Takes the progress by reference, so this overload always has one; the others pass null for none.
Result LoadToFile(const Source& input, const std::string& output, const Options& options,
                  const std::string& format, LoadReport* report, LoadProgress& progress) {
  return host::LoadToFileWatched(input, output, options, format, report, &progress);
}

Result LoadToWriter(const Source& input, Writer& output, const Options& options,
                    const std::string& format) {
  return host::LoadToWriterWatched(input, output, options, format, nullptr);
}

Result LoadToWriter(const Source& input, Writer& output, const Options& options,
                    const std::string& format, LoadProgress& progress) {
  return host::LoadToWriterWatched(input, output, options, format, &progress);
}

}  // namespace ruduzu
