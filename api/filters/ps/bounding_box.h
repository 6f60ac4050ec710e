// Finds the bounding box of PostScript text read through the kernel: "%%BoundingBox" and
// "%%HiResBoundingBox" among the header comments, or in the trailer when the header says
// "(atend)". The high-resolution box wins when both are usable.
#ifndef RUZIVO_BOUNDING_BOX_H
#define RUZIVO_BOUNDING_BOX_H

#include <cstddef>
#include <cstdint>

#include "host_records.h"
#include "page_geometry.h"

namespace ruzivo {

// STATUS_SUCCESS with the box; STATUS_NOT_RECOGNISED when the file does not start "%!PS" or
// has no usable box; STATUS_FILE_READ or STATUS_NO_MEMORY. Reads at most kHeaderScanBytes
// from the start and kTrailerScanBytes from the end; leaves the position anywhere.
std::int32_t ScanBoundingBox(FileHandle file, BoundingBox* box);

// The four numbers of a box comment's value ("0 0 612 792"); false for "(atend)", fewer
// numbers or anything else after them but blanks.
bool ParseBoxValue(const char* text, std::size_t length, BoundingBox* box);

}  // namespace ruzivo

#endif  // RUZIVO_BOUNDING_BOX_H
