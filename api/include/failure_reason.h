// A sibling's side of the failure note: leaves a reason and its details with the kernel for
// the host, and gives back the reason's status, so that a failure reads
// `return ReportFailure(REASON_NO_BOUNDING_BOX);`.
#ifndef RUDUZU_FAILURE_REASON_H
#define RUDUZU_FAILURE_REASON_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "host_reasons.h"
#include "zazuze.h"

// Longest single detail kept, such as a renderer's error line.
inline constexpr std::size_t kMaxReasonDetailText = 200;

// The text as one line of printable bytes: control bytes (and the detail separator) become
// blanks, runs of blanks one blank, both ends trimmed, cut at kMaxReasonDetailText bytes
// (with "..." when cut). Bytes of 0x80 and above pass (UTF-8 stays UTF-8 unless cut inside).
inline std::string CleanReasonDetail(std::string_view text) {
  std::string clean;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool blank = byte <= 0x20 || byte == 0x7F;
    if (blank) {
      if (!clean.empty() && clean.back() != ' ') clean.push_back(' ');
    } else {
      clean.push_back(c);
    }
    if (clean.size() > kMaxReasonDetailText) {
      clean.resize(kMaxReasonDetailText - 3);
      clean += "...";
      return clean;
    }
  }
  while (!clean.empty() && clean.back() == ' ') clean.pop_back();
  return clean;
}

// The details joined as V_SetFailureReason takes them.
inline std::string JoinReasonDetails(std::initializer_list<std::string_view> details) {
  std::string joined;
  bool first = true;
  for (const std::string_view d : details) {
    if (!first) joined.push_back(kReasonDetailSeparator);
    joined += CleanReasonDetail(d);
    first = false;
  }
  return joined;
}

inline std::int32_t ReportFailure(HostReason reason,
                                  std::initializer_list<std::string_view> details = {}) {
  V_SetFailureReason(reason, JoinReasonDetails(details).c_str());
  return ReasonStatus(reason);
}

#endif  // RUDUZU_FAILURE_REASON_H
