// ruduzu._ruduzu: the host library for Python. Loads fill a NumPy array allocated once the
// image's shape is known, row by row, with the interpreter lock released; failures raise
// ruduzu.Error carrying the status, its name and the reason; Ctrl-C ends a call at once and
// raises KeyboardInterrupt.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pythread.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruduzu/ruduzu.h"

namespace py = pybind11;

namespace {

// A failed call on its way to Python as ruduzu.Error.
struct Failure {
  // Held by value, so status and reason outlive the locals of the entry that throws. The
  // translator registered at import reads them.
  ruduzu::Result result;
};

// Called after Unlocked has returned, so the throw unwinds through binding code only, with the
// interpreter lock held again.
void Check(const ruduzu::Result& result) {
  if (!result.ok()) throw Failure{result};
}

// Runs a library call with the interpreter lock released: other Python threads run while a
// file loads.
template <typename Call>
ruduzu::Result Unlocked(const Call& call) {
  // The destructor takes the lock back on return or on a throw. Until then `call` must not touch a
  // Python object unless it acquires the lock itself, as the sinks below do.
  py::gil_scoped_release release;
  return call();
}

// The interpreter's main thread, the only one on which Python runs its signal handlers.
unsigned long mainThread = 0;

// Ctrl-C during a call. Python runs its signal handlers only on the main thread, between
// bytecodes; a call running there asks for them itself through the cancel's poll (every
// 50 ms, taking the interpreter lock for the moment), and when one raises (KeyboardInterrupt)
// the call stops, with no fallback and no output left, and raises it once it is over. On
// other threads a signal waits for the main thread, as for any Python code.
class Interruptible {
 public:
  Interruptible() : cancel_(PyThread_get_thread_ident() == mainThread ? &Poll : nullptr, this) {}
  Interruptible(const Interruptible&) = delete;
  Interruptible& operator=(const Interruptible&) = delete;
  ~Interruptible() {  // with the interpreter lock, as the binding's functions end
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(trace_);
  }

  ruduzu::Options With(ruduzu::Options options) {
    options.cancel = &cancel_;
    return options;
  }
  // Raises what a signal handler raised during the call, if anything.
  void RaiseCaught() {
    if (type_ == nullptr) return;
    PyErr_Restore(type_, value_, trace_);
    type_ = value_ = trace_ = nullptr;
    throw py::error_already_set();
  }

 private:
  static bool Poll(void* self) {
    auto* me = static_cast<Interruptible*>(self);
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0) return false;
    PyErr_Fetch(&me->type_, &me->value_, &me->trace_);
    return true;
  }

  ruduzu::Cancel cancel_;
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* trace_ = nullptr;
};

// An exception raised by Python code that the library called (a file object's read or
// write, a row consumer, a progress callable), kept to be raised again once the call is over.
class Pending {
 public:
  void Keep(py::error_already_set& e) {
    if (!value_) value_ = e.value();
  }
  explicit operator bool() const { return static_cast<bool>(value_); }
  // Raises it, if anything was kept; with the interpreter lock.
  void Raise() {
    if (!value_) return;
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(value_.ptr())), value_.ptr());
    value_ = py::object();
    throw py::error_already_set();
  }

 private:
  py::object value_;
};

// A seekable binary file object as the library's reader: each read seeks and reads it, with
// the interpreter lock taken for the moment (the library calls it on the calling thread, the
// lock released). Offsets count from where the file stood when the call began.
class FileObjectReader : public ruduzu::Reader {
 public:
  explicit FileObjectReader(py::object file)
      : file_(std::move(file)), base_(file_.attr("tell")().cast<std::uint64_t>()) {}

  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    py::gil_scoped_acquire gil;
    try {
      file_.attr("seek")(base_ + offset);
      if (py::hasattr(file_, "readinto")) {
        py::object got = file_.attr("readinto")(
            py::memoryview::from_memory(buffer, static_cast<py::ssize_t>(count), false));
        if (got.is_none()) return -1;  // a non-blocking file with nothing to give
        return std::min<std::int64_t>(got.cast<std::int64_t>(), static_cast<std::int64_t>(count));
      }
      py::object got = file_.attr("read")(count);
      if (!py::isinstance<py::bytes>(got)) {
        throw py::type_error("the file object must be opened in binary mode");
      }
      const std::string_view bytes = got.cast<std::string_view>();
      const std::size_t n = std::min(bytes.size(), count);
      std::memcpy(buffer, bytes.data(), n);
      return static_cast<std::int64_t>(n);
    } catch (py::error_already_set& e) {
      pending_.Keep(e);
    } catch (py::builtin_exception& e) {
      e.set_error();
      py::error_already_set raised;
      pending_.Keep(raised);
    }
    return -1;
  }
  std::uint64_t Size() override {
    py::gil_scoped_acquire gil;
    try {
      const auto end = file_.attr("seek")(0, 2).cast<std::uint64_t>();
      return end > base_ ? end - base_ : 0;
    } catch (py::error_already_set& e) {
      pending_.Keep(e);
    }
    return 0;
  }
  Pending& pending() { return pending_; }

 private:
  py::object file_;
  std::uint64_t base_;
  Pending pending_;
};

// A binary file object as the library's writer: each block is written whole, with the
// interpreter lock taken for the moment (the library may call it on a thread of its own).
class FileObjectWriter : public ruduzu::Writer {
 public:
  explicit FileObjectWriter(py::object file) : file_(std::move(file)) {}

  ruduzu::Result Write(const std::uint8_t* bytes, std::size_t count) override {
    py::gil_scoped_acquire gil;
    try {
      std::size_t done = 0;
      while (done < count) {
        py::object n = file_.attr("write")(
            py::bytes(reinterpret_cast<const char*>(bytes + done), count - done));
        // A raw file may take part of a block; None or 0 is one that takes nothing now.
        const std::size_t taken = n.is_none() ? 0 : n.cast<std::size_t>();
        if (taken == 0) {
          return ruduzu::Result{ruduzu::kStatusFileWrite, "the file object took no bytes"};
        }
        done += std::min(taken, count - done);
      }
      return {};
    } catch (py::error_already_set& e) {
      pending_.Keep(e);
      return ruduzu::Result{ruduzu::kStatusFileWrite,
                            std::string("the file object's write raised: ") + e.what()};
    }
  }
  Pending& pending() { return pending_; }

 private:
  py::object file_;
  Pending pending_;
};

// Where a call's output goes: a name (bytes), or a binary file object written through a
// FileObjectWriter.
struct Output {
  explicit Output(const py::object& given) {
    if (py::isinstance<py::bytes>(given)) {
      path = given.cast<std::string>();
    } else {
      writer = std::make_unique<FileObjectWriter>(given);
    }
  }
  std::string path;
  std::unique_ptr<FileObjectWriter> writer;
};

// A load's input as Python gives it: a name (bytes), bytes in memory (a memoryview of bytes),
// or a seekable binary file object.
class Input {
 public:
  explicit Input(const py::object& given) {
    if (py::isinstance<py::bytes>(given)) {
      path_ = given.cast<std::string>();
      isPath_ = true;
    } else if (PyMemoryView_Check(given.ptr())) {
      bytes_ = py::buffer(given.cast<py::buffer>()).request();
    } else {
      reader_ = std::make_unique<FileObjectReader>(given);
    }
  }
  bool isPath() const { return isPath_; }
  const std::string& path() const { return path_; }
  ruduzu::Source source() const {
    if (isPath_) return ruduzu::Source::File(path_);
    if (reader_) return ruduzu::Source::FromReader(*reader_);
    return ruduzu::Source::Memory(bytes_.ptr,
                                  static_cast<std::size_t>(bytes_.size * bytes_.itemsize));
  }
  // Raises what the file object raised during the call, if anything.
  void RaisePending() {
    if (reader_) reader_->pending().Raise();
  }

 private:
  bool isPath_ = false;
  std::string path_;
  py::buffer_info bytes_;
  std::unique_ptr<FileObjectReader> reader_;
};

// Loads `input` into `sink` with the interpreter lock released and Python's interrupts
// watched, the fallbacks taken appended to `warnings`; raises what the interrupt or the file
// object raised, and returns the library's answer.
ruduzu::Result LoadWatched(Input& input, ruduzu::Options options, ruduzu::RowSink& sink,
                           std::vector<std::string>* warnings) {
  options.warnings = warnings;
  Interruptible interrupt;
  options = interrupt.With(options);
  const ruduzu::Result r = Unlocked([&] {
    return input.isPath() ? ruduzu::Load(input.path(), options, sink)
                          : ruduzu::Load(input.source(), options, sink);
  });
  interrupt.RaiseCaught();
  input.RaisePending();
  return r;
}

py::dict ShapeDict(const ruduzu::ImageShape& shape) {
  py::dict d;
  d["width"] = shape.width;
  d["height"] = shape.height;
  d["channels"] = shape.channels;
  return d;
}

// A progress callable as the library's LoadProgress: when not None, called as
// progress(rows, height) with the interpreter lock on the loading thread, at most every
// kProgressEvery and once after the last row; what it raises stops the load and is raised
// again once it is over.
class ProgressCallable : public ruduzu::LoadProgress {
 public:
  explicit ProgressCallable(py::object progress)
      : progress_(std::move(progress)), reported_(std::chrono::steady_clock::now()) {}

  bool given() const { return !progress_.is_none(); }
  ruduzu::Result Rows(int rows, int height) override {
    if (!given()) return {};
    const auto now = std::chrono::steady_clock::now();
    if (rows != height && now - reported_ < kProgressEvery) return {};
    reported_ = now;
    py::gil_scoped_acquire gil;
    try {
      progress_(rows, height);
    } catch (py::error_already_set& e) {
      pending_.Keep(e);
      return ruduzu::Result{ruduzu::kStatusCancelled,
                            std::string("the progress callable raised: ") + e.what()};
    }
    return {};
  }
  Pending& pending() { return pending_; }

 private:
  static constexpr std::chrono::milliseconds kProgressEvery{50};

  py::object progress_;
  Pending pending_;
  std::chrono::steady_clock::time_point reported_;
};

// Rows written straight into a NumPy array made at Begin; the array is all the memory a load
// takes beyond a few rows. Rows are reported to `progress` as they arrive.
class ArraySink : public ruduzu::RowSink {
 public:
  explicit ArraySink(py::object progress = py::none()) : progress_(std::move(progress)) {}

  ruduzu::Result Begin(const ruduzu::ImageShape& shape) override {
    py::gil_scoped_acquire gil;
    try {
      array_ = py::array_t<std::uint8_t>({static_cast<py::ssize_t>(shape.height),
                                          static_cast<py::ssize_t>(shape.width),
                                          static_cast<py::ssize_t>(shape.channels)});
    } catch (py::error_already_set& e) {
      return ruduzu::Result{ruduzu::kStatusNoMemory,
                            std::string("no array for the image: ") + e.what()};
    }
    data_ = array_.mutable_data();
    rowBytes_ = shape.rowBytes();
    height_ = shape.height;
    rows_ = 0;
    return {};
  }
  ruduzu::Result Row(int index, const std::uint8_t* pixels) override {
    std::memcpy(data_ + rowBytes_ * static_cast<std::size_t>(index), pixels, rowBytes_);
    return progress_.Rows(++rows_, height_);
  }
  py::array_t<std::uint8_t> Take() { return std::move(array_); }
  Pending& pending() { return progress_.pending(); }

 private:
  ProgressCallable progress_;
  int height_ = 0;
  int rows_ = 0;
  py::array_t<std::uint8_t> array_;
  std::uint8_t* data_ = nullptr;
  std::size_t rowBytes_ = 0;
};

// Rows gathered into blocks of whole rows, each block handed to a Python callable as bytes:
// the Pillow plugin decodes them into its image as they come. `begin` is called with the
// shape first and answers the callable that takes the blocks.
class BlockSink : public ruduzu::RowSink {
 public:
  explicit BlockSink(py::object begin) : begin_(std::move(begin)) {}

  ruduzu::Result Begin(const ruduzu::ImageShape& shape) override {
    shape_ = shape;
    // Whole rows that fit in kBlockBytes: rows of 3000 bytes give 1048576 / 3000 = 349 rows, a
    // block of 1047000 bytes. The inner max avoids dividing by zero; the outer one still gives one
    // row per block when a row is longer than kBlockBytes.
    rowsPerBlock_ =
        std::max<std::size_t>(1, kBlockBytes / std::max<std::size_t>(1, shape.rowBytes()));
    block_.reserve(rowsPerBlock_ * shape.rowBytes());
    py::gil_scoped_acquire gil;
    try {
      consumer_ = begin_(ShapeDict(shape));
    } catch (py::error_already_set& e) {
      return Raised(e);
    }
    return {};
  }
  // The index is ignored, so blocks carry the rows in the order they arrive. The lock is taken
  // only when a block is full, not for each row.
  ruduzu::Result Row(int, const std::uint8_t* pixels) override {
    block_.insert(block_.end(), pixels, pixels + shape_.rowBytes());
    if (block_.size() >= rowsPerBlock_ * shape_.rowBytes()) return Flush();
    return {};
  }
  // Delivers the last, shorter block: 800 rows at 349 per block go out as 349, 349 and 102.
  ruduzu::Result End() override { return Flush(); }

  const ruduzu::ImageShape& shape() const { return shape_; }
  // What the consumer raised, to raise again once the load is over.
  py::object& pending() { return pending_; }

 private:
  static constexpr std::size_t kBlockBytes = 1 << 20;

  ruduzu::Result Flush() {
    // When the rows end exactly on a block boundary nothing is left, and the consumer is not
    // called with empty bytes.
    if (block_.empty()) return {};
    py::gil_scoped_acquire gil;
    try {
      // py::bytes copies the block, so the consumer may keep what it gets while block_ is emptied
      // and refilled.
      consumer_(py::bytes(reinterpret_cast<const char*>(block_.data()), block_.size()));
    } catch (py::error_already_set& e) {
      return Raised(e);
    }
    block_.clear();
    return {};
  }

  // Needs the lock, which both callers hold. The exception object is kept for load_blocks, and the
  // failure result tells the library that the sink could not go on.
  ruduzu::Result Raised(py::error_already_set& e) {
    pending_ = e.value();
    return ruduzu::Result{ruduzu::kStatusInvalidParameter,
                          std::string("the row consumer raised: ") + e.what()};
  }

  // These Python objects may be released only under the lock, so the sink must be destroyed after
  // Unlocked has returned.
  py::object begin_;
  py::object consumer_;
  ruduzu::ImageShape shape_;
  std::size_t rowsPerBlock_ = 1;
  std::vector<std::uint8_t> block_;
  py::object pending_;
};

// A setting's keyword: its words joined by underscores ("max pixels": max_pixels). Reasons
// spell the settings they name this way.
std::string Keyword(const std::string& setting) {
  std::string keyword = setting;
  std::replace(keyword.begin(), keyword.end(), ' ', '_');
  return keyword;
}

// The setting's value as Python holds it: bool, int, float or str by the setting's kind.
py::object FromText(const ruduzu::SettingInfo& setting, const std::string& text) {
  if (setting.kind == "flag") return py::bool_(text == "1");
  if (setting.kind == "whole") return py::int_(py::str(text));
  if (setting.kind == "number") {  // a field of whole dots per inch holds one
    if (text.find_first_of(".eEn") == std::string::npos) return py::int_(py::str(text));
    return py::float_(std::stod(text));
  }
  return py::str(text);
}

// A Python value as the setting's text; a TypeError for a value not of its kind.
std::string ToText(const ruduzu::SettingInfo& setting, const py::handle& value) {
  const bool flag = PyBool_Check(value.ptr());
  const bool whole = PyLong_Check(value.ptr()) && !flag;
  if (setting.kind == "flag" && flag) return value.ptr() == Py_True ? "1" : "0";
  if ((setting.kind == "whole" || setting.kind == "number") && whole) return py::str(value);
  if (setting.kind == "number" && PyFloat_Check(value.ptr())) {
    return py::str(py::float_(py::reinterpret_borrow<py::object>(value)));
  }
  if (setting.kind == "words" && PyUnicode_Check(value.ptr())) return value.cast<std::string>();
  throw py::type_error(Keyword(setting.name) + " takes a" +
                       (setting.kind == "flag"     ? " bool"
                        : setting.kind == "whole"  ? "n int"
                        : setting.kind == "number" ? " number"
                                                   : " str"));
}

// Each setting that Options holds as an attribute of its keyword.
void BindSettings(py::class_<ruduzu::Options>& options) {
  for (const std::string& name : ruduzu::SettingNames()) {
    std::string probe;
    if (!ruduzu::GetSetting(ruduzu::Options{}, name, &probe).ok()) continue;  // the tool's own
    const ruduzu::SettingInfo setting = ruduzu::FindSetting(name);
    options.def_property(
        Keyword(name).c_str(),
        [setting](const ruduzu::Options& o) {
          std::string text;
          Check(ruduzu::GetSetting(o, setting.name, &text));  // found when bound
          return FromText(setting, text);
        },
        [setting](ruduzu::Options& o, const py::object& value) {
          const ruduzu::Result r = ruduzu::SetSetting(o, setting.name, ToText(setting, value));
          if (!r.ok()) throw Failure{r};  // a ruduzu.Error that is a ValueError
        });
  }
}

// The settings that Options holds, each as a dict of its table's facts under its keyword,
// in the table's order: what the docstrings and their test are made from.
py::list SettingsOfOptions() {
  py::list settings;
  for (const std::string& name : ruduzu::SettingNames()) {
    std::string fallback;
    if (!ruduzu::GetSetting(ruduzu::Options{}, name, &fallback).ok()) continue;  // the tool's own
    const ruduzu::SettingInfo setting = ruduzu::FindSetting(name);
    py::dict facts;
    facts["keyword"] = Keyword(name);
    facts["kind"] = setting.kind;
    facts["least"] = setting.least;
    facts["most"] = setting.most;
    facts["default"] = FromText(setting, fallback);
    facts["fallback"] = setting.fallback;  // what the default stands for, unless in words
    facts["default_words"] = setting.fallbackWords;
    facts["unit"] = setting.unit;
    facts["choices"] = setting.choiceWords;
    facts["help"] = setting.help;
    settings.append(facts);
  }
  return settings;
}

}  // namespace

PYBIND11_MODULE(_ruduzu, m) {
  m.doc() = "The Ruduzu host library: identify, load and save EPS files.";
  // NumPy's API is looked up here, under the import's lock, not at a thread's first load:
  // pybind11 keeps it in a function's static, and a thread holding the interpreter lock
  // while it waits on another thread's initialisation of that static (which needs the
  // lock to finish) would hang them both.
  py::detail::npy_api::get();
  // What the Pillow plugin reads of a stream without a file: as much as standard input.
  m.attr("STANDARD_INPUT_LIMIT") = ruduzu::StandardInput::kDefaultLimit;
  m.attr("STATUS_LIMIT_EXCEEDED") = ruduzu::kStatusLimitExceeded;
  mainThread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();

  // The keywords are the table of settings' names (SettingNames), joined by underscores.
  py::class_<ruduzu::Options> options(m, "Options");
  options.def(py::init([] {
    // The limits' environment variables are the defaults, as they are for the tool.
    ruduzu::Options made = ruduzu::EnvironmentDefaults();
    made.spelling = &Keyword;
    return made;
  }));
  BindSettings(options);
  m.def("settings", &SettingsOfOptions,
        "The load keywords: a dict of each setting's keyword, kind, range, default, unit, "
        "choices and help, in the table's order.");

  // Kept for the life of the process: the translator may run until the interpreter ends.
  // ruduzu._errors.error_for chooses the ruduzu.Error subclass (FileNotFoundError, ValueError).
  static const py::handle errorFor =
      py::object(py::module_::import("ruduzu._errors").attr("error_for")).release();
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const Failure& f) {
      const char* name = ruduzu::StatusName(f.result.status);
      py::object error = errorFor(f.result.status, name != nullptr ? name : "", f.result.reason,
                                  ruduzu::Describe(f.result));
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    }
  });

  m.def(
      "info_json",
      [](const py::object& given, const ruduzu::Options& options) {
        Input input(given);
        ruduzu::Info info;
        ruduzu::PageImages images;
        Interruptible interrupt;
        const ruduzu::Options asked = interrupt.With(options);
        const ruduzu::Result r =
            Unlocked([&] { return ruduzu::Identify(input.source(), asked, &info, &images); });
        interrupt.RaiseCaught();
        input.RaisePending();
        Check(r);
        return ruduzu::InfoJson(info, images);
      },
      "The file's identification as `ruduzu info --json` prints it.");

  m.def(
      "load",
      [](const py::object& given, ruduzu::Options options, const py::object& progress) {
        Input input(given);
        ArraySink sink(progress);
        std::vector<std::string> warnings;
        const ruduzu::Result r = LoadWatched(input, options, sink, &warnings);
        sink.pending().Raise();
        Check(r);
        return py::make_tuple(sink.Take(), warnings);
      },
      py::arg("input"), py::arg("options"), py::arg("progress") = py::none(),
      "The whole image as a height x width x channels uint8 array, and the fallbacks taken; "
      "progress(rows, height), when given, is called as rows arrive.");

  m.def(
      "load_to_file",
      [](const py::object& given, const py::object& output, const ruduzu::Options& options,
         const std::string& format, const py::object& progress) {
        Input input(given);
        ProgressCallable rows(progress);
        Output out(output);
        Interruptible interrupt;
        const ruduzu::Options asked = interrupt.With(options);
        const ruduzu::Result r = Unlocked([&] {
          if (out.writer) {
            return ruduzu::LoadToWriter(input.source(), *out.writer, asked, format, rows);
          }
          return ruduzu::LoadToFile(input.source(), out.path, asked, format, nullptr, rows);
        });
        interrupt.RaiseCaught();
        input.RaisePending();
        if (out.writer) out.writer->pending().Raise();
        rows.pending().Raise();
        Check(r);
      },
      py::arg("input"), py::arg("output"), py::arg("options"), py::arg("format"),
      py::arg("progress") = py::none(),
      "Loads the input and writes its image as a raster file, as `ruduzu load` does, to a "
      "name (bytes) or a binary file object (a format must then be given); "
      "progress(rows, height), when given, is called as rows are written.");

  m.def(
      "load_blocks",
      [](const py::object& given, ruduzu::Options options, py::object begin) {
        Input input(given);
        BlockSink sink(std::move(begin));
        std::vector<std::string> warnings;
        const ruduzu::Result r = LoadWatched(input, options, sink, &warnings);
        if (sink.pending()) {  // what the consumer raised, raised again
          PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(sink.pending().ptr())),
                          sink.pending().ptr());
          throw py::error_already_set();
        }
        Check(r);
        py::dict answer = ShapeDict(sink.shape());
        answer["warnings"] = warnings;
        return answer;
      },
      "Loads the image: begin(shape) answers the callable that takes blocks of whole rows (bytes); "
      "answers the shape and the fallbacks taken.");

  m.def(
      "shape",
      [](const py::object& given, const ruduzu::Options& options) {
        Input input(given);
        // Stops at the first answer: what the load would deliver, without its rows.
        struct ShapeOnly : ruduzu::RowSink {
          ruduzu::ImageShape shape;
          ruduzu::Result Begin(const ruduzu::ImageShape& s) override {
            shape = s;
            return ruduzu::Result{ruduzu::kStatusNotRecognised, "shape known"};
          }
          ruduzu::Result Row(int, const std::uint8_t*) override { return {}; }
        } sink;
        Interruptible interrupt;
        const ruduzu::Options asked = interrupt.With(options);
        const ruduzu::Result r = Unlocked([&] {
          return input.isPath() ? ruduzu::Load(input.path(), asked, sink)
                                : ruduzu::Load(input.source(), asked, sink);
        });
        interrupt.RaiseCaught();
        input.RaisePending();
        if (sink.shape.channels == 0)
          Check(r.ok() ? ruduzu::Result{ruduzu::kStatusInvalidParameter, "no rows"} : r);
        return ShapeDict(sink.shape);
      },
      "The shape a load would give, found by starting the load and stopping it at once.");

  m.def(
      "save",
      [](py::array_t<std::uint8_t, py::array::c_style> array, const py::object& output, bool colour,
         const std::string& preview) {
        if (array.ndim() != 2 && array.ndim() != 3) {
          throw py::value_error("the array must be height x width or height x width x channels");
        }
        ruduzu::ImageView view;
        view.height = static_cast<int>(array.shape(0));
        view.width = static_cast<int>(array.shape(1));
        view.channels = array.ndim() == 3 ? static_cast<int>(array.shape(2)) : 1;
        if (array.shape(0) > INT32_MAX || array.shape(1) > INT32_MAX ||
            (array.ndim() == 3 && array.shape(2) > 4)) {
          throw py::value_error("the array is too large or has more than 4 channels");
        }
        view.pixels = array.data();
        Interruptible interrupt;
        ruduzu::Options options;
        options.colour = colour;
        options.preview = preview;
        const ruduzu::Options asked = interrupt.With(options);
        Output out(output);
        const ruduzu::Result r = Unlocked([&] {
          return out.writer ? ruduzu::Save(view, *out.writer, asked)
                            : ruduzu::Save(view, out.path, asked);
        });
        interrupt.RaiseCaught();
        if (out.writer) out.writer->pending().Raise();
        Check(r);
      },
      "Saves a uint8 array (grey, grey and alpha, RGB or RGBA) as an 8-bit grey EPS file, or "
      "with colour as 24-bit colour (preview \"tiff\" adds a TIFF preview), to a name (bytes) "
      "or a binary file object.");

  m.def(
      "kind_of_start",
      [](const py::bytes& start) {
        const std::string_view bytes = start;
        switch (ruduzu::KindOfStart(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size())) {
          case ruduzu::FileKind::kBinaryEps:
            return "binary-eps";
          case ruduzu::FileKind::kPostScript:
            return "postscript";
          case ruduzu::FileKind::kRasterImage:
            return "raster-image";
          case ruduzu::FileKind::kOther:
            break;
        }
        return "other";
      },
      "What a file's first bytes say it is: \"binary-eps\", \"postscript\", "
      "\"raster-image\" or \"other\".");

  m.def("status_name", [](int status) {
    const char* name = ruduzu::StatusName(status);
    return name != nullptr ? std::string(name) : std::string();
  });
  m.attr("__version__") = ruduzu::Version();
}
