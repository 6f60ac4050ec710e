// Failures of outputs in what the operating system said of them: "no space left on device
// (FOLDER)" rather than "file write failed". The reasons come from write_failure_reasons.h;
// their last detail, the output's folder, is added where the output is known.
#ifndef RUDUZU_WRITE_FAILURE_H
#define RUDUZU_WRITE_FAILURE_H

#include <cstdio>
#include <string>

#include "base/host_result.h"

namespace host {

// A write refused with `error` (errno): its reason, the folder still to be named
// (NameOutputFolder). Without an error number, STATUS_FILE_WRITE with `words`.
HostResult SystemWriteFailure(int error, const std::string& words);
// The same for a write on `stream`, whose error number is `error` only when the stream is on
// a descriptor of the system (a stream over a caller's writer says nothing of the system).
HostResult StreamWriteFailure(const std::FILE* stream, int error, const std::string& words);
// An output that could not be made (its folder, its file) for `error`: its reason where
// there is one (the folder still to be named), else STATUS_FILE_CREATE with `words`.
HostResult SystemCreateFailure(int error, const std::string& words);

// The result with `folder` as the last detail when its reason is one of those above and the
// folder is not named yet; any other result as it is (its warnings kept).
HostResult NameOutputFolder(HostResult result, const std::string& folder);

// The folder an output's reasons name: the output's folder as given ("." for a bare name),
// "standard output" for "-".
std::string OutputFolderOf(const std::string& output);

}  // namespace host

#endif  // RUDUZU_WRITE_FAILURE_H
