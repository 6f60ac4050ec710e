// Descriptors 0, 1 and 2 kept taken: a program started with one of them closed would have the
// next file it opens take its place, and write its standard output (or error) into that file.
// Opened on /dev/null when closed, the other way round (standard input for writing, standard
// output and error for reading), so that using one still fails as on a closed descriptor, and
// remembered, so that an output to a standard stream that was closed fails with that reason
// instead of vanishing into /dev/null.
#ifndef RUDUZU_STANDARD_DESCRIPTORS_H
#define RUDUZU_STANDARD_DESCRIPTORS_H

#include "base/host_result.h"

namespace host {

// Opens /dev/null on each of descriptors 0 to 2 that is closed (0 for reading, 1 and 2 for
// writing) and remembers which were. For main(), before anything else opens a file.
void OpenClosedStandardDescriptors();

// REASON_STANDARD_INPUT_CLOSED when descriptor 0 was closed at start-up or is closed now.
HostResult CheckStandardInput();
// REASON_STANDARD_OUTPUT_CLOSED when descriptor 1 was closed at start-up or is closed now.
HostResult CheckStandardOutput();

}  // namespace host

#endif  // RUDUZU_STANDARD_DESCRIPTORS_H
