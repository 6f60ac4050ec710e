// A one-line progress bar on standard error, drawn only when it is a terminal. Lines that
// other code prints through Print() appear above the bar. Safe to use from several threads.
#ifndef RUDUZU_PROGRESS_BAR_H
#define RUDUZU_PROGRESS_BAR_H

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace cli {

class ProgressBar {
 public:
  ProgressBar(std::size_t total, bool enabled);

  // One more item done (failed or not); redraws at most every kRedrawInterval, and at the end.
  void Advance(bool failed);
  // Prints a line on standard error, above the bar.
  void Print(const std::string& line);
  // Removes the bar.
  void Finish();

  // "[#######.............]  35/100  2 failed", `width` characters of bar.
  static std::string Render(std::size_t done, std::size_t total, std::size_t failed, int width);

 private:
  void DrawLocked(bool force);
  void ClearLocked();

  std::mutex mutex_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace cli

#endif  // RUDUZU_PROGRESS_BAR_H
