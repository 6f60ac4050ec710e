// ruduzu_samplegen: writes the sample picture as a TIFF, a metafile, or a binary EPS file
// with a TIFF and/or WMF preview, for the tool's samples and end-to-end tests.
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "binary_eps.h"
#include "samples.h"

namespace {

// Dispatches on the first argument to one of three writers and reports through the exit code: 0
// for a written file, 1 when a file cannot be read, made or written, 2 with the usage text for
// arguments it does not accept. The TIFF goes straight to its path, while the metafile and the EPS
// are built in memory and handed to WriteAll. For an EPS, the sections are gathered from the
// options first, and the output is written only once all of them have been accepted.
const char kUsage[] =
    "usage: ruduzu_samplegen tiff OUT.tif [none|lzw|deflate|packbits]\n"
    "       ruduzu_samplegen wmf OUT.wmf [placeable|plain]\n"
    "       ruduzu_samplegen eps OUT.eps [--tiff FILE | --sample-tiff] [--wmf FILE | "
    "--sample-wmf]\n"
    "                                    [--ps FILE | --no-ps]\n"
    "Without --ps the EPS carries a small PostScript program drawing the same picture.\n";

// Replaces what `out` held, which lets --ps override the default program. An empty file succeeds
// and gives an empty section.
bool ReadAll(const std::string& path, fixtures::Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A failed open needs no check of its own: the stream stays failed through the write and the
// result is false.
bool WriteAll(const std::string& path, const fixtures::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Leaves `compression` untouched when the name is unknown.
bool CompressionByName(const std::string& name, std::uint16_t* compression) {
  if (name == "none")
    *compression = COMPRESSION_NONE;
  else if (name == "lzw")
    *compression = COMPRESSION_LZW;
  else if (name == "deflate")
    *compression = COMPRESSION_ADOBE_DEFLATE;
  else if (name == "packbits")
    *compression = COMPRESSION_PACKBITS;
  else
    return false;
  return true;
}

// WriteSampleTiff writes to a path, so the bytes take a detour through a file beside the output,
// such as out.eps.tiff-section.tmp. It is removed on failure too, and the error_code overload
// keeps a failed removal from throwing.
bool SampleTiffBytes(const std::string& outPath, fixtures::Bytes* bytes) {
  const std::string temporary = outPath + ".tiff-section.tmp";
  const bool ok =
      fixtures::WriteSampleTiff(temporary, COMPRESSION_LZW) && ReadAll(temporary, bytes);
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return ok;
}

int Eps(int argc, char** argv) {
  const std::string out = argv[2];
  fixtures::EpsSections sections;
  const std::string ps = fixtures::SamplePostScript();
  sections.postScript.assign(ps.begin(), ps.end());
  // Options apply in order and the last one for a section wins: --no-ps --ps a.ps embeds a.ps.
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    // False for the last argument, so a trailing --tiff matches no branch and ends in the usage
    // text.
    const bool hasValue = i + 1 < argc;
    if (arg == "--tiff" && hasValue) {
      if (!ReadAll(argv[++i], &sections.tiff))
        return std::fprintf(stderr, "cannot read %s\n", argv[i]), 1;
    } else if (arg == "--wmf" && hasValue) {
      if (!ReadAll(argv[++i], &sections.wmf))
        return std::fprintf(stderr, "cannot read %s\n", argv[i]), 1;
    } else if (arg == "--ps" && hasValue) {
      if (!ReadAll(argv[++i], &sections.postScript))
        return std::fprintf(stderr, "cannot read %s\n", argv[i]), 1;
    } else if (arg == "--sample-tiff") {
      if (!SampleTiffBytes(out, &sections.tiff))
        return std::fprintf(stderr, "cannot make the TIFF\n"), 1;
    } else if (arg == "--sample-wmf") {
      sections.wmf = fixtures::SampleWmf(false);  // binary EPS previews are plain metafiles
    } else if (arg == "--no-ps") {
      sections.postScript.clear();
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (!WriteAll(out, fixtures::BuildBinaryEps(sections))) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string kind = argv[1];
  const std::string out = argv[2];
  if (kind == "tiff" && argc <= 4) {
    std::uint16_t compression = COMPRESSION_LZW;
    if (argc == 4 && !CompressionByName(argv[3], &compression)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    return fixtures::WriteSampleTiff(out, compression) ? 0 : 1;
  }
  if (kind == "wmf" && argc <= 4) {
    // Without a fourth argument the first test decides, so strcmp never gets the null argv[3].
    const bool placeable = argc < 4 || std::strcmp(argv[3], "plain") != 0;
    return WriteAll(out, fixtures::SampleWmf(placeable)) ? 0 : 1;
  }
  if (kind == "eps") return Eps(argc, argv);
  std::fputs(kUsage, stderr);
  return 2;
}
