// The public API's inputs: a caller's bytes and a caller's reader as the host's sources.
#include <exception>

#include "public/api_bridge.h"

namespace host {
namespace {

// A caller's reader, asked for its size once; whatever it throws is a failed read.
class ReaderSource final : public InputSource {
 public:
  explicit ReaderSource(ruduzu::Reader& reader) : reader_(reader) {}

  HostResult AskSize() {
    try {
      size_ = reader_.Size();
      return HostResult::Success();
    } catch (const std::exception& e) {
      return HostResult::Failure(STATUS_FILE_READ, std::string("the reader failed: ") + e.what());
    } catch (...) {
      return HostResult::Failure(STATUS_FILE_READ, "the reader failed");
    }
  }

  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count) override {
    if (offset >= size_) return 0;
    try {
      const std::int64_t got = reader_.ReadAt(offset, buffer, count);
      return got >= 0 && got <= static_cast<std::int64_t>(count) ? got : -1;
    } catch (...) {
      return -1;
    }
  }
  std::uint64_t Size() const override { return size_; }

 private:
  ruduzu::Reader& reader_;
  std::uint64_t size_ = 0;
};

}  // namespace

PublicInput::PublicInput(const ruduzu::Source& source) {
  if (source.isFile()) {
    road_ = std::make_unique<RoadInput>(source.name());
    return;
  }
  if (source.reader() != nullptr) {
    auto reader = std::make_unique<ReaderSource>(*source.reader());
    status_ = reader->AskSize();
    source_ = std::move(reader);
  } else {
    source_ = std::make_unique<MemorySource>(source.bytes(), source.size());
  }
  road_ = std::make_unique<RoadInput>(*source_);
}

PublicInput::~PublicInput() = default;

}  // namespace host
