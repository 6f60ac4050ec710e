// The public API's tree walk: the files a run over a whole folder takes.
#include "public/api_bridge.h"
#include "system/tree_walk.h"

namespace ruduzu {

std::vector<std::string> FilesBelow(const std::string& folder, std::vector<PathResult>* failures) {
  host::TreeWalk walk = host::WalkTree(
      folder, [](const std::string& file) { return KindOfFile(file) != FileKind::kOther; });
  if (failures != nullptr) {
    for (const auto& [path, result] : walk.failures) {
      failures->push_back(PathResult{path, host::ToPublic(result)});
    }
  }
  return std::move(walk.files);
}

}  // namespace ruduzu
