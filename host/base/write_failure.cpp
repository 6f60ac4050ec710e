// Output failures in the system's words, with the output's folder.
#include "base/write_failure.h"

#include <cstring>
#include <filesystem>
#include <utility>

#include "write_failure_reasons.h"

namespace host {
namespace {

// The reasons whose last detail is the output's folder, and their details before it.
bool NamesAFolder(HostReason reason, std::size_t* detailsBefore) {
  switch (reason) {
    case REASON_WRITE_ERROR:
      *detailsBefore = 1;  // the system's words
      return true;
    case REASON_NO_SPACE:
    case REASON_QUOTA_EXCEEDED:
    case REASON_READ_ONLY_FILE_SYSTEM:
    case REASON_FILE_TOO_LARGE:
    case REASON_CREATE_NO_SPACE:
    case REASON_CREATE_QUOTA_EXCEEDED:
    case REASON_CREATE_READ_ONLY:
      *detailsBefore = 0;
      return true;
    default:
      return false;
  }
}

// Because is not used here since the folder is still unknown: until NameOutputFolder adds it, the
// message shows "?" in its place. REASON_WRITE_ERROR carries one detail, the strerror text, which
// matches the count NamesAFolder gives for it.
HostResult Unnamed(HostReason reason, int error) {
  HostResult r;
  r.status = ReasonStatus(reason);
  r.reason = reason;
  if (reason == REASON_WRITE_ERROR) r.details.push_back(std::strerror(error));
  r.message = FormatReason(reason, r.details);
  return r;
}

}  // namespace

HostResult SystemWriteFailure(int error, const std::string& words) {
  const HostReason reason = WriteFailureReason(error);
  if (reason == REASON_NONE) return HostResult::Failure(STATUS_FILE_WRITE, words);
  return Unnamed(reason, error);
}

HostResult StreamWriteFailure(const std::FILE* stream, int error, const std::string& words) {
  // fileno gives -1 for a stream without a descriptor, such as one over memory. The error is then
  // passed on as 0, so a leftover errno is not reported as the system's answer.
  const bool onDescriptor = stream != nullptr && ::fileno(const_cast<std::FILE*>(stream)) >= 0;
  return SystemWriteFailure(onDescriptor ? error : 0, words);
}

HostResult SystemCreateFailure(int error, const std::string& words) {
  const HostReason reason = CreateFailureReason(error);
  if (reason == REASON_NONE) return HostResult::Failure(STATUS_FILE_CREATE, words);
  return Unnamed(reason, error);
}

HostResult NameOutputFolder(HostResult result, const std::string& folder) {
  std::size_t before = 0;
  // The number of details tells whether the folder is already there: REASON_NO_SPACE with none
  // gets it, with one it is returned as it is. A second call therefore adds nothing.
  if (!NamesAFolder(result.reason, &before) || result.details.size() != before) return result;
  std::vector<std::string> details = std::move(result.details);
  details.push_back(folder);
  // Rebuilding through Because fills the message again from the complete details. It starts a
  // fresh result, so the warnings have to be moved across afterwards.
  HostResult named = HostResult::Because(result.reason, std::move(details));
  named.warnings = std::move(result.warnings);
  return named;
}

std::string OutputFolderOf(const std::string& output) {
  if (output == "-") return "standard output";
  const std::filesystem::path parent = std::filesystem::path(output).parent_path();
  // "out.eps" has an empty parent and gives ".", while "a/out.eps" gives "a".
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace host
