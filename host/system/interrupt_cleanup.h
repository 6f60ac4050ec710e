// What an interrupted run leaves behind: nothing. For a program such as the ruduzu tool:
// SIGINT, SIGTERM and SIGHUP are taken by a thread of their own (sigwait, so the clean-up
// runs as ordinary code, not inside a signal handler), which cancels every call (no road,
// fallback or commit starts after it), ends every child process and its process group
// (Ghostscript, the WMF player), waits for them and for the calls to end, removes every
// pending output whatever step it is at and the run's folder, and ends the process by the
// same signal (status 128 + its number in a shell). The siblings' private folders are found
// because they live in the run's folder: TMPDIR points there for the rest of the process.
#ifndef RUDUZU_INTERRUPT_CLEANUP_H
#define RUDUZU_INTERRUPT_CLEANUP_H

#include <string>

namespace host {

// Blocks the three signals and starts the thread that waits for them; with runFolder, first
// makes the run's folder (mode 0700, in $TMPDIR or /tmp) and points TMPDIR at it. To be
// called by main() before any other thread exists (threads inherit the blocked signals). The
// folder is removed when the process exits normally. False when the folder cannot be made
// (interrupts then still end children and outputs). Only a run that may render needs the
// folder: making and removing one costs a few milliseconds on some file systems (an ext4
// mounted with discard takes 3 ms to remove a directory).
bool HandleInterrupts(bool runFolder = true);

// Makes the run's folder now, once (mode 0700, in $TMPDIR or /tmp), points TMPDIR at it and
// has it removed at exit: for a run that learns only later that it may render. To be called
// while no thread that reads the environment runs (the interrupt thread does not).
bool MakeRunFolder();

// For a run that learns only at its load whether it renders (the ruduzu tool's load): from
// now on the first NeedRunFolder() makes the run's folder (MakeRunFolder). The process's
// loads must run on the thread that called this, before any other thread reads the
// environment.
void MakeRunFolderWhenNeeded();

// Called by a load whose road may start a renderer or a player: makes the run's folder when
// the process asked for it with MakeRunFolderWhenNeeded, and does nothing otherwise.
void NeedRunFolder();

// The run's folder, or empty before it is made.
const std::string& RunFolder();

}  // namespace host

#endif  // RUDUZU_INTERRUPT_CLEANUP_H
