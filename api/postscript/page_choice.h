// The page a PostScript file renders at, chosen from its DSC comments: the box of an EPSF
// file or of a document cropped to its ink, or a document's own page; the host's info and the
// sibling's load both choose here, so that they agree.
#ifndef RUDUZU_POSTSCRIPT_PAGE_CHOICE_H
#define RUDUZU_POSTSCRIPT_PAGE_CHOICE_H

#include <string>

#include "dsc_comments.h"
#include "page_geometry.h"

namespace postscript {

enum class PageSource {
  kBoundingBox,         // %%HiResBoundingBox, else %%BoundingBox
  kDocumentMedia,       // the medium %%PageMedia names, else the first of %%DocumentMedia
  kPageSize,            // a "/PageSize [w h]" in the document's code
  kDocumentPaperSizes,  // the paper %%DocumentPaperSizes names first, when FindPaper knows it
  kPageBoundingBox,     // the first page's %%PageBoundingBox
  kPaper,               // the system's default paper (FindDefaultPaper)
};

// "bounding-box", "document-media", "page-size", "document-paper-sizes", "page-bounding-box",
// "paper".
const char* PageSourceName(PageSource source);

struct PageChoice {
  PageSource source = PageSource::kPaper;
  BoundingBox box;
  std::string paperName;  // kPaper, kDocumentPaperSizes: the paper's name ("a4")
};

// Where a page is cut: the host's crop setting, carried to the sibling in the render flags.
enum class Crop {
  kPage,      // a document at its own page, EPSF at its box
  kBox,       // a document at its box too (LOADRENDER_CROP_BOX)
  kWholeBox,  // EPSF and documents at their box in whole points (LOADRENDER_CROP_WHOLE_BOX)
};

// The render flag of a crop (0 for kPage), and the crop that options' flags ask for (kPage
// for null options; the whole box when both flags are set).
std::uint32_t CropFlag(Crop crop);
Crop CropOf(const LoadOptions* options);

// The page of a file whose comments are these. A document (no EPSF on its first line) cut at
// its page renders at its own page: its medium (%%DocumentMedia), its /PageSize, the paper
// %%DocumentPaperSizes names, its page's box, then its bounding box, then the default paper.
// An EPSF file, or a document cut at its box, renders at its bounding box (ChooseBox; with
// kWholeBox, ChooseWholeBox), else at its page as a document would, else the paper.
PageChoice ChoosePage(const DscComments& comments, Crop crop);

// STATUS_SUCCESS with the comments' page (ScanDscComments, then ChoosePage) of the whole
// file; STATUS_NOT_RECOGNISED when it does not start "%!PS"; STATUS_FILE_READ or
// STATUS_NO_MEMORY. Leaves the position anywhere.
std::int32_t ScanPage(FileHandle file, Crop crop, PageChoice* choice);

}  // namespace postscript

#endif  // RUDUZU_POSTSCRIPT_PAGE_CHOICE_H
