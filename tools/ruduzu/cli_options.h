// The command line of ruduzu: parsing it by the option table into Options.
#ifndef RUDUZU_CLI_OPTIONS_H
#define RUDUZU_CLI_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "tool_options.h"

namespace cli {

struct ParseResult {
  std::optional<Options> options;  // set when the command line is good
  std::string error;               // otherwise what is wrong
  std::string usage;               // and the usage line of the command (or of the tool)
};

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace cli

#endif  // RUDUZU_CLI_OPTIONS_H
