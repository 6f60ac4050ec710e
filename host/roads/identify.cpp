// fltInfo through the kernel's files, then the host's choice of road.
#include "roads/identify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "binary_eps_header.h"
#include "epsf_marker.h"
#include "file_signatures.h"
#include "internal/kernel_guards.h"
#include "page_choice.h"
#include "roads/eps_module.h"
#include "roads/roads.h"
#include "system/input_kind.h"
#include "system/read_cap.h"
#include "system/utf_text.h"
#include "zazuze.h"

namespace host {
namespace {

// Turns an input into an Identification: the settings become load options, the input is served
// under a kernel name, the module's info call runs on that name, and ChooseRoad decides last from
// what was gathered. A step that keeps the module from being asked returns its failure at once,
// while the module's own answer lands in `out` and the result stays a success. OpenFailure works
// out a reason after an open has failed, and IsPlainEpsf tests bytes its caller already holds.
constexpr std::size_t kHeaderBytes = formats::kBinaryHeaderBytes;  // where "EPSF" must stand

}  // namespace

HostResult OpenFailure(const std::string& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return HostResult::Because(REASON_NO_SUCH_FILE);
    return HostResult::Because(REASON_CANNOT_OPEN, {std::strerror(error)});
  }
  if (S_ISDIR(s.st_mode)) return HostResult::Because(REASON_IS_DIRECTORY);
  // O_NONBLOCK keeps the probe from hanging on a FIFO that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return HostResult::Because(REASON_CANNOT_OPEN, {std::strerror(errno)});
  ::close(fd);
  // The system opens the path at this point, so there is no errno to report.
  return HostResult::Because(REASON_CANNOT_OPEN, {"the kernel refused it"});
}

bool IsPlainEpsf(const std::uint8_t* start, std::size_t count) {
  if (!formats::IsPostScriptText(start, count)) return false;
  // A shorter buffer is searched only as far as it goes: 12 bytes give 12, 4096 give kHeaderBytes.
  return formats::HasEpsfMarker(start, count < kHeaderBytes ? count : kHeaderBytes);
}

HostResult Identify(RoadInput& input, const LoadSettings& settings, Identification* out) {
  const limits::CallSettingsScope limits(settings.limits);
  *out = Identification{};
  out->options.flags = settings.skipPostScript ? LOADOPTION_SKIP_POSTSCRIPT : 0;
  out->options.resolution = settings.resolution;
  out->options.renderX = settings.renderX;
  out->options.renderY = settings.renderY;
  // The smoothing settings are inverted: a bit is set when smoothing is off, so both on add no
  // sharp flag.
  out->options.renderFlags = (settings.fitSize ? LOADRENDER_FIT_SIZE : 0) |
                             (settings.transparent ? LOADRENDER_TRANSPARENT : 0) |
                             (settings.smoothText ? 0 : LOADRENDER_SHARP_TEXT) |
                             (settings.smoothGraphics ? 0 : LOADRENDER_SHARP_GRAPHICS) |
                             postscript::CropFlag(settings.crop);
  const std::string& path = input.path();
  HostResult r = input.isFile() ? RefuseSpecialFile(path) : HostResult::Success();
  if (!r.ok()) return r;
  const EpsModule* module = nullptr;
  r = GetEpsModule(&module);
  if (!r.ok()) return r;
  std::u16string name;
  r = HostFileName(input.moduleName(), &name);
  if (!r.ok()) return r;
  // Must come before the open of `name` below; the compressed and skipped facts are read once it
  // has succeeded.
  r = input.Serve(name, InputReading{settings.strict, settings.inflateLimit});
  if (!r.ok()) return r;
  out->compressed = input.compressed();
  out->skipped = input.skipped();
  if (!out->skipped.empty()) {
    out->warnings.push_back(input.headerless() ? out->skipped
                                               : "read as PostScript past " + out->skipped);
  }
  const zazuze::File file = zazuze::File::ForReading(name.c_str());
  if (file.Get() == INVALID_FILE_HANDLE) return OpenFailure(path);
  // Strict wins over headerless: with both set, the start must still be PostScript.
  const TextStart start = settings.strict      ? TextStart::kPostScript
                          : input.headerless() ? TextStart::kAnyText
                                               : TextStart::kProgram;
  ReadFileFacts(name, start, &out->facts);
  if (out->facts.postScriptText && out->facts.size > kIdentifyScanBytes) {
    // The cap lasts for this block only, so it is gone before ChooseRoad runs.
    const ReadCap cap(file.Get(), kIdentifyScanBytes);
    // A scan that ran into the cap met no operator line before it: whatever it made of the
    // cut line it stopped in is not an image.
    if (RunModuleInfo(*module, file.Get(), out) == STATUS_SUCCESS &&
        out->dataStart >= kIdentifyScanBytes) {
      // Overrides the module's success: data starting exactly at kIdentifyScanBytes is refused,
      // one byte earlier is kept.
      out->status = STATUS_NOT_RECOGNISED;
      out->failure = HostResult::Because(REASON_NOT_EPS);
    }
  } else {
    // The returned status is dropped here because ChooseRoad works from `out`.
    RunModuleInfo(*module, file.Get(), out);
  }
  ChooseRoad(*module, name, settings, out);
  return HostResult::Success();
}

HostResult Identify(const std::string& path, const LoadSettings& settings, Identification* out) {
  RoadInput input(path);
  return Identify(input, settings, out);
}

}  // namespace host
