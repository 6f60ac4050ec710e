// The native resolution of a rendered page: the images it draws, found by the PostScript
// sibling's recording pass, and the scale at which the largest maps its samples one to one
// onto pixels, across and down apart.
#ifndef RUDUZU_NATIVE_RESOLUTION_H
#define RUDUZU_NATIVE_RESOLUTION_H

#include <cstdint>
#include <string>
#include <vector>

#include "drawn_images.h"
#include "roads/identification.h"

namespace host {

// The scale for a page's images (their matrices to the page's points, the page's sides in
// points), in thousandths of a dpi, or 0 0 with the reason in words why the default
// resolution stays (no image; the largest rotated or skewed). On each axis the largest image's
// samples are one pixel each; an image that fills the page on an axis and stands past it by
// less than a point in all (its producer's rounding) makes the page's side its samples. A scale
// beyond the renderer's range is clamped to it, with a warning saying so.
struct NativeScale {
  std::int64_t xMilli = 0;
  std::int64_t yMilli = 0;
  std::string warning;
};
NativeScale NativeScaleOf(const std::vector<DrawnImage>& images, double pageWidth,
                          double pageHeight);

// Runs the pass on the input (within the call's limits) and keeps its images in `id`; sets
// id->options' scale to NativeScaleOf's, or leaves the default resolution, adding the warning
// (a pass that fails is one too: the render then says what is wrong, if anything).
void ChooseNativeResolution(const std::u16string& name, Identification* id);

}  // namespace host

#endif  // RUDUZU_NATIVE_RESOLUTION_H
