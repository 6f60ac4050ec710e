// ravodu_play SECONDS: plays one metafile for the WMF sibling in a process of its own (see
// wmf_isolation.h), from descriptor 3 into the answer on descriptor 4, within SECONDS (1 to
// kMaxSettablePlaySeconds, else kMaxPlaySeconds). Always exits 0 once it has answered; any
// other end is a failure the module reports.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "wmf_limits.h"
#include "wmf_play_channel.h"
#include "wmf_render.h"

namespace {

bool ReadInput(std::vector<std::uint8_t>* bytes) {
  struct stat info {};
  if (fstat(ravodu::kMetafileDescriptor, &info) != 0 || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) > ravodu::kMaxMetafileBytes) {
    return false;
  }
  bytes->resize(static_cast<std::size_t>(info.st_size));
  std::size_t have = 0;
  while (have < bytes->size()) {
    const ssize_t got = pread(ravodu::kMetafileDescriptor, bytes->data() + have,
                              bytes->size() - have, static_cast<off_t>(have));
    if (got <= 0) return false;
    have += static_cast<std::size_t>(got);
  }
  return true;
}

// The time limit the module passed, or the default.
unsigned PlaySeconds(int argc, char** argv) {
  if (argc < 2) return ravodu::kMaxPlaySeconds;
  const char* text = argv[1];
  const char* end = text + std::strlen(text);
  std::uint64_t seconds = 0;
  const auto [ptr, ec] = std::from_chars(text, end, seconds);
  if (ec != std::errc() || ptr != end) return ravodu::kMaxPlaySeconds;
  return static_cast<unsigned>(
      limits::SettingOr(seconds, ravodu::kMaxPlaySeconds, ravodu::kMaxSettablePlaySeconds));
}

}  // namespace

int main(int argc, char** argv) {
  // SIGALRM's default action ends the player.
  alarm(PlaySeconds(argc, argv));
  struct stat info {};
  if (fstat(ravodu::kAnswerDescriptor, &info) != 0 ||
      static_cast<std::uint64_t>(info.st_size) < ravodu::kAnswerBytes) {
    return 2;
  }
  const auto bytes = static_cast<std::size_t>(info.st_size);
  void* shared =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, ravodu::kAnswerDescriptor, 0);
  if (shared == MAP_FAILED) return 2;
  auto* answer = static_cast<ravodu::SharedAnswer*>(shared);
  const std::size_t capacity = bytes - ravodu::kAnswerBytes;
  std::uint8_t* rgb =
      capacity > 0 ? static_cast<std::uint8_t*>(shared) + ravodu::kAnswerBytes : nullptr;

  std::int32_t status = STATUS_FILE_READ;
  ravodu::WmfSize size;
  try {
    std::vector<std::uint8_t> metafile;
    if (ReadInput(&metafile)) status = ravodu::PlayMetafile(metafile, &size, rgb, capacity);
  } catch (...) {
    status = STATUS_NO_MEMORY;
  }
  answer->status = status;
  answer->width = size.width;
  answer->height = size.height;
  answer->done.store(1, std::memory_order_release);
  return 0;
}
