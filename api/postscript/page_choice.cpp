// A PostScript file's page from its DSC comments, in the documented order of sources.
#include "page_choice.h"

#include "host_status.h"
#include "zazuze.h"

namespace postscript {
namespace {

// The page a document gives of itself, when it gives one.
bool DocumentPage(const DscComments& comments, PageChoice* choice) {
  if (!comments.media.empty()) {
    const Medium* medium = &comments.media.front();
    for (const Medium& m : comments.media) {
      if (m.name == comments.pageMedia) medium = &m;
    }
    *choice = PageChoice{
        PageSource::kDocumentMedia, BoundingBox{0, 0, medium->width, medium->height}, {}};
    return true;
  }
  // The page the code sets is the one an interpreter renders (fig2dev names "a4" for an A4
  // page it sets landscape); a paper named alone stands for a /PageSize set past the window
  // (dvips sets it behind its fonts); a page's box is the box of its marks, taken for the
  // page only when nothing else gives one.
  if (comments.pageSizeFound) {
    *choice = PageChoice{
        PageSource::kPageSize, BoundingBox{0, 0, comments.pageWidth, comments.pageHeight}, {}};
    return true;
  }
  DefaultPaper paper;
  if (FindPaper(comments.paperSize, &paper)) {
    *choice = PageChoice{PageSource::kDocumentPaperSizes, paper.box, paper.name};
    return true;
  }
  if (comments.pageBoxUsable) {
    *choice = PageChoice{PageSource::kPageBoundingBox, comments.pageBox, {}};
    return true;
  }
  return false;
}

}  // namespace

const char* PageSourceName(PageSource source) {
  switch (source) {
    case PageSource::kBoundingBox:
      return "bounding-box";
    case PageSource::kDocumentMedia:
      return "document-media";
    case PageSource::kDocumentPaperSizes:
      return "document-paper-sizes";
    case PageSource::kPageBoundingBox:
      return "page-bounding-box";
    case PageSource::kPageSize:
      return "page-size";
    case PageSource::kPaper:
      break;
  }
  return "paper";
}

std::uint32_t CropFlag(Crop crop) {
  switch (crop) {
    case Crop::kBox:
      return LOADRENDER_CROP_BOX;
    case Crop::kWholeBox:
      return LOADRENDER_CROP_WHOLE_BOX;
    case Crop::kPage:
      break;
  }
  return 0;
}

Crop CropOf(const LoadOptions* options) {
  if (options == nullptr) return Crop::kPage;
  if ((options->renderFlags & LOADRENDER_CROP_WHOLE_BOX) != 0) return Crop::kWholeBox;
  if ((options->renderFlags & LOADRENDER_CROP_BOX) != 0) return Crop::kBox;
  return Crop::kPage;
}

PageChoice ChoosePage(const DscComments& comments, Crop crop) {
  PageChoice choice;
  const bool boxFirst = comments.epsf || crop != Crop::kPage;
  if (!boxFirst && DocumentPage(comments, &choice)) return choice;
  if (crop == Crop::kWholeBox ? ChooseWholeBox(comments, &choice.box)
                              : ChooseBox(comments, &choice.box)) {
    choice.source = PageSource::kBoundingBox;
    return choice;
  }
  if (boxFirst && DocumentPage(comments, &choice)) return choice;
  const DefaultPaper paper = FindDefaultPaper();
  return PageChoice{PageSource::kPaper, paper.box, paper.name};
}

std::int32_t ScanPage(FileHandle file, Crop crop, PageChoice* choice) {
  const std::int64_t size = V_FileSeek(file, 0, 0, SEEK_ORIGIN_END);
  if (size < 0) return STATUS_FILE_READ;
  DscComments comments;
  const std::int32_t status = ScanDscComments(file, 0, size, &comments);
  if (status != STATUS_SUCCESS) return status;
  *choice = ChoosePage(comments, crop);
  return STATUS_SUCCESS;
}

}  // namespace postscript
