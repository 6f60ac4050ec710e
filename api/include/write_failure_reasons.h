// What the operating system said when it refused to store an output, as a reason of the list
// (host_reasons.h): one owner for the mapping, which the kernel (for the files it writes)
// and the host (for its own writers and the outputs it makes) both use.
#ifndef RUDUZU_WRITE_FAILURE_REASONS_H
#define RUDUZU_WRITE_FAILURE_REASONS_H

#include <cerrno>

#include "host_reasons.h"

// The reason for a write refused with the error number `error` (errno): REASON_NONE for 0
// (the cause is not known), REASON_WRITE_ERROR, which quotes the system's own words, for one
// without a reason of its own.
inline HostReason WriteFailureReason(int error) {
  switch (error) {
    case 0:
      return REASON_NONE;
    case ENOSPC:
      return REASON_NO_SPACE;
#if defined(EDQUOT)
    case EDQUOT:
      return REASON_QUOTA_EXCEEDED;
#endif
    case EROFS:
      return REASON_READ_ONLY_FILE_SYSTEM;
    case EFBIG:
      return REASON_FILE_TOO_LARGE;
    default:
      return REASON_WRITE_ERROR;
  }
}

// The reason for an output that could not be made (its folder, its file) for `error`:
// REASON_NONE where the failure's own words are kept.
inline HostReason CreateFailureReason(int error) {
  switch (error) {
    case ENOSPC:
      return REASON_CREATE_NO_SPACE;
#if defined(EDQUOT)
    case EDQUOT:
      return REASON_CREATE_QUOTA_EXCEEDED;
#endif
    case EROFS:
      return REASON_CREATE_READ_ONLY;
    default:
      return REASON_NONE;
  }
}

#endif  // RUDUZU_WRITE_FAILURE_REASONS_H
