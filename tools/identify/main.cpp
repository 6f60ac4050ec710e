// ruduzu-identify: a small host that loads the EPS module as the toolkit would and prints
// what fltInfo says of each file named on the command line.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "host_records.h"
#include "zazuze.h"

namespace {

// Asks the EPS module, loaded from the directory part of argv[0], to describe each named file and
// prints the answer. main resolves fltInfo once, then opens, queries and closes the files one at a
// time, so one bad file does not stop the rest. The exit code is 2 when no file is named, 1 for a
// load problem or a failed file, and 0 otherwise.
std::string ModulePath(const char* argv0) {
  std::string self(argv0);
  const std::size_t slash = self.rfind('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/Ruduzu.so";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  // RTLD_NOW resolves the module's functions at load, so a missing one is reported here and not in
  // the middle of a file.
  void* module = dlopen(ModulePath(argv[0]).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load the EPS module: %s\n", dlerror());
    return 1;
  }
  auto info = reinterpret_cast<FilterInfoEntry>(dlsym(module, "fltInfo"));
  if (info == nullptr) {
    std::fprintf(stderr, "the EPS module has no fltInfo\n");
    return 1;
  }
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string path(argv[i]);
    const std::u16string name(path.begin(), path.end());
    const FileHandle file = V_FileOpen(name.c_str(), FILE_MODE_READ, FILE_PERMISSION_READ);
    if (file == INVALID_FILE_HANDLE) {
      std::fprintf(stderr, "%s: cannot open\n", argv[i]);
      ++failures;
      continue;
    }
    FileInfo fileInfo{};
    InfoRequest request{};
    request.file = file;
    request.info = &fileInfo;
    const std::int32_t status = info(&request);
    V_FileClose(file);
    const char* statusName = StatusName(status);
    if (status == STATUS_SUCCESS) {
      std::printf("%s: format %d, %d x %d, %d bits per pixel\n", argv[i], fileInfo.format,
                  fileInfo.width, fileInfo.height, fileInfo.bitsPerPixel);
    } else {
      std::printf("%s: status %d (%s)\n", argv[i], status, statusName ? statusName : "?");
      // A positive status is printed but does not change the exit code.
      if (status < 0) ++failures;
    }
  }
  dlclose(module);
  return failures == 0 ? 0 : 1;
}
