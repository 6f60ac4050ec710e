// The input of one identification and load: a file by path, this thread's standard input
// (the name "Memory", as the kernel serves it), or a source the caller gives (bytes in
// memory, a caller's reader). It is opened once, when identification asks for it, and then
// served to every open of its name through the kernel (ServedInput) until it goes, so that
// the module, the siblings and the host's own reads all share that one open.
#ifndef RUDUZU_ROAD_INPUT_H
#define RUDUZU_ROAD_INPUT_H

#include <memory>
#include <string>

#include "base/host_result.h"
#include "system/input_source.h"
#include "system/served_input.h"

namespace host {

class RoadInput {
 public:
  // The file at `path`; "Memory" names this thread's MemoryInput while there is one.
  explicit RoadInput(std::string path);
  // The caller's source (which must outlive this object), under the kernel's name for data
  // that has no file, "Memory".
  explicit RoadInput(InputSource& source);
  RoadInput(const RoadInput&) = delete;
  RoadInput& operator=(const RoadInput&) = delete;

  // The name the module and the siblings open.
  const std::string& path() const { return path_; }
  // True for a file named by the caller (not memory, not a caller's source).
  bool isFile() const { return given_ == nullptr && !memory_; }

  // Opens the input, once, and serves it under `name` on the calling thread from then on
  // (the thread every later call must come on). Fails as opening the file fails; a file
  // that cannot be read by position (a device) is left to the kernel to open by name.
  HostResult Serve(const std::u16string& name);

 private:
  std::string path_;
  InputSource* given_ = nullptr;
  bool memory_ = false;  // the thread's MemoryInput, found when served
  bool opened_ = false;
  std::unique_ptr<InputSource> owned_;
  std::unique_ptr<ServedInput> served_;  // destroyed first
};

}  // namespace host

#endif  // RUDUZU_ROAD_INPUT_H
