// Parsing of ruduzu's command line.
#include "cli_options.h"

#include <charconv>
#include <filesystem>

#include "host_limits.h"

namespace cli {
namespace {

constexpr const char* kToolUsage = "usage: ruduzu {info|load|save|convert} ... (ruduzu --help)";
constexpr const char* kInfoUsage =
    "usage: ruduzu info [--json] [--skip-postscript] [--resolution DPI] FILE...";
constexpr const char* kLoadUsage =
    "usage: ruduzu load [--skip-postscript] [--buffer-size N] [--resolution DPI] [--keep-alpha] "
    "FILE -o OUT.{png|pgm|ppm|pbm}";
constexpr const char* kSaveUsage = "usage: ruduzu save IN.{png|pgm|ppm|pbm} -o OUT.eps";
constexpr const char* kConvertUsage =
    "usage: ruduzu convert [-j N] [--to png|pgm|ppm|pbm] [-d OUTDIR] [--skip-postscript] "
    "[--buffer-size N] [--resolution DPI] [--keep-alpha] FILE...";

constexpr const char* kHelp =
    "ruduzu: EPS files to raster images and back, through the Ruduzu EPS module.\n"
    "\n"
    "  ruduzu info [--json] [--skip-postscript] [--resolution DPI] FILE...\n"
    "      Identify each file. --json prints one object a line: file, status, format,\n"
    "      width, height, bitsPerPixel, imageSize, compression (and \"fallback\":true for a\n"
    "      plain EPSF file that the host renders as format 300).\n"
    "  ruduzu load [options] FILE -o OUT.{png|pgm|ppm|pbm}\n"
    "      Load an EPS file and write its image, row by row.\n"
    "  ruduzu save IN.{png|pgm|ppm|pbm} -o OUT.eps\n"
    "      Save an image as an 8-bit grey EPS file.\n"
    "  ruduzu convert [-j N] [--to FORMAT] [-d OUTDIR] [options] FILE...\n"
    "      Convert many files in parallel: PNG and netpbm inputs (told by their first\n"
    "      bytes) are saved to NAME.eps, every other input is loaded to NAME.FORMAT\n"
    "      (png by default). Outputs go next to each input, or into OUTDIR (created when\n"
    "      missing). -j N runs N conversions at once (default: one per processor). A\n"
    "      progress bar shows on a terminal; a summary line ends the run.\n"
    "\n"
    "Load options (load and convert; info also takes --skip-postscript and --resolution):\n"
    "  --skip-postscript  on a binary EPS file, let the TIFF or WMF preview decide\n"
    "  --buffer-size N    bytes the module reads at a time (default 65536)\n"
    "  --resolution DPI   resolution of rendered PostScript (default 72)\n"
    "  --keep-alpha       PNG output of 32-bit pixels keeps the fourth byte as alpha\n"
    "\n"
    "An output appears only when complete: it is written under a temporary name next to\n"
    "its target and renamed at the end. An input is never overwritten.\n"
    "Exit status: 0 when every file succeeded; 1 otherwise, with one line per failed file on\n"
    "standard error: \"ruduzu: FILE: status N (NAME)\"; 2 for a usage error.\n";

ParseResult Bad(std::string error, const char* usage) {
  ParseResult r;
  r.error = std::move(error);
  r.usage = usage;
  return r;
}

std::optional<int> Number(const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

bool HasEpsExtension(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  return extension.size() == 4 && (extension[1] | 0x20) == 'e' && (extension[2] | 0x20) == 'p' &&
         (extension[3] | 0x20) == 's';
}

}  // namespace

const char* HelpText() {
  return kHelp;
}

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
  Options o;
  if (arguments.empty()) return Bad("no command given", kToolUsage);
  const std::string& name = arguments[0];
  const char* usage = kToolUsage;
  if (name == "--help" || name == "-h" || name == "help") {
    ParseResult r;
    r.options = o;
    return r;
  } else if (name == "info") {
    o.command = Command::kInfo, usage = kInfoUsage;
  } else if (name == "load") {
    o.command = Command::kLoad, usage = kLoadUsage;
  } else if (name == "save") {
    o.command = Command::kSave, usage = kSaveUsage;
  } else if (name == "convert") {
    o.command = Command::kConvert, usage = kConvertUsage;
  } else {
    return Bad("unknown command '" + name + "'", kToolUsage);
  }
  const bool loads = o.command == Command::kLoad || o.command == Command::kConvert;
  const bool identifies = loads || o.command == Command::kInfo;  // options fltInfo reads
  bool onlyFiles = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    const auto value = [&](std::string* out) {
      if (i + 1 >= arguments.size()) return false;
      *out = arguments[++i];
      return true;
    };
    std::string v;
    if (onlyFiles || a.empty() || a[0] != '-' || a == "-") {
      o.files.push_back(a);
    } else if (a == "--") {
      onlyFiles = true;
    } else if (a == "--help" || a == "-h") {
      o.command = Command::kHelp;
      ParseResult r;
      r.options = o;
      return r;
    } else if (a == "--json" && o.command == Command::kInfo) {
      o.json = true;
    } else if (a == "-o" && (o.command == Command::kLoad || o.command == Command::kSave)) {
      if (!value(&o.output)) return Bad("-o needs a file name", usage);
    } else if (a == "--skip-postscript" && identifies) {
      o.load.skipPostScript = true;
    } else if (a == "--keep-alpha" && loads) {
      o.load.keepAlpha = true;
    } else if (a == "--buffer-size" && loads) {
      std::optional<int> n;
      if (!value(&v) || !(n = Number(v, host::kMinBufferSize, host::kMaxBufferSize))) {
        return Bad(
            "--buffer-size needs a byte count from 1 to " + std::to_string(host::kMaxBufferSize),
            usage);
      }
      o.load.bufferSize = *n;
    } else if (a == "--resolution" && identifies) {
      std::optional<int> n;
      if (!value(&v) || !(n = Number(v, host::kMinResolution, host::kMaxResolution))) {
        return Bad(
            "--resolution needs dots per inch from 1 to " + std::to_string(host::kMaxResolution),
            usage);
      }
      o.load.resolution = *n;
    } else if (a == "-j" && o.command == Command::kConvert) {
      std::optional<int> n;
      if (!value(&v) || !(n = Number(v, 1, host::kMaxJobs))) {
        return Bad("-j needs a job count from 1 to " + std::to_string(host::kMaxJobs), usage);
      }
      o.jobs = *n;
    } else if (a == "--to" && o.command == Command::kConvert) {
      std::optional<host::RasterFormat> f;
      if (!value(&v) || !(f = host::RasterFormatByName(v))) {
        return Bad("--to needs png, pgm, ppm or pbm", usage);
      }
      o.rasterFormat = *f;
    } else if (a == "-d" && o.command == Command::kConvert) {
      if (!value(&o.outputDirectory) || o.outputDirectory.empty()) {
        return Bad("-d needs a directory", usage);
      }
    } else {
      return Bad("unknown option '" + a + "'", usage);
    }
  }
  if (o.files.empty()) return Bad("no file given", usage);
  if (o.command == Command::kLoad || o.command == Command::kSave) {
    if (o.files.size() != 1) return Bad("exactly one input file is needed", usage);
    if (o.output.empty()) return Bad("-o OUT is needed", usage);
  }
  if (o.command == Command::kLoad && !host::RasterFormatForPath(o.output)) {
    return Bad("the output must end in .png, .pgm, .ppm or .pbm", usage);
  }
  if (o.command == Command::kSave && !HasEpsExtension(o.output)) {
    return Bad("the output must end in .eps", usage);
  }
  ParseResult r;
  r.options = std::move(o);
  return r;
}

}  // namespace cli
