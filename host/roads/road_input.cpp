// Opening a load's input once and serving it to the kernel's opens of its name.
#include "roads/road_input.h"

#include "system/standard_streams.h"

namespace host {

RoadInput::RoadInput(std::string path) : path_(std::move(path)) {}

RoadInput::RoadInput(InputSource& source) : path_(kMemoryFileName), given_(&source) {}

HostResult RoadInput::Serve(const std::u16string& name) {
  if (opened_) return HostResult::Success();
  opened_ = true;
  InputSource* source = given_;
  const std::vector<std::uint8_t>* piped =
      given_ == nullptr && path_ == kMemoryFileName ? CurrentMemoryInput() : nullptr;
  if (piped != nullptr) {
    memory_ = true;
    owned_ = std::make_unique<MemorySource>(piped->data(), piped->size());
    source = owned_.get();
  } else if (source == nullptr) {
    std::unique_ptr<FileSource> file;
    const HostResult r = FileSource::Open(path_, &file);
    if (!r.ok() || !file) return r;
    owned_ = std::move(file);
    source = owned_.get();
  }
  served_ = std::make_unique<ServedInput>(name, *source);
  return HostResult::Success();
}

}  // namespace host
