// How a host result reads on the command line.
#include "host_result.h"

namespace host {

std::string DescribeResult(const HostResult& result) {
  const char* name = StatusName(result.status);
  std::string text = "status " + std::to_string(result.status) + " (" +
                     (name != nullptr ? name : "unknown status") + ")";
  if (!result.message.empty()) text += ": " + result.message;
  return text;
}

}  // namespace host
