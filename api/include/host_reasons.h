// Reasons for failures, in words a user can act on: one list makes the enumeration, each
// reason's status and its text. "{}" in a text stands for the reason's details, in order;
// "{max pixels}" names a setting of the table of settings (settings_table.h), which each door
// spells its own way ("--max-pixels" in the ruduzu tool, "max_pixels" in Python, the words
// themselves elsewhere). Hosts show them as "status N (NAME): text"; siblings leave theirs
// through the kernel's V_SetFailureReason (see failure_reason.h). A cause found in two places
// is one reason.
#ifndef RUDUZU_HOST_REASONS_H
#define RUDUZU_HOST_REASONS_H

#include <cstdint>

#include "host_status.h"

// X(name, status, text)
#define HOST_REASON_LIST(X)                                                                        \
  X(REASON_NONE, STATUS_SUCCESS, "")                                                               \
  /* The file and its name */                                                                      \
  X(REASON_NO_SUCH_FILE, STATUS_FILE_OPEN, "no such file")                                         \
  X(REASON_IS_DIRECTORY, STATUS_FILE_OPEN, "is a directory")                                       \
  X(REASON_CANNOT_OPEN, STATUS_FILE_OPEN, "cannot open the file: {}")                              \
  X(REASON_NAME_NOT_UTF8, STATUS_INVALID_PARAMETER, "the file name is not valid UTF-8")            \
  X(REASON_NAME_UNUSABLE, STATUS_INVALID_PARAMETER, "the file name is empty or holds a zero byte") \
  X(REASON_NOT_EPS, STATUS_NOT_RECOGNISED, "not an EPS file that this module serves")              \
  X(REASON_OUTPUT_IS_INPUT, STATUS_INVALID_PARAMETER, "the output would overwrite the input")      \
  X(REASON_NOT_REGULAR_FILE, STATUS_FILE_OPEN, "is a {}, not a regular file")                      \
  X(REASON_FOLDER_UNREADABLE, STATUS_FILE_OPEN, "cannot read the folder: {}")                      \
  X(REASON_FOLDER_LOOP, STATUS_FILE_OPEN, "the folder is {} again (a loop), not walked twice")     \
  X(REASON_PIXEL_BUDGET, STATUS_LIMIT_EXCEEDED,                                                    \
    "the image is {} x {} pixels, beyond the budget of {} pixels (raise it with {max pixels})")    \
  /* Outputs */                                                                                    \
  X(REASON_OUTPUT_FOLDER_LINK, STATUS_FILE_CREATE,                                                 \
    "{} is a symbolic link, which an output below {} never follows")                               \
  X(REASON_OUTPUT_OUTSIDE_ROOT, STATUS_INVALID_PARAMETER, "the output {} lies outside {}")         \
  X(REASON_STANDARD_OUTPUT_CLOSED, STATUS_FILE_WRITE, "standard output is closed")                 \
  X(REASON_STANDARD_INPUT_CLOSED, STATUS_FILE_READ, "standard input is closed")                    \
  /* What the system said of an output; the last detail is the output's folder */                  \
  X(REASON_NO_SPACE, STATUS_FILE_WRITE, "no space left on device ({})")                            \
  X(REASON_QUOTA_EXCEEDED, STATUS_FILE_WRITE, "quota exceeded ({})")                               \
  X(REASON_READ_ONLY_FILE_SYSTEM, STATUS_FILE_WRITE, "read-only file system ({})")                 \
  X(REASON_FILE_TOO_LARGE, STATUS_FILE_WRITE, "file too large ({})")                               \
  X(REASON_WRITE_ERROR, STATUS_FILE_WRITE, "{} ({})")                                              \
  X(REASON_CREATE_NO_SPACE, STATUS_FILE_CREATE, "no space left on device ({})")                    \
  X(REASON_CREATE_QUOTA_EXCEEDED, STATUS_FILE_CREATE, "quota exceeded ({})")                       \
  X(REASON_CREATE_READ_ONLY, STATUS_FILE_CREATE, "read-only file system ({})")                     \
  /* The EPS module and its siblings */                                                            \
  X(REASON_MODULE_MISSING, STATUS_FILE_OPEN, "cannot load the EPS module (tried {})")              \
  X(REASON_MODULE_INCOMPLETE, STATUS_INVALID_FORMAT, "{} lacks one of its entries")                \
  X(REASON_MODULE_NOT_REGISTERED, STATUS_INVALID_FORMAT,                                           \
    "the EPS module's registration with the kernel failed")                                        \
  X(REASON_IMAGE_MODULE_MISSING, STATUS_FILE_OPEN,                                                 \
    "cannot load the image writers and readers (ruduzu_images.so; tried {})")                      \
  X(REASON_POSTSCRIPT_FILTER_MISSING, STATUS_PDF_FILTER_MISSING,                                   \
    "the PostScript filter module (Ruzivo) is not installed next to the kernel")                   \
  X(REASON_TIFF_FILTER_MISSING, STATUS_TIFF_FILTER_MISSING,                                        \
    "the TIFF filter module (Vuzari) is not installed next to the kernel")                         \
  X(REASON_WMF_FILTER_MISSING, STATUS_WMF_FILTER_MISSING,                                          \
    "the WMF filter module (Ravodu) is not installed next to the kernel")                          \
  /* Binary EPS */                                                                                 \
  X(REASON_NO_USABLE_SECTION, STATUS_EPS_NO_SECTION,                                               \
    "no section of the binary EPS file could be read")                                             \
  X(REASON_POSTSCRIPT_SECTION_PAST_END, STATUS_INVALID_FORMAT,                                     \
    "the PostScript section claims {} bytes from byte {}, past the end of the file ({} bytes)")    \
  X(REASON_POSTSCRIPT_SECTION_NOT_POSTSCRIPT, STATUS_INVALID_FORMAT,                               \
    "the PostScript section at byte {} does not begin with %!PS")                                  \
  /* Hex image data */                                                                             \
  X(REASON_HEX_DATA_SHORT, STATUS_FILE_READ,                                                       \
    "the file ends {} bytes after the image operator, too few for {} rows of hex data")            \
  X(REASON_HEX_DATA_STOPS, STATUS_FILE_READ, "the hex data stops in row {} of {}")                 \
  X(REASON_HEX_DATA_INVALID, STATUS_INVALID_FORMAT, "the hex data cannot be read in row {} of {}") \
  /* PostScript and its rendering */                                                               \
  X(REASON_NO_BOUNDING_BOX, STATUS_INVALID_FORMAT, "no bounding box")                              \
  X(REASON_BOX_COORDINATE_LIMIT, STATUS_LIMIT_EXCEEDED,                                            \
    "a bounding box coordinate lies beyond {} points")                                             \
  X(REASON_PAGE_SIDE_LIMIT, STATUS_LIMIT_EXCEEDED,                                                 \
    "the page would be {} x {} pixels at {} dpi, beyond {} pixels a side (lower {resolution})")    \
  X(REASON_PAGE_PIXEL_LIMIT, STATUS_LIMIT_EXCEEDED,                                                \
    "the page would be {} x {} pixels at {} dpi, beyond {} pixels in all (lower {resolution})")    \
  X(REASON_POSTSCRIPT_SIZE_LIMIT, STATUS_LIMIT_EXCEEDED,                                           \
    "the PostScript is larger than the renderer's limit of {} bytes")                              \
  X(REASON_RENDERER_MISSING, STATUS_RENDERER_MISSING,                                              \
    "Ghostscript is not installed (apt-get install ghostscript)")                                  \
  X(REASON_RENDERER_ERROR, STATUS_RENDER_FAILED, "Ghostscript: {}")                                \
  X(REASON_RENDERER_NO_PAGE, STATUS_RENDER_FAILED,                                                 \
    "Ghostscript stopped before the page was complete")                                            \
  X(REASON_RENDER_TIME_LIMIT, STATUS_RENDER_TIMEOUT,                                               \
    "rendering took longer than the limit of {} seconds")                                          \
  X(REASON_RENDERER_FOLDER_LIMIT, STATUS_LIMIT_EXCEEDED,                                           \
    "Ghostscript wrote more than {} bytes (or too many files) into its private folder")            \
  /* TIFF and WMF previews */                                                                      \
  X(REASON_TIFF_BAND_LIMIT, STATUS_LIMIT_EXCEEDED,                                                 \
    "a strip or row of tiles of the TIFF would need more than {} bytes decoded at once")           \
  X(REASON_TIFF_EXPANSION_LIMIT, STATUS_LIMIT_EXCEEDED,                                            \
    "the TIFF claims {} pixels from {} bytes, more than {} pixels a byte")                         \
  X(REASON_TIFF_TIME_LIMIT, STATUS_RENDER_TIMEOUT,                                                 \
    "decoding the TIFF took longer than the limit of {} seconds")                                  \
  X(REASON_PLAYER_ANSWER_INVALID, STATUS_RENDER_FAILED,                                            \
    "the WMF player answered a size it cannot have rendered ({} x {})")                            \
  /* The host's own inputs */                                                                      \
  X(REASON_STANDARD_INPUT_LIMIT, STATUS_LIMIT_EXCEEDED,                                            \
    "standard input is larger than the limit of {} bytes ({stdin limit})")                         \
  X(REASON_INFLATED_LIMIT, STATUS_LIMIT_EXCEEDED,                                                  \
    "the gzip input inflates to more than the limit of {} bytes ({stdin limit})")                  \
  X(REASON_INFLATE_FAILED, STATUS_INVALID_FORMAT, "the gzip input does not inflate: {}")           \
  /* Images read for saving */                                                                     \
  X(REASON_JPEG_SCAN_LIMIT, STATUS_LIMIT_EXCEEDED, "the JPEG has more than {} scans")              \
  X(REASON_SAVE_INPUT_TIME_LIMIT, STATUS_RENDER_TIMEOUT,                                           \
    "reading the image took longer than the limit of {} seconds")                                  \
  /* Stopped from outside */                                                                       \
  X(REASON_CANCELLED, STATUS_CANCELLED, "the call was cancelled before it was complete")

enum HostReason : std::int32_t {
#define HOST_REASON_ENUM(name, status, text) name,
  HOST_REASON_LIST(HOST_REASON_ENUM)
#undef HOST_REASON_ENUM
      HOST_REASON_COUNT
};

// Details of one reason travel as one text, separated by this byte (never part of a detail:
// details are cleaned of control bytes).
inline constexpr char kReasonDetailSeparator = '\x1f';
// Longest details text kept, terminator included.
inline constexpr std::int32_t kMaxReasonDetailBytes = 512;

// One entry of the list.
struct HostReasonEntry {
  const char* name;     // "REASON_NO_BOUNDING_BOX"
  std::int32_t status;  // the status it goes with
  const char* text;     // with its "{}" marks
};

// The list's entry for a reason, or null outside the list.
inline const HostReasonEntry* FindReason(std::int32_t reason) {
  static const HostReasonEntry kEntries[] = {
#define HOST_REASON_ENTRY(name, status, text) {#name, status, text},
      HOST_REASON_LIST(HOST_REASON_ENTRY)
#undef HOST_REASON_ENTRY
  };
  return reason >= 0 && reason < HOST_REASON_COUNT ? &kEntries[reason] : nullptr;
}

// "REASON_NO_BOUNDING_BOX", or null outside the list.
inline const char* ReasonName(std::int32_t reason) {
  const HostReasonEntry* entry = FindReason(reason);
  return entry != nullptr ? entry->name : nullptr;
}

// The status a reason goes with, or STATUS_SUCCESS outside the list.
inline std::int32_t ReasonStatus(std::int32_t reason) {
  const HostReasonEntry* entry = FindReason(reason);
  return entry != nullptr ? entry->status : STATUS_SUCCESS;
}

// The text with its "{}" marks, or null outside the list.
inline const char* ReasonText(std::int32_t reason) {
  const HostReasonEntry* entry = FindReason(reason);
  return entry != nullptr ? entry->text : nullptr;
}

#endif  // RUDUZU_HOST_REASONS_H
