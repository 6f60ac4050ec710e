// The outcome of a host operation: a status code of the host's list and, on failure, a
// short English message for the user.
#ifndef RUDUZU_HOST_RESULT_H
#define RUDUZU_HOST_RESULT_H

#include <cstdint>
#include <string>
#include <utility>

#include "host_status.h"

namespace host {

struct HostResult {
  std::int32_t status = STATUS_SUCCESS;
  std::string message;  // empty: the status text says enough

  bool ok() const { return status == STATUS_SUCCESS; }
  static HostResult Success() { return {}; }
  static HostResult Failure(std::int32_t status, std::string message = {}) {
    return {status, std::move(message)};
  }
};

// "status -7 (STATUS_FILE_READ)", and ": message" when there is one.
std::string DescribeResult(const HostResult& result);

}  // namespace host

#endif  // RUDUZU_HOST_RESULT_H
