// The version of the ruduzu tool and of the module it is built with.
#ifndef RUDUZU_TOOL_VERSION_H
#define RUDUZU_TOOL_VERSION_H

namespace cli {

#ifdef RUDUZU_VERSION
inline constexpr const char* kToolVersion = RUDUZU_VERSION;
#else
inline constexpr const char* kToolVersion = "0.1.0";
#endif

}  // namespace cli

#endif  // RUDUZU_TOOL_VERSION_H
