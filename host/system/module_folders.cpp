// Finds the kernel's folder with dladdr and the program's through /proc/self/exe.
#include "system/module_folders.h"

#include <dlfcn.h>

#include <filesystem>

#include "zazuze.h"

namespace host {
namespace {

// Lists the directory of the loaded object that holds V_FileOpen's address, then that of the
// running executable, leaving out either when its lookup fails.
std::string KernelDirectory() {
  Dl_info where{};
  if (dladdr(reinterpret_cast<void*>(&V_FileOpen), &where) == 0 || where.dli_fname == nullptr) {
    return {};
  }
  return std::filesystem::path(where.dli_fname).parent_path().string();
}

std::string ProgramDirectory() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.parent_path().string();
}

}  // namespace

std::vector<std::string> ModuleFolders() {
  std::vector<std::string> folders;
  for (std::string folder : {KernelDirectory(), ProgramDirectory()}) {
    // An empty string marks a failed lookup; equal folders are not merged, so one can appear
    // twice.
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace host
