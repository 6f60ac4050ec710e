// What the module and its player program ravodu_play share: the descriptors the player
// finds its input and its answer on, and the layout of the answer.
#ifndef RAVODU_WMF_PLAY_CHANNEL_H
#define RAVODU_WMF_PLAY_CHANNEL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ravodu {

// File name of the player program, next to the module.
constexpr const char* kPlayerProgram = "ravodu_play";

// Descriptor 3 holds the metafile's bytes (a memory file, read from its start); descriptor 4
// is the answer: kAnswerBytes of SharedAnswer, then room for width x height x 3 bytes of
// pixels when the picture is to be rendered (the file is just kAnswerBytes long otherwise).
constexpr int kMetafileDescriptor = 3;
constexpr int kAnswerDescriptor = 4;

struct SharedAnswer {
  std::atomic<std::int32_t> done;  // set last, so a player that died has not set it
  std::int32_t status;
  std::uint32_t width;
  std::uint32_t height;
};

constexpr std::size_t kAnswerBytes = 64;
static_assert(sizeof(SharedAnswer) <= kAnswerBytes, "the answer fits before the pixels");
static_assert(std::atomic<std::int32_t>::is_always_lock_free, "shared across processes");

}  // namespace ravodu

#endif  // RAVODU_WMF_PLAY_CHANNEL_H
