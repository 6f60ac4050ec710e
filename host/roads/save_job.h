// Saving a raster image as EPS through the module's fltSave: the host reads the image as
// 8-bit grey and hands it over row by row through the three save callbacks.
#ifndef RUDUZU_SAVE_JOB_H
#define RUDUZU_SAVE_JOB_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/host_limits.h"
#include "base/host_result.h"
#include "codecs/grey_source.h"
#include "codecs/preview_scaler.h"
#include "host_records.h"

namespace host {

// What the save callbacks share through userData and saveContext: the source being read, the
// prepared one-row 8-bit bitmap and its row buffer.
struct SaveContext {
  GreySource* source = nullptr;
  BitmapDesc prepared{};
  std::vector<std::uint8_t> row;
  std::int32_t nextRow = 0;
  std::int32_t prepareCalls = 0;
  std::int32_t finishCalls = 0;
  HostResult failure;
  PreviewScaler* preview = nullptr;  // given every row read, when the save makes a preview
};

// The callbacks, as SaveRequest takes them. Prepare sets *preparedBitmap, *rowBuffer and
// *saveContext (null on failure); getRow reads the next source row (rows must be asked top
// row first, each once), failing once the source's deadline has passed; finish releases the row
// buffer and clears the three.
std::int32_t HOST_CALL PrepareGreyRows(BitmapDesc* bitmap, BitmapDesc** preparedBitmap,
                                       std::int32_t bitsPerPixel, std::uint32_t* flagsCopy,
                                       std::uint8_t** rowBuffer, std::int32_t rowsPerFetch,
                                       void* userData, void* userData2, void** saveContext);
std::int32_t HOST_CALL GetGreyRow(BitmapDesc* bitmap, BitmapDesc* preparedBitmap,
                                  std::uint8_t* rowBuffer, std::int32_t rowIndex,
                                  std::int32_t rowCount, std::uint32_t flags, void* userData,
                                  void* userData2, void* saveContext);
std::int32_t HOST_CALL FinishGreyRows(BitmapDesc* bitmap, BitmapDesc** preparedBitmap,
                                      std::uint32_t* flagsCopy, std::uint8_t** rowBuffer,
                                      void** saveContext);

// What kind of EPS a save writes. With `colour`, a source of RGB rows (GreySource::rgb) is
// written as 24-bit colour EPS by the host (colour_eps_writer.h); grey rows always go through
// the module's 8-bit writer. With `tiffPreview`, the text is wrapped in a binary EPS file with
// a TIFF preview of the rows as written (binary_eps_writer.h), at most kMaxPreviewSide a side.
struct SaveForm {
  bool colour = false;
  bool tiffPreview = false;
};

// Saves the rows of `source` as the EPS file `output`. On failure no file appears under the
// output name. With `outputRoot`, the output lies below that folder and nothing below it
// leads the output elsewhere (PendingOutput::Create).
HostResult SaveSourceToEps(GreySource& source, const std::string& output,
                           const std::string& outputRoot = {}, const SaveForm& form = {});

// Hands a complete EPS file, open for reading from its start, to where it goes.
using EpsDelivery = std::function<HostResult(std::FILE* written)>;
// Saves the rows of `source` as EPS into a private temporary file and, once complete, hands
// it to `deliver`; the file goes whatever the outcome.
HostResult SaveSourceToDelivery(GreySource& source, const EpsDelivery& deliver,
                                const SaveForm& form = {});

// What bounds reading an input for saving: its pixels, and its time from the open to the
// last row written.
struct SaveInputLimits {
  std::uint64_t maxPixels = kDefaultMaxPixels;
  InputTimeLimits time;
};

// Reads `input` (PNG, netpbm, JPEG or TIFF) and saves it as the EPS file `output`. On failure no
// file appears under the output name. `precisionReduced` (may be null) tells that samples of more
// than 8 bits were scaled down.
// An input of more than `limits.maxPixels` pixels is refused before any pixel is decoded or the
// output is made; past its time limit the save fails with the limit's reason.
// `colour` (may be null) tells that the input was in colour and saved as its grey (never
// set when form.colour kept its colour).
HostResult SaveToEps(const std::string& input, const std::string& output, bool* precisionReduced,
                     const SaveInputLimits& limits = {}, bool* colour = nullptr,
                     const std::string& outputRoot = {}, const SaveForm& form = {});

}  // namespace host

#endif  // RUDUZU_SAVE_JOB_H
