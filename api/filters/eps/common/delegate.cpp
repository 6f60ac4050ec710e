// Runs a sibling's fltInfo or fltLoad on one section of an EPS file through a section window,
// and releases through the same sibling the data it left in an ExtraData that was empty.
#include "section_window.h"
#include "sibling_registry.h"

namespace eps {

namespace {

bool IsEmpty(const ExtraData* extra) {
  return extra == nullptr || extra->data == nullptr;
}

template <typename Request, typename Entry>
std::int32_t RunOnSection(Request* request, FileHandle file, std::int32_t index,
                          std::int32_t sectionStart, std::int32_t sectionLength,
                          const char* entryName) {
  if (request == nullptr || file == INVALID_FILE_HANDLE || !IsSiblingIndex(index)) {
    return STATUS_INVALID_PARAMETER;
  }
  // A section the window's 32-bit positions cannot reach is refused, not wrapped, and no
  // sibling is loaded for it.
  if (!IsSectionReachable(sectionStart, sectionLength)) return STATUS_INVALID_PARAMETER;
  const bool extraWasEmpty = IsEmpty(request->extra);
  const std::int32_t missing = SiblingMissingStatus(index);
  if (EnsureSiblingLoaded(index) == 0) return missing;
  if (siblingLoaders[index].IsFunctionOk(entryName) == 0) return missing;

  const InstalledSectionWindow window([&](SectionWindow* record) {
    InstallSectionWindow(file, sectionStart, sectionLength, record);
  });
  auto entry = reinterpret_cast<Entry>(siblingLoaders[index].GetFunction(entryName));
  const std::int32_t result = entry != nullptr ? entry(request) : missing;
  // Released while the window is still installed, as the sibling may reach its file.
  ExtraData* extra = request->extra;
  if (extraWasEmpty && !IsEmpty(extra) && FreeSiblingData(index, extra->data) == 1) {
    extra->data = nullptr;
  }
  return result;
}

}  // namespace

std::int32_t DelegateInfo(InfoRequest* request, std::int32_t index, std::int32_t sectionStart,
                          std::int32_t sectionLength) {
  if (request == nullptr) return STATUS_INVALID_PARAMETER;
  return RunOnSection<InfoRequest, FilterInfoEntry>(request, request->file, index, sectionStart,
                                                    sectionLength, kEntryInfo);
}

std::int32_t DelegateLoad(LoadRequest* request, FileHandle epsFile, std::int32_t index,
                          std::int32_t sectionStart, std::int32_t sectionLength) {
  return RunOnSection<LoadRequest, FilterLoadEntry>(request, epsFile, index, sectionStart,
                                                    sectionLength, kEntryLoad);
}

}  // namespace eps
