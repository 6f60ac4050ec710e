// The scenarios of the failure sweeps: identify and load of hex images (grey as the writer
// saves them, colour as written by hand), the save itself, and the binary EPS roads through
// the real siblings, including the PostScript hand-off from memory and by name.
#include <cstring>
#include <filesystem>

#include "eps_image_host.h"
#include "sweep_scenario.h"

#if defined(SWEEP_HAVE_SIBLING_FIXTURES)
#include <tiffio.h>

#include "binary_eps.h"
#include "samples.h"
#endif

namespace sweep {

namespace {

using testsupport::TempDir;

// A read size small enough that the hex data takes several chunks.
constexpr std::int32_t kLoadBufferBytes = 64;

// 70 bytes a row: each row is one line of 120 digits and one of 20.
constexpr std::int32_t kGreyWidth = 70;
constexpr std::int32_t kGreyHeight = 4;

// A 5 x 3 RGB image behind "colorimage", with a definition the scan stores.
constexpr const char* kColourImage =
    "%!PS-Adobe-3.0 EPSF-3.0\r\n"
    "%%BoundingBox: 0 0 5 3\r\n"
    "/picstr 15 string def\r\n"
    "5 3 8 [5 0 0 -3 0 3] {currentfile picstr readhexstring pop} false 3 colorimage\r\n"
    "FF000000FF000000FF808080102030\r\n"
    "0102030405060708090A0B0C0D0E0F\r\n"
    "F0E0D0C0B0A090807060504030201F\r\n"
    "showpage\r\n";

template <typename T>
void Append(Bytes& out, const T& value) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// The FileInfo fields a host reads after fltInfo.
Bytes Describe(const FileInfo& info) {
  Bytes out;
  Append(out, info.format);
  Append(out, info.width);
  Append(out, info.height);
  Append(out, info.bitsPerPixel);
  Append(out, info.imageSizeLow);
  Append(out, info.imageSizeHigh);
  Append(out, info.tiffPreviewMark);
  out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(info.compression),
             reinterpret_cast<const std::uint8_t*>(info.compression) + sizeof info.compression);
  return out;
}

// Every delivered row with its index and flags, in delivery order.
extern "C" std::int32_t HOST_CALL RecordRow(FileInfo*, BitmapDesc* bitmap, std::uint8_t* row,
                                            std::uint32_t flags, std::int32_t index,
                                            std::int32_t count, void* userData) {
  auto* out = static_cast<Bytes*>(userData);
  const std::size_t bytes =
      (static_cast<std::size_t>(bitmap->width) * static_cast<std::size_t>(bitmap->bitsPerPixel) +
       7) /
      8;
  Append(*out, index);
  Append(*out, flags);
  Append(*out, count);
  out->insert(out->end(), row, row + bytes);
  return STATUS_SUCCESS;
}

// fltInfo on a file the host opened, with the given load option flags.
class IdentifyScenario : public Scenario {
 public:
  explicit IdentifyScenario(std::uint32_t optionFlags = 0) : optionFlags_(optionFlags) {}
  EntryKind kind() const override { return EntryKind::kInfo; }

  Outcome Run(FaultProbe& probe) override {
    FileInfo info{};
    ExtraData extra{};
    LoadOptions options{};
    options.flags = optionFlags_;
    InfoRequest request{};
    request.file = testsupport::OpenForRead(path_);
    request.info = &info;
    request.extra = &extra;
    request.options = &options;
    Outcome outcome;
    probe.Begin();
    outcome.status = fltInfo(&request);
    probe.End();
    if (request.file != INVALID_FILE_HANDLE) V_FileClose(request.file);
    outcome.output = Describe(info);
    return outcome;
  }

 protected:
  std::string path_;
  std::uint32_t optionFlags_;
};

// fltLoad by name with the FileInfo of a clean fltInfo (or a fixed format), into a bitmap
// the module sets up; the host frees the bitmap afterwards.
class LoadScenario : public Scenario {
 public:
  explicit LoadScenario(std::uint32_t optionFlags = 0) : optionFlags_(optionFlags) {}
  EntryKind kind() const override { return EntryKind::kLoad; }

  Outcome Run(FaultProbe& probe) override {
    FileInfo info = cleanInfo_;
    BitmapDesc bitmap{};
    bitmap.structSize = sizeof bitmap;
    ExtraData extra{};
    LoadOptions options{};
    options.flags = optionFlags_;
    const std::u16string name = testsupport::U16(path_);
    Outcome outcome;
    auto request = std::make_unique<LoadRequest>();
    std::memset(request.get(), 0, sizeof(LoadRequest));
    request->fileName = name.c_str();
    request->bitmap = &bitmap;
    request->rowCallback = &RecordRow;
    request->userData = &outcome.output;
    request->bufferSize = kLoadBufferBytes;
    request->options = &options;
    request->info = &info;
    request->extra = &extra;
    probe.Begin();
    outcome.status = fltLoad(request.get());
    probe.End();
    V_BitmapFree(&bitmap);
    return outcome;
  }

 protected:
  // The FileInfo a clean fltInfo gives for path_.
  void IdentifyClean() {
    ExtraData extra{};
    LoadOptions options{};
    options.flags = optionFlags_;
    InfoRequest request{};
    request.file = testsupport::OpenForRead(path_);
    request.info = &cleanInfo_;
    request.extra = &extra;
    request.options = &options;
    ASSERT_EQ(fltInfo(&request), STATUS_SUCCESS) << path_;
    V_FileClose(request.file);
  }

  std::string path_;
  FileInfo cleanInfo_{};
  std::uint32_t optionFlags_;
};

epshost::GreyImage GreyFixture() {
  return epshost::RandomImage(kGreyWidth, kGreyHeight, 11);
}

void WriteGreyEps(const std::string& path) {
  ASSERT_EQ(epshost::SaveImage(GreyFixture(), path), STATUS_SUCCESS);
}

class HexGreyIdentify : public IdentifyScenario {
 public:
  bool ShortReadEndsText() const override { return true; }
  void SetUp(const TempDir& dir) override {
    path_ = dir.Path("grey.eps");
    WriteGreyEps(path_);
  }
};

class HexGreyLoad : public LoadScenario {
 public:
  void SetUp(const TempDir& dir) override {
    path_ = dir.Path("grey.eps");
    WriteGreyEps(path_);
    IdentifyClean();
  }
};

class HexColourIdentify : public IdentifyScenario {
 public:
  bool ShortReadEndsText() const override { return true; }
  void SetUp(const TempDir& dir) override { path_ = dir.Write("colour.eps", kColourImage); }
};

class HexColourLoad : public LoadScenario {
 public:
  void SetUp(const TempDir& dir) override {
    path_ = dir.Write("colour.eps", kColourImage);
    IdentifyClean();
  }
};

// fltSave of an 8-bit image; the output is the file as written.
class SaveGrey : public Scenario {
 public:
  EntryKind kind() const override { return EntryKind::kSave; }
  void SetUp(const TempDir& dir) override {
    path_ = dir.Path("saved.eps");
    image_ = GreyFixture();
  }
  Outcome Run(FaultProbe& probe) override {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    epshost::SaveHost host;
    SaveRequest request;
    const std::u16string name = testsupport::U16(path_);
    epshost::SetUpSave(host, image_, request, name);
    Outcome outcome;
    probe.Begin();
    outcome.status = fltSave(&request);
    probe.End();
    outcome.prepareCalls = 0;
    for (const std::string& event : host.events) {
      if (event.rfind("prepare", 0) == 0) ++outcome.prepareCalls;
    }
    outcome.finishCalls = host.finishCalls;
    outcome.output = testsupport::ReadFileBytes(path_);
    return outcome;
  }

 private:
  std::string path_;
  epshost::GreyImage image_;
};

#if defined(SWEEP_HAVE_SIBLING_FIXTURES)

Bytes SamplePostScript() {
  const std::string text = fixtures::SamplePostScript();
  return Bytes(text.begin(), text.end());
}

// Binary EPS files whose preview serves them: the PostScript section is skipped by option.
Bytes TiffPreviewEps(const TempDir& dir) {
  const std::string tiff = dir.Path("preview.tif");
  EXPECT_TRUE(fixtures::WriteSampleTiff(tiff, COMPRESSION_LZW));
  return fixtures::BuildBinaryEps({SamplePostScript(), {}, testsupport::ReadFileBytes(tiff)});
}
Bytes WmfPreviewEps() {
  return fixtures::BuildBinaryEps({SamplePostScript(), fixtures::SampleWmf(false), {}});
}
// A binary EPS file with only its PostScript section.
Bytes PostScriptSectionEps() {
  return fixtures::BuildBinaryEps({SamplePostScript(), {}, {}});
}

class TiffPreviewIdentify : public IdentifyScenario {
 public:
  TiffPreviewIdentify() : IdentifyScenario(LOADOPTION_SKIP_POSTSCRIPT) {}
  void SetUp(const TempDir& dir) override { path_ = dir.Write("tiff.eps", TiffPreviewEps(dir)); }
};

class TiffPreviewLoad : public LoadScenario {
 public:
  TiffPreviewLoad() : LoadScenario(LOADOPTION_SKIP_POSTSCRIPT) {}
  void SetUp(const TempDir& dir) override {
    path_ = dir.Write("tiff.eps", TiffPreviewEps(dir));
    IdentifyClean();
  }
};

class WmfPreviewIdentify : public IdentifyScenario {
 public:
  WmfPreviewIdentify() : IdentifyScenario(LOADOPTION_SKIP_POSTSCRIPT) {}
  void SetUp(const TempDir& dir) override { path_ = dir.Write("wmf.eps", WmfPreviewEps()); }
};

class WmfPreviewLoad : public LoadScenario {
 public:
  WmfPreviewLoad() : LoadScenario(LOADOPTION_SKIP_POSTSCRIPT) {}
  void SetUp(const TempDir& dir) override {
    path_ = dir.Write("wmf.eps", WmfPreviewEps());
    IdentifyClean();
  }
};

class PostScriptSectionIdentify : public IdentifyScenario {
 public:
  void SetUp(const TempDir& dir) override {
    path_ = dir.Write("section.eps", PostScriptSectionEps());
  }
};

// Format 300 on a binary file: the section reaches the sibling as the memory file.
class PostScriptSectionLoad : public LoadScenario {
 public:
  void SetUp(const TempDir& dir) override {
    path_ = dir.Write("section.eps", PostScriptSectionEps());
    IdentifyClean();
  }
};

// Format 300 on a plain EPSF file, as a host gives it: the sibling opens it by name.
class PostScriptPlainLoad : public LoadScenario {
 public:
  void SetUp(const TempDir& dir) override {
    path_ = dir.Write("plain.eps", SamplePostScript());
    cleanInfo_.format = EPS_FORMAT_POSTSCRIPT;
  }
};

#endif  // SWEEP_HAVE_SIBLING_FIXTURES

template <typename T>
std::unique_ptr<Scenario> Make() {
  return std::make_unique<T>();
}

}  // namespace

const std::vector<ScenarioEntry>& Scenarios() {
  static const std::vector<ScenarioEntry> list = {
    {"hex_grey_identify", &Make<HexGreyIdentify>},
    {"hex_grey_load", &Make<HexGreyLoad>},
    {"hex_colour_identify", &Make<HexColourIdentify>},
    {"hex_colour_load", &Make<HexColourLoad>},
    {"save_grey", &Make<SaveGrey>},
#if defined(SWEEP_HAVE_SIBLING_FIXTURES) && defined(SWEEP_HAVE_TIFF)
    {"tiff_preview_identify", &Make<TiffPreviewIdentify>},
    {"tiff_preview_load", &Make<TiffPreviewLoad>},
#endif
#if defined(SWEEP_HAVE_SIBLING_FIXTURES) && defined(SWEEP_HAVE_WMF)
    {"wmf_preview_identify", &Make<WmfPreviewIdentify>},
    {"wmf_preview_load", &Make<WmfPreviewLoad>},
#endif
#if defined(SWEEP_HAVE_SIBLING_FIXTURES) && defined(SWEEP_HAVE_POSTSCRIPT)
    {"postscript_section_identify", &Make<PostScriptSectionIdentify>},
    {"postscript_section_load", &Make<PostScriptSectionLoad>},
    {"postscript_plain_load", &Make<PostScriptPlainLoad>},
#endif
  };
  return list;
}

}  // namespace sweep
