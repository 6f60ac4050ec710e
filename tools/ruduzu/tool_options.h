// What ruduzu's command line asks for: the command and the options that the option table's rows
// set. The parser (cli_options.h) fills it; the commands, the help and the table read it.
#ifndef RUDUZU_TOOL_OPTIONS_H
#define RUDUZU_TOOL_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruduzu/ruduzu.h"

namespace cli {

enum class Command { kHelp, kVersion, kInfo, kLoad, kSave, kConvert };

// What the command line asks for. The options and their meaning are rows of the option table
// (option_table.h); each field below is set by one row.
struct Options {
  Command command = Command::kHelp;
  Command helpFor = Command::kHelp;         // kHelp: the tool's whole help; else that command's
  bool quiet = false;                       // no warning or note lines
  bool json = false;                        // info, save, convert: --json
  ruduzu::Options load;                     // load and convert
  std::string output;                       // load, save: -o
  std::string outputDirectory;              // convert: -d
  std::optional<std::string> rasterFormat;  // load, convert: --to, the format's own name
  int jobs = 0;                             // convert: -j; 0 = one per processor
  std::uint64_t memoryLimit = 0;            // load, convert: --memory-limit; 0 = half the machine's
  std::uint64_t stdinLimit = ruduzu::StandardInput::kDefaultLimit;  // info, load, save
  bool recursive = false;                                           // convert: -r
  std::string filesFrom;           // convert: --files-from; "-" is standard input
  bool nulSeparated = false;       // convert: -0, the list's names end in zero bytes
  bool keepExtension = false;      // convert: --keep-extension, q.eps to q.eps.png
  std::vector<std::string> files;  // "-" is standard input
};

}  // namespace cli

#endif  // RUDUZU_TOOL_OPTIONS_H
