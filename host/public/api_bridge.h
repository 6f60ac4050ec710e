// What the public API's sources share: the public options and results in the host's own
// terms, and back.
#ifndef RUDUZU_API_BRIDGE_H
#define RUDUZU_API_BRIDGE_H

#include "base/host_result.h"
#include "roads/identify.h"
#include "ruduzu/ruduzu.h"

namespace host {

// Success when every option is within its range (0 standing for the default where the
// header says so); otherwise STATUS_INVALID_PARAMETER naming the option.
HostResult CheckOptions(const ruduzu::Options& options);

// The host's settings for the public options (checked by CheckOptions).
LoadSettings ToSettings(const ruduzu::Options& options);

// Appends the warnings where the options ask for them.
void PassWarnings(const ruduzu::Options& options, const std::vector<std::string>& warnings);

// A host result as the API answers it, and back.
ruduzu::Result ToPublic(const HostResult& result);
HostResult FromPublic(const ruduzu::Result& result);

}  // namespace host

#endif  // RUDUZU_API_BRIDGE_H
