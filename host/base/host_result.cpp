// Host results: reasons in words, the failure note siblings leave, the command-line text.
#include "base/host_result.h"

#include <cstring>

#include "zazuze.h"

namespace host {
namespace {

// Statuses that tell their cause without a note.
HostReason ReasonOfStatus(std::int32_t status) {
  switch (status) {
    case STATUS_PDF_FILTER_MISSING:
      return REASON_POSTSCRIPT_FILTER_MISSING;
    case STATUS_TIFF_FILTER_MISSING:
      return REASON_TIFF_FILTER_MISSING;
    case STATUS_WMF_FILTER_MISSING:
      return REASON_WMF_FILTER_MISSING;
    case STATUS_EPS_NO_SECTION:
      return REASON_NO_USABLE_SECTION;
    case STATUS_RENDERER_MISSING:
      return REASON_RENDERER_MISSING;
    case STATUS_CANCELLED:
      return REASON_CANCELLED;
    // REASON_NONE makes FilterResult keep the bare status instead of building a worded reason.
    default:
      return REASON_NONE;
  }
}

}  // namespace

// The name must not contain the mark itself, because SpellSettings ends a name at the next mark it
// finds.
std::string MarkSetting(const std::string& setting) {
  return kSettingMark + setting + kSettingMark;
}

// Replaces each marked name with what the spelling function returns, or with the bare name when
// that function is null. With | as the mark, "raise |max pixels| now" gives at 6 and end 17, and
// the search resumes at 18.
std::string SpellSettings(const std::string& text, SettingSpelling spelling) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(kSettingMark); at != std::string::npos;
       at = text.find(kSettingMark, from)) {
    const std::size_t end = text.find(kSettingMark, at + 1);
    // A mark without a partner ends the search; it is copied unchanged with the rest of the text.
    if (end == std::string::npos) break;
    const std::string setting = text.substr(at + 1, end - at - 1);
    out.append(text, from, at - from);
    out += spelling != nullptr ? spelling(setting) : setting;
    from = end + 1;
  }
  return out.append(text, from, std::string::npos);
}

std::string FormatReason(HostReason reason, const std::vector<std::string>& details) {
  const char* text = ReasonText(reason);
  if (text == nullptr) return {};
  std::string out;
  std::size_t next = 0;
  for (const char* at = text; *at != '\0'; ++at) {
    const char* close = at[0] == '{' ? std::strchr(at, '}') : nullptr;
    // An empty pair takes the next detail in order, or "?" once they run out; a named pair becomes
    // a marked setting. A brace that is never closed is copied as it stands.
    if (close == at + 1) {
      out += next < details.size() ? details[next] : std::string("?");
      ++next;
      ++at;
    } else if (close != nullptr) {
      out += MarkSetting(std::string(at + 1, close));
      at = close;
    } else {
      out.push_back(*at);
    }
  }
  return out;
}

HostResult HostResult::Because(HostReason reason, std::vector<std::string> details) {
  HostResult r;
  r.status = ReasonStatus(reason);
  // The message must be built before the details are moved away below.
  r.message = FormatReason(reason, details);
  r.reason = reason;
  r.details = std::move(details);
  return r;
}

void ClearFailureNote() {
  V_TakeFailureReason(nullptr, 0);
}

HostResult FilterResult(std::int32_t status) {
  char text[kMaxReasonDetailBytes] = {};
  // Taken before the status is looked at, so a successful call also collects its note.
  const std::int32_t reason = V_TakeFailureReason(text, sizeof text);
  if (status == STATUS_SUCCESS) return HostResult::Success();
  // The range is checked before the number is cast to a HostReason, and a note whose status
  // differs from the call's is ignored.
  if (reason <= REASON_NONE || reason >= HOST_REASON_COUNT || ReasonStatus(reason) != status) {
    const HostReason plain = ReasonOfStatus(status);
    return plain != REASON_NONE ? HostResult::Because(plain) : HostResult::Failure(status);
  }
  std::vector<std::string> details;
  const std::string joined = text;
  // Empty text means no details, whereas splitting it would give one empty detail.
  if (!joined.empty()) {
    std::size_t at = 0;
    for (;;) {
      const std::size_t end = joined.find(kReasonDetailSeparator, at);
      details.push_back(joined.substr(at, end == std::string::npos ? end : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  return HostResult::Because(static_cast<HostReason>(reason), std::move(details));
}

// The result's own message wins over the general meaning of the status. Setting marks in the
// message stay in the text.
std::string DescribeResult(const HostResult& result) {
  const char* name = StatusName(result.status);
  std::string text = "status " + std::to_string(result.status) + " (" +
                     (name != nullptr ? name : "unknown status") + ")";
  if (!result.message.empty()) {
    text += ": " + result.message;
  } else if (const char* meaning = StatusText(result.status)) {
    text += ": ";
    text += meaning;
  }
  return text;
}

}  // namespace host
