// The host's binary interface: records exchanged by pointer between the kernel, the filter
// modules and the hosts, their flags and format ids, the callback types and the calling
// convention. On a 32-bit target every field sits at the host's fixed byte offset (checked
// below); on 64-bit targets the same records compile with natural pointer sizes. Bytes not
// named here belong to the host: filters pass and copy them unchanged.
#ifndef RUDUZU_HOST_RECORDS_H
#define RUDUZU_HOST_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "host_status.h"

// The standard calling convention of the host: the callee removes the arguments. It means
// something only on 32-bit Windows; elsewhere it is empty.
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define HOST_CALL __stdcall
#else
#define HOST_CALL
#endif

// Exports a filter entry by its plain name (a module's definition file may replace it).
#if defined(_WIN32)
#define FILTER_EXPORT __declspec(dllexport)
#else
#define FILTER_EXPORT __attribute__((visibility("default")))
#endif

// True when pointers are 4 bytes: the layout the host fixes byte for byte.
#define HOST_ABI_32 (UINTPTR_MAX == 0xFFFFFFFFu)

// A file opened through the kernel's file operations; -1 means no file.
typedef std::int32_t FileHandle;
constexpr FileHandle INVALID_FILE_HANDLE = -1;

// Format ids stored in FileInfo.format.
enum EpsFormat : std::int32_t {
  EPS_FORMAT_HEX_IMAGE = 16,
  EPS_FORMAT_TIFF_PREVIEW = 63,
  EPS_FORMAT_WMF_PREVIEW = 64,
  EPS_FORMAT_POSTSCRIPT = 300,
};

// Format ids that the toolkit's sibling filters store for files they identify themselves.
constexpr std::int32_t SIBLING_FORMAT_TIFF = 2;
constexpr std::int32_t SIBLING_FORMAT_WMF = 9;
constexpr std::int32_t SIBLING_FORMAT_POSTSCRIPT = 50;

// BitmapDesc.componentOrder: how the bytes of a 24- or 32-bit pixel stand in a row.
constexpr std::int32_t COMPONENT_ORDER_RGB = 0;  // red, green, blue (then alpha or fourth)
constexpr std::int32_t COMPONENT_ORDER_BGR = 1;  // blue, green, red (then alpha or fourth)

// rowCallback flags. Every row carries ROW_FLAG_DATA | ROW_FLAG_WHOLE_ROW.
constexpr std::uint32_t ROW_FLAG_DATA = 1;       // the row holds image data
constexpr std::uint32_t ROW_FLAG_WHOLE_ROW = 2;  // the row is complete (never split)
constexpr std::uint32_t ROW_FLAG_FIRST_ROW = 4;
constexpr std::uint32_t ROW_FLAG_LAST_ROW = 8;

// The flags of row `index` (0-based, in file order) of an image of `height` rows.
constexpr std::uint32_t RowFlags(std::int64_t index, std::int64_t height) {
  return ROW_FLAG_DATA | ROW_FLAG_WHOLE_ROW | (index == 0 ? ROW_FLAG_FIRST_ROW : 0) |
         (index == height - 1 ? ROW_FLAG_LAST_ROW : 0);
}

// A signed 64-bit file offset, as the seek operations and routines take it: the low and the
// high 32 bits.
struct OffsetHalves {
  std::uint32_t low;
  std::int32_t high;
};
constexpr OffsetHalves SplitOffset(std::int64_t offset) {
  const auto bits = static_cast<std::uint64_t>(offset);
  return OffsetHalves{static_cast<std::uint32_t>(bits), static_cast<std::int32_t>(bits >> 32)};
}
constexpr std::int64_t JoinOffset(std::uint32_t low, std::int32_t high) {
  return static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low);
}

// BitmapDesc.rowOrder
constexpr std::int32_t ROW_ORDER_TOP_DOWN = 1;
constexpr std::int32_t ROW_ORDER_BOTTOM_UP = 4;

// BitmapDesc.flags
constexpr std::uint32_t BITMAP_FLAG_SET_UP = 0x1;  // the host has set the bitmap up already
// Host extension: V_BitmapInit records the geometry but allocates no pixel storage (the host
// takes the rows from rowCallback as they come).
constexpr std::uint32_t BITMAP_FLAG_ROWS_ONLY = 0x10000;

// LoadOptions.flags
constexpr std::uint32_t LOADOPTION_SKIP_POSTSCRIPT = 0x20000;
// Host extension for the PostScript sibling: text without a usable bounding box is rendered
// on the default page (the paper Ghostscript would use) instead of being refused.
constexpr std::uint32_t LOADOPTION_DEFAULT_PAGE = 0x40000;

// LoadOptions.renderFlags (host extension)
constexpr std::uint32_t LOADRENDER_FIT_SIZE = 0x1;     // renderX, renderY are a pixel box
constexpr std::uint32_t LOADRENDER_TRANSPARENT = 0x2;  // RGBA with the unpainted page clear
// Edges left unsmoothed (the renderer's default smoothing is of both text and graphics).
constexpr std::uint32_t LOADRENDER_SHARP_TEXT = 0x4;
constexpr std::uint32_t LOADRENDER_SHARP_GRAPHICS = 0x8;
// A PostScript document (not EPSF) rendered at its bounding box rather than its own page.
constexpr std::uint32_t LOADRENDER_CROP_BOX = 0x10;
// Any PostScript page, EPSF or not, cut at its %%BoundingBox in whole points, as readers that
// take only whole points cut it; a %%HiResBoundingBox counts only where that box is unusable.
constexpr std::uint32_t LOADRENDER_CROP_WHOLE_BOX = 0x20;

// SaveRequest.flags: the bit the writer sets in the copy it hands to prepareCallback.
constexpr std::uint32_t SAVE_FLAG_PREPARED_COPY = 0x800;

// V_FileOpen modes and permissions.
constexpr std::int32_t FILE_MODE_READ = 0;
constexpr std::int32_t FILE_PERMISSION_READ = 0x100;
constexpr std::int32_t FILE_MODE_CREATE_WRITE = 0x102;
constexpr std::int32_t FILE_PERMISSION_WRITE = 0x80;

// Seek origins.
constexpr std::int32_t SEEK_ORIGIN_START = 0;
constexpr std::int32_t SEEK_ORIGIN_CURRENT = 1;
constexpr std::int32_t SEEK_ORIGIN_END = 2;

struct FileInfo;
struct BitmapDesc;

// A routine of unknown signature, as held in routine tables and returned by the loader.
extern "C" typedef void(HOST_CALL* GenericRoutine)();

// Receives one decoded row; 1 lets the load go on, anything else ends it.
extern "C" typedef std::int32_t(HOST_CALL* RowCallback)(FileInfo* info, BitmapDesc* bitmap,
                                                        std::uint8_t* row, std::uint32_t flags,
                                                        std::int32_t rowIndex,
                                                        std::int32_t rowCount, void* userData);

// Save callbacks (see SaveRequest).
extern "C" typedef std::int32_t(HOST_CALL* PrepareCallback)(
    BitmapDesc* bitmap, BitmapDesc** preparedBitmap, std::int32_t bitsPerPixel,
    std::uint32_t* flagsCopy, std::uint8_t** rowBuffer, std::int32_t rowsPerFetch, void* userData,
    void* userData2, void** saveContext);
extern "C" typedef std::int32_t(HOST_CALL* FinishCallback)(BitmapDesc* bitmap,
                                                           BitmapDesc** preparedBitmap,
                                                           std::uint32_t* flagsCopy,
                                                           std::uint8_t** rowBuffer,
                                                           void** saveContext);
extern "C" typedef std::int32_t(HOST_CALL* GetRowCallback)(
    BitmapDesc* bitmap, BitmapDesc* preparedBitmap, std::uint8_t* rowBuffer, std::int32_t rowIndex,
    std::int32_t rowCount, std::uint32_t flags, void* userData, void* userData2, void* saveContext);

// IORoutineTable routines. The kernel passes the entry's routineData as the last argument.
extern "C" typedef std::int32_t(HOST_CALL* IoReadRoutine)(std::int32_t handle, void* buffer,
                                                          std::uint32_t count, void* data);
extern "C" typedef std::int32_t(HOST_CALL* IoOpenRoutine)(const char16_t* name, std::int32_t mode,
                                                          std::int32_t permission, void* data);
extern "C" typedef std::int32_t(HOST_CALL* IoWriteRoutine)(std::int32_t handle, const void* buffer,
                                                           std::uint32_t count, void* data);
extern "C" typedef std::int32_t(HOST_CALL* IoFlushRoutine)(std::int32_t handle, void* data);
extern "C" typedef std::int64_t(HOST_CALL* IoSeekRoutine)(std::int32_t handle,
                                                          std::uint32_t offsetLow,
                                                          std::int32_t offsetHigh,
                                                          std::int32_t origin, void* data);
extern "C" typedef std::int32_t(HOST_CALL* IoCloseRoutine)(std::int32_t handle, void* data);
extern "C" typedef std::int64_t(HOST_CALL* IoSizeRoutine)(std::int32_t handle, void* data);
// Reserves room for `count` bytes from the handle's position, so that writing them cannot run
// out of space: 1 reserved, 0 the file cannot reserve (write through), -1 there is no room.
// A count of 0 gives back the room reserved past the file's end (before a close).
extern "C" typedef std::int32_t(HOST_CALL* IoReserveRoutine)(std::int32_t handle,
                                                             std::uint32_t count, void* data);

// Filter entries, as a sibling module exports them.
struct InfoRequest;
struct LoadRequest;
struct SaveRequest;
extern "C" typedef std::int32_t(HOST_CALL* FilterInfoEntry)(InfoRequest* request);
extern "C" typedef std::int32_t(HOST_CALL* FilterLoadEntry)(LoadRequest* request);
extern "C" typedef std::int32_t(HOST_CALL* FilterSaveEntry)(SaveRequest* request);
extern "C" typedef std::int32_t(HOST_CALL* FilterFreeDataEntry)(void* data, std::int32_t zero);

// Entries of an IORoutineTable.
enum IoRoutineIndex : int {
  IO_ROUTINE_READ = 0,
  IO_ROUTINE_OPEN = 1,
  IO_ROUTINE_WRITE = 2,
  IO_ROUTINE_FLUSH = 3,
  IO_ROUTINE_SEEK = 4,
  IO_ROUTINE_CLOSE = 5,
  IO_ROUTINE_SIZE = 6,
  IO_ROUTINE_RESERVE = 7,  // the kernel's own; null in a table that cannot reserve
  IO_ROUTINE_COUNT = 8,
};

struct IORoutineEntry {
  GenericRoutine routine;
  void* routineData;
};

struct IORoutineTable {
  IORoutineEntry entries[IO_ROUTINE_COUNT];
};

struct PaletteEntry {
  std::uint8_t blue;
  std::uint8_t green;
  std::uint8_t red;
  std::uint8_t reserved;
};

constexpr int PALETTE_CAPACITY = 256;

struct ExtraData {
  std::uint8_t reserved0[12];
  void* data;  // +12, owned by the filter whose fltInfo put it there
};

// Host extension fields for rendered content (the PostScript sibling), in bytes the toolkit
// leaves to the host: renderX and renderY are thousandths of a dot per inch across and down
// (0: `resolution` for both), or, with LOADRENDER_FIT_SIZE, the pixels the page must fit
// within keeping its aspect (0: that side is free).
struct LoadOptions {
  std::uint8_t reserved0[12];
  std::uint32_t flags;        // +12
  std::int32_t resolution;    // +16, host's: dots per inch for rendered content, 0 = 72
  std::uint32_t renderX;      // +20, host's, see above
  std::uint32_t renderY;      // +24
  std::uint32_t renderFlags;  // +28, LOADRENDER_* bits
};

struct FileInfo {
  std::uint8_t reserved0[4];
  std::int32_t format;  // +4
  std::uint8_t reserved8[1024];
  std::int32_t width;         // +1032
  std::int32_t height;        // +1036
  std::int32_t bitsPerPixel;  // +1040
  std::uint8_t reserved1044[8];
  // A 64-bit unsigned count kept as two halves so that no compiler moves it off +1052.
  std::uint32_t imageSizeLow;   // +1052
  std::uint32_t imageSizeHigh;  // +1056
  char16_t compression[20];     // +1060
  std::uint8_t reserved1100[12];
  std::int32_t tiffPreviewMark;  // +1112
  std::uint8_t reserved1116[4];
};

inline std::uint64_t FileInfoImageSize(const FileInfo& info) {
  return (static_cast<std::uint64_t>(info.imageSizeHigh) << 32) | info.imageSizeLow;
}
inline void SetFileInfoImageSize(FileInfo& info, std::uint64_t size) {
  info.imageSizeLow = static_cast<std::uint32_t>(size);
  info.imageSizeHigh = static_cast<std::uint32_t>(size >> 32);
}

struct BitmapDesc {
  std::uint32_t structSize;  // +0
  std::uint8_t reserved4[8];
  std::int32_t width;   // +12
  std::int32_t height;  // +16
  // Host-owned fields, set by V_BitmapInit: the geometry and the pixel storage.
  std::int32_t bitsPerPixel;  // +20
  std::uint32_t bytesPerRow;  // +24, padded to 4 bytes
  std::uint8_t* pixels;       // +28, row 0 first; null when not allocated
  std::uint32_t pixelBytes;   // +32 (32-bit) size of pixels
  std::uint32_t flags;        // +36
  std::int32_t colors;        // +40
  std::uint8_t reserved44[4];
  std::int32_t rowOrder;        // +48
  std::int32_t componentOrder;  // +52
  std::uint8_t reserved56[8];
  PaletteEntry palette[PALETTE_CAPACITY];  // +64, host-owned: set by V_BitmapSetPalette
};

struct InfoRequest {
  std::uint8_t reserved0[8];
  FileHandle file;   // +8
  FileInfo* info;    // +12
  ExtraData* extra;  // +16
  std::uint8_t reserved20[16];
  LoadOptions* options;  // +36
  std::uint8_t reserved40[24];
};

struct LoadRequest {
  const char16_t* fileName;  // +0
  BitmapDesc* bitmap;        // +4
  std::uint8_t reserved8[4];
  RowCallback rowCallback;  // +12
  void* userData;           // +16
  std::int32_t bufferSize;  // +20, used as an unsigned byte count
  LoadOptions* options;     // +24, host-owned: options for sibling filters
  std::uint8_t reserved28[28];
  FileInfo* info;    // +56
  ExtraData* extra;  // +60
  std::uint8_t reserved64[2576 - 64];
};

struct SaveRequest {
  const char16_t* fileName;   // +0
  BitmapDesc* bitmap;         // +4
  std::int32_t bitsPerPixel;  // +8
  std::uint8_t reserved12[4];
  std::uint32_t flags;  // +16
  void* userData;       // +20
  void* userData2;      // +24
  std::uint8_t reserved28[832];
  PrepareCallback prepareCallback;  // +860
  FinishCallback finishCallback;    // +864
  GetRowCallback getRowCallback;    // +868
  std::uint8_t reserved872[152];
};

#if HOST_ABI_32
static_assert(sizeof(IORoutineTable) == 64, "IORoutineTable is 64 bytes");
static_assert(offsetof(IORoutineTable, entries[1]) == 8, "open entry");
static_assert(offsetof(IORoutineTable, entries[4]) == 32, "seek entry");
static_assert(offsetof(IORoutineTable, entries[5]) == 40, "close entry");
static_assert(offsetof(IORoutineEntry, routineData) == 4, "routineData");
static_assert(sizeof(PaletteEntry) == 4, "PaletteEntry");
static_assert(offsetof(ExtraData, data) == 12, "ExtraData.data");
static_assert(offsetof(LoadOptions, flags) == 12, "LoadOptions.flags");
static_assert(offsetof(LoadOptions, renderFlags) == 28 && sizeof(LoadOptions) == 32,
              "LoadOptions host extension");
static_assert(offsetof(FileInfo, format) == 4, "FileInfo.format");
static_assert(offsetof(FileInfo, width) == 1032, "FileInfo.width");
static_assert(offsetof(FileInfo, height) == 1036, "FileInfo.height");
static_assert(offsetof(FileInfo, bitsPerPixel) == 1040, "FileInfo.bitsPerPixel");
static_assert(offsetof(FileInfo, imageSizeLow) == 1052, "FileInfo.imageSize");
static_assert(offsetof(FileInfo, imageSizeHigh) == 1056, "FileInfo.imageSize high half");
static_assert(offsetof(FileInfo, compression) == 1060, "FileInfo.compression");
static_assert(offsetof(FileInfo, tiffPreviewMark) == 1112, "FileInfo.tiffPreviewMark");
static_assert(offsetof(BitmapDesc, structSize) == 0, "BitmapDesc.structSize");
static_assert(offsetof(BitmapDesc, width) == 12, "BitmapDesc.width");
static_assert(offsetof(BitmapDesc, height) == 16, "BitmapDesc.height");
static_assert(offsetof(BitmapDesc, flags) == 36, "BitmapDesc.flags");
static_assert(offsetof(BitmapDesc, colors) == 40, "BitmapDesc.colors");
static_assert(offsetof(BitmapDesc, rowOrder) == 48, "BitmapDesc.rowOrder");
static_assert(offsetof(BitmapDesc, componentOrder) == 52, "BitmapDesc.componentOrder");
static_assert(offsetof(InfoRequest, file) == 8, "InfoRequest.file");
static_assert(offsetof(InfoRequest, info) == 12, "InfoRequest.info");
static_assert(offsetof(InfoRequest, extra) == 16, "InfoRequest.extra");
static_assert(offsetof(InfoRequest, options) == 36, "InfoRequest.options");
static_assert(offsetof(LoadRequest, fileName) == 0, "LoadRequest.fileName");
static_assert(offsetof(LoadRequest, bitmap) == 4, "LoadRequest.bitmap");
static_assert(offsetof(LoadRequest, rowCallback) == 12, "LoadRequest.rowCallback");
static_assert(offsetof(LoadRequest, userData) == 16, "LoadRequest.userData");
static_assert(offsetof(LoadRequest, bufferSize) == 20, "LoadRequest.bufferSize");
static_assert(offsetof(LoadRequest, info) == 56, "LoadRequest.info");
static_assert(offsetof(LoadRequest, extra) == 60, "LoadRequest.extra");
static_assert(sizeof(LoadRequest) == 2576, "LoadRequest is 2576 bytes");
static_assert(offsetof(SaveRequest, fileName) == 0, "SaveRequest.fileName");
static_assert(offsetof(SaveRequest, bitmap) == 4, "SaveRequest.bitmap");
static_assert(offsetof(SaveRequest, bitsPerPixel) == 8, "SaveRequest.bitsPerPixel");
static_assert(offsetof(SaveRequest, flags) == 16, "SaveRequest.flags");
static_assert(offsetof(SaveRequest, userData) == 20, "SaveRequest.userData");
static_assert(offsetof(SaveRequest, userData2) == 24, "SaveRequest.userData2");
static_assert(offsetof(SaveRequest, prepareCallback) == 860, "SaveRequest.prepareCallback");
static_assert(offsetof(SaveRequest, finishCallback) == 864, "SaveRequest.finishCallback");
static_assert(offsetof(SaveRequest, getRowCallback) == 868, "SaveRequest.getRowCallback");
#endif

#endif  // RUDUZU_HOST_RECORDS_H
