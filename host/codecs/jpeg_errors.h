// libjpeg's error road, shared by the host's JPEG reader and writer: error_exit must not
// return, so it longjmps back into JpegGuarded(), whose frame holds no object with a
// destructor. The message is kept for the status text.
#ifndef RUDUZU_HOST_JPEG_ERRORS_H
#define RUDUZU_HOST_JPEG_ERRORS_H

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

#include "base/host_result.h"

namespace host {

// Given to libjpeg as its error manager (the first member, so the codec's err finds it).
struct JpegErrorTrap {
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = "error";

  // Points the codec's errors here.
  void Install(j_common_ptr codec) {
    codec->err = jpeg_std_error(&manager);
    manager.error_exit = &OnError;
    manager.output_message = &OnMessage;
  }
  static void OnError(j_common_ptr codec) {
    auto* trap = reinterpret_cast<JpegErrorTrap*>(codec->err);
    codec->err->format_message(codec, trap->message);
    std::longjmp(trap->jump, 1);
  }
  static void OnMessage(j_common_ptr) {}
};

// Runs `action` (calls into libjpeg); an error raised there answers `status` with libjpeg's
// message.
template <typename Action>
HostResult JpegGuarded(JpegErrorTrap& trap, std::int32_t status, const Action& action) {
  if (setjmp(trap.jump) != 0) {
    return HostResult::Failure(status, "libjpeg: " + std::string(trap.message));
  }
  action();
  return HostResult::Success();
}

}  // namespace host

#endif  // RUDUZU_HOST_JPEG_ERRORS_H
