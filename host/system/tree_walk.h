// The files below a folder, at any depth, for a run over a whole tree (convert -r). A folder
// that cannot be read whole is a failure named by its path, never a silent end of the walk:
// the walk goes on with the rest.
#ifndef RUDUZU_TREE_WALK_H
#define RUDUZU_TREE_WALK_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/host_result.h"

namespace host {

struct TreeWalk {
  std::vector<std::string> files;                            // in name order, as bytes
  std::vector<std::pair<std::string, HostResult>> failures;  // in the order found
};

// Walks `folder`: every regular file below it (or link to one) for which `take` answers
// true goes into `files`; links to folders are not followed. A folder that cannot be opened
// or read to its end (unreadable, gone while walked, its path too long for the system) fails
// with REASON_FOLDER_UNREADABLE, and one that is a folder holding it again (a bind mount)
// with REASON_FOLDER_LOOP, without being walked.
TreeWalk WalkTree(const std::string& folder, const std::function<bool(const std::string&)>& take);

}  // namespace host

#endif  // RUDUZU_TREE_WALK_H
