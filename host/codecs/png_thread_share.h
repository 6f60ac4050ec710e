// The processors that a process's PNG writers share. Each writer counts as one for the
// thread it runs on, and takes job threads for its pieces only from processors that no
// writer holds, so that writers side by side (convert's jobs) start, all told, no more
// threads than there are processors.
#ifndef RUDUZU_PNG_THREAD_SHARE_H
#define RUDUZU_PNG_THREAD_SHARE_H

namespace host {

class PngThreadShare {
 public:
  // Joins the share, taking up to `wanted` job threads: as many as are free, maybe none.
  explicit PngThreadShare(unsigned wanted);
  PngThreadShare(const PngThreadShare&) = delete;
  PngThreadShare& operator=(const PngThreadShare&) = delete;
  // Gives back the writer's place and its threads, which must have ended.
  ~PngThreadShare();

  unsigned threads() const { return threads_; }

  // The processors shared.
  static unsigned Processors();

 private:
  unsigned threads_ = 0;
};

}  // namespace host

#endif  // RUDUZU_PNG_THREAD_SHARE_H
