// The two TIFF readers: scanlines for the plain forms, RGBA bands for everything else.
#include "tiff_rows.h"

#include <algorithm>
#include <vector>

#include "failure_reason.h"
#include "tiff_limits.h"

namespace vuzari {
namespace {

// Adding half of alpha rounds to the nearest level: colour 64 at alpha 128 gives (16320 + 64) /
// 128 = 128. A colour larger than its alpha is not valid premultiplied data and is capped: 200 at
// alpha 100 gives 510, hence 255. With alpha 0 the colour cannot be recovered, and 0 avoids the
// division.
std::uint8_t Unpremultiply(std::uint8_t colour, std::uint8_t alpha) {
  if (alpha == 0) return 0;
  const unsigned value = (colour * 255u + alpha / 2u) / alpha;
  return static_cast<std::uint8_t>(value > 255u ? 255u : value);
}

// Row buffers are padded to whole 32-bit words; only rowBytes of each is meaningful.
std::vector<std::uint8_t> RowBuffer(const TiffLayout& layout) {
  // A row of 9 bytes gets (9 + 3) & ~3 = 12. The vector starts zeroed and the readers write only
  // the meaningful bytes, so the padding stays zero.
  return std::vector<std::uint8_t>((layout.rowBytes + 3) & ~std::uint64_t{3});
}

// ---- scanline reader ----

enum class ScanKind { kNone, kGrey, kPalette, kRgb, kRgba };

// The default kind, kNone, is not an error: it sends the image to the RGBA band reader.
struct ScanForm {
  ScanKind kind = ScanKind::kNone;
  std::uint16_t bits = 0;
  bool minIsWhite = false;
};

// Accepts only forms whose file bytes can be turned into delivered rows by simple per-pixel work.
// The file's tags and the layout, which follows libtiff's choices, must agree, or the form stays
// kNone; both readers then deliver the same geometry.
ScanForm ChooseScanForm(TIFF* tiff, const TiffLayout& layout) {
  ScanForm form;
  std::uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  // Without the tag the meaning of the samples is left to libtiff's RGBA reader.
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) return form;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  // Scanlines come in file order: only a top-left image has them in the host's order.
  if (orientation != ORIENTATION_TOPLEFT) return form;
  // TIFFReadScanline cannot read tiled images, so those need the band reader.
  if (TIFFIsTiled(tiff) || layout.compression == COMPRESSION_OJPEG) return form;
  // With separate planes a scanline holds one sample of each pixel, not whole pixels as the copy
  // loops expect.
  if (samples > 1 && planar != PLANARCONFIG_CONTIG) return form;
  // These depths divide a byte evenly, so SampleAt never meets a sample that crosses a byte
  // boundary.
  const bool smallBits = bits == 1 || bits == 2 || bits == 4 || bits == 8;
  form.bits = bits;
  if ((photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
      samples == 1 && smallBits && layout.grey) {
    form.kind = ScanKind::kGrey;
    form.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
  } else if (photometric == PHOTOMETRIC_PALETTE && samples == 1 && smallBits && !layout.alpha) {
    form.kind = ScanKind::kPalette;
  } else if (photometric == PHOTOMETRIC_RGB && bits == 8 && samples == 3 && !layout.alpha) {
    form.kind = ScanKind::kRgb;
  } else if (photometric == PHOTOMETRIC_RGB && bits == 8 && samples == 4 && layout.alpha) {
    form.kind = ScanKind::kRgba;
  }
  return form;
}

// The palette as 8-bit R,G,B triples. A colour map whose entries all stay below 256 was
// written with 8-bit values (a common fault, which libtiff's RGBA reader also accepts).
bool ReadPalette(TIFF* tiff, std::uint16_t bits, std::vector<std::uint8_t>* rgb) {
  std::uint16_t* red = nullptr;
  std::uint16_t* green = nullptr;
  std::uint16_t* blue = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) return false;
  // A colour map has one entry for each value a sample can take. The scan form allows at most 8
  // bits, so there are at most 256 entries and every index read from a line is in range.
  const std::size_t count = std::size_t{1} << bits;
  bool sixteen = false;
  for (std::size_t i = 0; i < count; ++i) {
    // One entry of 256 or more marks the whole map as 16-bit. 65535 then becomes 255 by the shift,
    // while in an 8-bit map 200 stays 200.
    if (red[i] >= 256 || green[i] >= 256 || blue[i] >= 256) sixteen = true;
  }
  rgb->resize(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    const int shift = sixteen ? 8 : 0;
    (*rgb)[3 * i] = static_cast<std::uint8_t>(red[i] >> shift);
    (*rgb)[3 * i + 1] = static_cast<std::uint8_t>(green[i] >> shift);
    (*rgb)[3 * i + 2] = static_cast<std::uint8_t>(blue[i] >> shift);
  }
  return true;
}

// Samples are packed from the high bit down. For 2-bit samples, x = 5 starts at bit 10: byte 1,
// shift 8 - 2 - 2 = 4, masked with 3.
unsigned SampleAt(const std::uint8_t* line, std::uint32_t x, std::uint16_t bits) {
  if (bits == 8) return line[x];
  const std::uint64_t bit = static_cast<std::uint64_t>(x) * bits;
  const unsigned shift = 8u - bits - static_cast<unsigned>(bit % 8);
  return (line[bit / 8] >> shift) & ((1u << bits) - 1u);
}

using Deadline = std::chrono::steady_clock::time_point;

bool Passed(Deadline deadline) {
  return std::chrono::steady_clock::now() >= deadline;
}

// Decodes one line at a time, converts it into a single reused row buffer and hands that over
// before reading the next. Requires a form other than kNone and an image stored top row first.
std::int32_t ReadScanlines(TIFF* tiff, const TiffLayout& layout, const ScanForm& form,
                           const RowSink& sink, bool premultiplied, Deadline deadline) {
  const tmsize_t lineSize = TIFFScanlineSize(tiff);
  // The bytes the loops below will read from a line, rounded up: 10 bilevel pixels need (10 + 7) /
  // 8 = 2. A shorter scanline is refused here, since the loops themselves do not check.
  const std::uint64_t needed = (static_cast<std::uint64_t>(layout.width) * form.bits *
                                    (form.kind == ScanKind::kRgb    ? 3
                                     : form.kind == ScanKind::kRgba ? 4
                                                                    : 1) +
                                7) /
                               8;
  if (lineSize <= 0 || static_cast<std::uint64_t>(lineSize) < needed) return STATUS_CORRUPT;
  if (static_cast<std::uint64_t>(lineSize) > kMaxRowBytes) return STATUS_LIMIT_EXCEEDED;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize));
  std::vector<std::uint8_t> row = RowBuffer(layout);

  std::vector<std::uint8_t> palette;
  if (form.kind == ScanKind::kPalette && !ReadPalette(tiff, form.bits, &palette)) {
    return STATUS_CORRUPT;
  }
  const unsigned maxValue = (1u << form.bits) - 1u;

  for (std::uint32_t y = 0; y < layout.height; ++y) {
    // The time is checked before each row, so a slow callback is noticed only once it has
    // returned.
    if (Passed(deadline)) return STATUS_RENDER_TIMEOUT;
    // Rows are asked for in rising order, which compressed strips need: going back would mean
    // decoding the strip again from its start.
    if (TIFFReadScanline(tiff, line.data(), y, 0) != 1) return STATUS_CORRUPT;
    const std::uint8_t* in = line.data();
    std::uint8_t* out = row.data();
    switch (form.kind) {
      case ScanKind::kGrey:
        for (std::uint32_t x = 0; x < layout.width; ++x) {
          // Stretches the sample to the full range: the 2-bit value 2 gives 2 * 255 / 3 = 170, or
          // 85 when the file stores white as 0.
          unsigned value = SampleAt(in, x, form.bits) * 255u / maxValue;
          out[x] = static_cast<std::uint8_t>(form.minIsWhite ? 255u - value : value);
        }
        break;
      case ScanKind::kPalette:
        for (std::uint32_t x = 0; x < layout.width; ++x) {
          const unsigned index = SampleAt(in, x, form.bits);
          std::copy_n(palette.data() + 3 * index, 3, out + 3 * std::size_t{x});
        }
        break;
      case ScanKind::kRgb:
        std::copy_n(in, 3 * std::size_t{layout.width}, out);
        break;
      case ScanKind::kRgba:
        for (std::size_t i = 0; i < 4 * std::size_t{layout.width}; i += 4) {
          const std::uint8_t a = in[i + 3];
          for (int c = 0; c < 3; ++c) {
            // Hosts get straight colours, so only colours the file stores multiplied by alpha are
            // divided back.
            out[i + c] = premultiplied ? Unpremultiply(in[i + c], a) : in[i + c];
          }
          out[i + 3] = a;
        }
        break;
      case ScanKind::kNone:
        return STATUS_UNSUPPORTED;
    }
    const std::int32_t result = sink.Deliver(row.data(), y);
    // The callback's own result becomes the result of the load, so the host sees why it stopped.
    if (result != 1) return result;
  }
  return STATUS_SUCCESS;
}

// ---- RGBA band reader ----

struct RgbaImage {
  TIFFRGBAImage image{};
  // Guards the destructor: TIFFRGBAImageEnd runs only after a successful begin, on every way out
  // of the reader.
  bool begun = false;
  ~RgbaImage() {
    if (begun) TIFFRGBAImageEnd(&image);
  }
};

// Rows of one band: a whole strip or row of tiles, so each is decoded once.
std::int32_t ChooseBandRows(TIFF* tiff, const TiffLayout& layout, std::uint32_t* bandRows) {
  std::uint32_t unitRows = 0;
  std::uint64_t unitBytes = 0;
  if (TIFFIsTiled(tiff)) {
    // A tile length of 0 would give empty bands, and the loop over the picture would never
    // advance.
    if (TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unitRows) != 1 || unitRows == 0) {
      return STATUS_CORRUPT;
    }
    // One tile is what libtiff decodes at a time; the pixels of the whole row of tiles are bounded
    // separately below.
    unitBytes = TIFFTileSize64(tiff);
  } else {
    unitRows = layout.height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unitRows);
    // A file without the tag counts as one strip, for which libtiff's default is the largest
    // 32-bit value. The clamp brings that down to the image height and lifts a 0 to 1.
    unitRows = std::clamp<std::uint32_t>(unitRows, 1, layout.height);
    const std::uint64_t lineBytes = TIFFScanlineSize64(tiff);
    // Dividing first keeps the product below from overflowing. With lines of 1 MiB, a strip may
    // have at most 64 rows.
    if (lineBytes != 0 && unitRows > kMaxDecodedStripBytes / lineBytes) {
      return STATUS_LIMIT_EXCEEDED;
    }
    unitBytes = lineBytes * unitRows;
  }
  if (unitBytes == 0) return STATUS_CORRUPT;
  if (unitBytes > kMaxDecodedStripBytes) {
    return ReportFailure(REASON_TIFF_BAND_LIMIT, {std::to_string(kMaxDecodedStripBytes)});
  }
  // The raster takes 4 bytes per pixel whatever depth is delivered. At 10,000 pixels a row is
  // 40,000 bytes, so a band of 256 MiB holds at most 6710 rows.
  const std::uint64_t rasterRow = 4ull * layout.width;
  if (rasterRow > kMaxRowBytes) return STATUS_LIMIT_EXCEEDED;
  // A tile may be taller than the picture; the band then ends with the picture.
  const std::uint32_t rows = std::min(unitRows, layout.height);
  if (rows > kMaxBandBytes / rasterRow) {
    return ReportFailure(REASON_TIFF_BAND_LIMIT, {std::to_string(kMaxBandBytes)});
  }
  *bandRows = rows;
  return STATUS_SUCCESS;
}

// True when the file's first row is the bottom of the picture. libtiff then flips each band
// it reads; the band of picture rows [top, top + rows) lies at the far end of the file.
bool StoredBottomUp(TIFF* tiff) {
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  return orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
         orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
}

// Decodes a band into a raster, converts its rows one by one into the delivered form and hands
// each over before the next band is read. Picture rows go out from the top even when the file is
// stored bottom up, because the bands are then taken from the file's end.
std::int32_t ReadRgbaBands(TIFF* tiff, const TiffLayout& layout, const RowSink& sink,
                           Deadline deadline) {
  std::uint32_t bandRows = 0;
  const std::int32_t chosen = ChooseBandRows(tiff, layout, &bandRows);
  if (chosen != STATUS_SUCCESS) return chosen;

  RgbaImage rgba;
  char message[1024] = {};
  rgba.begun = TIFFRGBAImageBegin(&rgba.image, tiff, 1, message) == 1;
  if (!rgba.begun) return STATUS_UNSUPPORTED;
  // libtiff's default puts the bottom row first in the raster; this makes row 0 of each band its
  // top row.
  rgba.image.req_orientation = ORIENTATION_TOPLEFT;

  const bool bottomUp = StoredBottomUp(tiff);
  // libtiff multiplies unassociated colour samples by alpha, but hands grey samples with
  // alpha on as the file holds them.
  const bool rasterPremultiplied = !layout.greyPhotometric || layout.alphaPremultiplied;
  // ChooseBandRows has bounded this to kMaxBandBytes, and the same raster serves every band.
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(bandRows) * layout.width);
  std::vector<std::uint8_t> row = RowBuffer(layout);
  // Bands follow the file's strips or tile rows: a picture stored bottom up starts with the
  // file's last, possibly partial, band.
  const std::uint32_t firstRows =
      bottomUp && layout.height % bandRows != 0 ? layout.height % bandRows : bandRows;
  // With 100 rows in strips of 32, a top-down picture is read as 32, 32, 32 and 4 rows. Stored
  // bottom up, the 4 rows come first and the file offsets are 96, 64, 32 and 0, so each band still
  // matches one strip.
  for (std::uint32_t top = 0; top < layout.height;) {
    // The time is checked once per band, so a band already begun is decoded and delivered in full
    // even if the time runs out meanwhile.
    if (Passed(deadline)) return STATUS_RENDER_TIMEOUT;
    const std::uint32_t rows = std::min(top == 0 ? firstRows : bandRows, layout.height - top);
    rgba.image.row_offset = static_cast<int>(bottomUp ? layout.height - top - rows : top);
    rgba.image.col_offset = 0;
    if (TIFFRGBAImageGet(&rgba.image, raster.data(), layout.width, rows) != 1) {
      return STATUS_CORRUPT;
    }
    for (std::uint32_t y = 0; y < rows; ++y) {
      const std::uint32_t* in = raster.data() + static_cast<std::size_t>(y) * layout.width;
      std::uint8_t* out = row.data();
      for (std::uint32_t x = 0; x < layout.width; ++x) {
        const std::uint32_t pixel = in[x];
        const auto r = static_cast<std::uint8_t>(TIFFGetR(pixel));
        const auto g = static_cast<std::uint8_t>(TIFFGetG(pixel));
        const auto b = static_cast<std::uint8_t>(TIFFGetB(pixel));
        // libtiff writes a grey level into red, green and blue alike and has already turned
        // min-is-white around, so one channel is enough.
        if (layout.grey) {
          out[x] = r;
        } else if (layout.alpha) {
          // Hosts get straight (not premultiplied) colours.
          const auto a = static_cast<std::uint8_t>(TIFFGetA(pixel));
          out[4 * x] = rasterPremultiplied ? Unpremultiply(r, a) : r;
          out[4 * x + 1] = rasterPremultiplied ? Unpremultiply(g, a) : g;
          out[4 * x + 2] = rasterPremultiplied ? Unpremultiply(b, a) : b;
          out[4 * x + 3] = a;
        } else {
          out[3 * x] = r;
          out[3 * x + 1] = g;
          out[3 * x + 2] = b;
        }
      }
      // The row index counts from the top of the picture, not of the band.
      const std::int32_t result = sink.Deliver(row.data(), top + y);
      if (result != 1) return result;
    }
    top += rows;
  }
  return STATUS_SUCCESS;
}

}  // namespace

// Both readers return STATUS_SUCCESS after the last row, the callback's result if it ends the
// load, or a failure status. The scanline reader sees the file's samples untouched, so it is told
// whether the file premultiplies; the band reader works that out itself, because libtiff may have
// multiplied by alpha.
std::int32_t DeliverTiffRows(TIFF* tiff, const TiffLayout& layout, const RowSink& sink,
                             Deadline deadline) {
  const ScanForm form = ChooseScanForm(tiff, layout);
  if (form.kind != ScanKind::kNone) {
    return ReadScanlines(tiff, layout, form, sink, layout.alphaPremultiplied, deadline);
  }
  return ReadRgbaBands(tiff, layout, sink, deadline);
}

}  // namespace vuzari
