// The rows of ruduzu's command and option tables, and how each option is stored.
#include "option_table.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <vector>

namespace cli {
namespace {

// A setting's bounds as the parsers take them.
int Least(const ruduzu::SettingInfo& s) {
  // Rounds up, so that the whole-number parser admits nothing below a fractional bound: a least of
  // 0.001 becomes 1, not 0.
  return static_cast<int>(std::ceil(s.least));
}
int Most(const ruduzu::SettingInfo& s) {
  // The cast drops the fraction, which for a positive bound rounds down. The bound must fit an
  // int, as converting a larger double is undefined; ApplySetting compares `most` with INT_MAX
  // before it comes here.
  return static_cast<int>(s.most);
}
std::uint64_t MostCount(const ruduzu::SettingInfo& s) {
  // For bounds past the range of int. The value must not be negative; a double holds whole numbers
  // exactly up to 2^53.
  return static_cast<std::uint64_t>(s.most);
}

// A number as help and messages write it: 0.001, 72, 2400.
std::string Shown(double value) {
  // Fifteen significant digits need at most 22 characters with sign, point and exponent, so 32
  // bytes hold any finite double. %g drops trailing zeros, which keeps 72 from showing as
  // 72.000000.
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// Reads the whole text as one decimal int. from_chars skips no blanks, takes no plus sign and
// ignores the locale; an empty text or one too large for an int comes back in `ec`, and trailing
// characters leave `ptr` short of `end`, so "12x" is refused.
std::optional<int> Number(const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

// Stores a whole number from `low` to `high` into *out, or says what it must be.
std::string TakeNumber(const OptionValue& value, int low, int high, const char* what, int* out) {
  // A missing value and a bad one get the same words, and *out keeps its old value in both cases.
  // `n` is assigned only after `value` is known to be there.
  std::optional<int> n;
  if (!value || !(n = Number(*value, low, high))) {
    return std::string(what) + " from " + std::to_string(low) + " to " + std::to_string(high);
  }
  *out = *n;
  // An empty string means success in all these parsers; anything else is the text of what was
  // wanted. Callers therefore test empty().
  return "";
}

// A byte count: digits, then optionally K, M or G (binary multiples).
std::string TakeBytes(const OptionValue& value, std::uint64_t high, const char* what,
                      std::uint64_t* out) {
  // Put together first because both refusals below return it. The bound is written as plain
  // digits, without a suffix.
  const std::string wanted = std::string(what) + " from 1 to " + std::to_string(high) +
                             " (K, M or G may follow the number)";
  // back() on an empty string is undefined, so the empty value has to leave here.
  if (!value || value->empty()) return wanted;
  std::string digits = *value;
  int shift = 0;
  // Setting bit 0x20 turns an ASCII capital into its small letter ('K' 0x4B becomes 'k' 0x6B) and
  // leaves digits, which already have that bit, as they are.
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
  // A lone "K" leaves no digits here, and from_chars then fails on the empty range.
  if (shift != 0) digits.pop_back();
  std::uint64_t n = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, n);
  // The bound is shifted down instead of `n` up, so the test itself cannot overflow. With a bound
  // of 1073741824, "2G" has shift 30: the bound becomes 1, and 2 is refused, while "1G" passes.
  // Zero is refused for every setting read this way, and a minus sign already fails in from_chars,
  // as `n` is unsigned.
  if (ec != std::errc() || ptr != end || n == 0 || n > (high >> shift)) return wanted;
  *out = n << shift;
  return "";
}

// A plain decimal: digits with at most one point, nothing else.
std::optional<double> Decimal(const std::string& text) {
  // from_chars would also read a minus sign, an exponent, "inf" and "nan" into a double; admitting
  // only digits and a point keeps them out. ".5" passes, "1e3" and "1.2.3" do not.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(text.begin(), text.end(), '.') > 1 || text == ".") {
    return std::nullopt;
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Catches what the character test lets through, such as a run of digits too long for a double's
  // range.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// True when the value is one of the setting's words.
bool IsChoice(const ruduzu::SettingInfo& s, const std::string& value) {
  // With a space at both ends, the first and last words can be searched for like those in the
  // middle. Looking for " tex " in " none text " then fails, so part of a word never counts as a
  // choice.
  const std::string padded = " " + s.choices + " ";
  // A value holding a space is refused first, since two neighbouring words such as "none text"
  // would otherwise be found as one.
  return !value.empty() && value.find(' ') == std::string::npos &&
         padded.find(" " + value + " ") != std::string::npos;
}

// Stores a whole number within the setting's range, or says what it must be.
std::string TakeSetting(const OptionValue& value, const char* setting, const char* what, int* out) {
  // The range comes from the setting's own record, so a changed bound needs no change here. It
  // suits only settings whose bounds fit an int; larger ones go through TakeBytes.
  const ruduzu::SettingInfo s = ruduzu::FindSetting(setting);
  return TakeNumber(value, Least(s), Most(s), what, out);
}

std::string TakeName(const OptionValue& value, const char* what, std::string* out) {
  // Only an absent or empty name is refused. "-" passes like any other name, and whether a file or
  // folder exists is not looked at.
  if (!value || value->empty()) return what;
  *out = *value;
  return "";
}

// SpecOf looks rows up by the enum value, FindCommand by the name. Help and version carry no bit,
// so testing theirs against an option's mask never matches. Line breaks inside the texts are part
// of what is shown.
constexpr CommandSpec kCommandTable[] = {
    {Command::kInfo, kInfoBit, "info", "FILE...",
     "Identify each file, without rendering: width and height are those that load\n"
     "gives at the resolution asked. --json prints one object a line: file, status,\n"
     "format, width, height, bitsPerPixel, imageSize, compression, road, warnings, the\n"
     "DSC comments found (boundingBox, hiResBoundingBox, title, creator, creationDate,\n"
     "languageLevel), sections of a binary EPS file, \"error\" when a load is known to\n"
     "fail, \"fallback\":true for PostScript text that the host renders itself (with\n"
     "\"pageSource\": bounding-box, document-media, page-size, document-paper-sizes,\n"
     "page-bounding-box or paper, where its page comes from), \"compressed\":\"gzip\"\n"
     "for gzip input,\n"
     "\"skipped\" for what was passed over before the PostScript (or that a file named\n"
     ".ps, .eps, .epsf or .epsi with no %! line was taken for its showpage), and\n"
     "\"ifRenderFails\"\n"
     "(road, width, height) for a binary EPS file whose PostScript would fall back to a\n"
     "preview. With --resolution native it runs a cheap pass on the null device that\n"
     "records the page's images and adds \"images\" (width, height, bits, colour of\n"
     "each) and \"resolution\" (x, y: the dots per inch chosen)."},
    {Command::kLoad, kLoadBit, "load", "FILE -o OUT.{png|jpg|tif|pgm|ppm|pbm}",
     "Load an EPS file and write its image, row by row. FILE - reads standard\n"
     "input; -o - with --to FORMAT writes standard output."},
    {Command::kSave, kSaveBit, "save", "IN.{png|jpg|tif|pgm|ppm|pbm} -o OUT.eps",
     "Save an image as an 8-bit grey EPS file (24-bit colour with --colour).\n"
     "IN - reads standard input; -o - writes standard output."},
    {Command::kConvert, kConvertBit, "convert", "FILE...",
     "Convert many files in parallel: PNG, netpbm, JPEG and TIFF inputs (told by\n"
     "their first bytes) are saved to NAME.eps, every other input is loaded to\n"
     "NAME.FORMAT (png by default). Outputs go next to each input, or into OUTDIR\n"
     "(created when missing) at each input's folder below the deepest folder that\n"
     "holds them all. -j N runs N conversions at once (default: one per processor).\n"
     "A progress bar shows on a terminal; a summary line ends the run. --json prints\n"
     "instead one object a line per job as it ends (input, output, status, name,\n"
     "reason, road, warnings, milliseconds; a folder of -r that cannot be read is a\n"
     "job with no output) and a last object: converted, failed, warned (the jobs\n"
     "with warnings) and milliseconds."},
    {Command::kHelp, 0, "help", "[COMMAND]",
     "Print this help, or the help of one command (as COMMAND --help does)."},
    {Command::kVersion, 0, "version", "",
     "Print the versions of ruduzu, the module, the kernel and the libraries that\n"
     "the sibling filters use (as --version does)."},
};

// Declared ahead because rows of the table below hold its address. The definition stands in the
// unnamed namespace reopened further down, which is the same namespace within one source file.
std::string ApplySetting(const OptionSpec& option, const OptionValue& value, Options& o);

// Usage lines list a command's options in this order.
constexpr OptionSpec kOptionTable[] = {
    {"--help", "-h", nullptr, kAllCommands, false, "print the help of the command and stop",
     [](const OptionSpec&, const OptionValue&, Options& o) {
       // The command must be copied before it is overwritten. After `load --help`, helpFor is
       // kLoad and RunCommand prints the help of load; in the other order helpFor would be kHelp
       // and the tool's whole help would appear.
       o.helpFor = o.command;
       o.command = Command::kHelp;
       return std::string();
     },
     nullptr},
    {"--json", nullptr, nullptr, kInfoBit | kSaveBit | kConvertBit, true,
     "one JSON object a line (save: info of the EPS written,\nwith its warnings; for many "
     "files: one a job, then one\nthat sums the run up)",
     [](const OptionSpec&, const OptionValue&, Options& o) {
       o.json = true;
       return std::string();
     },
     nullptr},
    {"-j", nullptr, "N", kConvertBit, true, "run N conversions at once (default: {default})",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       // The setting is named twice in such a row: here for the range check, and in the row's last
       // field for its help text and for MakeOptionRows, which makes no second option for it. The
       // two names must agree.
       return TakeSetting(v, "jobs", "a job count", &o.jobs);
     },
     nullptr, "jobs"},
    {"--to", nullptr, "FORMAT", kLoadBit | kConvertBit, true,
     "png, jpeg, tiff, pgm, ppm or pbm: the format of the images\n"
     "loaded (default: by the output's name for load, png for\n"
     "convert; needed when the output is standard output)",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       // What is stored is the library's name for the format, not the word typed. An empty answer
       // stands for an unknown format, and a missing value is treated the same way.
       const std::string format = v ? ruduzu::RasterFormatNamed(*v) : std::string();
       if (format.empty()) return std::string("png, jpeg, tiff, pgm, ppm or pbm");
       o.rasterFormat = format;
       return std::string();
     },
     "png jpeg tiff pgm ppm pbm"},
    {"-d", nullptr, "OUTDIR", kConvertBit, true,
     "write the outputs into OUTDIR (created when missing)",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       return TakeName(v, "a directory", &o.outputDirectory);
     },
     "<dir>"},
    {"-r", nullptr, nullptr, kConvertBit, true,
     "a folder stands for the EPS and image files under it, at\nany depth",
     [](const OptionSpec&, const OptionValue&, Options& o) {
       o.recursive = true;
       return std::string();
     },
     nullptr},
    {"--files-from", nullptr, "LIST", kConvertBit, true,
     "also convert the files named in LIST, one a line (- reads\nstandard input)",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       return TakeName(v, "a file name or -", &o.filesFrom);
     },
     "<file>"},
    {"-0", nullptr, nullptr, kConvertBit, true,
     "the names in the --files-from list end in zero bytes, not\nline ends",
     [](const OptionSpec&, const OptionValue&, Options& o) {
       o.nulSeparated = true;
       return std::string();
     },
     nullptr},
    {"--keep-extension", nullptr, nullptr, kConvertBit, true,
     "name each output after the whole input name: q.eps to\nq.eps.png, q.png to q.png.eps",
     [](const OptionSpec&, const OptionValue&, Options& o) {
       o.keepExtension = true;
       return std::string();
     },
     nullptr},
    {"--skip-postscript", nullptr, nullptr, kInfoBit | kLoadBit | kConvertBit, true, nullptr,
     [](const OptionSpec&, const OptionValue&, Options& o) {
       o.load.skipPostScript = true;
       return std::string();
     },
     nullptr, "skip postscript"},
    {"--strict", nullptr, nullptr, kInfoBit | kLoadBit | kConvertBit, true, nullptr,
     [](const OptionSpec&, const OptionValue&, Options& o) {
       o.load.strict = true;
       return std::string();
     },
     nullptr, "strict"},
    {"--buffer-size", nullptr, "N", kLoadBit | kConvertBit, true, nullptr,
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       return TakeSetting(v, "buffer size", "a byte count", &o.load.bufferSize);
     },
     nullptr, "buffer size"},
    {"--resolution", nullptr, "DPI", kInfoBit | kLoadBit | kConvertBit, true,
     "resolution of rendered PostScript (default {default}): a whole\n"
     "or decimal number, across and down as 150x300, or native: the\n"
     "one that gives the page's largest image one pixel a sample",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       const ruduzu::SettingInfo s = ruduzu::FindSetting("resolution");
       const std::string wanted =
           "dots per inch from " + Shown(s.least) + " to " + Shown(s.most) + ", XxY or native";
       // Returns before anything is cleared, so a missing value leaves an earlier resolution in
       // place.
       if (!v) return wanted;
       // The last --resolution given counts.
       o.load.resolution = 0;
       // A resolution is held either as one whole number or as an X and Y pair, and both forms are
       // cleared first. After `--resolution 150x300 --resolution 72` only the 72 remains, not a
       // mix of the two.
       o.load.resolutionX = o.load.resolutionY = 0;
       if (*v == "native") {
         o.load.resolution = ruduzu::kNativeResolution;
         return std::string();
       }
       int whole = 0;
       // Whole numbers are tried first and kept as an int. Only success matters here, so the
       // message gets no words and is dropped; "72.5" and "150x300" fail and go on to the decimal
       // reading.
       if (TakeNumber(v, Least(s), Most(s), "", &whole).empty()) {
         o.load.resolution = whole;
         return std::string();
       }
       // Without an x, `x` is npos and substr takes the whole text, so "72.5" sets both
       // directions. "150x" leaves an empty second half and "1x2x3" leaves "2x3", both of which
       // Decimal refuses.
       const std::size_t x = v->find('x');
       const std::optional<double> across = Decimal(v->substr(0, x));
       const std::optional<double> down =
           x == std::string::npos ? across : Decimal(v->substr(x + 1));
       // Compares with the bounds unrounded, so a decimal between `least` and Least(s) is still
       // accepted. A number that could not be read counts as out of range.
       const auto usable = [&s](const std::optional<double>& d) {
         return d && *d >= s.least && *d <= s.most;
       };
       if (!usable(across) || !usable(down)) return wanted;
       o.load.resolutionX = *across;
       o.load.resolutionY = *down;
       return std::string();
     },
     nullptr, "resolution"},
    {"--size", nullptr, "WxH", kInfoBit | kLoadBit | kConvertBit, true,
     "fit the rendered page within W x H pixels, keeping its\n"
     "aspect; Wx or xH fixes one side (not with --resolution)",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       // The range of "fit width" serves for both sides.
       const ruduzu::SettingInfo s = ruduzu::FindSetting("fit width");
       const std::string wanted =
           "WxH, Wx or xH, sides from " + Shown(s.least) + " to " + Shown(s.most);
       // A missing value is treated as one without an x, so a single test refuses both.
       const std::size_t x = v ? v->find('x') : std::string::npos;
       if (x == std::string::npos) return wanted;
       int w = 0, h = 0;
       const std::string across = v->substr(0, x), down = v->substr(x + 1);
       // An empty side is skipped and stays 0, the mark of a side not fixed: "800x" gives w = 800
       // and h = 0. A lone "x" fixes nothing and is refused.
       if ((across.empty() && down.empty()) ||
           (!across.empty() && !TakeNumber(across, Least(s), Most(s), "", &w).empty()) ||
           (!down.empty() && !TakeNumber(down, Least(s), Most(s), "", &h).empty())) {
         return wanted;
       }
       // Both sides are stored only after both have passed, and both are overwritten: "800x" after
       // an earlier "x600" leaves the height at 0 again.
       o.load.fitWidth = w;
       o.load.fitHeight = h;
       return std::string();
     },
     nullptr, "fit width"},
    {"--background", nullptr, "white|transparent", kInfoBit | kLoadBit | kConvertBit, true,
     "page behind rendered PostScript; transparent gives RGBA\n"
     "(kept by PNG and TIFF output)",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       if (!v || (*v != "white" && *v != "transparent")) return std::string("white or transparent");
       // Assigned either way, not just switched on, so a later `white` undoes an earlier
       // `transparent`.
       o.load.transparent = *v == "transparent";
       return std::string();
     },
     "white transparent", "transparent"},
    {"--keep-alpha", nullptr, nullptr, kLoadBit | kConvertBit, true, nullptr,
     [](const OptionSpec&, const OptionValue&, Options& o) {
       o.load.keepAlpha = true;
       return std::string();
     },
     nullptr, "keep alpha"},
    {"--quality", nullptr, "N", kLoadBit | kConvertBit, true,
     "JPEG quality from {least} to {most} (default {default})",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       return TakeSetting(v, "jpeg quality", "a quality", &o.load.jpegQuality);
     },
     nullptr, "jpeg quality"},
    {"--compression", nullptr, "none|lzw|deflate", kLoadBit | kConvertBit, true, nullptr,
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       const ruduzu::SettingInfo s = ruduzu::FindSetting("tiff compression");
       // The accepted words and the refusal both come from the setting, so a new choice there
       // needs no change in this row.
       if (!v || !IsChoice(s, *v)) return s.choiceWords;
       o.load.tiffCompression = *v;
       return std::string();
     },
     "{choices}", "tiff compression"},
    {"--stdin-limit", nullptr, "BYTES", kInfoBit | kLoadBit | kSaveBit, true,
     "the most bytes read from standard input (FILE -) or\n"
     "inflated from gzip input; more is refused, never cut\n"
     "(default {default})",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       std::string refused = TakeBytes(v, MostCount(ruduzu::FindSetting("stdin limit")),
                                       "a byte count", &o.stdinLimit);
       // On refusal TakeBytes has left stdinLimit alone, so copying it before the answer is looked
       // at carries over no half-read value.
       o.load.inflateLimit = o.stdinLimit;  // gzip input is bounded alike
       return refused;
     },
     nullptr, "stdin limit"},
    {"--png-level", nullptr, "N", kLoadBit | kConvertBit, true,
     "PNG compression from {least} to {most}: {least} the fastest (ISA-L,\nfiles 5 to 20 per "
     "cent larger), 2 to 5 zlib's quicker levels,\n{default} (the default) files as small as "
     "libpng's default,\n7 to {most} a little smaller, several times slower",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       return TakeSetting(v, "png level", "a level", &o.load.pngLevel);
     },
     nullptr, "png level"},
    {"--memory-limit", nullptr, "BYTES", kLoadBit | kConvertBit, true,
     "the most memory the run's renderers use together;\nconvert runs fewer jobs when each "
     "cannot have\n640M (default: {default})",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       return TakeBytes(v, MostCount(ruduzu::FindSetting("memory limit")), "a byte count",
                        &o.memoryLimit);
     },
     nullptr, "memory limit"},
    {"--colour", nullptr, nullptr, kSaveBit | kConvertBit, true, nullptr, ApplySetting, nullptr,
     "colour"},
    {"--preview", nullptr, "none|tiff", kSaveBit | kConvertBit, true, nullptr, ApplySetting,
     "{choices}", "preview"},
    {"--max-pixels", nullptr, "N", kLoadBit | kSaveBit | kConvertBit, true,
     "refuse images of more than N pixels, loaded or saved\n(default {default}, which admits "
     "10000 x 10000)",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       // The suffixes are binary for pixels too: "100M" means 104857600 pixels, not 100000000.
       return TakeBytes(v, MostCount(ruduzu::FindSetting("max pixels")), "a pixel count",
                        &o.load.maxPixels);
     },
     nullptr, "max pixels"},
    {"-o", nullptr, "OUT", kLoadBit | kSaveBit, false,
     "the output: .png .jpg .jpeg .tif .tiff .pgm .ppm .pbm for\nload, .eps for save; - is "
     "standard output",
     [](const OptionSpec&, const OptionValue& v, Options& o) {
       return TakeName(v, "a file name", &o.output);
     },
     "<file>"},
    {"--quiet", "-q", nullptr, kAllCommands, true, "print no warnings or notes, only failures",
     [](const OptionSpec&, const OptionValue&, Options& o) {
       o.quiet = true;
       return std::string();
     },
     nullptr},
};

}  // namespace

// The rows have static storage, so the span and pointers into it stay valid for the whole run.
std::span<const CommandSpec> CommandTable() {
  return kCommandTable;
}

namespace {

// An option of a setting that the table offers on the command line: its value, checked
// against the setting's range, is set by the setting's name.
std::string ApplySetting(const OptionSpec& option, const OptionValue& value, Options& o) {
  // The setting's kind picks the parser, and SetSetting then gets the checked value as text. The
  // row must name a setting; a null one cannot be looked up.
  const ruduzu::SettingInfo s = ruduzu::FindSetting(option.setting);
  // What a flag is set to: its kind matches no branch below, so a value is neither needed nor
  // read.
  std::string text = "1";
  if (s.kind == "words") {
    if (!value || !IsChoice(s, *value)) return s.choiceWords;
    text = *value;
  } else if (s.kind == "number") {
    // Decimal is used only for the check; the text is handed on as typed, which avoids a rounding
    // on the way.
    const std::optional<double> d = value ? Decimal(*value) : std::nullopt;
    if (!d || *d < s.least || *d > s.most) {
      return "a number from " + Shown(s.least) + " to " + Shown(s.most);
    }
    text = *value;
  } else if (s.kind == "whole") {
    const std::string what = "a number of " + (s.unit.empty() ? std::string("units") : s.unit);
    // The same split as in DefaultWords: a bound beyond int takes K, M and G. The suffix is worked
    // out here, so "4K" reaches SetSetting as "4096".
    if (s.most > INT_MAX) {
      std::uint64_t n = 0;
      const std::string needs = TakeBytes(value, MostCount(s), what.c_str(), &n);
      if (!needs.empty()) return needs;
      text = std::to_string(n);
    } else {
      int n = 0;
      const std::string needs = TakeNumber(value, Least(s), Most(s), what.c_str(), &n);
      if (!needs.empty()) return needs;
      text = std::to_string(n);
    }
  }
  // SetSetting has the last word: its own refusal becomes the option's message.
  const ruduzu::Result set = ruduzu::SetSetting(o.load, s.name, text);
  return set.ok() ? std::string() : set.reason;
}

// The rows of kOptionTable with, before -o, a row for each setting the table offers on the
// command line that no row of kOptionTable sets: "--postscript-seconds SECONDS" for
// "postscript seconds".
std::vector<OptionSpec> MakeOptionRows() {
  std::vector<OptionSpec> rows(std::begin(kOptionTable), std::end(kOptionTable));
  // Gathered apart from `rows`, so the search for claimed settings sees only the fixed table, and
  // the made rows go in together in the order of SettingNames.
  std::vector<OptionSpec> made;
  // OptionSpec keeps bare char pointers, so the strings must outlive this call and never move. A
  // vector would move them as it grew, and with them the characters of short strings stored inside
  // the object.
  static std::deque<std::string> words;  // the made rows' names, which stay put in a deque
  for (const std::string& name : ruduzu::SettingNames()) {
    const ruduzu::SettingInfo s = ruduzu::FindSetting(name);
    // Compares the characters, not the pointers. The null test comes first because a std::string
    // must not be compared with a null pointer.
    const auto claimed = [&name](const OptionSpec& o) {
      return o.setting != nullptr && name == o.setting;
    };
    if (!s.onCommandLine || std::any_of(rows.begin(), rows.end(), claimed)) continue;
    std::string flag = "--" + name;
    std::replace(flag.begin(), flag.end(), ' ', '-');
    // Only seconds and bytes are named as units; the rest show a plain N once the next step has
    // made it capital.
    std::string argument = s.unit == "seconds" || s.unit == "bytes" ? s.unit : "n";
    // toupper is undefined for negative values other than EOF, which a plain char may hold; hence
    // the unsigned char.
    std::transform(argument.begin(), argument.end(), argument.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Done after the capitals, so the choices replace the argument and keep the spelling in which
    // IsChoice expects them.
    if (s.kind == "words") {  // its choices: "none|text|graphics|all"
      argument = s.choices;
      std::replace(argument.begin(), argument.end(), ' ', '|');
    }
    const char* flagText = words.emplace_back(flag).c_str();
    // A null argument marks an option that takes no value, as in the fixed table's flags.
    const char* argumentText = s.kind == "flag" ? nullptr : words.emplace_back(argument).c_str();
    const char* settingText = words.emplace_back(name).c_str();
    // The null help makes OptionHelp use the setting's own text and default. ApplySetting finds
    // the setting again through settingText.
    made.push_back(OptionSpec{flagText, nullptr, argumentText, kInfoBit | kLoadBit | kConvertBit,
                              true, nullptr, ApplySetting, nullptr, settingText});
  }
  // The name is wrapped in a string_view because comparing two char pointers would compare
  // addresses. Without a "-o" row, find_if gives the end and the made rows would come last.
  const auto output = std::find_if(rows.begin(), rows.end(), [](const OptionSpec& o) {
    return std::string_view(o.name) == "-o";
  });
  rows.insert(output, made.begin(), made.end());
  return rows;
}

}  // namespace

// The rows are built on the first call and never changed afterwards, so pointers that FindOption
// and OptionOfSetting return stay valid. MakeOptionRows must not call this function or those two:
// entering a static's initialisation again from within it is undefined.
std::span<const OptionSpec> OptionTable() {
  static const std::vector<OptionSpec> rows = MakeOptionRows();
  return rows;
}

// Matches the exact name, capitals included, and gives null for an unknown one, which the caller
// has to test.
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
  // A reference must be returned on every path; this is reached only by a value without a row.
  return kCommandTable[0];
}

namespace {

// A count as --stdin-limit and the like take it: 256M for 268435456.
std::string ShownCount(double value) {
  auto count = static_cast<std::uint64_t>(value);
  const char* suffix = "";
  for (const char* next : {"K", "M", "G"}) {
    // Stops at the first remainder, so nothing is rounded: 268435456 becomes 262144K, then 256M,
    // and 256 does not divide further, while 1536 stays 1536. Zero divides forever and would come
    // out as "0G" without its own test.
    if (count == 0 || count % 1024 != 0) break;
    count /= 1024;
    suffix = next;
  }
  return std::to_string(count) + suffix;
}

// The setting's default as the help shows it.
std::string DefaultWords(const ruduzu::SettingInfo& s) {
  // Words given by the setting win over its number, for a default that a bare number would not
  // explain.
  if (!s.fallbackWords.empty()) return s.fallbackWords;
  // A setting beyond the range of int is read by TakeBytes, which takes K, M and G.
  return s.most > INT_MAX ? ShownCount(s.fallback) : Shown(s.fallback);
}

// The text with each "{mark}" replaced as `words` answers for the mark.
template <typename Words>
std::string Filled(std::string text, const Words& words) {
  // In "(default {default})" the mark opens at 9 and closes at 17: the 7 characters between are
  // passed to `words`, and 9 characters, braces included, are replaced.
  for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at)) {
    const std::size_t end = text.find('}', at);
    // An opening brace without a closing one is left in the text as it stands.
    if (end == std::string::npos) break;
    const std::string filled = words(text.substr(at + 1, end - at - 1));
    text.replace(at, end + 1 - at, filled);
    // Moves past the text just put in, so braces within it are not taken for marks and the loop
    // must end.
    at += filled.size();
  }
  return text;
}

}  // namespace

// Takes the text from one of three places: the row alone when it has no setting, the setting when
// the row has no text, else the row's text with its marks filled. Marks in a row without a setting
// would be shown unfilled, and such a row must have a text.
std::string OptionHelp(const OptionSpec& option) {
  if (option.setting == nullptr) return option.help;
  const ruduzu::SettingInfo s = ruduzu::FindSetting(option.setting);
  if (option.help == nullptr) {
    return s.kind == "flag" ? s.help : s.help + " (default " + DefaultWords(s) + ")";
  }
  return Filled(option.help, [&s](const std::string& mark) {
    if (mark == "least") return Shown(s.least);
    if (mark == "most") return Shown(s.most);
    // Any mark other than least and most gets the default, so a misspelt mark shows the default
    // instead of failing.
    return DefaultWords(s);
  });
}

std::string OptionCompletions(const OptionSpec& option) {
  if (option.completions == nullptr) return "";
  if (option.setting == nullptr || std::string(option.completions) != "{choices}") {
    return option.completions;
  }
  return ruduzu::FindSetting(option.setting).choices;
}

// Searches the made rows too. WarningLine uses it to name the option for "colour" and has its own
// words for a null answer.
const OptionSpec* OptionOfSetting(const std::string& setting) {
  for (const OptionSpec& o : OptionTable()) {
    if (o.setting != nullptr && setting == o.setting) return &o;
  }
  return nullptr;
}

// Matches the whole name or alias, so "--size=800x" finds nothing. The row's command mask is not
// looked at: "-o" is found whatever the command, and whether it applies is for the caller to
// decide.
const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& o : OptionTable()) {
    if (name == o.name || (o.alias != nullptr && name == o.alias)) return &o;
  }
  return nullptr;
}

}  // namespace cli
