// libwmf sessions: a bounded allocator for libwmf's own blocks, size checks before the
// raster exists, play into a gd image, and the copy of its pixels composed on white.
#include "wmf_render.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/gd/gd.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "wmf_limits.h"
#include "wmf_memory_input.h"

namespace ravodu {
namespace {

// Counts libwmf's blocks and refuses those beyond kMaxLibraryBytes: libwmf then reports
// wmf_E_InsMem instead of growing without bound on a hostile file.
struct Budget {
  std::uint64_t used = 0;
};

struct alignas(std::max_align_t) BlockHeader {
  std::size_t size;
};

void* BudgetMalloc(void* context, std::size_t size) {
  auto* budget = static_cast<Budget*>(context);
  if (size > kMaxLibraryBytes - budget->used) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (header == nullptr) return nullptr;
  header->size = size;
  budget->used += size;
  return header + 1;
}

void BudgetFree(void* context, void* block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  static_cast<Budget*>(context)->used -= header->size;
  std::free(header);
}

void* BudgetRealloc(void* context, void* block, std::size_t size) {
  if (block == nullptr) return BudgetMalloc(context, size);
  auto* budget = static_cast<Budget*>(context);
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  const std::size_t old = header->size;
  if (size > old && size - old > kMaxLibraryBytes - budget->used) return nullptr;
  auto* grown = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + size));
  if (grown == nullptr) return nullptr;
  budget->used = budget->used - old + size;
  grown->size = size;
  return grown + 1;
}

// The gd device leaves the image of wmf_gd_image output to its caller, and libwmf exports
// no gd function to destroy it; the struct is the one libwmf/gd/gd.h publishes, and its
// blocks come from the C allocator.
void ReleaseGdImage(gdImage* image) {
  if (image == nullptr) return;
  if (image->pixels != nullptr) {
    for (int y = 0; y < image->sy; ++y) std::free(image->pixels[y]);
    std::free(image->pixels);
  }
  std::free(image->_tpixels);
  std::free(image->tpixels);
  std::free(image->polyInts);
  std::free(image->style);
  if (image->clip != nullptr) {
    std::free(image->clip->list);
    std::free(image->clip);
  }
  std::free(image);
}

// One libwmf API handle with its budget; destroyed, gd image included, on every road.
class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    gdImage* image = nullptr;
    if (api_ != nullptr) {
      image = static_cast<gdImage*>(WMF_GD_GetData(api_)->gd_image);
      wmf_api_destroy(api_);
    }
    ReleaseGdImage(image);
  }

  wmf_error_t Create() {
    wmfAPI_Options options{};
    options.context = &budget_;
    options.malloc = BudgetMalloc;
    options.realloc = BudgetRealloc;
    options.free = BudgetFree;
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL |
                                WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    const wmf_error_t error = wmf_api_create(&api_, flags, &options);
    if (error != wmf_E_None && api_ != nullptr) {
      wmf_api_destroy(api_);
      api_ = nullptr;
    }
    return error;
  }
  wmfAPI* api() const { return api_; }

 private:
  Budget budget_;  // outlives api_: declared first, destroyed last
  wmfAPI* api_ = nullptr;
};

std::int32_t StatusOf(wmf_error_t error) {
  switch (error) {
    case wmf_E_None:
      return STATUS_SUCCESS;
    case wmf_E_InsMem:
      return STATUS_NO_MEMORY;
    case wmf_E_BadFile:
    case wmf_E_BadFormat:
    case wmf_E_EOF:
      return STATUS_CORRUPT;
    default:
      return STATUS_RENDER_FAILED;
  }
}

// A gd truecolor pixel over white: gd's alpha runs from 0 (opaque) to 127 (transparent).
void ComposeOnWhite(int pixel, std::uint8_t* out) {
  const unsigned transparency = (static_cast<unsigned>(pixel) >> 24) & 0x7Fu;
  const unsigned opacity = 127u - transparency;
  const unsigned channels[3] = {(static_cast<unsigned>(pixel) >> 16) & 0xFFu,
                                (static_cast<unsigned>(pixel) >> 8) & 0xFFu,
                                static_cast<unsigned>(pixel) & 0xFFu};
  for (int c = 0; c < 3; ++c) {
    out[c] = static_cast<std::uint8_t>((channels[c] * opacity + 255u * transparency + 63u) / 127u);
  }
}

}  // namespace

std::int32_t PlayMetafile(const std::vector<std::uint8_t>& metafile, WmfSize* size,
                          std::uint8_t* rgb, std::size_t rgbCapacity) {
  Session session;
  MemoryInput input(metafile);
  wmf_error_t error = session.Create();
  if (error != wmf_E_None) return StatusOf(error);
  wmfAPI* api = session.api();
  error = wmf_bbuf_input(api, &MemoryInput::Read, &MemoryInput::Seek, &MemoryInput::Tell, &input);
  if (error != wmf_E_None) return StatusOf(error);

  wmfD_Rect bounds{};
  error = wmf_scan(api, 0, &bounds);
  if (error != wmf_E_None) return StatusOf(error);
  // Check libwmf's own size in floating point before it becomes pixel counts.
  float sizeX = 0;
  float sizeY = 0;
  if (wmf_size(api, &sizeX, &sizeY) != wmf_E_None) return StatusOf(api->err);
  const double limit = kMaxDimension * 72.0 / kRenderDpi;
  if (!std::isfinite(sizeX) || !std::isfinite(sizeY) || sizeX <= 0 || sizeY <= 0) {
    return STATUS_CORRUPT;
  }
  if (sizeX > limit || sizeY > limit) return STATUS_LIMIT_EXCEEDED;
  unsigned width = 0;
  unsigned height = 0;
  error = wmf_display_size(api, &width, &height, kRenderDpi, kRenderDpi);
  if (error != wmf_E_None) return StatusOf(error);
  if (width == 0 || height == 0) return STATUS_CORRUPT;
  if (width > kMaxDimension || height > kMaxDimension ||
      static_cast<std::uint64_t>(width) * height > kMaxPixels) {
    return STATUS_LIMIT_EXCEEDED;
  }
  size->width = width;
  size->height = height;
  if (rgb == nullptr) return STATUS_SUCCESS;

  wmf_gd_t* device = WMF_GD_GetData(api);
  device->type = wmf_gd_image;
  device->width = width;
  device->height = height;
  device->bbox = bounds;
  error = wmf_play(api, 0, &bounds);
  if (error != wmf_E_None) return StatusOf(error);
  auto* image = static_cast<gdImage*>(device->gd_image);
  if (image == nullptr || image->trueColor == 0) return STATUS_RENDER_FAILED;
  if (image->sx != static_cast<int>(width) || image->sy != static_cast<int>(height)) {
    return STATUS_RENDER_FAILED;  // the device made another size than it was asked
  }
  const int* pixels = wmf_gd_image_pixels(image);
  if (pixels == nullptr) return STATUS_RENDER_FAILED;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (rgbCapacity / 3 < count) return STATUS_LIMIT_EXCEEDED;
  for (std::size_t i = 0; i < count; ++i) ComposeOnWhite(pixels[i], rgb + 3 * i);
  return STATUS_SUCCESS;
}

}  // namespace ravodu
