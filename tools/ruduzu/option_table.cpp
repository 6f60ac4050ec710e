// The rows of ruduzu's command and option tables, and how each option is stored.
#include "option_table.h"

#include <algorithm>
#include <charconv>

#include "base/host_limits.h"
#include "codecs/raster_writer.h"
#include "system/standard_streams.h"

namespace cli {
namespace {

std::optional<int> Number(const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

// Stores a whole number from `low` to `high` into *out, or says what it must be.
std::string TakeNumber(const OptionValue& value, int low, int high, const char* what, int* out) {
  std::optional<int> n;
  if (!value || !(n = Number(*value, low, high))) {
    return std::string(what) + " from " + std::to_string(low) + " to " + std::to_string(high);
  }
  *out = *n;
  return "";
}

// A byte count: digits, then optionally K, M or G (binary multiples).
std::string TakeBytes(const OptionValue& value, std::uint64_t high, const char* what,
                      std::uint64_t* out) {
  const std::string wanted = std::string(what) + " from 1 to " + std::to_string(high) +
                             " (K, M or G may follow the number)";
  if (!value || value->empty()) return wanted;
  std::string digits = *value;
  int shift = 0;
  switch (digits.back() | 0x20) {
    case 'k':
      shift = 10;
      break;
    case 'm':
      shift = 20;
      break;
    case 'g':
      shift = 30;
      break;
  }
  if (shift != 0) digits.pop_back();
  std::uint64_t n = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, n);
  if (ec != std::errc() || ptr != end || n == 0 || n > (high >> shift)) return wanted;
  *out = n << shift;
  return "";
}

// A plain decimal: digits with at most one point, nothing else.
std::optional<double> Decimal(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(text.begin(), text.end(), '.') > 1 || text == ".") {
    return std::nullopt;
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string TakeName(const OptionValue& value, const char* what, std::string* out) {
  if (!value || value->empty()) return what;
  *out = *value;
  return "";
}

constexpr CommandSpec kCommandTable[] = {
    {Command::kInfo, kInfoBit, "info", "FILE...",
     "Identify each file, without rendering: width and height are those that load\n"
     "gives at the resolution asked. --json prints one object a line: file, status,\n"
     "format, width, height, bitsPerPixel, imageSize, compression, road, warnings, the\n"
     "DSC comments found (boundingBox, hiResBoundingBox, title, creator, creationDate,\n"
     "languageLevel), sections of a binary EPS file, \"error\" when a load is known to\n"
     "fail, and \"fallback\":true for PostScript text that the host renders itself."},
    {Command::kLoad, kLoadBit, "load", "FILE -o OUT.{png|jpg|tif|pgm|ppm|pbm}",
     "Load an EPS file and write its image, row by row. FILE - reads standard\n"
     "input; -o - with --to FORMAT writes standard output."},
    {Command::kSave, kSaveBit, "save", "IN.{png|jpg|tif|pgm|ppm|pbm} -o OUT.eps",
     "Save an image as an 8-bit grey EPS file. IN - reads standard input; -o -\n"
     "writes standard output."},
    {Command::kConvert, kConvertBit, "convert", "FILE...",
     "Convert many files in parallel: PNG, netpbm, JPEG and TIFF inputs (told by\n"
     "their first bytes) are saved to NAME.eps, every other input is loaded to\n"
     "NAME.FORMAT (png by default). Outputs go next to each input, or into OUTDIR\n"
     "(created when missing) at each input's folder below the deepest folder that\n"
     "holds them all. -j N runs N conversions at once (default: one per processor).\n"
     "A progress bar shows on a terminal; a summary line ends the run."},
    {Command::kHelp, 0, "help", "[COMMAND]",
     "Print this help, or the help of one command (as COMMAND --help does)."},
    {Command::kVersion, 0, "version", "",
     "Print the versions of ruduzu, the module, the kernel and the libraries that\n"
     "the sibling filters use (as --version does)."},
};

// Usage lines list a command's options in this order.
constexpr OptionSpec kOptionTable[] = {
    {"--help", "-h", nullptr, kAllCommands, false, "print the help of the command and stop",
     [](const OptionValue&, Options& o) {
       o.helpFor = o.command;
       o.command = Command::kHelp;
       return std::string();
     },
     nullptr},
    {"--json", nullptr, nullptr, kInfoBit | kSaveBit, true,
     "one JSON object a line (save: info of the EPS written,\nwith its warnings)",
     [](const OptionValue&, Options& o) {
       o.json = true;
       return std::string();
     },
     nullptr},
    {"-j", nullptr, "N", kConvertBit, true,
     "run N conversions at once (default: one per processor)",
     [](const OptionValue& v, Options& o) {
       return TakeNumber(v, 1, host::kMaxJobs, "a job count", &o.jobs);
     },
     nullptr},
    {"--to", nullptr, "FORMAT", kLoadBit | kConvertBit, true,
     "png, jpeg, tiff, pgm, ppm or pbm: the format of the images\n"
     "loaded (default: by the output's name for load, png for\n"
     "convert; needed when the output is standard output)",
     [](const OptionValue& v, Options& o) {
       std::optional<host::RasterFormat> f;
       if (!v || !(f = host::RasterFormatByName(*v))) {
         return std::string("png, jpeg, tiff, pgm, ppm or pbm");
       }
       o.rasterFormat = *f;
       return std::string();
     },
     "png jpeg tiff pgm ppm pbm"},
    {"-d", nullptr, "OUTDIR", kConvertBit, true,
     "write the outputs into OUTDIR (created when missing)",
     [](const OptionValue& v, Options& o) {
       return TakeName(v, "a directory", &o.outputDirectory);
     },
     "<dir>"},
    {"-r", nullptr, nullptr, kConvertBit, true,
     "a folder stands for the EPS and image files under it, at\nany depth",
     [](const OptionValue&, Options& o) {
       o.recursive = true;
       return std::string();
     },
     nullptr},
    {"--files-from", nullptr, "LIST", kConvertBit, true,
     "also convert the files named in LIST, one a line (- reads\nstandard input)",
     [](const OptionValue& v, Options& o) { return TakeName(v, "a file name or -", &o.filesFrom); },
     "<file>"},
    {"-0", nullptr, nullptr, kConvertBit, true,
     "the names in the --files-from list end in zero bytes, not\nline ends",
     [](const OptionValue&, Options& o) {
       o.nulSeparated = true;
       return std::string();
     },
     nullptr},
    {"--skip-postscript", nullptr, nullptr, kInfoBit | kLoadBit | kConvertBit, true,
     "on a binary EPS file, let the TIFF or WMF preview decide",
     [](const OptionValue&, Options& o) {
       o.load.skipPostScript = true;
       return std::string();
     },
     nullptr},
    {"--strict", nullptr, nullptr, kInfoBit | kLoadBit | kConvertBit, true,
     "take no fallback road: the first road's failure is the result",
     [](const OptionValue&, Options& o) {
       o.load.strict = true;
       return std::string();
     },
     nullptr},
    {"--buffer-size", nullptr, "N", kLoadBit | kConvertBit, true,
     "bytes the module reads at a time (default 32768)",
     [](const OptionValue& v, Options& o) {
       return TakeNumber(v, host::kMinBufferSize, host::kMaxBufferSize, "a byte count",
                         &o.load.bufferSize);
     },
     nullptr},
    {"--resolution", nullptr, "DPI", kInfoBit | kLoadBit | kConvertBit, true,
     "resolution of rendered PostScript (default 72): a whole\n"
     "or decimal number, or across and down as 150x300",
     [](const OptionValue& v, Options& o) {
       const std::string wanted =
           "dots per inch from 0.001 to " + std::to_string(host::kMaxResolution) + ", or XxY";
       if (!v) return wanted;
       int whole = 0;
       if (TakeNumber(v, host::kMinResolution, host::kMaxResolution, "", &whole).empty()) {
         o.load.resolution = whole;
         return std::string();
       }
       const std::size_t x = v->find('x');
       const std::optional<double> across = Decimal(v->substr(0, x));
       const std::optional<double> down =
           x == std::string::npos ? across : Decimal(v->substr(x + 1));
       const auto usable = [](const std::optional<double>& d) {
         return d && *d >= host::kMinDecimalResolution && *d <= host::kMaxResolution;
       };
       if (!usable(across) || !usable(down)) return wanted;
       o.load.resolutionX = *across;
       o.load.resolutionY = *down;
       return std::string();
     },
     nullptr},
    {"--size", nullptr, "WxH", kInfoBit | kLoadBit | kConvertBit, true,
     "fit the rendered page within W x H pixels, keeping its\n"
     "aspect; Wx or xH fixes one side (not with --resolution)",
     [](const OptionValue& v, Options& o) {
       const std::string wanted =
           "WxH, Wx or xH, sides from 1 to " + std::to_string(host::kMaxFitSide);
       const std::size_t x = v ? v->find('x') : std::string::npos;
       if (x == std::string::npos) return wanted;
       int w = 0, h = 0;
       const std::string across = v->substr(0, x), down = v->substr(x + 1);
       if ((across.empty() && down.empty()) ||
           (!across.empty() && !TakeNumber(across, 1, host::kMaxFitSide, "", &w).empty()) ||
           (!down.empty() && !TakeNumber(down, 1, host::kMaxFitSide, "", &h).empty())) {
         return wanted;
       }
       o.load.fitWidth = w;
       o.load.fitHeight = h;
       return std::string();
     },
     nullptr},
    {"--background", nullptr, "white|transparent", kInfoBit | kLoadBit | kConvertBit, true,
     "page behind rendered PostScript; transparent gives RGBA\n"
     "(kept by PNG and TIFF output)",
     [](const OptionValue& v, Options& o) {
       if (!v || (*v != "white" && *v != "transparent")) return std::string("white or transparent");
       o.load.transparent = *v == "transparent";
       return std::string();
     },
     "white transparent"},
    {"--keep-alpha", nullptr, nullptr, kLoadBit | kConvertBit, true,
     "PNG or TIFF output of 32-bit pixels keeps the fourth\nbyte as alpha",
     [](const OptionValue&, Options& o) {
       o.load.keepAlpha = true;
       return std::string();
     },
     nullptr},
    {"--quality", nullptr, "N", kLoadBit | kConvertBit, true,
     "JPEG quality from 1 to 100 (default 90)",
     [](const OptionValue& v, Options& o) {
       return TakeNumber(v, host::kMinJpegQuality, host::kMaxJpegQuality, "a quality",
                         &o.load.jpegQuality);
     },
     nullptr},
    {"--compression", nullptr, "none|lzw|deflate", kLoadBit | kConvertBit, true,
     "compression of TIFF output (default deflate)",
     [](const OptionValue& v, Options& o) {
       if (!v || !host::TiffCompressionByName(*v)) return std::string("none, lzw or deflate");
       o.load.tiffCompression = *v;
       return std::string();
     },
     "none lzw deflate"},
    {"--stdin-limit", nullptr, "BYTES", kInfoBit | kLoadBit | kSaveBit, true,
     "the most bytes read from standard input (FILE -); more\n"
     "is refused, never cut (default 256M)",
     [](const OptionValue& v, Options& o) {
       return TakeBytes(v, host::kMaxMemoryFileBytes, "a byte count", &o.stdinLimit);
     },
     nullptr},
    {"--png-level", nullptr, "N", kLoadBit | kConvertBit, true,
     "PNG compression from 1 (fastest, the default) to 9\n(smallest files, several times slower)",
     [](const OptionValue& v, Options& o) {
       return TakeNumber(v, host::kMinPngLevel, host::kMaxPngLevel, "a level", &o.load.pngLevel);
     },
     nullptr},
    {"--memory-limit", nullptr, "BYTES", kLoadBit | kConvertBit, true,
     "the most memory the run's renderers use together;\nconvert runs fewer jobs when each "
     "cannot have\n640M (default: half the machine's memory)",
     [](const OptionValue& v, Options& o) {
       return TakeBytes(v, host::kMaxMemoryLimitBytes, "a byte count", &o.memoryLimit);
     },
     nullptr},
    {"--max-pixels", nullptr, "N", kLoadBit | kSaveBit | kConvertBit, true,
     "refuse images of more than N pixels, loaded or saved\n(default 128M, which admits 10000 x "
     "10000)",
     [](const OptionValue& v, Options& o) {
       return TakeBytes(v, host::kMaxPixelBudget, "a pixel count", &o.load.maxPixels);
     },
     nullptr},
    {"-o", nullptr, "OUT", kLoadBit | kSaveBit, false,
     "the output: .png .jpg .jpeg .tif .tiff .pgm .ppm .pbm for\nload, .eps for save; - is "
     "standard output",
     [](const OptionValue& v, Options& o) { return TakeName(v, "a file name", &o.output); },
     "<file>"},
    {"--quiet", "-q", nullptr, kAllCommands, true, "print no warnings or notes, only failures",
     [](const OptionValue&, Options& o) {
       o.quiet = true;
       return std::string();
     },
     nullptr},
};

}  // namespace

std::span<const CommandSpec> CommandTable() {
  return kCommandTable;
}

std::span<const OptionSpec> OptionTable() {
  return kOptionTable;
}

const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec& c : kCommandTable) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

const CommandSpec& SpecOf(Command command) {  // every Command has a row
  for (const CommandSpec& c : kCommandTable) {
    if (c.command == command) return c;
  }
  return kCommandTable[0];
}

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& o : kOptionTable) {
    if (name == o.name || (o.alias != nullptr && name == o.alias)) return &o;
  }
  return nullptr;
}

}  // namespace cli
