// Opening a load's input once and serving it to the kernel's opens of its name.
#include "roads/road_input.h"

#include <vector>

#include "binary_eps_header.h"
#include "file_signatures.h"
#include "page_limits.h"
#include "postscript_start.h"
#include "roads/headerless_program.h"
#include "system/gzip_input.h"
#include "system/standard_streams.h"

namespace host {
namespace {

// Bytes enough to pass a printer job header and blank lines to the program's first line.
constexpr std::uint32_t kStartScanBytes = 4096;
// Bytes looked at for the showpage of a program with no "%!" line: the page's header
// window, since hand-written programs often define their procedures first, at length.
constexpr std::size_t kProgramScanBytes = postscript::kHeaderScanBytes;

// True when the source begins a program that IsHeaderlessProgram takes.
bool BeginsHeaderlessProgram(InputSource& source) {
  std::vector<std::uint8_t> text(kProgramScanBytes);
  const std::int64_t got = source.ReadAt(0, text.data(), text.size());
  if (got <= 0) return false;
  const auto have = static_cast<std::size_t>(got);
  return IsHeaderlessProgram(text.data(), have, have < text.size());
}

}  // namespace

RoadInput::RoadInput(std::string path) : path_(std::move(path)) {
  if (path_ == kMemoryFileName) piped_ = CurrentMemoryInput();
  moduleName_ = piped_ != nullptr          ? kServedMemoryName
                : path_ == kMemoryFileName ? std::string("./") + kMemoryFileName
                                           : path_;
}

RoadInput::RoadInput(InputSource& source)
    : path_(kMemoryFileName), moduleName_(kServedMemoryName), given_(&source) {}

HostResult RoadInput::Serve(const std::u16string& name, const InputReading& reading) {
  if (opened_) return HostResult::Success();
  opened_ = true;
  InputSource* source = given_;
  if (piped_ != nullptr) {
    owned_ = std::make_unique<MemorySource>(piped_->data(), piped_->size());
    source = owned_.get();
  } else if (source == nullptr) {
    std::unique_ptr<FileSource> file;
    const HostResult r = FileSource::Open(path_, &file);
    if (!r.ok() || !file) return r;
    owned_ = std::move(file);
    ownedIsFile_ = true;
    source = owned_.get();
  }
  if (source != nullptr && !reading.strict) {
    std::uint8_t start[kStartScanBytes];
    std::int64_t got = source->ReadAt(0, start, kStartScanBytes);
    if (got > 0 && formats::IsGzip(start, static_cast<std::size_t>(got))) {
      const HostResult inflated = InflateGzip(*source, reading.inflateLimit, &inflated_);
      if (!inflated.ok()) return inflated;
      window_ = std::make_unique<MemorySource>(inflated_.data(), inflated_.size());
      source = window_.get();
      compressed_ = "gzip";
      got = source->ReadAt(0, start, kStartScanBytes);
    }
    const auto have = static_cast<std::size_t>(got > 0 ? got : 0);
    if (!formats::IsPostScriptText(start, have) && !formats::IsBinaryEps(start, have)) {
      const formats::PostScriptStart program = formats::FindPostScriptStart(start, have);
      if (program.found) {
        skipped_ = program.skipped;
        if (program.offset > 0) {
          auto window = std::make_unique<WindowSource>(*source, program.offset);
          held_ = std::move(window_);  // the inflated bytes' source, when any
          window_ = std::move(window);
          source = window_.get();
        }
      } else if (isFile() && HasPostScriptName(path_) && BeginsHeaderlessProgram(*source)) {
        // Only a name says what a file is meant to be: standard input and a caller's
        // bytes have none.
        headerless_ = true;
        skipped_ = kHeaderlessWords;
      }
    }
  }
  served_ = std::make_unique<ServedInput>(name, *source);
  return HostResult::Success();
}

void RoadInput::PrepareForLoad() {
  if (!ownedIsFile_ || window_ || owned_->Size() < kReadAheadFileBytes) return;
  served_.reset();
  owned_.reset();
  ownedIsFile_ = false;
}

}  // namespace host
