// The input of one identification and load: a file by path, this thread's standard input
// (the path "Memory" while a MemoryInput lives), or a source the caller gives (bytes in
// memory, a caller's reader). It is opened once, when identification asks for it, and then
// served to every open of its name through the kernel (ServedInput) until it goes, so that
// the module, the siblings and the host's own reads all share that one open.
//
// The name handed to the module is never "Memory": the module hands a binary EPS file's
// PostScript section to the PostScript sibling as the kernel's memory file of that name,
// which a served "Memory" would hide. Inputs that are no file go by kServedMemoryName, and a
// file whose path is "Memory" by "./Memory", the same file.
#ifndef RUDUZU_ROAD_INPUT_H
#define RUDUZU_ROAD_INPUT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/host_result.h"
#include "system/input_source.h"
#include "system/served_input.h"
#include "system/standard_streams.h"

namespace host {

// Files this large are opened again for their load (RoadInput::PrepareForLoad): the kernel
// reads ahead only with this much of a file left to read.
inline constexpr std::uint64_t kReadAheadFileBytes = std::uint64_t{4} << 20;

// The name under which an input that is no file is served.
inline constexpr const char* kServedMemoryName = "Memory input";

// How an input is read before its road is chosen.
struct InputReading {
  // Take the input as it is: no inflating, no prefix skipped before the PostScript.
  bool strict = false;
  // The most bytes gzip input may inflate to (as standard input is bounded).
  std::uint64_t inflateLimit = kDefaultStandardInputLimit;
};

class RoadInput {
 public:
  // The file at `path`; "Memory" names this thread's MemoryInput while there is one (it must
  // then outlive this object).
  explicit RoadInput(std::string path);
  // The caller's source (which must outlive this object), under the kernel's name for data
  // that has no file, "Memory".
  explicit RoadInput(InputSource& source);
  RoadInput(const RoadInput&) = delete;
  RoadInput& operator=(const RoadInput&) = delete;

  // The path the caller gave, for what is said about the file.
  const std::string& path() const { return path_; }
  // The name the module and the siblings open.
  const std::string& moduleName() const { return moduleName_; }
  // True for a file named by the caller (not memory, not a caller's source).
  bool isFile() const { return given_ == nullptr && piped_ == nullptr; }

  // Opens the input, once, and serves it under `name` on the calling thread from then on
  // (the thread every later call must come on). Fails as opening the file fails; a file
  // that cannot be read by position (a device) is left to the kernel to open by name.
  // Unless reading.strict: gzip input is inflated into memory and served so (compressed()
  // says "gzip"), and text whose PostScript begins past a prefix an interpreter passes over
  // (formats::FindPostScriptStart) is served from that start on (skipped() names it); a
  // file with no "%!" line whose name and first bytes say PostScript (headerless_program.h)
  // is served as it is, and headerless() says so.
  HostResult Serve(const std::u16string& name, const InputReading& reading = {});

  // "gzip" when the input was inflated, else empty.
  const std::string& compressed() const { return compressed_; }
  // What the served PostScript leaves out or differs in, in words; empty when nothing.
  const std::string& skipped() const { return skipped_; }
  // True for a file taken as PostScript though it has no "%!" line.
  bool headerless() const { return headerless_; }

  // Before the load of an identified input: a file of kReadAheadFileBytes or more stops being
  // served, so that the load's opens reach it through the kernel's own table, whose reads of
  // a large file run ahead on a thread of their own while the module decodes (a load of a
  // 200 MB hex image takes a fifth longer without). Smaller files and inputs that are no
  // file stay served.
  void PrepareForLoad();

 private:
  std::string path_;
  std::string moduleName_;
  InputSource* given_ = nullptr;
  const std::vector<std::uint8_t>* piped_ = nullptr;  // the thread's MemoryInput's bytes
  bool opened_ = false;
  std::unique_ptr<InputSource> owned_;
  bool ownedIsFile_ = false;
  std::vector<std::uint8_t> inflated_;   // gzip input, inflated
  std::unique_ptr<InputSource> held_;    // the inflated bytes' source under a window
  std::unique_ptr<InputSource> window_;  // what is served instead of the input itself
  std::string compressed_;
  std::string skipped_;
  bool headerless_ = false;
  std::unique_ptr<ServedInput> served_;  // destroyed first
};

}  // namespace host

#endif  // RUDUZU_ROAD_INPUT_H
