// The diagnostic source-file argument of the module's allocations and releases: the
// module's own name, whichever of its files the call stands in.
#ifndef RUDUZU_EPS_SOURCE_H
#define RUDUZU_EPS_SOURCE_H

namespace eps {

inline constexpr const char* kSourceFile = "api/filters/eps/common/eps";

}  // namespace eps

#endif  // RUDUZU_EPS_SOURCE_H
