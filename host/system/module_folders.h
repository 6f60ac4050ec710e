// The folders the host loads its modules from: the kernel's, then the program's.
#ifndef RUDUZU_MODULE_FOLDERS_H
#define RUDUZU_MODULE_FOLDERS_H

#include <string>
#include <vector>

namespace host {

// The folders in order (those that are known).
std::vector<std::string> ModuleFolders();

}  // namespace host

#endif  // RUDUZU_MODULE_FOLDERS_H
