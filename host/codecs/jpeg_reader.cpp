// JPEG input through libjpeg-turbo, decoded row by row straight to 8-bit grey (or RGB when
// colour is kept): libjpeg's own colour conversion takes the luma (Rec. 601) of YCbCr and RGB
// images; CMYK is refused.
// Decoding starts at the first row, after the caller has checked the size: a progressive
// image's scans are all read then, each counted and timed by libjpeg's progress monitor.
#include <cstdio>
#include <string>
#include <vector>

#include "base/host_limits.h"
#include "codecs/grey_source.h"
#include "codecs/jpeg_errors.h"

namespace host {
namespace {

class JpegSource final : public GreySource {
 public:
  explicit JpegSource(std::FILE* stream) : stream_(stream) {}
  ~JpegSource() override {
    if (created_) jpeg_destroy_decompress(&codec_);
    std::fclose(stream_);
  }

  HostResult ReadHeader() {
    trap_.Install(reinterpret_cast<j_common_ptr>(&codec_));
    HostResult r = Guarded([&] {
      jpeg_create_decompress(&codec_);
      created_ = true;
      jpeg_stdio_src(&codec_, stream_);
      jpeg_read_header(&codec_, TRUE);
    });
    if (!r.ok()) return r;
    if (codec_.jpeg_color_space == JCS_CMYK || codec_.jpeg_color_space == JCS_YCCK) {
      return HostResult::Failure(STATUS_UNSUPPORTED, "CMYK JPEG images are not read");
    }
    width_ = static_cast<std::int32_t>(codec_.image_width);
    height_ = static_cast<std::int32_t>(codec_.image_height);
    if (codec_.image_width > static_cast<JDIMENSION>(kMaxImageWidth) ||
        codec_.image_height > static_cast<JDIMENSION>(kMaxImageHeight)) {
      return HostResult::Failure(STATUS_LIMIT_EXCEEDED, "image size " + std::to_string(width_) +
                                                            " x " + std::to_string(height_) +
                                                            " is beyond the host's limits");
    }
    colour_ = codec_.num_components >= 3;
    rgb_ = colour_ && keepColour_;
    codec_.out_color_space = rgb_ ? JCS_RGB : JCS_GRAYSCALE;
    return HostResult::Success();
  }

  HostResult ReadRow(std::uint8_t* grey) override {
    if (!started_) {
      HostResult r = Start();
      if (!r.ok()) return r;
    }
    if (codec_.output_scanline >= codec_.output_height) {
      return HostResult::Failure(STATUS_CORRUPT, "read past the last row");
    }
    JSAMPROW row = grey;
    return Guarded([&] { jpeg_read_scanlines(&codec_, &row, 1); });
  }

 private:
  // libjpeg's progress monitor, with the source it watches.
  struct Progress {
    jpeg_progress_mgr manager{};  // first, so that codec->progress finds the whole
    JpegSource* source = nullptr;
  };

  HostResult Start() {
    started_ = true;
    progress_.source = this;
    progress_.manager.progress_monitor = &OnProgress;
    codec_.progress = &progress_.manager;
    const HostResult r = Guarded([&] { jpeg_start_decompress(&codec_); });
    if (stop_ != REASON_NONE) {
      return stop_ == REASON_JPEG_SCAN_LIMIT
                 ? HostResult::Because(REASON_JPEG_SCAN_LIMIT, {std::to_string(kMaxJpegScans)})
                 : deadline_.Failure();
    }
    return r;
  }

  // Called as libjpeg reads each part of the input: stops the decode through the error road
  // once the scans are too many or the deadline has passed.
  static void OnProgress(j_common_ptr codec) {
    auto* self = reinterpret_cast<Progress*>(codec->progress)->source;
    if (self->codec_.input_scan_number > kMaxJpegScans) {
      self->stop_ = REASON_JPEG_SCAN_LIMIT;
    } else if (self->deadline_.Passed()) {
      self->stop_ = self->deadline_.reason;
    } else {
      return;
    }
    codec->err->error_exit(codec);
  }

  template <typename Action>
  HostResult Guarded(const Action& action) {
    return JpegGuarded(trap_, STATUS_CORRUPT, action);
  }

  std::FILE* stream_;
  jpeg_decompress_struct codec_{};
  JpegErrorTrap trap_;
  Progress progress_;
  bool created_ = false;
  bool started_ = false;
  HostReason stop_ = REASON_NONE;
};

}  // namespace

HostResult OpenJpegSource(std::FILE* stream, std::unique_ptr<GreySource>* source, bool keepColour) {
  return ReadHeaderInto<JpegSource>(source, keepColour, stream);
}

}  // namespace host
