// The outcome of a host operation: a status code of the host's list and, on failure, the
// reason (host_reasons.h) and a short English message for the user.
#ifndef RUDUZU_HOST_RESULT_H
#define RUDUZU_HOST_RESULT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host_reasons.h"
#include "host_status.h"

namespace host {

struct HostResult {
  std::int32_t status = STATUS_SUCCESS;
  std::string message;                // empty: the status text says enough
  HostReason reason = REASON_NONE;    // the cause, when it is one of the list
  std::vector<std::string> details;   // the reason's details, as its text takes them
  std::vector<std::string> warnings;  // fallbacks taken on the way, success or not

  bool ok() const { return status == STATUS_SUCCESS; }
  static HostResult Success() { return {}; }
  static HostResult Failure(std::int32_t status, std::string message = {}) {
    return {status, std::move(message), REASON_NONE, {}, {}};
  }
  // The reason's status, with its text filled from the details.
  static HostResult Because(HostReason reason, std::vector<std::string> details = {});
};

// A setting that a message names travels marked, kSettingMark on each side of its neutral
// words, until the public API spells it the caller's way (SpellSettings). Messages and their
// details hold no control bytes otherwise.
inline constexpr char kSettingMark = '\x1e';
std::string MarkSetting(const std::string& setting);

// How a caller spells a setting ("--max-pixels" for "max pixels"); null keeps the words.
using SettingSpelling = std::string (*)(const std::string& setting);
// The text with each marked setting spelled.
std::string SpellSettings(const std::string& text, SettingSpelling spelling);

// A reason's text with each "{}" replaced by the next detail (a missing detail reads "?") and
// each "{setting}" marked (MarkSetting).
std::string FormatReason(HostReason reason, const std::vector<std::string>& details);

// Clears the calling thread's failure note before a filter is called.
void ClearFailureNote();

// What a filter's status means: success, or the failure with the reason that a sibling left
// in the failure note when that reason goes with this status (else the status alone). Clears
// the note.
HostResult FilterResult(std::int32_t status);

// "status -7 (STATUS_FILE_READ): " and the message, or the status's own text when there is
// no message.
std::string DescribeResult(const HostResult& result);

}  // namespace host

#endif  // RUDUZU_HOST_RESULT_H
