// Status codes shared by the kernel, the filter modules and the hosts: one list makes the
// enumeration, the names and StatusName().
#ifndef RUDUZU_HOST_STATUS_H
#define RUDUZU_HOST_STATUS_H

#include <cstdint>

// X(name, value, description)
#define HOST_STATUS_LIST(X)                                                             \
  X(STATUS_SUCCESS, 1, "success")                                                       \
  X(STATUS_NOT_RECOGNISED, 0, "not recognised")                                         \
  X(STATUS_NO_MEMORY, -1, "out of memory")                                              \
  X(STATUS_FILE_WRITE, -5, "file write failed")                                         \
  X(STATUS_FILE_READ, -7, "file read failed")                                           \
  X(STATUS_INVALID_FORMAT, -9, "invalid format")                                        \
  X(STATUS_FILE_OPEN, -10, "file open failed")                                          \
  X(STATUS_INVALID_PARAMETER, -13, "invalid parameter")                                 \
  X(STATUS_FILE_CREATE, -14, "file create failed")                                      \
  X(STATUS_BITS_PER_PIXEL, -27, "unsupported bits per pixel")                           \
  X(STATUS_WMF_FILTER_MISSING, -349, "WMF filter missing")                              \
  X(STATUS_PDF_FILTER_MISSING, -358, "PostScript filter missing")                       \
  X(STATUS_TIFF_FILTER_MISSING, -359, "TIFF filter missing")                            \
  X(STATUS_EPS_NO_SECTION, -520, "no usable EPS section")                               \
  /* Codes of the toolkit's own siblings and hosts; the EPS module never makes them. */ \
  X(STATUS_RENDERER_MISSING, -600, "renderer program missing")                          \
  X(STATUS_RENDER_FAILED, -601, "rendering failed")                                     \
  X(STATUS_RENDER_TIMEOUT, -602, "rendering timed out")                                 \
  X(STATUS_UNSUPPORTED, -603, "unsupported content")                                    \
  X(STATUS_CORRUPT, -604, "corrupt data")                                               \
  X(STATUS_LIMIT_EXCEEDED, -605, "size limit exceeded")                                 \
  X(STATUS_CANCELLED, -606, "cancelled")

enum HostStatus : std::int32_t {
#define HOST_STATUS_ENUM(name, value, text) name = (value),
  HOST_STATUS_LIST(HOST_STATUS_ENUM)
#undef HOST_STATUS_ENUM
};

// The symbolic name of a status code ("STATUS_FILE_READ"), or null for a value outside the
// list (results of host callbacks are passed on unchanged and may be anything).
inline const char* StatusName(std::int32_t status) {
  switch (status) {
#define HOST_STATUS_NAME(name, value, text) \
  case (value):                             \
    return #name;
    HOST_STATUS_LIST(HOST_STATUS_NAME)
#undef HOST_STATUS_NAME
  }
  return nullptr;
}

// A short English description of a status code, or null for a value outside the list.
inline const char* StatusText(std::int32_t status) {
  switch (status) {
#define HOST_STATUS_TEXT(name, value, text) \
  case (value):                             \
    return text;
    HOST_STATUS_LIST(HOST_STATUS_TEXT)
#undef HOST_STATUS_TEXT
  }
  return nullptr;
}

#endif  // RUDUZU_HOST_STATUS_H
