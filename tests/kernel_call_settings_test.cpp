// The kernel's per-thread call settings (V_SetCallSettings): each thread keeps its own, a
// scope gives back what was there before, and a record shorter than the kernel's leaves the
// fields it lacks at 0.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "call_settings.h"
#include "zazuze.h"

namespace {

bool IsUnset(const CallSettings& s) {
  return s.postScriptSeconds == 0 && s.tiffSeconds == 0 && s.wmfSeconds == 0 &&
         s.rendererMemoryBytes == 0 && s.rendererFolderBytes == 0;
}

TEST(KernelCallSettings, EachThreadKeepsItsOwnAndScopesGiveBackTheLast) {
  ASSERT_TRUE(IsUnset(limits::ThisCall()));
  CallSettings outer{};
  outer.postScriptSeconds = 5;
  outer.rendererMemoryBytes = std::uint64_t{5} << 30;  // beyond 32 bits, kept whole
  const limits::CallSettingsScope outerScope(outer);
  CallSettings seenElsewhere{};
  std::thread other([&] {
    seenElsewhere = limits::ThisCall();
    CallSettings own{};
    own.tiffSeconds = 9;
    V_SetCallSettings(&own);
  });
  other.join();
  EXPECT_TRUE(IsUnset(seenElsewhere));
  EXPECT_EQ(limits::ThisCall().tiffSeconds, 0u);
  {
    CallSettings inner{};
    inner.wmfSeconds = 7;
    const limits::CallSettingsScope innerScope(inner);
    EXPECT_EQ(limits::ThisCall().wmfSeconds, 7u);
    EXPECT_EQ(limits::ThisCall().postScriptSeconds, 0u);
  }
  const CallSettings back = limits::ThisCall();
  EXPECT_EQ(back.postScriptSeconds, 5u);
  EXPECT_EQ(back.rendererMemoryBytes, std::uint64_t{5} << 30);
  EXPECT_EQ(back.wmfSeconds, 0u);
}

TEST(KernelCallSettings, ShortRecordsAndNullAreTakenAsTheyAre) {
  CallSettings full{};
  full.structSize = sizeof full;
  full.postScriptSeconds = 3;
  full.rendererFolderBytes = 4096;
  V_SetCallSettings(&full);
  // An older, shorter record: its own fields only; the rest become 0.
  CallSettings shorter = full;
  shorter.structSize = 8;
  shorter.postScriptSeconds = 11;
  V_SetCallSettings(&shorter);
  CallSettings got{};
  EXPECT_EQ(V_GetCallSettings(&got, sizeof got), static_cast<std::int32_t>(sizeof got));
  EXPECT_EQ(got.postScriptSeconds, 11u);
  EXPECT_EQ(got.rendererFolderBytes, 0u);
  // A shorter reader gets its bytes only.
  std::memset(&got, 0xAB, sizeof got);
  EXPECT_EQ(V_GetCallSettings(&got, 8), 8);
  EXPECT_EQ(got.postScriptSeconds, 11u);
  EXPECT_EQ(got.tiffSeconds, 0xABABABABu);
  EXPECT_EQ(V_GetCallSettings(nullptr, sizeof got), 0);
  V_SetCallSettings(nullptr);
  EXPECT_TRUE(IsUnset(limits::ThisCall()));
}

}  // namespace
