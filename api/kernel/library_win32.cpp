// Library loading on Windows (LoadLibraryW, GetProcAddress), and the kernel's own directory.
//
// Modules stay loaded once loaded: CloseLibrary does not call FreeLibrary. The loaders that
// hold sibling modules are static objects of a filter module, destroyed while Windows
// detaches that module, and FreeLibrary from inside a library's detach is unsafe (the
// loader lock is held and the order of detaches is not ours). The process ends them all.
#include <cstdlib>
#include <vector>

#include "kernel_internal.h"
#include "windows_api.h"
#include "zazuze.h"

namespace {

constexpr DWORD kMaxPathUnits = 32768;

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                          static_cast<int>(text.size()), nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), units);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        bytes, nullptr, nullptr);
  return narrow;
}

}  // namespace

namespace zz {

void* OpenLibrary(const std::string& path) {
  std::wstring wide = Widen(path);
  if (wide.empty()) return nullptr;
  for (wchar_t& unit : wide) {
    if (unit == L'/') unit = L'\\';
  }
  // A missing module is an answer, not a reason for a message box. With a full path the
  // module's own directory is searched for the libraries it needs.
  DWORD previousMode = 0;
  ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  HMODULE module = ::LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ::SetThreadErrorMode(previousMode, nullptr);
  return reinterpret_cast<void*>(module);
}

GenericRoutine FindSymbol(void* library, const char* name) {
  return reinterpret_cast<GenericRoutine>(
      reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name)));
}

void CloseLibrary(void*) {}

std::string KernelDirectory() {
  HMODULE self = nullptr;
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&V_MemAlloc)), &self)) {
    return std::string();
  }
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      const std::size_t slash = path.find_last_of(L"\\/");
      return slash == std::wstring::npos ? std::string(".\\") : Narrow(path.substr(0, slash + 1));
    }
    if (buffer.size() >= kMaxPathUnits) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

// The wide environment, so that a folder beyond the ANSI code page arrives whole.
std::string EnvironmentText(const char* name) {
  const std::string narrowName(name);
  const std::wstring wideName(narrowName.begin(), narrowName.end());  // ASCII names only
  const wchar_t* value = ::_wgetenv(wideName.c_str());
  return value != nullptr ? Narrow(value) : std::string();
}

}  // namespace zz
