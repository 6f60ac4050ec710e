// The PostScript sibling's host extension beside the filter contract: the images a page
// draws, found by running the PostScript once on a device that paints nothing, so that a host
// can choose the resolution that gives an image's samples one pixel each.
#ifndef RUDUZU_DRAWN_IMAGES_H
#define RUDUZU_DRAWN_IMAGES_H

#include <cstddef>
#include <cstdint>

#include "host_records.h"

// One image the first page drew with image, colorimage or imagemask (either operand form),
// recorded once the operator took it, its numbers checked by the sibling: width and height
// 1 to kMaxDrawnImageSide, bits 1, 2, 4, 8, 12 or 16, colours 1 to 4, the matrix finite.
struct DrawnImage {
  std::int32_t width;    // +0, samples across
  std::int32_t height;   // +4, samples down
  std::int32_t bits;     // +8, bits a sample (1 for a mask)
  std::int32_t colours;  // +12, colour components a sample (1 for a mask)
  std::int32_t mask;     // +16, 1 when drawn by imagemask
  std::int32_t reserved;
  // +24, image space (samples) to the page's default user space (points, the box's lower-left
  // corner at 0 0), [a b c d tx ty]: a sample steps (a, b) across and (c, d) down.
  double matrix[6];
};
static_assert(offsetof(DrawnImage, matrix) == 24 && sizeof(DrawnImage) == 72, "DrawnImage");

// The most images a request may ask to keep, and the largest side of an image that counts.
inline constexpr std::int32_t kMaxDrawnImages = 1024;
inline constexpr std::int32_t kMaxDrawnImageSide = 1 << 30;

struct DrawnImagesRequest {
  std::uint32_t structSize;  // sizeof(DrawnImagesRequest)
  const char16_t* fileName;  // the PostScript, opened through the kernel
  LoadOptions* options;      // flags as for fltLoad (LOADOPTION_DEFAULT_PAGE, the crop)
  DrawnImage* images;        // room for `capacity` images, in the order drawn
  std::int32_t capacity;     // 0 to kMaxDrawnImages
  std::int32_t found;        // out: images drawn, those past `capacity` counted, not kept
  std::int32_t pageEnded;    // out: 1 when the first page ended (later pages are not run)
  double pageWidth;          // out: the page's sides in points, as a render makes them
  double pageHeight;
};

// fltDrawnImages: STATUS_SUCCESS with `found` and the images; STATUS_INVALID_PARAMETER for a
// bad request; the statuses of fltLoad's preparing and rendering otherwise (the same
// confinement, time, memory and folder limits as a render).
extern "C" typedef std::int32_t(HOST_CALL* DrawnImagesEntry)(DrawnImagesRequest* request);
inline constexpr const char* kDrawnImagesEntryName = "fltDrawnImages";

#endif  // RUDUZU_DRAWN_IMAGES_H
