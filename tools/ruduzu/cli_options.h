// The command line of ruduzu: its commands, their options, and the usage text.
#ifndef RUDUZU_CLI_OPTIONS_H
#define RUDUZU_CLI_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "identify.h"
#include "raster_format.h"

namespace cli {

enum class Command { kHelp, kInfo, kLoad, kSave, kConvert };

struct Options {
  Command command = Command::kHelp;
  bool json = false;                                           // info --json
  host::LoadSettings load;                                     // load and convert
  std::string output;                                          // load, save: -o
  std::string outputDirectory;                                 // convert: -d
  host::RasterFormat rasterFormat = host::RasterFormat::kPng;  // convert: --to
  int jobs = 0;                                                // convert: -j; 0 = one per processor
  std::vector<std::string> files;
};

struct ParseResult {
  std::optional<Options> options;  // set when the command line is good
  std::string error;               // otherwise what is wrong
  std::string usage;               // and the usage line of the command (or of the tool)
};

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

// The full help text, as `ruduzu --help` prints it.
const char* HelpText();

}  // namespace cli

#endif  // RUDUZU_CLI_OPTIONS_H
