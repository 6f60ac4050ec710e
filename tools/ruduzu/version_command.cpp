// ruduzu version: the versions of the tool and of what it runs on.
#include <cstdio>

#include "commands.h"
#include "tool_version.h"

namespace cli {

int RunVersion() {
  std::printf("ruduzu %s\n", kToolVersion);
  return kExitSuccess;
}

}  // namespace cli
