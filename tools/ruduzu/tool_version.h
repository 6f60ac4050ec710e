// The versions of the ruduzu tool (the module and kernel are built with it) and of the
// libraries as the build found them.
#ifndef RUDUZU_TOOL_VERSION_H
#define RUDUZU_TOOL_VERSION_H

namespace cli {

#ifdef RUDUZU_VERSION
inline constexpr const char* kToolVersion = RUDUZU_VERSION;
#else
inline constexpr const char* kToolVersion = "0.1.0";
#endif

// The libwmf the WMF sibling is built with, as its build found it.
#ifdef RUDUZU_WMF_VERSION
inline constexpr const char* kWmfVersion = RUDUZU_WMF_VERSION;
#else
inline constexpr const char* kWmfVersion = "not built";
#endif

}  // namespace cli

#endif  // RUDUZU_TOOL_VERSION_H
