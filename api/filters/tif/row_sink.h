// Hands decoded rows to the host's row callback, top row first, with the row flags.
#ifndef VUZARI_ROW_SINK_H
#define VUZARI_ROW_SINK_H

#include <cstdint>

#include "host_records.h"

namespace vuzari {

class RowSink {
 public:
  RowSink(LoadRequest* request, std::uint32_t height) : request_(request), height_(height) {}

  // The callback's result: 1 lets the load go on, anything else ends it.
  std::int32_t Deliver(std::uint8_t* row, std::uint32_t index) const {
    std::uint32_t flags = ROW_FLAG_DATA | ROW_FLAG_WHOLE_ROW;
    if (index == 0) flags |= ROW_FLAG_FIRST_ROW;
    if (index + 1 == height_) flags |= ROW_FLAG_LAST_ROW;
    return request_->rowCallback(request_->info, request_->bitmap, row, flags,
                                 static_cast<std::int32_t>(index), 1, request_->userData);
  }

 private:
  LoadRequest* request_;
  std::uint32_t height_;
};

}  // namespace vuzari

#endif  // VUZARI_ROW_SINK_H
