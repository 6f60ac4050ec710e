// The Ruduzu host library: identify EPS files, load their images (row by row or whole) and
// save images as EPS, through the EPS module and its sibling filters. Which road a file
// takes (the module's own answer, the PostScript rendering of plain EPSF, the previews of a
// binary EPS) is decided here, so every program gets the same answers as the ruduzu tool.
//
// Every call is safe to make from several threads at once on different files. Nothing is
// thrown: each call answers a Result. The first call loads the EPS module from the kernel's
// folder; the module stays loaded until the process ends.
#ifndef RUDUZU_PUBLIC_RUDUZU_H
#define RUDUZU_PUBLIC_RUDUZU_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The version of this header, as Version() reports the library's: a program may check at
// compile time what it builds against (#if RUDUZU_VERSION_NUMBER >= 10100) and at run time
// what it runs on. The library's build checks them against its project version.
#define RUDUZU_VERSION_MAJOR 1
#define RUDUZU_VERSION_MINOR 0
#define RUDUZU_VERSION_PATCH 0
#define RUDUZU_VERSION_NUMBER \
  (RUDUZU_VERSION_MAJOR * 10000 + RUDUZU_VERSION_MINOR * 100 + RUDUZU_VERSION_PATCH)

// The ABI of libruduzu.so.1, kept from the 1.0 release on, within the major version:
// - Symbols are only added: every one of 1.0 stays (tests/abi/libruduzu-1.symbols, the
//   exports of 1.0, is checked against the library built).
// - Calls keep their signatures; new behaviour comes as new overloads or new calls.
// - The structs a caller allocates (Options, Info, Result, ImageShape, Image, ImageView,
//   Section, SettingInfo, LoadReport, PathResult, Components) keep their size and the order
//   of their fields: a program built against 1.0 passes them in with the 1.0 layout. A new
//   field therefore never goes into one of them within 1.x; what a call needs beyond them
//   comes as a new struct taken by a new overload (as LoadReport for LoadToFile). A major
//   version that breaks this changes the SONAME.
// - Classes a caller derives from (RowSink, Reader, Writer, LoadProgress) keep their virtual
//   functions and their order; none is added within 1.x.
// - Inline functions and constants of this header are part of the ABI as they are.
// Results are [[nodiscard]]: a call's failure is never dropped unseen.

#if defined(_WIN32)
#define RUDUZU_API
#else
#define RUDUZU_API __attribute__((visibility("default")))
#endif

namespace ruduzu {

// The status codes of the toolkit's list that callers test for most; every other code of the
// list may come too (StatusName() names each).
inline constexpr int kStatusSuccess = 1;
inline constexpr int kStatusNotRecognised = 0;
inline constexpr int kStatusNoMemory = -1;
inline constexpr int kStatusFileWrite = -5;
inline constexpr int kStatusFileRead = -7;
inline constexpr int kStatusFileOpen = -10;
inline constexpr int kStatusInvalidParameter = -13;
inline constexpr int kStatusFileCreate = -14;
inline constexpr int kStatusLimitExceeded = -605;
inline constexpr int kStatusCancelled = -606;  // a Cancel was requested, or an interrupt taken

// Options::maxPixels by default: 2^27 pixels.
inline constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 27;

// The time limits' defaults (Options::postScriptSeconds, tiffSeconds, wmfSeconds), in
// seconds. Every option's range is its setting's (FindSetting).
inline constexpr std::uint32_t kDefaultPostScriptSeconds = 120;
inline constexpr std::uint32_t kDefaultTiffSeconds = 60;
inline constexpr std::uint32_t kDefaultWmfSeconds = 30;
inline constexpr std::uint32_t kDefaultSaveInputSeconds = 60;  // Options::saveInputSeconds
// Options::rendererFolderBytes by default (256 MiB).
inline constexpr std::uint64_t kDefaultRendererFolderBytes = std::uint64_t{256} << 20;

// The outcome of a call: a status code of the toolkit's list (1 success, 0 not recognised,
// negative for failures) and, on failure, a reason in English that a user can act on (empty
// when the status's own text says enough).
struct [[nodiscard]] Result {
  int status = kStatusSuccess;
  std::string reason;

  bool ok() const { return status == kStatusSuccess; }
};

// "STATUS_FILE_READ" for -7; null for a code outside the list.
RUDUZU_API const char* StatusName(int status);
// "file read failed" for -7; null for a code outside the list.
RUDUZU_API const char* StatusText(int status);
// "status -7 (STATUS_FILE_READ)", then ": reason" when there is one: the tool's failure text.
RUDUZU_API std::string Describe(const Result& result);
// A write that the system refused with the error number `error` (errno), worded as the
// library words its own outputs' failures, `where` naming the output's folder (or
// "standard output"): kStatusFileWrite with "no space left on device (WHERE)", "quota
// exceeded (WHERE)", "read-only file system (WHERE)", "file too large (WHERE)", or the
// system's own words and WHERE; without an error number, kStatusFileWrite and no reason. For
// a Writer of the caller's that writes to a descriptor.
RUDUZU_API Result WriteRefused(int error, const std::string& where);

// A way to stop calls under way: give it in Options::cancel, and Request() from any thread
// (or from a signal handler: it only stores a flag). Every call that carries it then ends as
// soon as it can (a renderer is ended within a tenth of a second, rows stop at the next row)
// and answers kStatusCancelled: no fallback road starts after it, and no output is left
// behind, not even a pending one (a raster or EPS output in progress is discarded; rows a
// RowSink has taken stay taken). A call started after the request ends at once. One token may
// serve many calls on many threads.
class RUDUZU_API Cancel {
 public:
  // A question asked on the thread that runs the call, at most every 50 ms while it runs;
  // answering true requests the cancel. For callers whose interrupts are seen only on that
  // thread (Python's Ctrl-C). It may take locks of its own: the library holds none of its
  // locks while it asks.
  using Poll = bool (*)(void* context);

  Cancel() = default;
  explicit Cancel(Poll poll, void* context = nullptr) : poll_(poll), context_(context) {}
  Cancel(const Cancel&) = delete;
  Cancel& operator=(const Cancel&) = delete;

  void Request() noexcept { requested_.store(true); }
  // Makes the token serve again, for calls that start afterwards.
  void Reset() noexcept { requested_.store(false); }
  bool requested() const noexcept { return requested_.load(); }
  Poll poll() const noexcept { return poll_; }
  void* pollContext() const noexcept { return context_; }

 private:
  std::atomic<bool> requested_{false};
  Poll poll_ = nullptr;
  void* context_ = nullptr;
};

// How a door spells a setting that a reason or warning names: given the setting's neutral
// words ("max pixels", from the table of settings), the words to print ("--max-pixels" for the
// ruduzu tool, "max_pixels" for Python).
using SettingSpelling = std::string (*)(const std::string& setting);

// Options::resolution for rendered PostScript at the resolution that gives the page's largest
// image one pixel a sample, across and down apart (the ruduzu tool's --resolution native, the
// setting "native resolution"): a first, cheap pass of the renderer on the null device finds
// the images the page draws. A page without an image, or whose largest image is rotated or
// skewed, renders at the default resolution with a warning; the module's own hex images are
// native already. Not with resolutionX, resolutionY or a fit size.
inline constexpr int kNativeResolution = -2147483647 - 1;  // the least int, no resolution

// How files are identified and loaded (the ruduzu tool's load options). The ranges and
// defaults below are those of the table of settings (FindSetting).
struct Options {
  bool skipPostScript = false;  // a binary EPS file's TIFF or WMF preview decides
  // Dots per inch of rendered PostScript, 1 to 2400; 0: 72; kNativeResolution: the
  // resolution that gives the page's largest image one pixel a sample (below).
  int resolution = 0;
  // Rendered PostScript only. A decimal resolution, or one across and one down (0.001 to
  // 2400; 0: `resolution`; resolutionY 0: as across).
  double resolutionX = 0;
  double resolutionY = 0;
  // The rendered page fitted within this many pixels, keeping its aspect (1 to 131072; 0: that
  // side free; both 0: no fitting). Not together with a resolution.
  int fitWidth = 0;
  int fitHeight = 0;
  // Rendered PostScript as RGBA (4 channels), where the page's unpainted parts are clear
  // (alpha 0) rather than white.
  bool transparent = false;
  // Smoothing of rendered PostScript's edges: "all" (text and graphics), "text", "graphics"
  // or "none".
  std::string antialias = "all";
  // Where a PostScript document that is not EPSF is cut: "page", its own page (its media, its
  // page's box or /PageSize, else its bounding box, else the default paper), or "box", its
  // bounding box; EPSF is cut at its box. "whole-box" cuts both at %%BoundingBox in whole
  // points (a fractional corner's fraction dropped), %%HiResBoundingBox left aside unless it
  // is the only usable box (then rounded out to whole points), as readers that take only
  // whole points cut the page.
  std::string crop = "page";
  int bufferSize = 0;      // bytes the module reads at a time, 1 to 64 MiB; 0: 32768
  bool keepAlpha = false;  // 32-bit pixels keep their fourth byte: 4 channels, not 3
  int jpegQuality = 90;    // JPEG output's quality, 1 to 100
  std::string tiffCompression = "deflate";  // TIFF output's: "none", "lzw" or "deflate"
  int pngLevel = 6;  // PNG output's compression: 1 (fastest) to 9 (smallest, slowest)
  // Pixels one image may have, loaded or (by SaveFile) saved; more is refused with
  // kStatusLimitExceeded before anything is written. The default admits a 10000 x 10000 page.
  std::uint64_t maxPixels = kDefaultMaxPixels;
  bool strict = false;  // no fallback road: the first road's failure is the result
  // The most bytes gzip input may inflate to before it takes its road (more is refused with
  // kStatusLimitExceeded, never cut); the ruduzu tool sets it with --stdin-limit.
  std::uint64_t inflateLimit = std::uint64_t{256} << 20;
  // Wall-clock seconds of one road, 1 to a day, past which it fails with status
  // -602: a PostScript render, a TIFF preview's decode, a WMF preview's play.
  std::uint32_t postScriptSeconds = kDefaultPostScriptSeconds;
  std::uint32_t tiffSeconds = kDefaultTiffSeconds;
  std::uint32_t wmfSeconds = kDefaultWmfSeconds;
  // Wall-clock seconds SaveFile may take reading its input, rows written included, 1 to a
  // day; past it the save fails with status -602. A TIFF input also stays
  // within tiffSeconds.
  std::uint32_t saveInputSeconds = kDefaultSaveInputSeconds;
  // Bytes a renderer (Ghostscript) may write into its private folder, all its files together,
  // 1 to 1 TiB; more ends the render with kStatusLimitExceeded.
  std::uint64_t rendererFolderBytes = kDefaultRendererFolderBytes;
  // Address space of each renderer of this call, at most 4 GiB (less than 64 MiB counts as
  // 64 MiB); 0: the process's share (ShareRendererMemory), or 4 GiB when no share was set.
  std::uint64_t rendererMemory = 0;
  // When set, each fallback road a call takes is appended here in words ("the PostScript
  // section failed with ...; loading the TIFF preview instead"), whether it succeeds or not;
  // SaveFile appends kColourSavedAsGrey for a colour input. The vector is written by the
  // call although Options comes as const: one Options whose warnings is set must not serve
  // two calls at once (on two threads the appends race). Give each call its own vector (a
  // copy of the Options with its own pointer, as the Python module does), or leave it null
  // for an Options shared between threads.
  std::vector<std::string>* warnings = nullptr;
  // Reasons and warnings name a setting in its neutral words ("max pixels 134217728"), or as
  // this spells it when set.
  SettingSpelling spelling = nullptr;
  // LoadToFile's and SaveFile's output folder, when set: the output must lie below it (by
  // their names), the folders between are made when missing (mode 0777 under the umask) and
  // entered from it one at a time without following a symbolic link, and the output is
  // committed only there. Whoever may write below this folder then cannot lead an output out
  // of it: a link on the way fails with kStatusFileCreate, naming the link.
  std::string outputRoot;
  // When set, Request() on it stops the call (see Cancel); for saves too.
  Cancel* cancel = nullptr;
  // Saves (Save, SaveFile): a colour image is written as 24-bit colour EPS (colorimage, the
  // module's text layout) rather than as 8-bit grey with kColourSavedAsGrey.
  bool colour = false;
  // Saves: "none", or "tiff" for a binary EPS file holding the EPS and a TIFF preview of the
  // image as written (grey or colour), scaled down to at most 1024 pixels a side.
  std::string preview = "none";
};

// One setting of the table of settings that the library's checks, the ruduzu tool's options
// and the Python keywords are made from.
struct SettingInfo {
  std::string name;  // in neutral words: "max pixels"; empty for a name outside the table
  std::string kind;  // "flag", "whole", "number" or "words"
  double least = 0;  // the range, both ends included
  double most = 0;
  double fallback = 0;         // the default; 0 where fallbackWords says what 0 means
  std::string fallbackWords;   // the default in words, or empty when it is `fallback`
  std::string unit;            // "pixels", "bytes", "dots per inch"; empty for counts and flags
  std::string choices;         // "words": the words taken, one space apart
  std::string choiceWords;     // the same for a message: "none, lzw or deflate"
  std::string help;            // what it does
  bool onCommandLine = false;  // the ruduzu tool offers it as an option of its words
};

// Success when every option is within its setting's range (0 standing for the default where
// Options says so) and no two ask what cannot be had together; otherwise
// kStatusInvalidParameter naming the setting. Identify, Load, LoadToFile check the same.
RUDUZU_API Result CheckOptions(const Options& options);

// Sets the option of the setting of that name ("max pixels") from its text: "0" or "1" for a
// flag, digits for a whole number, a decimal for a number, a word for words. Fails naming the
// setting when there is none of that name or the text is not of its type (its range is
// CheckOptions's to check).
RUDUZU_API Result SetSetting(Options& options, const std::string& setting,
                             const std::string& value);

// The option's value as SetSetting takes it ("1", "150", "deflate"). Fails when Options holds
// no setting of that name (the tool's own: memory limit, stdin limit, jobs).
RUDUZU_API Result GetSetting(const Options& options, const std::string& setting,
                             std::string* value);

// The setting of that name ("max pixels"); its name is empty when there is none.
RUDUZU_API SettingInfo FindSetting(const std::string& name);
// The names of every setting, in the table's order.
RUDUZU_API std::vector<std::string> SettingNames();

// A binary EPS file's section (length 0: absent).
struct Section {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// SaveFile's warning for a colour input saved without Options::colour: the EPS holds 8-bit
// grey. The words stay as they have always been; a door adds how it spells the colour option
// (kColourOptionHint).
inline constexpr const char* kColourSavedAsGrey =
    "the image is in colour; the EPS is written as 8-bit grey";
// What a door appends to kColourSavedAsGrey where it prints it: "{colour}" stands for the
// option as the door spells it ("--colour").
inline constexpr const char* kColourOptionHint = " ({colour} keeps the colour)";

// What identification found: the fields of `ruduzu info --json`.
struct Info {
  std::string file;
  int status = kStatusNotRecognised;  // 1 when the file can be loaded
  int format = 0;                     // the module's format id (300: rendered PostScript)
  int width = 0;                      // what a load gives, at the resolution asked
  int height = 0;
  int bitsPerPixel = 0;
  std::uint64_t imageSize = 0;
  std::string compression;
  bool fallback = false;  // PostScript text the host renders itself, as format 300
  // "hex-image", "postscript", "tiff-preview", "wmf-preview"; empty when nothing loads.
  std::string road;
  std::vector<std::string> warnings;  // fallback roads chosen, in words
  std::string error;                  // a load is known to fail: why, in words
  // DSC comments of the PostScript, as written (boxes as their four numbers; empty when
  // absent or not four numbers). languageLevel is 0 when absent.
  std::vector<double> boundingBox;
  std::vector<double> hiResBoundingBox;
  std::string title;
  std::string creator;
  std::string creationDate;
  int languageLevel = 0;
  bool binary = false;  // a binary EPS file: its sections follow
  Section postScriptSection, wmfSection, tiffSection;
  std::string compressed;  // "gzip": the input was inflated before it took its road
  // What was passed over before the PostScript, in words, or that a named file with no "%!"
  // line was taken as PostScript for its name and its showpage.
  std::string skipped;
  // PostScript text the host renders: where its page comes from ("bounding-box",
  // "document-media", "page-size", "document-paper-sizes", "page-bounding-box", "paper");
  // empty on other roads.
  std::string pageSource;
  // A binary EPS file whose road is its PostScript: the size above is the render's, and a
  // render that fails before its first row falls back to this road ("tiff-preview",
  // "wmf-preview") at this size; empty when there is no fallback (--strict, no preview).
  std::string renderFallbackRoad;
  int renderFallbackWidth = 0;
  int renderFallbackHeight = 0;
};

// An image a page draws, as an identification at kNativeResolution finds it: its samples
// across and down, bits a sample and colour components a sample (1 for a mask).
struct PageImage {
  int width = 0;
  int height = 0;
  int bits = 0;
  int colour = 0;
};

// What an identification at kNativeResolution found of the page's images, beside its Info.
struct PageImages {
  bool listed = false;            // the images were looked for
  std::vector<PageImage> images;  // in the order drawn, at most 1024 (a hex image: the module's)
  int found = 0;                  // how many were drawn in all
  double resolutionX = 0;         // a rendered page's resolution chosen, across and down;
  double resolutionY = 0;         // 0 when nothing renders
};

// A caller's reader: the input of an identification or a load that is no file of its own
// (an archive's member, a download held in pieces). The roads read an input at any offset
// (the sections of a binary EPS file, a scan that starts again), so a reader answers reads by
// position and knows its size; a stream that can only be read forward is read into memory
// first and given as Source::Memory, as the ruduzu tool does with its standard input. Calls
// come one at a time, on the calling thread, during the call given the Source; anything
// thrown out of them becomes a read failure.
class RUDUZU_API Reader {
 public:
  virtual ~Reader() = default;
  // Up to `count` bytes from `offset` into `buffer`: how many were read (0 only at or past
  // the end), or -1 when the read failed.
  virtual std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
  // The input's size in bytes, asked once a call, before any read.
  virtual std::uint64_t Size() = 0;
};

// Where an identification or a load reads its input: a file by name, bytes in memory, or a
// caller's reader. A call opens a file once and hands that one open to every reader of the
// input (the module, the sibling filters, the host's own checks); a file of 4 MiB or more is
// opened once more for its load, whose reads then run ahead of the decoding on a thread of
// the kernel's. The bytes and the reader
// stay the caller's: they must stay alive and unchanged during the call. `name` is what
// Info::file says. A memory or reader input that renders is copied into the renderer's
// private folder, as any PostScript is.
class Source {
 public:
  static Source File(std::string path) { return Source(Kind::kFile, std::move(path)); }
  static Source Memory(const void* bytes, std::size_t size, std::string name = "Memory") {
    Source s(Kind::kMemory, std::move(name));
    s.bytes_ = static_cast<const std::uint8_t*>(bytes);
    s.size_ = size;
    return s;
  }
  static Source FromReader(Reader& reader, std::string name = "Memory") {
    Source s(Kind::kReader, std::move(name));
    s.reader_ = &reader;
    return s;
  }

  const std::string& name() const { return name_; }
  bool isFile() const { return kind_ == Kind::kFile; }
  const std::uint8_t* bytes() const { return bytes_; }  // a memory input's, else null
  std::size_t size() const { return size_; }
  Reader* reader() const { return reader_; }  // a reader input's, else null

 private:
  enum class Kind { kFile, kMemory, kReader };
  Source(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

  Kind kind_;
  std::string name_;
  const std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  Reader* reader_ = nullptr;
};

// Identifies the file without loading it. Fails when the file cannot be asked (no module, a
// file that cannot be opened) or is not one that loads; `info` is filled in either case
// (status then says what the module answered). A name is bytes: any name the system takes
// works, UTF-8 or not.
RUDUZU_API Result Identify(const std::string& path, const Options& options, Info* info);
// The same for any input: a file, bytes in memory or a reader (Source).
RUDUZU_API Result Identify(const Source& input, const Options& options, Info* info);
// The same, filling `images` (may be null) when Options::resolution is kNativeResolution.
RUDUZU_API Result Identify(const Source& input, const Options& options, Info* info,
                           PageImages* images);

// One JSON object on one line, without its line end, exactly as `ruduzu info --json` prints
// it: {"file":...,"status":N,"format":N,"width":N,...}. Fields that have nothing to say
// (no DSC comment, no sections, no warnings, no error) are left out.
RUDUZU_API std::string InfoJson(const Info& info);
// The same with the page's images when they were looked for: "images":[{"width":N,
// "height":N,"bits":N,"colour":N},...], "imagesFound":N when more were drawn than listed,
// and "resolution":{"x":X,"y":Y} for a rendered page.
RUDUZU_API std::string InfoJson(const Info& info, const PageImages& images);

// The pixels a load delivers: 8 bits a sample, `channels` samples a pixel (1 grey, 3 RGB,
// 4 RGBA when Options::keepAlpha asks for the fourth byte of 32-bit pixels).
struct ImageShape {
  int width = 0;
  int height = 0;
  int channels = 0;

  std::size_t rowBytes() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  }
};

// Where a load puts its rows. Begin comes once, before any row; Row once for each row, top
// row first (index 0 first), with rowBytes() bytes valid until it returns; End after the last
// row. A failure answered by any of them stops the load, and the load answers it. The
// calls come on the loading thread; nothing thrown out of them escapes the load (a throw
// becomes a failure).
class RUDUZU_API RowSink {
 public:
  virtual ~RowSink() = default;
  virtual Result Begin(const ImageShape& shape) = 0;
  virtual Result Row(int index, const std::uint8_t* pixels) = 0;
  virtual Result End() { return {}; }
};

// Identifies and loads the file, streaming its rows to `sink`: memory stays bounded by a few
// rows, whatever the height. Rows handed to the sink are never taken back: a road that fails
// after its first row (hex data that stops in a later row) fails the call, where LoadToFile,
// whose output is pending until complete, discards them and renders the PostScript instead.
RUDUZU_API Result Load(const std::string& path, const Options& options, RowSink& sink);
// The same for any input (Source): identified once, loaded from the same open.
RUDUZU_API Result Load(const Source& input, const Options& options, RowSink& sink);

// A whole image in memory, rows top first, each rowBytes() long, no padding.
struct Image {
  ImageShape shape;
  std::vector<std::uint8_t> pixels;
};

// Loads the whole image into `image` (emptied on failure).
RUDUZU_API Result Load(const std::string& path, const Options& options, Image* image);
RUDUZU_API Result Load(const Source& input, const Options& options, Image* image);

// Loads the file and writes its image as a raster file: `format` "png", "jpeg", "tiff",
// "pgm", "ppm" or "pbm", or empty to choose by the output's extension. An output of "-" is
// standard output (a format must then be given). The output appears only when
// complete (written under a temporary name next to it, then renamed); on failure an earlier file of
// that name stays as it was. An output naming the input is refused.
RUDUZU_API Result LoadToFile(const std::string& path, const std::string& output,
                             const Options& options, const std::string& format = {});
// The same for any input (Source); an input in memory or behind a reader has no file that
// the output could name, so it is never refused as the output.
RUDUZU_API Result LoadToFile(const Source& input, const std::string& output, const Options& options,
                             const std::string& format = {});
// What a LoadToFile did besides its result, for a caller that reports each load.
struct LoadReport {
  // The road that gave the image, or the last one tried when the load failed, in Info::road's
  // words; empty when none was (the input could not be identified).
  std::string road;
};
// The same, filling `report` (may be null).
RUDUZU_API Result LoadToFile(const Source& input, const std::string& output, const Options& options,
                             const std::string& format, LoadReport* report);

// A caller's writer: where LoadToWriter puts a raster file's bytes, in order, each once (it
// is never asked to go back: TIFF, whose writer does, is gathered in an unnamed temporary
// file first and then handed over). Calls come one at a time, on the calling thread or on a
// thread of the library's own (a large image's bytes are written while the next rows load),
// always before the call that was given the writer returns; anything thrown out of them
// becomes a write failure.
class RUDUZU_API Writer {
 public:
  virtual ~Writer() = default;
  // Takes the next `count` bytes. A failure stops the load, which answers it: as it is when
  // it has a reason, else as the format's writer words a write that did not land.
  virtual Result Write(const std::uint8_t* bytes, std::size_t count) = 0;
  // Once, after the last byte of a complete output; a failure here is the load's answer.
  virtual Result Finish() { return {}; }
};

// Loads the input and writes its image as a raster file in `format` ("png", "jpeg", "tiff",
// "pgm", "ppm" or "pbm"; it must be given) to `output`, the way LoadToFile writes a file.
// Rows stream to the writer as they load, so memory stays bounded by a few rows; on failure
// the writer may have taken the first part of the file (nothing marks it: the result says).
RUDUZU_API Result LoadToWriter(const Source& input, Writer& output, const Options& options,
                               const std::string& format);

// Told of the rows as LoadToFile or LoadToWriter writes them, for a caller that shows a
// load's progress. Rows comes on the loading thread after each row reaches the output,
// `rows` of `height` (a road that starts again after a failed one counts from its own first
// row). A failure it answers stops the load, which answers it: no fallback road is tried
// after it, and a named output does not appear. Anything thrown out of it becomes a failure.
class RUDUZU_API LoadProgress {
 public:
  virtual ~LoadProgress() = default;
  virtual Result Rows(int rows, int height) = 0;
};
// LoadToFile and LoadToWriter, telling `progress` of the rows.
RUDUZU_API Result LoadToFile(const Source& input, const std::string& output, const Options& options,
                             const std::string& format, LoadReport* report, LoadProgress& progress);
RUDUZU_API Result LoadToWriter(const Source& input, Writer& output, const Options& options,
                               const std::string& format, LoadProgress& progress);

// Pixels for saving: `channels` 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA), 8 bits a
// sample, `stride` bytes from one row's start to the next (0: width x channels).
struct ImageView {
  int width = 0;
  int height = 0;
  int channels = 1;
  const std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
};

// Saves the image as an 8-bit grey EPS file: colour becomes grey by Rec. 601 luma and
// transparency is composited over white. The output appears only when complete.
RUDUZU_API Result Save(const ImageView& image, const std::string& output);
// The same, stopped by the options' cancel; with options.colour, an image of 3 or 4 channels
// is written as 24-bit colour (over white) instead; options.preview as SaveFile takes it (the
// other options do not apply).
RUDUZU_API Result Save(const ImageView& image, const std::string& output, const Options& options);
// The same, the EPS file's bytes handed to `output` (a Writer, as LoadToWriter's) once the
// file is complete, then its Finish: a save that fails before then writes nothing, and a
// writer's refusal is the answer. The file is made in a private temporary file first (the
// module writes files by name), on the calling thread.
RUDUZU_API Result Save(const ImageView& image, Writer& output, const Options& options);

// Reads a PNG, netpbm, JPEG or TIFF image file (told apart by its first bytes) and saves it
// as EPS, as
// `ruduzu save` does. `precisionReduced` (may be null) tells that samples of more than
// 8 bits were scaled down.
// An output of "-" is standard output.
RUDUZU_API Result SaveFile(const std::string& input, const std::string& output,
                           bool* precisionReduced = nullptr);
// The same with the options' pixel budget, save input and TIFF time limits, warnings, cancel,
// colour (a colour image kept as 24-bit colour) and preview (the others do not apply to
// saving); a limit or preview out of its range is kStatusInvalidParameter.
RUDUZU_API Result SaveFile(const std::string& input, const std::string& output,
                           const Options& options, bool* precisionReduced = nullptr);

// The memory all of this process's renderers (Ghostscript) may use together, `jobs` of them
// at once: each gets share / jobs of address space (at most 4 GiB; `share` 0: half the
// machine's memory). Returns how many jobs the share allows (fewer than `jobs` when each
// cannot have 640 MiB). Each renderer's part becomes the process's default for calls whose
// Options::rendererMemory is 0, from the next call on; it may be called at any time, from any
// thread. The ruduzu tool does so from --memory-limit.
RUDUZU_API int ShareRendererMemory(std::uint64_t share, int jobs);

// Standard input, read whole into memory. While it lives, on the thread that made it, the
// path StandardInput::kPath names its bytes for Identify, Load, LoadToFile and SaveFile: the
// kernel serves them as the memory file "Memory", the way the toolkit passes data that has no
// file, so every road works on a pipe. More than `limit` bytes (at most 4 GiB - 1) is
// refused, never cut: status() then says so. One at a time a thread.
class RUDUZU_API StandardInput {
 public:
  static constexpr const char* kPath = "Memory";
  static constexpr std::uint64_t kDefaultLimit = std::uint64_t{256} << 20;  // 256 MiB

  // Its refusal names the stdin limit setting as `spelling` spells it.
  explicit StandardInput(std::uint64_t limit = kDefaultLimit, SettingSpelling spelling = nullptr);
  ~StandardInput();
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;

  // Success once the bytes are read and served.
  const Result& status() const { return status_; }
  std::size_t size() const { return bytes_.size(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  // The bytes as an input for the calls that take a Source, named `name` (`-` for the
  // ruduzu tool); valid while this object lives.
  Source source(std::string name = kPath) const {
    return Source::Memory(bytes_.data(), bytes_.size(), std::move(name));
  }

 private:
  std::vector<std::uint8_t> bytes_;
  Result status_;
  void* memoryInput_ = nullptr;  // the host's, while the bytes are served
};

// Raster formats by name: the format's own name ("png", "jpeg", "tiff", "pgm", "ppm" or
// "pbm") for a name LoadToFile takes ("jpg" and "tif" too, in any case), or "" for none.
RUDUZU_API std::string RasterFormatNamed(const std::string& name);
// The format an output's extension asks for (.png .jpg .jpeg .tif .tiff .pgm .ppm .pbm, in
// any case), or "".
RUDUZU_API std::string RasterFormatOfPath(const std::string& path);
// The extension outputs of the format take ("jpg" for "jpeg", "tif" for "tiff"), or "".
RUDUZU_API std::string RasterFormatExtension(const std::string& format);

// What a file's first bytes say it is.
enum class FileKind {
  kOther,        // anything else, and what is not a regular file or cannot be read
  kBinaryEps,    // the binary EPS header's signature
  kPostScript,   // "%!": EPS or PostScript text
  kRasterImage,  // a PNG, JPEG, TIFF or netpbm image (one that SaveFile reads)
};

// What the first `count` bytes of a file say (8 are enough; fewer may say less).
RUDUZU_API FileKind KindOfStart(const std::uint8_t* start, std::size_t count);

// Reads at most the first 8 bytes of a regular file. A FIFO, socket or device is never
// opened, nor waited for: it is kOther.
RUDUZU_API FileKind KindOfFile(const std::string& path);

// A path, and what became of it.
struct PathResult {
  std::string path;
  Result result;
};

// The files below `folder`, at any depth, that KindOfFile tells as other than kOther, in
// name order (as bytes): what `ruduzu convert -r` takes. Links to folders are not followed;
// links to files are taken. Each folder that cannot be read whole (unreadable, gone while
// walked, a path too long for the system, or a folder holding it again: a loop) is appended
// to `failures` (may be null) with its reason, and the walk goes on with the rest.
RUDUZU_API std::vector<std::string> FilesBelow(const std::string& folder,
                                               std::vector<PathResult>* failures);

// The text safe to print on a terminal: control characters (C0, DEL and C1, which start
// escape sequences) as \n, \r, \t or \xHH (\u0080 to \u009F for C1), bytes that are not
// valid UTF-8 as \xHH; everything else unchanged.
RUDUZU_API std::string EscapeForTerminal(const std::string& text);
// The text as a JSON string literal, quotes included, as InfoJson writes its texts: bytes
// that are not valid UTF-8 come out as U+FFFD, so the output is always valid UTF-8 JSON.
RUDUZU_API std::string JsonString(const std::string& text);

// For a program that owns its process, as the ruduzu tool: what an interrupt leaves behind
// is nothing. SIGINT, SIGTERM and SIGHUP are taken by a thread of their own, which ends every
// child process (the renderers), removes the pending outputs and the run's folder, and ends
// the process by the same signal. With runFolder, first makes the run's folder (mode 0700,
// in $TMPDIR or /tmp), which holds the renderers' private folders, and points TMPDIR at it.
// Call it from main() before any other thread starts. False when the folder cannot be made.
RUDUZU_API bool HandleInterrupts(bool runFolder = true);
// Makes the run's folder now, once, for a run that learns only later that it may render:
// call it while no other thread reads the environment.
RUDUZU_API bool MakeRunFolder();
// For a run that learns only at its load whether it renders (the ruduzu tool's load): from
// now on a load whose road may start a renderer or a player first makes the run's folder
// (as MakeRunFolder), and a load of a hex image makes none. The process's loads must then run
// on the thread that called this while no other thread reads the environment.
RUDUZU_API void MakeRunFolderWhenNeeded();

// For a program that owns its process, first thing in main(): opens /dev/null on each of
// descriptors 0, 1 and 2 that is closed, so that no file opened later takes one's place (a
// temporary file that took descriptor 1 would receive the program's own output). It is
// opened the other way round (descriptor 0 for writing, 1 and 2 for reading), so that using
// one still fails as on the closed descriptor. Which were closed is remembered: standard
// input and output then fail with that reason (CheckStandardInput, CheckStandardOutput,
// StandardInput, outputs named "-").
RUDUZU_API void OpenClosedStandardStreams();
// Success, or "standard input is closed" (kStatusFileRead) when descriptor 0 was closed at
// start-up (OpenClosedStandardStreams) or is closed now.
RUDUZU_API Result CheckStandardInput();
// Success, or "standard output is closed" (kStatusFileWrite) when descriptor 1 was closed at
// start-up or is closed now.
RUDUZU_API Result CheckStandardOutput();

// What this process's loads run on, as `ruduzu version` reports it.
struct Components {
  Result module;           // loading the EPS module
  std::string modulePath;  // where it was loaded from
  Result imageLibraries;   // loading the image readers and writers
  // "libpng 1.6.39\nlibtiff 4.5.0\n..." : one library a line.
  std::string imageLibraryVersions;
  // The confinement program found around the renderers, or empty when there is none.
  std::string confinement;
  // When there is none, why, in words for a user ("bubblewrap is not installed: ...").
  std::string confinementAbsence;
};

// Loads the EPS module and the image libraries (when not yet loaded) and says what it found.
RUDUZU_API Components FindComponents();

// Wall-clock seconds of a road, of reading one save input, and the renderer's folder budget
// in bytes, as a user may set them in the environment.
inline constexpr const char* kPostScriptSecondsVariable = "RUDUZU_POSTSCRIPT_SECONDS";
inline constexpr const char* kTiffSecondsVariable = "RUDUZU_TIFF_SECONDS";
inline constexpr const char* kWmfSecondsVariable = "RUDUZU_WMF_SECONDS";
inline constexpr const char* kSaveInputSecondsVariable = "RUDUZU_SAVE_INPUT_SECONDS";
inline constexpr const char* kRendererFolderVariable = "RUDUZU_RENDERER_FOLDER_BYTES";

// Options whose limits are those variables' values, each a whole number within its setting's
// range (any other value leaves the default); read on the first call only (thread-safe). The
// library itself reads none of them: the ruduzu tool and the Python module start their
// options from these, and a program of yours may too.
RUDUZU_API const Options& EnvironmentDefaults();

// The library's version, "MAJOR.MINOR.PATCH".
RUDUZU_API const char* Version();

}  // namespace ruduzu

#endif  // RUDUZU_PUBLIC_RUDUZU_H
