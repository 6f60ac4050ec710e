// Output that appears under its final name only when complete: the bytes go to a temporary
// file next to the target, renamed over the target by Commit(). A file never committed is
// removed, so a failed conversion leaves no truncated output posing as a good one.
#ifndef RUDUZU_OUTPUT_FILE_H
#define RUDUZU_OUTPUT_FILE_H

#include <cstdio>
#include <string>

#include "host_result.h"

namespace host {

class PendingOutput {
 public:
  PendingOutput() = default;
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Creates the temporary file in the target's directory (permissions as a new file's,
  // under the umask). The target itself is not touched yet.
  HostResult Create(const std::string& target);

  const std::string& temporaryPath() const { return temporary_; }
  const std::string& targetPath() const { return target_; }

  // The temporary file as a stream, for writers of the host's own; null before Create().
  std::FILE* stream() const { return stream_; }
  // Closes the stream, so that another writer (the EPS module) may write by name.
  HostResult CloseStream();

  // Flushes and closes, then renames the temporary file to the target.
  HostResult Commit();
  // Removes the temporary file (also done by the destructor when not committed).
  void Discard();

 private:
  std::string target_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  int signalSlot_ = -1;  // where the signal handler finds the temporary name
};

// Makes SIGINT, SIGTERM and SIGHUP remove every pending temporary file before the process
// ends by the signal, so an interrupted run leaves no stray part files. For main() only.
void RemovePendingOutputsOnSignal();

// True when both paths name the same existing file (same device and inode).
bool SameExistingFile(const std::string& a, const std::string& b);

}  // namespace host

#endif  // RUDUZU_OUTPUT_FILE_H
