// Inputs that are not regular files: a FIFO, a socket or a device would make the tool wait
// for ever (a FIFO with no writer never opens) or read without end, so they are refused
// before anything opens them. The standard input stays usable, by `-` or any name of it.
#ifndef RUDUZU_INPUT_KIND_H
#define RUDUZU_INPUT_KIND_H

#include <string>

#include "base/host_result.h"

namespace host {

// REASON_NOT_REGULAR_FILE, naming the kind, for a FIFO, socket or device that is not the
// process's standard input; success for `-`, regular files, directories and names that do
// not exist (the open that follows says what is wrong with those).
HostResult RefuseSpecialFile(const std::string& path);

}  // namespace host

#endif  // RUDUZU_INPUT_KIND_H
