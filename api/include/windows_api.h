// <windows.h> for the project's Windows sources, without the Windows status macros that
// share names with the host's status codes (STATUS_SUCCESS, STATUS_NO_MEMORY, ...), so that
// it may come before or after the project's headers.
#ifndef RUDUZU_WINDOWS_API_H
#define RUDUZU_WINDOWS_API_H

#if !defined(_WIN32)
#error "windows_api.h is for Windows builds only"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_NO_STATUS
#include <windows.h>
#undef WIN32_NO_STATUS

#endif  // RUDUZU_WINDOWS_API_H
