// Opening a load's input once and serving it to the kernel's opens of its name.
#include "roads/road_input.h"

#include "system/standard_streams.h"

namespace host {

RoadInput::RoadInput(std::string path) : path_(std::move(path)) {
  if (path_ == kMemoryFileName) piped_ = CurrentMemoryInput();
  moduleName_ = piped_ != nullptr          ? kServedMemoryName
                : path_ == kMemoryFileName ? std::string("./") + kMemoryFileName
                                           : path_;
}

RoadInput::RoadInput(InputSource& source)
    : path_(kMemoryFileName), moduleName_(kServedMemoryName), given_(&source) {}

HostResult RoadInput::Serve(const std::u16string& name) {
  if (opened_) return HostResult::Success();
  opened_ = true;
  InputSource* source = given_;
  if (piped_ != nullptr) {
    owned_ = std::make_unique<MemorySource>(piped_->data(), piped_->size());
    source = owned_.get();
  } else if (source == nullptr) {
    std::unique_ptr<FileSource> file;
    const HostResult r = FileSource::Open(path_, &file);
    if (!r.ok() || !file) return r;
    owned_ = std::move(file);
    ownedIsFile_ = true;
    source = owned_.get();
  }
  served_ = std::make_unique<ServedInput>(name, *source);
  return HostResult::Success();
}

void RoadInput::PrepareForLoad() {
  if (!ownedIsFile_ || owned_->Size() < kReadAheadFileBytes) return;
  served_.reset();
  owned_.reset();
  ownedIsFile_ = false;
}

}  // namespace host
