// The sibling filter registry: which module serves each sibling index, the entry names
// registered with each loader, and typed access to a loaded sibling's entries.
#ifndef RUDUZU_EPS_SIBLING_REGISTRY_H
#define RUDUZU_EPS_SIBLING_REGISTRY_H

#include <cstdint>

#include "host_records.h"
#include "zazuze.h"

namespace eps {

enum SiblingIndex : std::int32_t {
  SIBLING_POSTSCRIPT = 0,
  SIBLING_TIFF = 1,
  SIBLING_WMF = 2,
};
inline constexpr std::int32_t kSiblingCount = 3;

// The module's only global: one loader per sibling, constructed 0, 1, 2, destroyed 2, 1, 0.
extern V_DllLoader siblingLoaders[kSiblingCount];

// Nonzero when the sibling's module is loaded: loads it on first use (its four entry names
// registered then) and tries again on every use while it cannot be loaded. 0 for an index
// outside 0 to 2.
std::int32_t EnsureSiblingLoaded(std::int32_t index);
// The sibling's fltFreeData called with data and 0, or 0 when it lacks the entry.
std::int32_t FreeSiblingData(std::int32_t index, void* data);
// The status of a road that needs the sibling and lacks it (-358, -359, -349).
std::int32_t SiblingMissingStatus(std::int32_t index);

struct SiblingModule {
  const char16_t* moduleName;  // carried for the record; the loader takes the number alone
  std::int32_t missingStatus;  // the status of a road that needs the sibling and lacks it
};

struct SiblingTableData {
  std::int32_t libraryNumbers[kSiblingCount];
  SiblingModule modules[kSiblingCount];
};

inline constexpr SiblingTableData SiblingTable = {{50, 2, 9},
                                                  {{u"RUZIVO.DLL", STATUS_PDF_FILTER_MISSING},
                                                   {u"VUZARI.DLL", STATUS_TIFF_FILTER_MISSING},
                                                   {u"RAVODU.DLL", STATUS_WMF_FILTER_MISSING}}};

// Entry names, in the order they are registered with a newly loaded sibling.
inline constexpr const char* kEntryInfo = "fltInfo";
inline constexpr const char* kEntryLoad = "fltLoad";
inline constexpr const char* kEntrySave = "fltSave";
inline constexpr const char* kEntryFreeData = "fltFreeData";
inline constexpr const char* kSiblingEntryNames[] = {kEntryInfo, kEntryLoad, kEntrySave,
                                                     kEntryFreeData};

inline bool IsSiblingIndex(std::int32_t index) {
  return index >= 0 && index < kSiblingCount;
}

// The address of a loaded sibling's entry, or null when the loader reports it absent.
template <typename Entry>
Entry SiblingEntry(std::int32_t index, const char* name) {
  if (!IsSiblingIndex(index) || siblingLoaders[index].IsFunctionOk(name) == 0) return nullptr;
  return reinterpret_cast<Entry>(siblingLoaders[index].GetFunction(name));
}

}  // namespace eps

#endif  // RUDUZU_EPS_SIBLING_REGISTRY_H
