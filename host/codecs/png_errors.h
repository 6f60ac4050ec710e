// libpng's error road, shared by the host's PNG reader and writer: libpng reports an error
// by longjmp to the last setjmp, so every call into it runs inside PngGuarded(), whose frame
// holds no object with a destructor. The message is kept for the status text.
#ifndef RUDUZU_HOST_PNG_ERRORS_H
#define RUDUZU_HOST_PNG_ERRORS_H

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/host_result.h"

namespace host {

// Given to libpng as its error pointer and error routines.
struct PngErrorTrap {
  char message[200] = "error";

  static void OnError(png_structp png, png_const_charp text) {
    auto* trap = static_cast<PngErrorTrap*>(png_get_error_ptr(png));
    std::snprintf(trap->message, sizeof trap->message, "%s", text);
    png_longjmp(png, 1);
  }
  static void OnWarning(png_structp, png_const_charp) {}
};

// Runs `action` (calls into libpng); an error raised there answers `status`, with the
// message after `prefix`.
template <typename Action>
HostResult PngGuarded(png_structp png, const PngErrorTrap& trap, std::int32_t status,
                      const char* prefix, const Action& action) {
  if (setjmp(png_jmpbuf(png)) != 0) {
    return HostResult::Failure(status, prefix + std::string(trap.message));
  }
  action();
  return HostResult::Success();
}

}  // namespace host

#endif  // RUDUZU_HOST_PNG_ERRORS_H
