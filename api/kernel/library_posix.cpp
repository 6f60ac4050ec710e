// Library loading on POSIX systems (dlopen), and the kernel's own directory.
#include <dlfcn.h>

#include <cstdlib>

#include "kernel_internal.h"
#include "zazuze.h"

namespace zz {

void* OpenLibrary(const std::string& path) {
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call.
  return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

GenericRoutine FindSymbol(void* library, const char* name) {
  return reinterpret_cast<GenericRoutine>(::dlsym(library, name));
}

void CloseLibrary(void* library) {
  ::dlclose(library);
}

std::string KernelDirectory() {
  Dl_info info{};
  // dladdr finds the library that contains V_MemAlloc, so the answer does not depend on the
  // working directory or the host program's own folder.
  if (::dladdr(reinterpret_cast<void*>(&V_MemAlloc), &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  std::string path(info.dli_fname);
  const std::size_t slash = path.rfind('/');
  // The slash is kept: "/opt/zz/k.so" gives "/opt/zz/".
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace zz
