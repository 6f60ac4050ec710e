// The convert progress bar.
#include "progress_bar.h"

#include <cstdio>

namespace cli {
namespace {

// Keeps one line of standard error up to date as items finish. The public calls lock the mutex and
// then use the Locked helpers, which expect it held and never take it themselves. drawn_ records
// whether a bar is on the line, so that clearing writes nothing when there is none.
constexpr int kBarWidth = 40;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressBar::ProgressBar(std::size_t total, bool enabled) : total_(total), enabled_(enabled) {}

std::string ProgressBar::Render(std::size_t done, std::size_t total, std::size_t failed,
                                int width) {
  const std::size_t cells = width > 0 ? static_cast<std::size_t>(width) : 0;
  // Integer division rounds down: 35 of 100 fills 14 of 40 cells. A total of zero shows a full
  // bar.
  std::size_t filled = total == 0 ? cells : done * cells / total;
  if (filled > cells) filled = cells;
  // Built by appends: g++ 12 at -O3 misreads the temporaries of a chained concatenation.
  std::string bar;
  bar.reserve(cells + 48);
  bar.push_back('[');
  bar.append(filled, '#');
  bar.append(cells - filled, '.');
  bar.append("] ");
  bar.append(std::to_string(done));
  bar.push_back('/');
  bar.append(std::to_string(total));
  if (failed > 0) {
    bar.append("  ");
    bar.append(std::to_string(failed));
    bar.append(" failed");
  }
  return bar;
}

void ProgressBar::Advance(bool failed) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  if (failed) ++failed_;
  DrawLocked(done_ == total_);
}

void ProgressBar::Print(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
  std::fprintf(stderr, "%s\n", line.c_str());
  // Forced, because the bar was just erased and the interval could otherwise leave it missing.
  DrawLocked(true);
}

void ProgressBar::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
  // Later calls to Advance still count but draw nothing.
  enabled_ = false;
}

void ProgressBar::DrawLocked(bool force) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && drawn_ && now - lastDraw_ < kRedrawInterval) return;
  std::fprintf(stderr, "\r%s\033[K", Render(done_, total_, failed_, kBarWidth).c_str());
  std::fflush(stderr);
  drawn_ = true;
  lastDraw_ = now;
}

void ProgressBar::ClearLocked() {
  if (!enabled_ || !drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  drawn_ = false;
}

}  // namespace cli
