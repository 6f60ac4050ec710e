// One input opened once and handed down: while a ServedInput lives, every open of the
// input's name for reading through the kernel on this thread (the host's own, the module's,
// a sibling's) reads the same InputSource through a cursor of its own, so the file behind it
// is opened by the system once. It is a routine table installed as the table serving every
// open (V_SwapIORoutines), the contract's own way for a host to say what a name opens: the
// module and the siblings see a file opened by name, read and sought as any other. Every
// other name, mode and handle goes to the table that served before.
#ifndef RUDUZU_SERVED_INPUT_H
#define RUDUZU_SERVED_INPUT_H

#include <string>

#include "host_records.h"
#include "system/input_source.h"

namespace host {

struct ServedState;

class ServedInput {
 public:
  // Serves `source` (which must outlive this object) under `name` on the calling thread.
  // Tables installed over it later (a section window) must be removed first; files still
  // open on it when it goes read as failing from then on.
  ServedInput(const std::u16string& name, InputSource& source);
  ~ServedInput();
  ServedInput(const ServedInput&) = delete;
  ServedInput& operator=(const ServedInput&) = delete;

 private:
  ServedState* state_;       // shared with the cursors still open
  IORoutineTable exchange_;  // ours until the exchange, then the table it replaced
};

}  // namespace host

#endif  // RUDUZU_SERVED_INPUT_H
