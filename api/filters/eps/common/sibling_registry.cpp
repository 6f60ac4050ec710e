// Loading of the sibling filter modules on first need, registration of their entry names,
// and the release of data a sibling left in ExtraData.
#include "sibling_registry.h"

#include <mutex>

namespace eps {

namespace {

// Serialises the first use of a sibling. Without it a second thread could see the module
// loaded before the first thread has registered its names, find no entry, and report the
// sibling missing (the command-line tool loads files on several threads).
std::mutex registryMutex;

}  // namespace

std::int32_t EnsureSiblingLoaded(std::int32_t index) {
  if (!IsSiblingIndex(index)) return 0;
  std::lock_guard<std::mutex> lock(registryMutex);
  V_DllLoader& loader = siblingLoaders[index];
  if (loader.IsLoaded() != 0) return 1;
  const std::int32_t loaded =
      loader.LoadLib(VT_LIBID_FILTER, SiblingTable.libraryNumbers[index], nullptr);
  if (loaded != 0) {
    for (const char* name : kSiblingEntryNames) loader.AddFunction(name);
  }
  return loaded;
}

std::int32_t FreeSiblingData(std::int32_t index, void* data) {
  auto freeData = SiblingEntry<FilterFreeDataEntry>(index, kEntryFreeData);
  if (freeData == nullptr) return 0;
  return freeData(data, 0);
}

std::int32_t SiblingMissingStatus(std::int32_t index) {
  return IsSiblingIndex(index) ? SiblingTable.modules[index].missingStatus
                               : STATUS_INVALID_PARAMETER;
}

}  // namespace eps
