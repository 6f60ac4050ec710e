// Sizes, limits and defaults of the PostScript sibling, checked before the arithmetic they
// guard.
#ifndef RUZIVO_LIMITS_H
#define RUZIVO_LIMITS_H

#include <chrono>
#include <cstdint>

#include "call_settings.h"

namespace ruzivo {

// Diagnostic source name passed to the kernel's allocator.
inline constexpr const char* kMemSourceFile = "api/filters/ps/ruzivo";

// The DSC reading, resolution, box and raster limits are the page's (postscript/page_limits.h).

// The PostScript copied into the private folder for one render.
inline constexpr std::uint64_t kMaxInputBytes = std::uint64_t{1} << 30;  // 1 GiB
inline constexpr std::uint32_t kCopyChunkBytes = 256 * 1024;

// Bytes taken from the renderer's pipe at a time.
inline constexpr std::size_t kRasterReadBytes = 64 * 1024;
// A PPM header, comments included, is far shorter than this.
inline constexpr std::size_t kMaxRasterHeaderBytes = 4096;

// Bounds on the renderer process. A host sets other limits for its calls (call_settings.h):
// the timeout up to kMaxRenderTimeoutSeconds; a smaller address space, down to
// kMinRendererAddressSpaceBytes (the ruduzu tool shares its memory limit among its jobs that
// way); another folder budget, up to kMaxRendererFolderBytes.
inline constexpr std::chrono::milliseconds kDefaultRenderTimeout{
    std::int64_t{limits::kDefaultPostScriptSeconds} * 1000};
inline constexpr std::uint64_t kMaxRenderTimeoutSeconds = limits::kMaxLimitSeconds;
inline constexpr std::uint64_t kRendererAddressSpaceBytes = limits::kMaxRendererMemoryBytes;
inline constexpr std::uint64_t kMinRendererAddressSpaceBytes = limits::kMinRendererMemoryBytes;
inline constexpr std::uint64_t kRendererFileSizeBytes = std::uint64_t{2} << 30;  // 2 GiB
// Bytes the renderer may write into its private folder, all its files together (the input's
// copy aside). The folder is measured every kFolderCheckInterval while the render runs, so it
// may run over by what the renderer writes in that time; a single file never passes
// kRendererFileSizeBytes.
inline constexpr std::uint64_t kDefaultRendererFolderBytes = limits::kDefaultRendererFolderBytes;
inline constexpr std::uint64_t kMaxRendererFolderBytes = limits::kMaxRendererFolderBytes;
// Entries the folder may hold (tiny files fill a file system's inodes before its bytes).
inline constexpr std::uint64_t kMaxRendererFolderEntries = 10000;
inline constexpr std::chrono::milliseconds kFolderCheckInterval{100};
// CPU seconds on top of the wall-clock timeout, so the wall clock decides normally.
inline constexpr std::uint64_t kRendererCpuGraceSeconds = 5;
// How long a renderer whose output has ended may take to end by itself before it is killed.
inline constexpr std::chrono::milliseconds kRendererExitGrace{500};
// A page of at least this many pixels is rendered in bands on kRenderThreads threads
// (measured on a busy 15-core machine: a 600 dpi vector page 10 to 25% and a 5000 x 5000
// image 18 to 45% faster with 4, little more with 8; a smaller page is drawn whole, where
// threads add nothing). The CPU limit grows with the threads.
inline constexpr std::int64_t kThreadedRenderPixels = std::int64_t{1} << 24;  // 16 M pixels
inline constexpr std::uint64_t kRenderThreads = 4;

}  // namespace ruzivo

#endif  // RUZIVO_LIMITS_H
