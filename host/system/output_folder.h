// The folder an output is written into, opened as a descriptor. Below a root folder (the
// tool's output folder) the folders on the way are entered one at a time from the root's
// descriptor and never through a symbolic link, so whoever may write below the root cannot
// lead an output out of it.
#ifndef RUDUZU_OUTPUT_FOLDER_H
#define RUDUZU_OUTPUT_FOLDER_H

#include <string>

#include "base/host_result.h"

namespace host {

// Opens the folder holding `target`. With `root` empty, by the target's path. Otherwise the
// target must lie below `root` (by their names, made absolute against the working folder):
// `root` is opened by its path (links followed: it is the caller's), then each folder between
// it and the target from the one before, made (mode 0777 under the umask) when missing; a
// symbolic link on the way is refused with REASON_OUTPUT_FOLDER_LINK. On success `*fd` is
// the folder's descriptor (close-on-exec), the caller's to close.
HostResult OpenOutputFolder(const std::string& target, const std::string& root, int* fd);

}  // namespace host

#endif  // RUDUZU_OUTPUT_FOLDER_H
