// The share of processors among PNG writers: one count, for the whole process, of the
// writers and the job threads they hold.
#include "codecs/png_thread_share.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace host {
namespace {

std::atomic<unsigned> held{0};  // writers, and their job threads

}  // namespace

unsigned PngThreadShare::Processors() {
  static const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  return processors;
}

PngThreadShare::PngThreadShare(unsigned wanted) {
  const unsigned processors = Processors();
  unsigned now = held.load();
  unsigned take = 0;
  do {
    // This writer's own thread first; job threads only from processors left over.
    const unsigned busy = now + 1;
    take = busy < processors ? std::min(wanted, processors - busy) : 0;
  } while (!held.compare_exchange_weak(now, now + 1 + take));
  threads_ = take;
}

PngThreadShare::~PngThreadShare() {
  held.fetch_sub(1 + threads_);
}

}  // namespace host
