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
    return request_->rowCallback(request_->info, request_->bitmap, row, RowFlags(index, height_),
                                 static_cast<std::int32_t>(index), 1, request_->userData);
  }

 private:
  LoadRequest* request_;
  std::uint32_t height_;
};

}  // namespace vuzari

#endif  // VUZARI_ROW_SINK_H
