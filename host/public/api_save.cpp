// The public API's saves: a caller's pixels, or an image file, written as EPS.
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/host_limits.h"
#include "codecs/grey_source.h"
#include "codecs/row_converter.h"
#include "public/api_bridge.h"
#include "roads/save_job.h"
#include "settings_table.h"

namespace host {
namespace {

// Grey over white for a sample and its alpha, rounded.
std::uint8_t OverWhite(std::uint8_t grey, std::uint8_t alpha) {
  // Alpha 255 gives the grey itself and alpha 0 gives 255, white. Adding 127 rounds to the
  // nearest: grey 100 at alpha 128 is (12800 + 32385 + 127) / 255, which is 177.
  return static_cast<std::uint8_t>((grey * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// The caller's pixels read row by row as 8-bit grey, or as RGB (over white) when colour is
// kept and the image has 3 or 4 channels.
class MemoryGreySource : public GreySource {
 public:
  // Copies the view but not the pixels, which the caller must keep until the save returns. colour_
  // tells that the image has colour, rgb_ that the rows really come out as RGB; they differ when a
  // colour image is saved as grey.
  MemoryGreySource(const ruduzu::ImageView& view, bool keepColour) : view_(view) {
    width_ = view.width;
    height_ = view.height;
    colour_ = view.channels >= 3;
    rgb_ = colour_ && keepColour;
  }

  HostResult ReadRow(std::uint8_t* grey) override {
    // Each call reads the next row, without a check against the height. The start is computed from
    // the stride, so padding is skipped: with a stride of 1000, row 2 begins at byte 2000.
    const std::uint8_t* p = view_.pixels + stride() * static_cast<std::size_t>(next_++);
    const auto width = static_cast<std::size_t>(width_);
    if (rgb_) {
      for (std::size_t x = 0; x < width; ++x, p += view_.channels, grey += 3) {
        // In this mode the buffer needs three bytes for each pixel, in the grey mode below one.
        // With four channels each colour is laid over white using the fourth.
        for (int c = 0; c < 3; ++c) grey[c] = view_.channels == 4 ? OverWhite(p[c], p[3]) : p[c];
      }
      return HostResult::Success();
    }
    for (std::size_t x = 0; x < width; ++x, p += view_.channels) {
      switch (view_.channels) {
        case 1:
          grey[x] = p[0];
          break;
        case 2:
          // Two channels are grey followed by its alpha.
          grey[x] = OverWhite(p[0], p[1]);
          break;
        case 3:
          grey[x] = Luma(p[0], p[1], p[2]);
          break;
        default:
          // Four channels: CheckView has refused other counts. The colour is reduced to grey
          // first, so only one value has to be laid over white.
          grey[x] = OverWhite(Luma(p[0], p[1], p[2]), p[3]);
          break;
      }
    }
    return HostResult::Success();
  }

  std::size_t stride() const {
    // A stride of 0 means that rows follow each other without padding. It is counted in bytes, not
    // pixels.
    return view_.stride != 0
               ? view_.stride
               : static_cast<std::size_t>(view_.width) * static_cast<std::size_t>(view_.channels);
  }

 private:
  ruduzu::ImageView view_;
  std::int32_t next_ = 0;
};

// The kind of EPS the options ask a save for; a preview that is not one of the setting's words
// is refused naming it.
HostResult FormOf(const ruduzu::Options& options, SaveForm* form) {
  // Saves do not run the full CheckOptions, so the preview word is checked here. The setting's
  // entry is used only for the message.
  const settings::Setting& preview = settings::Get("preview");
  if (options.preview != "none" && options.preview != "tiff") {
    return HostResult::Failure(STATUS_INVALID_PARAMETER, MarkSetting(preview.name) + " must be " +
                                                             ChoiceWords(preview.choices));
  }
  form->colour = options.colour;
  form->tiffPreview = options.preview == "tiff";
  return HostResult::Success();
}

HostResult CheckView(const ruduzu::ImageView& view) {
  if (view.pixels == nullptr) return HostResult::Failure(STATUS_INVALID_PARAMETER, "no pixels");
  // Checked ahead of the row length below, which multiplies by it, and ReadRow relies on it too.
  if (view.channels < 1 || view.channels > 4) {
    return HostResult::Failure(STATUS_INVALID_PARAMETER, "channels must be 1 to 4");
  }
  // A size of 0 or below is refused with the same status as one that is too large; the message
  // states the whole range.
  if (view.width < 1 || view.width > kMaxImageWidth || view.height < 1 ||
      view.height > kMaxImageHeight) {
    return HostResult::Failure(STATUS_LIMIT_EXCEEDED,
                               "the image must be 1 to " + std::to_string(kMaxImageWidth) +
                                   " pixels wide and 1 to " + std::to_string(kMaxImageHeight) +
                                   " high");
  }
  const std::size_t rowBytes =
      static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.channels);
  // A row of 100 pixels with 3 channels needs 300 bytes: a stride of 320 is accepted as padding,
  // 299 is refused because rows would overlap. 0 is left to stride().
  if (view.stride != 0 && view.stride < rowBytes) {
    return HostResult::Failure(STATUS_INVALID_PARAMETER, "the stride is shorter than a row");
  }
  return HostResult::Success();
}

// What a save of a caller's pixels checks before any output: the view, a cancel asked
// already, and the kind of EPS asked.
HostResult ReadyToSave(const ruduzu::ImageView& view, PublicCall& call,
                       const ruduzu::Options& options, SaveForm* form) {
  // The view comes first, so a call with bad pixels is told so even if it was also cancelled.
  const HostResult checked = CheckView(view);
  if (!checked.ok()) return checked;
  if (call.cancelled()) return CancelledResult();
  return FormOf(options, form);
}

// An array save: its call, its checks, then `deliver` with the image's rows as a source and
// the form to write; a failed allocation anywhere is the save's no-memory answer.
template <typename Deliver>
ruduzu::Result SaveArray(const ruduzu::ImageView& image, const ruduzu::Options& options,
                         Deliver deliver) {
  // The try spans deliver as well, so an allocation that fails in the middle of writing gives the
  // same answer as one before it.
  try {
    PublicCall call(options);
    SaveForm form;
    const HostResult ready = ReadyToSave(image, call, options, &form);
    if (!ready.ok()) return ToPublic(ready, options.spelling);
    // Lives in this frame and is lent to deliver by reference, so deliver must finish with it
    // before returning.
    MemoryGreySource source(image, options.colour);
    return deliver(source, form);
  } catch (const std::bad_alloc&) {
    return ruduzu::Result{STATUS_NO_MEMORY, "no memory to save the image"};
  }
}

}  // namespace
}  // namespace host

namespace ruduzu {

Result Save(const ImageView& image, const std::string& output) {
  return Save(image, output, Options{});
}

Result Save(const ImageView& image, const std::string& output, const Options& options) {
  return host::SaveArray(image, options, [&](host::GreySource& source, const host::SaveForm& form) {
    return host::ToPublic(host::SaveSourceToEps(source, output, {}, form));
  });
}

Result Save(const ImageView& image, Writer& output, const Options& options) {
  return host::SaveArray(image, options, [&](host::GreySource& source, const host::SaveForm& form) {
    // Needed because the host's result passes through SaveSourceToDelivery; this copy reaches the
    // caller just as the writer gave it. It starts as a success and is set only by the delivery
    // below.
    Result written;  // the writer's own answer, kept whole
    const host::HostResult r = host::SaveSourceToDelivery(
        source,
        [&](std::FILE* file) {
          // The finished EPS is read back from a file and passed on in blocks of up to 64 KiB, so
          // it is never held in memory whole.
          std::vector<std::uint8_t> block(std::size_t{64} << 10);
          for (;;) {
            // A short count is still delivered. Only 0 ends the loop, and it can mean the end or a
            // read error, which ferror tells apart afterwards.
            const std::size_t n = std::fread(block.data(), 1, block.size(), file);
            if (n == 0) break;
            // The first refusal ends the delivery, and the writer's Finish is then not called.
            written = host::GuardedWrite([&] { return output.Write(block.data(), n); });
            if (!written.ok()) return host::FromPublic(written);
          }
          if (std::ferror(file)) {
            written = Result{STATUS_FILE_READ, "cannot read the EPS back"};
            return host::FromPublic(written);
          }
          // Comes only after the read is known to be complete, so the writer is not told that a
          // truncated EPS is finished.
          written = host::GuardedWrite([&] { return output.Finish(); });
          return host::FromPublic(written);
        },
        form);
    // A delivery failure wins over r, which is only its converted form. If delivery went well or
    // was never reached, r holds the outcome, such as a failure while the EPS was being made.
    if (!written.ok()) return written;
    return host::ToPublic(r);
  });
}

// The public header repeats the host's number so that it need not include the host's headers; this
// keeps the two equal.
static_assert(kDefaultMaxPixels == host::kDefaultMaxPixels);

Result SaveFile(const std::string& input, const std::string& output, bool* precisionReduced) {
  return SaveFile(input, output, Options{}, precisionReduced);
}

Result SaveFile(const std::string& input, const std::string& output, const Options& options,
                bool* precisionReduced) {
  try {
    host::PublicCall call(options);
    if (call.cancelled()) return host::ToPublic(host::CancelledResult());
    if (precisionReduced != nullptr) *precisionReduced = false;
    // The limits that apply to saving, in their ranges.
    const std::pair<const settings::Setting&, std::uint32_t> times[] = {
        {settings::Get("save input seconds"), options.saveInputSeconds},
        {settings::Get("tiff seconds"), options.tiffSeconds}};
    // Refuses a time outside the table's range before the input is opened. The limits are printed
    // as whole numbers, since to_string of a floating value would add decimals, as in "1.000000".
    for (const auto& [setting, seconds] : times) {
      if (!settings::Within(setting, seconds)) {
        return host::ToPublic(
            host::HostResult::Failure(STATUS_INVALID_PARAMETER,
                                      host::MarkSetting(setting.name) + " must be " +
                                          std::to_string(static_cast<long long>(setting.least)) +
                                          " to " +
                                          std::to_string(static_cast<long long>(setting.most))),
            options.spelling);
      }
    }
    host::SaveForm form;
    // Like the times, the preview word is checked before any work on the files.
    const host::HostResult asked = host::FormOf(options, &form);
    if (!asked.ok()) return host::ToPublic(asked, options.spelling);
    host::SaveInputLimits limits;
    limits.maxPixels = options.maxPixels;
    limits.time.seconds = options.saveInputSeconds;
    limits.time.tiffSeconds = options.tiffSeconds;
    bool colour = false;
    const Result r = host::ToPublic(
        host::SaveToEps(input, output, precisionReduced, limits, &colour, options.outputRoot, form),
        options.spelling);
    // The save reports through colour, and the warning is added whether r is a success or a
    // failure. A caller without a warnings vector simply gets none.
    if (colour && options.warnings != nullptr) options.warnings->push_back(kColourSavedAsGrey);
    return r;
  } catch (const std::bad_alloc&) {
    return Result{STATUS_NO_MEMORY, "no memory to save the image"};
  }
}

}  // namespace ruduzu
