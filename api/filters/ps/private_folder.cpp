// mkdtemp for the folder; removal walks it without following symbolic links.
#include "private_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ruzivo {

std::string DefaultTemporaryParent() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] == '/') return tmp;
  return "/tmp";
}

PrivateFolder::PrivateFolder(const std::string& parent) {
  std::string folder = parent.empty() ? DefaultTemporaryParent() : parent;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string pattern = folder + "/ruzivo-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();  // mode 0700
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);  // never follows symbolic links
}

}  // namespace ruzivo
