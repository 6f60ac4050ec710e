// The save road of the host: the SaveRequest, its callbacks and the pending output.
#include "roads/save_job.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>

#include "base/write_failure.h"
#include "codecs/binary_eps_writer.h"
#include "codecs/colour_eps_writer.h"
#include "internal/kernel_guards.h"
#include "roads/eps_module.h"
#include "roads/identification.h"
#include "system/cancellation.h"
#include "system/output_file.h"
#include "system/standard_descriptors.h"
#include "system/standard_streams.h"
#include "zazuze.h"

namespace host {
namespace {

// Turns a raster source into an EPS file, streaming one row at a time so the whole image is never
// held here. SaveToEps checks and opens the input, then SaveSpooled picks a road: RGB rows are
// written by the host itself, grey rows are pulled by the module through the Prepare, GetRow and
// Finish callbacks. Those three share one SaveContext, which carries the row buffer, the next row
// expected and the first-hand failure. Both roads write a temporary file, which is wrapped with a
// preview if asked for and only then committed, copied to standard output or delivered.
constexpr std::int32_t kSavedBitsPerPixel = 8;

// A bitmap of the given size at 8 bits with a grey palette and no pixel storage.
std::int32_t SetUpGreyBitmap(BitmapDesc* bitmap, std::int32_t width, std::int32_t height) {
  *bitmap = BitmapDesc{};
  bitmap->structSize = sizeof(BitmapDesc);
  // The flag goes in before V_BitmapInit and the whole record is zeroed first, so no field of an
  // earlier use survives into the set-up.
  bitmap->flags = BITMAP_FLAG_ROWS_ONLY;
  const std::int32_t r = V_BitmapInit(bitmap, sizeof(BitmapDesc), width, height, 8);
  if (r != STATUS_SUCCESS) return r;
  std::array<PaletteEntry, PALETTE_CAPACITY> greys{};
  // Entry i is the grey of level i (entry 128 is 128, 128, 128), so a pixel byte used as a palette
  // index gives its own brightness and source rows need no conversion.
  for (int i = 0; i < PALETTE_CAPACITY; ++i) {
    const auto g = static_cast<std::uint8_t>(i);
    greys[static_cast<std::size_t>(i)] = PaletteEntry{g, g, g, 0};
  }
  return V_BitmapSetPalette(bitmap, greys.data(), PALETTE_CAPACITY);
}

// The written temporary file committed under the output's name, or copied to standard output
// or handed to `deliver`.
HostResult FinishOutput(PendingOutput& out, const std::string& output, bool toStandardOutput,
                        const EpsDelivery* deliver) {
  // The output's stream must be closed by now, since the file is read back by name. A delivery
  // also arrives with toStandardOutput set, and `deliver` then decides between the two; its result
  // is passed on as it is, while a failed copy gets the output folder named.
  if (toStandardOutput) {
    std::FILE* written = std::fopen(out.temporaryPath().c_str(), "rb");
    if (written == nullptr)
      return HostResult::Failure(STATUS_FILE_READ, "cannot read the EPS back");
    HostResult r = deliver != nullptr ? (*deliver)(written) : CopyToStandardOutput(written);
    std::fclose(written);
    // The temporary file and its folder go with `out`.
    return deliver != nullptr ? r : NameOutputFolder(std::move(r), OutputFolderOf(output));
  }
  return out.Commit();
}

// The written text (closed) wrapped with the preview in a binary EPS file made for `target`,
// which is then committed or copied as the output.
HostResult WrapWithPreview(PendingOutput& text, const PreviewScaler& preview,
                           const std::string& target, const std::string& root,
                           const std::string& output, bool toStandardOutput,
                           const EpsDelivery* deliver) {
  // A second pending output for the same target: the text stays a temporary file that is only
  // read, and the binary file is the one that gets committed.
  PendingOutput binary;
  HostResult r = binary.Create(target, root);
  if (!r.ok()) return r;
  std::FILE* written = std::fopen(text.temporaryPath().c_str(), "rb");
  if (written == nullptr) return HostResult::Failure(STATUS_FILE_READ, "cannot read the EPS back");
  r = WriteBinaryEps(written, preview, binary.stream());
  std::fclose(written);
  text.Discard();
  // Closing can be the first moment a buffered write fails, so its result counts as much as that
  // of the writing, and nothing is committed before it is known.
  if (r.ok()) r = binary.CloseStream();
  if (!r.ok()) return NameOutputFolder(std::move(r), OutputFolderOf(output));
  return FinishOutput(binary, output, toStandardOutput, deliver);
}

}  // namespace

std::int32_t HOST_CALL PrepareGreyRows(BitmapDesc* bitmap, BitmapDesc** preparedBitmap,
                                       std::int32_t bitsPerPixel, std::uint32_t*,
                                       std::uint8_t** rowBuffer, std::int32_t rowsPerFetch,
                                       void* userData, void*, void** saveContext) {
  // The outputs are cleared before any check, so each failure return below leaves them null and
  // the module never sees a half-made set.
  if (preparedBitmap != nullptr) *preparedBitmap = nullptr;
  if (rowBuffer != nullptr) *rowBuffer = nullptr;
  if (saveContext != nullptr) *saveContext = nullptr;
  auto* context = static_cast<SaveContext*>(userData);
  if (context == nullptr || context->source == nullptr || bitmap == nullptr ||
      preparedBitmap == nullptr || rowBuffer == nullptr || saveContext == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  ++context->prepareCalls;
  if (bitsPerPixel != kSavedBitsPerPixel) {
    context->failure = HostResult::Failure(STATUS_BITS_PER_PIXEL, "only 8-bit grey is prepared");
    return STATUS_BITS_PER_PIXEL;
  }
  // The row buffer is exactly `width` bytes, one row at 8 bits. A fetch of two rows would need
  // twice that and run past its end.
  if (rowsPerFetch != 1) {
    context->failure = HostResult::Failure(STATUS_UNSUPPORTED, "rows are fetched one at a time");
    return STATUS_UNSUPPORTED;
  }
  const std::int32_t width = context->source->width();
  const std::int32_t set = SetUpGreyBitmap(&context->prepared, width, context->source->height());
  if (set != STATUS_SUCCESS) {
    context->failure = HostResult::Failure(set, "the prepared bitmap cannot be set up");
    return set;
  }
  // An allocation failure is turned into a status here, because the caller is the module and an
  // exception must not unwind through it.
  try {
    context->row.assign(static_cast<std::size_t>(width), 0);
  } catch (const std::bad_alloc&) {
    context->failure = HostResult::Failure(STATUS_NO_MEMORY, "no memory for the row buffer");
    return STATUS_NO_MEMORY;
  }
  // From here the module holds a pointer into context->row, so the vector must not be resized or
  // reassigned until FinishGreyRows.
  context->nextRow = 0;
  *preparedBitmap = &context->prepared;
  *rowBuffer = context->row.data();
  *saveContext = context;
  return STATUS_SUCCESS;
}

// Fills the prepared buffer with the next source row. Failures past the first check are kept whole
// in context->failure, since the module can pass back only a status; SaveSpooled picks the details
// up afterwards.
std::int32_t HOST_CALL GetGreyRow(BitmapDesc*, BitmapDesc*, std::uint8_t* rowBuffer,
                                  std::int32_t rowIndex, std::int32_t rowCount, std::uint32_t,
                                  void*, void*, void* saveContext) {
  auto* context = static_cast<SaveContext*>(saveContext);
  if (context == nullptr || context->source == nullptr || rowBuffer != context->row.data()) {
    return STATUS_INVALID_PARAMETER;
  }
  // The source is read forwards only, so the index must match the count of rows already given.
  // With a height of 3, the indexes 0, 1, 2 pass; starting at 1, asking for 0 twice or asking for
  // 3 fails.
  if (rowCount != 1 || rowIndex != context->nextRow || rowIndex >= context->source->height()) {
    context->failure = HostResult::Failure(
        STATUS_INVALID_PARAMETER, "row " + std::to_string(rowIndex) + " asked out of order");
    return STATUS_INVALID_PARAMETER;
  }
  // Asked before each row, so a cancel or a passed deadline stops the save without another row
  // being read.
  if (CancelRequested()) {
    context->failure = CancelledResult();
    return context->failure.status;
  }
  const InputDeadline& deadline = context->source->deadline();
  HostResult r = deadline.Passed() ? deadline.Failure() : context->source->ReadRow(rowBuffer);
  if (!r.ok()) {
    context->failure = r;
    return r.status;
  }
  // The preview takes the row while the buffer still holds it. nextRow moves on only after a good
  // read, so at the end it equals the number of rows delivered.
  if (context->preview != nullptr) context->preview->AddRow(rowBuffer);
  ++context->nextRow;
  return STATUS_SUCCESS;
}

// Accepts null pointers throughout. nextRow and failure are left alone, because SaveSpooled reads
// both after the module has returned.
std::int32_t HOST_CALL FinishGreyRows(BitmapDesc*, BitmapDesc** preparedBitmap, std::uint32_t*,
                                      std::uint8_t** rowBuffer, void** saveContext) {
  auto* context = saveContext != nullptr ? static_cast<SaveContext*>(*saveContext) : nullptr;
  if (context != nullptr) {
    ++context->finishCalls;
    V_BitmapFree(&context->prepared);
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(context->row);
  }
  if (preparedBitmap != nullptr) *preparedBitmap = nullptr;
  if (rowBuffer != nullptr) *rowBuffer = nullptr;
  if (saveContext != nullptr) *saveContext = nullptr;
  return STATUS_SUCCESS;
}

HostResult SaveToEps(const std::string& input, const std::string& output, bool* precisionReduced,
                     const SaveInputLimits& limits, bool* colour, const std::string& outputRoot,
                     const SaveForm& form) {
  // Set first, so both have a defined value on every early return.
  if (precisionReduced != nullptr) *precisionReduced = false;
  if (colour != nullptr) *colour = false;
  // Checked before anything is opened, as committing the output would replace the very image being
  // read.
  if (SameExistingFile(input, output)) {
    return HostResult::Because(REASON_OUTPUT_IS_INPUT);
  }
  // Before the input opens: with standard output closed, the input could take its place.
  if (output == kStandardStreamName) {
    const HostResult usable = CheckStandardOutput();
    if (!usable.ok()) return usable;
  }
  const EpsModule* module = nullptr;
  // Asked for here only to fail before the input is opened; SaveSpooled asks for the module again
  // for its own use.
  HostResult r = GetEpsModule(&module);
  if (!r.ok()) return r;
  std::unique_ptr<GreySource> source;
  r = OpenGreySource(input, &source, limits.time, form.colour);
  if (!r.ok()) return r;
  if (precisionReduced != nullptr) *precisionReduced = source->precisionReduced();
  // True only when colour was lost: a colour source that hands out RGB rows has kept it.
  if (colour != nullptr) *colour = source->colour() && !source->rgb();
  r = CheckPixelBudget(source->width(), source->height(), limits.maxPixels);
  if (!r.ok()) return r;
  return SaveSourceToEps(*source, output, outputRoot, form);
}

namespace {

// The save itself: committed under `output`, or, with `deliver`, made in a private temporary
// file handed to it.
HostResult SaveSpooled(GreySource& source, const std::string& output, const std::string& outputRoot,
                       const SaveForm& form, const EpsDelivery* deliver) {
  const EpsModule* module = nullptr;
  HostResult r = GetEpsModule(&module);
  if (!r.ok()) return r;
  // Both are needed: with form.colour set, a grey source still goes through the module.
  const bool colourText = form.colour && source.rgb();

  // The module writes the temporary file by name; it takes the target's name on success. For
  // standard output or a delivery the temporary file sits in a private folder of the
  // temporary directory and is copied out.
  const bool toStandardOutput = deliver != nullptr || output == kStandardStreamName;
  // Repeated from SaveToEps because SaveSourceToEps can be called directly. A delivery never
  // touches standard output and skips it.
  if (toStandardOutput && deliver == nullptr) {
    r = CheckStandardOutput();
    if (!r.ok()) return r;
  }
  std::error_code noTemporaryDirectory;
  const std::filesystem::path spool =
      toStandardOutput
          ? std::filesystem::temp_directory_path(noTemporaryDirectory) / "ruduzu-output.eps"
          : std::filesystem::path(output);
  // The spool lies in the temporary directory, not below outputRoot, so the root applies only to a
  // real output path.
  const std::string root = toStandardOutput ? std::string() : outputRoot;
  // The EPS text: the output itself, or with a preview what the binary file wraps.
  PendingOutput out;
  r = out.Create(spool.string(), root);
  if (!r.ok()) return r;
  const std::string folder = OutputFolderOf(toStandardOutput ? spool.string() : output);
  std::optional<PreviewScaler> preview;
  if (form.tiffPreview) preview.emplace(source.width(), source.height(), source.channels());
  PreviewScaler* const previewOrNull = preview ? &*preview : nullptr;
  // The host writes the colour text straight into the open stream, so no bitmap, request or
  // callback is needed on this road.
  if (colourText) {
    r = WriteColourEps(source, out.stream(), previewOrNull);
    if (r.ok()) r = out.CloseStream();
    if (!r.ok()) return NameOutputFolder(std::move(r), folder);
    return preview ? WrapWithPreview(out, *preview, spool.string(), root, output, toStandardOutput,
                                     deliver)
                   : FinishOutput(out, output, toStandardOutput, deliver);
  }
  // The module opens the file itself by name, so the host's own stream is closed first and only
  // the path is kept.
  r = out.CloseStream();
  if (!r.ok()) return r;
  std::u16string name;
  r = HostFileName(out.temporaryPath(), &name);
  if (!r.ok()) return r;

  SaveContext context;
  context.source = &source;
  context.preview = previewOrNull;
  BitmapDesc bitmap{};
  const zazuze::BitmapStorage bitmapStorage(&bitmap);
  const std::int32_t set = SetUpGreyBitmap(&bitmap, source.width(), source.height());
  if (set != STATUS_SUCCESS) return HostResult::Failure(set, "the bitmap cannot be set up");

  SaveRequest request{};
  request.fileName = name.c_str();
  request.bitmap = &bitmap;
  request.bitsPerPixel = kSavedBitsPerPixel;
  request.userData = &context;
  request.prepareCallback = &PrepareGreyRows;
  request.finishCallback = &FinishGreyRows;
  request.getRowCallback = &GetGreyRow;
  // A write the kernel could not land leaves what the system said in the failure note.
  ClearFailureNote();
  const std::int32_t saved = module->save(&request);
  // The callback's own failure is preferred when the module handed its status on, as it carries
  // the reason. If the statuses differ, the module failed for another cause and its status is
  // reported instead.
  if (saved != STATUS_SUCCESS) {
    if (!context.failure.ok() && context.failure.status == saved) return context.failure;
    return NameOutputFolder(FilterResult(saved), folder);
  }
  // A success status alone is not trusted to mean a whole image: with a height of 100 and nextRow
  // at 60, the file is refused rather than committed.
  if (context.nextRow != source.height()) {
    return HostResult::Failure(STATUS_FILE_WRITE, "the module stopped before the last row");
  }
  return preview ? WrapWithPreview(out, *preview, spool.string(), root, output, toStandardOutput,
                                   deliver)
                 : FinishOutput(out, output, toStandardOutput, deliver);
}

}  // namespace

HostResult SaveSourceToEps(GreySource& source, const std::string& output,
                           const std::string& outputRoot, const SaveForm& form) {
  return SaveSpooled(source, output, outputRoot, form, nullptr);
}

// The empty output name and root are not used as a path: a non-null `deliver` sends the save to
// the temporary directory.
HostResult SaveSourceToDelivery(GreySource& source, const EpsDelivery& deliver,
                                const SaveForm& form) {
  return SaveSpooled(source, std::string(), std::string(), form, &deliver);
}

}  // namespace host
