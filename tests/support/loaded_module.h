// Opens a module file the kernel's loader may also have loaded (the same file gives the
// same instance) and finds its exports; sets environment variables. Linux and Windows.
#ifndef RUDUZU_LOADED_MODULE_H
#define RUDUZU_LOADED_MODULE_H

#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include "windows_api.h"
#else
#include <dlfcn.h>
#endif

namespace testsupport {

// File name of a module by its base name: "Vuzari" gives "Vuzari.so" or "Vuzari.dll".
inline std::string ModuleFile(const std::string& base) {
#if defined(_WIN32)
  return base + ".dll";
#else
  return base + ".so";
#endif
}

class LoadedModule {
 public:
  explicit LoadedModule(const std::string& path) {
#if defined(_WIN32)
    const std::wstring wide(path.begin(), path.end());
    handle_ = reinterpret_cast<void*>(LoadLibraryW(wide.c_str()));
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  }
  ~LoadedModule() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
  }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool IsOpen() const {
    return handle_ != nullptr;
  }

  template <typename Function>
  Function Find(const char* name) const {
    if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name)));
#else
    return reinterpret_cast<Function>(dlsym(handle_, name));
#endif
  }

 private:
  void* handle_ = nullptr;
};

inline void SetEnv(const char* name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// A folder as an environment value, whole whatever its characters (on Windows through the
// wide environment, which the narrow one cannot hold beyond its code page).
inline void SetEnvPath(const char* name, const std::filesystem::path& value) {
#if defined(_WIN32)
  const std::string narrowName(name);
  _wputenv_s(std::wstring(narrowName.begin(), narrowName.end()).c_str(), value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetEnv(const char* name) {
#if defined(_WIN32)
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace testsupport

#endif  // RUDUZU_LOADED_MODULE_H
