// The DSC comments of PostScript text read through the kernel, and the bounding box a render
// uses: "%%BoundingBox" and "%%HiResBoundingBox" among the header comments, or in the
// trailer when the header says "(atend)". The high-resolution box wins when both are usable.
#ifndef RUDUZU_POSTSCRIPT_DSC_COMMENTS_H
#define RUDUZU_POSTSCRIPT_DSC_COMMENTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host_records.h"
#include "page_geometry.h"

namespace postscript {

// One DSC comment as the file gives it: its value after the keyword, blanks trimmed, taken
// from the header, or from the trailer when the header said "(atend)".
struct DscValue {
  bool seen = false;   // the comment was met
  bool atEnd = false;  // the header deferred it and the trailer was read for it
  std::string text;    // the value (empty while an "(atend)" found no trailer value)
};

// A medium of %%DocumentMedia: its name and size in points.
struct Medium {
  std::string name;
  double width = 0, height = 0;
};

// The header comments that describe a PostScript page, with the boxes read from their text.
struct DscComments {
  DscValue boundingBox, hiResBoundingBox, title, creator, creationDate, languageLevel;
  bool boxUsable = false, hiResUsable = false;  // the text holds four numbers, upper > lower
  BoundingBox box, hiResBox;
  // The first line that starts "%!" names EPSF ("%!PS-Adobe-3.0 EPSF-3.0").
  bool epsf = false;
  // What a document says of its page, read in the header window up to its second page:
  // the media of %%DocumentMedia and its "%%+" lines (at most kMaxMedia), the first
  // %%PageMedia's name, the first name of %%DocumentPaperSizes (the older comment for the
  // same), the first usable %%PageBoundingBox, and the first "/PageSize [w h]" of two
  // positive numbers in its code.
  std::vector<Medium> media;
  std::string pageMedia;
  std::string paperSize;
  bool pageBoxUsable = false;
  BoundingBox pageBox;
  bool pageSizeFound = false;
  double pageWidth = 0, pageHeight = 0;
};

// Reads the DSC comments of the PostScript that fills sectionSize bytes from sectionStart:
// the header comments up to "%%EndComments" in the first kHeaderScanBytes and, for values
// given as "(atend)", the last such comment in the last kTrailerScanBytes (the first of each
// kind counts in the header, the last numeric one in the trailer). STATUS_SUCCESS;
// STATUS_NOT_RECOGNISED when the text does not start "%!PS"; STATUS_FILE_READ or
// STATUS_NO_MEMORY. Leaves the position anywhere.
std::int32_t ScanDscComments(FileHandle file, std::int64_t sectionStart, std::int64_t sectionSize,
                             DscComments* comments);

// The box a render uses: the high-resolution box when usable, else the plain one; false
// when neither is.
bool ChooseBox(const DscComments& comments, BoundingBox* box);

// The box in whole points, as readers that take only whole points cut the page: the plain
// box with each corner's fraction dropped (toward zero, as they read a fractional one), else,
// when it is unusable or empty so cut, the high-resolution box rounded out to whole points;
// false when neither is usable.
bool ChooseWholeBox(const DscComments& comments, BoundingBox* box);

// STATUS_SUCCESS with the box of the whole file (ScanDscComments, then ChooseBox);
// STATUS_NOT_RECOGNISED when the file does not start "%!PS" or has no usable box;
// STATUS_FILE_READ or STATUS_NO_MEMORY. Leaves the position anywhere.
std::int32_t ScanBoundingBox(FileHandle file, BoundingBox* box);

// The four numbers of a box comment's value ("0 0 612 792"); false for "(atend)", fewer
// numbers or anything else after them but blanks.
bool ParseBoxValue(const char* text, std::size_t length, BoundingBox* box);

}  // namespace postscript

#endif  // RUDUZU_POSTSCRIPT_DSC_COMMENTS_H
