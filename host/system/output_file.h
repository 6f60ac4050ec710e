// Output that appears under its final name only when complete: the bytes go to a temporary
// file inside a private folder (mode 0700) made next to the target, renamed over the target by
// Commit(). A file never committed is removed, so a failed conversion leaves no truncated
// output posing as a good one. Another user who may write the target's folder can rename or
// replace the private folder's entry there, but never reach inside it: every step after the
// folder is made goes through descriptors held open on it and on the target's folder.
#ifndef RUDUZU_OUTPUT_FILE_H
#define RUDUZU_OUTPUT_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/host_result.h"

namespace host {

class PendingOutput {
 public:
  PendingOutput() = default;
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Makes the private folder in the target's folder and the temporary file in it (permissions
  // as a new file's, under the umask). The target itself is not touched yet. With `root`, the
  // target's folder is entered from that folder without following a link, and made when
  // missing (OpenOutputFolder): nothing below the root leads the output out of it.
  HostResult Create(const std::string& target, const std::string& root = {});
  // For a writer of the host's own, through stream() only: a file with no name in the
  // target's folder (O_TMPFILE), linked to the target's name on Commit() when that name is
  // free, else renamed over it from a private folder made then. Where the system or the file
  // system has no unnamed files, as Create(). temporaryPath() stays empty.
  HostResult CreateUnnamed(const std::string& target, const std::string& root = {});

  // A name that opens the temporary file wherever the private folder has been moved (through
  // the process's descriptor of the folder where the system offers one). Another writer opens
  // it by this name; the kernel's write opens follow no symbolic link at its end.
  const std::string& temporaryPath() const { return temporary_; }
  const std::string& targetPath() const { return target_; }

  // The temporary file as a stream, for writers of the host's own; null before Create().
  std::FILE* stream() const { return stream_; }
  // Closes the stream, so that another writer (the EPS module) may write by name.
  HostResult CloseStream();

  // Flushes and closes, checks that the temporary name still holds the file Create() made
  // (same device and inode), then renames it to the target and removes the private folder.
  // A cancelled call (host/system/cancellation.h) commits nothing: the output is discarded
  // and REASON_CANCELLED answered; so are Create() and CreateUnnamed().
  HostResult Commit();
  // Removes the temporary file and the private folder (also done by the destructor when not
  // committed).
  void Discard();
  // Discards every output not yet committed, of every thread, whatever step each is at: for
  // the interrupt handler, which ends the process next (the outputs' owners then find nothing
  // left to do). Waits for the steps under way (a folder, a file or a rename being made and
  // recorded); from then on no output makes a name or commits.
  static void DiscardAll();

 private:
  // Opens the target's folder and registers the output with the interrupt handler.
  HostResult Begin(const std::string& target, const std::string& root, std::string* parent);
  // Makes the private folder and opens it, checked as ours.
  HostResult MakeFolder();
  HostResult CommitUnnamed();
  // A failure to make or to write the output for `error` (errno), in the system's words
  // where it has a reason (write_failure.h), naming the target's folder.
  HostResult CreateFailed(int error, const std::string& words) const;
  HostResult WriteFailed(int error, const std::string& words) const;
  // Removes the private folder when it is ours; false only when it is ours and not empty.
  bool RemoveFolder();
  // For DiscardAll: the private folder and everything in it.
  void RemoveAll();

  std::string target_;
  std::string temporary_;
  std::string folderName_;  // the private folder's name in the target's folder
  std::string fileName_;    // the temporary file's name in the private folder
  int parentFd_ = -1;       // the target's folder
  int folderFd_ = -1;       // the private folder
  std::uint64_t folderDevice_ = 0, folderInode_ = 0;
  std::uint64_t fileDevice_ = 0, fileInode_ = 0;
  std::FILE* stream_ = nullptr;
  bool committing_ = false;  // renamed into place; only the folder's removal is left
  bool unnamed_ = false;     // stream_ is a file with no name yet (CreateUnnamed)
};

// True when both paths name the same existing file (same device and inode).
bool SameExistingFile(const std::string& a, const std::string& b);

}  // namespace host

#endif  // RUDUZU_OUTPUT_FILE_H
