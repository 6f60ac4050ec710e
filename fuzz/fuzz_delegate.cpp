// Fuzz target for delegation to the siblings: a binary EPS header and body (the magic is
// supplied, the input starts at the header's first section word) served as the memory file
// "Memory", with the fake siblings reachable. fltInfo runs on it, then fltLoad of the
// PostScript section and of the TIFF and WMF previews. The last bytes are the options: what
// the fakes answer (accept, refuse, fail), the option flags, and up to eight file steps the
// fakes run (opens, seeks and reads). Bytes a fake reads through a section window must be
// the file's bytes at the section's start plus the window position; every entry must leave
// the routine tables as it found them, and nothing open or allocated.
#include <cstring>
#include <string>

#include "eps_internal.h"
#include "fake_sibling_control.h"
#include "file_signatures.h"
#include "fuzz_support.h"
#include "loaded_module.h"

using fuzzsupport::Require;

namespace {

constexpr const std::uint8_t (&kMagic)[4] = formats::kBinaryEpsSignature;
constexpr std::size_t kMaxSteps = 8;
constexpr std::size_t kStepBytes = 4;
constexpr std::size_t kOptionBytes = 2 + kMaxSteps * kStepBytes;
constexpr std::int32_t kAnswers[] = {STATUS_SUCCESS, STATUS_NOT_RECOGNISED, -7, -13};
constexpr const char* kFakeNames[eps::kSiblingCount] = {"Ruzivo", "Vuzari", "Ravodu"};

using Options = fuzzsupport::SplitInput<kOptionBytes>;

FakeSiblingControl* const* Fakes() {
  static testsupport::LoadedModule* modules[eps::kSiblingCount];
  static FakeSiblingControl* fakes[eps::kSiblingCount];
  static const bool found = [] {
    for (int i = 0; i < eps::kSiblingCount; ++i) {
      modules[i] = new testsupport::LoadedModule(std::string(FAKE_SIBLINGS_DIR) + "/" +
                                                 testsupport::ModuleFile(kFakeNames[i]));
      auto control = modules[i]->Find<FakeSiblingControlEntry>("FakeSibling_Control");
      Require(control != nullptr);
      fakes[i] = control();
    }
    return true;
  }();
  (void)found;
  return fakes;
}

void SetUpFakes(const Options& options) {
  for (int i = 0; i < eps::kSiblingCount; ++i) {
    FakeSiblingControl& fake = *Fakes()[i];
    fake = FakeSiblingControl{};
    fake.infoResult = kAnswers[options.options[0] & 3];
    fake.loadResult = kAnswers[(options.options[0] >> 2) & 3];
    std::memcpy(fake.openName, u"section", sizeof u"section");  // any name opens the section
    fake.stepCount = static_cast<std::int32_t>(options.options[1] % (kMaxSteps + 1));
    for (std::int32_t s = 0; s < fake.stepCount; ++s) {
      const std::uint8_t* bytes = options.options + 2 + s * kStepBytes;
      FakeStep& step = fake.steps[s];
      step.kind = 1 + bytes[0] % 4;
      step.origin = bytes[1] % 3;
      step.offset = static_cast<std::int16_t>(bytes[2] | (bytes[3] << 8));
      step.count = bytes[2];
    }
  }
}

// Where the header says the TIFF or the WMF sibling's section starts.
std::uint32_t SectionStart(const std::uint8_t* file, std::size_t size, int index) {
  const formats::BinaryEpsHeader header = fuzzsupport::HeaderOf(file, size);
  return (index == eps::SIBLING_TIFF ? header.tiff : header.wmf).offset;
}

// Checks the bytes each fake that ran read after opening the section by name: positions are
// followed from the open and from every seek whose result is a position.
void CheckWindowReads(const std::uint8_t* file, std::size_t size) {
  for (int index : {eps::SIBLING_TIFF, eps::SIBLING_WMF}) {
    const FakeSiblingControl& fake = *Fakes()[index];
    if (fake.infoCalls + fake.loadCalls != 1) continue;  // only a single run's record is whole
    const std::int64_t start = SectionStart(file, size, index);
    bool known = false;
    std::int64_t at = 0;
    for (std::int32_t s = 0; s < fake.stepCount; ++s) {
      const FakeStep& step = fake.steps[s];
      const FakeStepResult& result = fake.stepResults[s];
      switch (step.kind) {
        case FAKE_STEP_OPEN:
          known = result.result != INVALID_FILE_HANDLE;
          at = start;
          break;
        case FAKE_STEP_SEEK:
          known = known && result.result != -1;
          at = result.result + start;
          break;
        case FAKE_STEP_READ: {
          if (!known || at < 0) {
            known = false;
            break;
          }
          const std::int64_t left = at < static_cast<std::int64_t>(size) ? size - at : 0;
          const std::int64_t room = kFakeMaxReadBytes - result.readStart;
          const std::int64_t expected = std::min<std::int64_t>({step.count, room, left});
          Require(result.result == expected);
          Require(expected <= 0 || std::memcmp(fake.readBytes + result.readStart, file + at,
                                               static_cast<std::size_t>(expected)) == 0);
          at += expected;
          break;
        }
        default:
          known = false;  // a close leaves no file to follow
          break;
      }
    }
  }
}

void CheckTablesRestored(const IORoutineTable& before) {
  IORoutineTable now{};
  V_GetIORoutines(&now, sizeof now, 0, 0);
  Require(std::memcmp(&now, &before, sizeof now) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::StartFuzzing(FAKE_SIBLINGS_DIR);
  Fakes();
  const Options options(data, size);
  std::string file(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
  file.append(reinterpret_cast<const char*>(options.file), options.fileSize);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  IORoutineTable before{};
  V_GetIORoutines(&before, sizeof before, 0, 0);
  LoadOptions loadOptions{};
  loadOptions.flags = (options.options[0] & 0x10) != 0 ? LOADOPTION_SKIP_POSTSCRIPT : 0;
  {
    fuzzsupport::MemoryInput memory(bytes, file.size());
    SetUpFakes(options);
    FileInfo info{};
    fuzzsupport::Identify(fuzzsupport::kMemoryName, &info, loadOptions.flags);
    CheckTablesRestored(before);
    CheckWindowReads(bytes, file.size());
    for (std::int32_t format :
         {EPS_FORMAT_POSTSCRIPT, EPS_FORMAT_TIFF_PREVIEW, EPS_FORMAT_WMF_PREVIEW}) {
      SetUpFakes(options);
      FileInfo loadInfo{};
      loadInfo.format = format;
      BitmapDesc bitmap = fuzzsupport::RowsOnlyBitmap();
      LoadRequest load{};
      load.fileName = fuzzsupport::kMemoryName;
      load.bitmap = &bitmap;
      load.rowCallback = &fuzzsupport::CountRow;
      load.bufferSize = 4096;
      load.options = &loadOptions;
      load.info = &loadInfo;
      fuzzsupport::RowTally tally;
      load.userData = &tally;
      fltLoad(&load);
      V_BitmapFree(&bitmap);
      CheckTablesRestored(before);
      CheckWindowReads(bytes, file.size());
    }
  }
  fuzzsupport::CheckNothingLeft();
  return 0;
}
