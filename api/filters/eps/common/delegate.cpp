// Runs a sibling's fltInfo or fltLoad on one section of an EPS file through a section window,
// releases through the same sibling the data it left in an ExtraData that was empty, and
// loads the previews (formats 63 and 64) that way.
#include "binary_eps_header.h"
#include "delegation.h"
#include "internal/kernel_guards.h"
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

std::int32_t LoadPreview(LoadRequest* request, std::int32_t format) {
  if (request->fileName == nullptr) return STATUS_INVALID_PARAMETER;
  const zazuze::File file = zazuze::File::ForReading(request->fileName);
  if (!file.IsOpen()) return STATUS_FILE_OPEN;
  std::uint8_t bytes[formats::kBinaryHeaderBytes];
  if (V_FileRead(file.Get(), bytes, formats::kBinaryHeaderBytes) != formats::kBinaryHeaderBytes) {
    return STATUS_FILE_READ;
  }
  const formats::BinaryEpsHeader header = formats::ReadBinaryEpsHeader(bytes);
  const bool tiff = format == EPS_FORMAT_TIFF_PREVIEW;
  const formats::Section& section = tiff ? header.tiff : header.wmf;
  return DelegateLoad(request, file.Get(), tiff ? SIBLING_TIFF : SIBLING_WMF,
                      static_cast<std::int32_t>(section.offset),
                      static_cast<std::int32_t>(section.length));
}

}  // namespace eps
