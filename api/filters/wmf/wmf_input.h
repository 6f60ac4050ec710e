// Bringing a metafile in: its header probe and its bytes, read through the kernel's file
// operations, so that a section window shows only its section.
#ifndef RAVODU_WMF_INPUT_H
#define RAVODU_WMF_INPUT_H

#include <cstdint>
#include <vector>

#include "host_records.h"

namespace ravodu {

// What the first bytes of a file say.
enum class HeaderProbe { kWmf, kNotWmf, kReadFailed };

// Reads the first bytes from position 0: a placeable header's key, or a plain metafile
// header (type 1 or 2, 9 words, version 1 or 3). Leaves the position unspecified.
HeaderProbe ProbeHeader(FileHandle file);

// Reads the metafile's bytes from position 0: as many as the file's size (a seek to its end)
// or, when that tells nothing usable, as its header declares. STATUS_SUCCESS,
// STATUS_FILE_READ, or STATUS_LIMIT_EXCEEDED beyond kMaxMetafileBytes.
std::int32_t ReadMetafile(FileHandle file, std::vector<std::uint8_t>* bytes);

}  // namespace ravodu

#endif  // RAVODU_WMF_INPUT_H
