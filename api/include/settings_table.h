// The one table of settings: for each setting of a load, a save or a run, its name in neutral
// words, its range, default, unit and help. The ruduzu tool's options, the host library's
// checks and the Python keywords are made from it, and a reason names a setting by its name
// ("{max pixels}", see host_reasons.h) so that each door spells it its own way.
//
// A new load option is three places: its row here (with onCommandLine, the tool offers it as
// an option of its words, its help and man page made from the row), its field in
// ruduzu::Options with its line in the fields' list (host/public/api_options.cpp, from which
// the checks and the Python keyword follow), and the code that acts on it.
#ifndef RUDUZU_SETTINGS_TABLE_H
#define RUDUZU_SETTINGS_TABLE_H

#include <cstdint>
#include <string_view>

namespace settings {

enum class Kind {
  kFlag,    // on or off: least 0, most 1
  kWhole,   // a whole number from least to most
  kNumber,  // a decimal number from least to most
  kWords,   // one of the words of `choices`
};

struct Setting {
  const char* name;  // "max pixels": lower case, words separated by one space
  Kind kind;
  double least;  // the range, both ends included (whole numbers up to 2^53 are exact)
  double most;
  double fallback;            // the default; 0 where fallbackWords says what 0 means
  const char* fallbackWords;  // the default in words, or null when it is `fallback`
  const char* unit;           // "pixels", "bytes", "dots per inch"; "" for counts and flags
  const char* choices;        // kWords: the words taken, one space apart; else null
  const char* help;           // what it does, in words fit for every door
  // The ruduzu tool offers it as an option of its words ("--postscript-seconds"); false for a
  // setting it offers in a form of its own (--size for the fit width and height) or not at all.
  bool onCommandLine = false;
};

// Ranges that code beyond the table checks against too: the renderer's resolution, and its
// raster's largest side, which is also the largest side a page is fitted to.
inline constexpr double kMaxResolution = 2400;          // dots per inch
inline constexpr double kDefaultResolution = 72;        // dots per inch
inline constexpr std::int64_t kMaxRasterSide = 131072;  // pixels
// The longest time limit of a road: a day.
inline constexpr double kMaxSeconds = 24 * 3600;

inline constexpr Setting kTable[] = {
    {"skip postscript", Kind::kFlag, 0, 1, 0, nullptr, "", nullptr,
     "on a binary EPS file, let the TIFF or WMF preview decide"},
    {"strict", Kind::kFlag, 0, 1, 0, nullptr, "", nullptr,
     "take no fallback road: the first road's failure is the result"},
    {"resolution", Kind::kNumber, 0.001, kMaxResolution, kDefaultResolution, nullptr,
     "dots per inch", nullptr, "resolution of rendered PostScript"},
    {"resolution x", Kind::kNumber, 0.001, kMaxResolution, 0, "the resolution", "dots per inch",
     nullptr, "resolution of rendered PostScript across"},
    {"resolution y", Kind::kNumber, 0.001, kMaxResolution, 0, "as across", "dots per inch", nullptr,
     "resolution of rendered PostScript down"},
    {"native resolution", Kind::kFlag, 0, 1, 0, nullptr, "", nullptr,
     "render PostScript at the resolution that gives its page's largest image one pixel a "
     "sample, across and down apart (not with a resolution or a fit size)"},
    {"fit width", Kind::kWhole, 1, double(kMaxRasterSide), 0, "free", "pixels", nullptr,
     "the width the rendered page is fitted within, keeping its aspect (not with a "
     "resolution)"},
    {"fit height", Kind::kWhole, 1, double(kMaxRasterSide), 0, "free", "pixels", nullptr,
     "the height the rendered page is fitted within, keeping its aspect (not with a "
     "resolution)"},
    {"transparent", Kind::kFlag, 0, 1, 0, nullptr, "", nullptr,
     "rendered PostScript as RGBA, its unpainted page clear rather than white"},
    {"antialias", Kind::kWords, 0, 0, 0, "all", "", "none text graphics all",
     "smoothing of rendered PostScript's edges: of text, of graphics, of both (all) or none", true},
    {"crop", Kind::kWords, 0, 0, 0, "page", "", "box page whole-box",
     "where a PostScript document that is not EPSF is cut: its own page (its media, else its "
     "bounding box, else the default paper) or its bounding box; EPSF is cut at its box; "
     "whole-box cuts both at %%BoundingBox in whole points, %%HiResBoundingBox left aside, "
     "as readers that take only whole points cut them",
     true},
    {"buffer size", Kind::kWhole, 1, 64 * 1024 * 1024, 32768, nullptr, "bytes", nullptr,
     "bytes the module reads at a time"},
    {"keep alpha", Kind::kFlag, 0, 1, 0, nullptr, "", nullptr,
     "PNG or TIFF output of 32-bit pixels keeps the fourth byte as alpha"},
    {"jpeg quality", Kind::kWhole, 1, 100, 90, nullptr, "", nullptr, "JPEG quality"},
    {"tiff compression", Kind::kWords, 0, 0, 0, "deflate", "", "none lzw deflate",
     "compression of TIFF output"},
    {"png level", Kind::kWhole, 1, 9, 6, nullptr, "", nullptr,
     "PNG compression from 1 to 9, each row's filter chosen to fit: 1 the fastest (ISA-L, "
     "files 5 to 20 per cent larger), 2 to 5 zlib's quicker levels, 6 (the default) files "
     "as small as libpng's default, 7 to 9 a little smaller and slower still"},
    {"colour", Kind::kFlag, 0, 1, 0, nullptr, "", nullptr,
     "save a colour image as 24-bit colour EPS rather than as 8-bit grey"},
    {"preview", Kind::kWords, 0, 0, 0, "none", "", "none tiff",
     "a saved EPS's preview: tiff wraps it in a binary EPS file with a TIFF preview of the image "
     "(at most 1024 pixels a side)"},
    {"max pixels", Kind::kWhole, 1, double(std::uint64_t{1} << 50), double(std::uint64_t{1} << 27),
     nullptr, "pixels", nullptr,
     "refuse images of more pixels than this, loaded or saved (the default admits 10000 x "
     "10000)"},
    {"memory limit", Kind::kWhole, 1, double(std::uint64_t{1} << 50), 0,
     "half the machine's memory", "bytes", nullptr,
     "the most memory the run's renderers use together; convert runs fewer jobs when each "
     "cannot have 640M"},
    {"stdin limit", Kind::kWhole, 1, double(0xFFFFFFFFu), double(std::uint64_t{256} << 20), nullptr,
     "bytes", nullptr,
     "the most bytes read from standard input; more is refused, never cut (a memory file holds "
     "at most 4 GiB - 1)"},
    {"jobs", Kind::kWhole, 1, 256, 0, "one per processor", "", nullptr, "conversions run at once"},
    // The siblings' limits, which travel with each call (call_settings.h).
    {"postscript seconds", Kind::kWhole, 1, kMaxSeconds, 120, nullptr, "seconds", nullptr,
     "the wall-clock seconds one PostScript render may take before it fails as timed out", true},
    {"tiff seconds", Kind::kWhole, 1, kMaxSeconds, 60, nullptr, "seconds", nullptr,
     "the wall-clock time one TIFF preview's decode may take, its rows delivered included"},
    {"wmf seconds", Kind::kWhole, 1, kMaxSeconds, 30, nullptr, "seconds", nullptr,
     "the wall-clock time one WMF preview's play may take"},
    {"save input seconds", Kind::kWhole, 1, kMaxSeconds, 60, nullptr, "seconds", nullptr,
     "the wall-clock time reading one image to save as EPS may take, its rows written included "
     "(a TIFF image also within the TIFF seconds)"},
    {"renderer folder bytes", Kind::kWhole, 1, double(std::uint64_t{1} << 40),
     double(std::uint64_t{256} << 20), nullptr, "bytes", nullptr,
     "what Ghostscript may write into its private folder, all its files together"},
    {"renderer memory", Kind::kWhole, 1, double(std::uint64_t{4} << 30), 0,
     "its part of the memory share (4G without one)", "bytes", nullptr,
     "the address space of each renderer (Ghostscript); less than 64M counts as 64M"},
};

// The setting of that name, or null.
constexpr const Setting* Find(std::string_view name) {
  for (const Setting& s : kTable) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

// The setting of that name, found while compiling: a name outside the table does not build.
// (Not through Find: under GCC's undefined-behaviour sanitizer a pointer's test against null
// is no constant expression.)
consteval const Setting& Get(std::string_view name) {
  for (const Setting& s : kTable) {
    if (name == s.name) return s;
  }
  throw "no setting of that name";
}

// True when the value is within the setting's range.
constexpr bool Within(const Setting& s, double value) {
  return value >= s.least && value <= s.most;
}

}  // namespace settings

#endif  // RUDUZU_SETTINGS_TABLE_H
