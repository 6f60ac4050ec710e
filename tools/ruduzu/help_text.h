// ruduzu's texts made from the command and option tables: usage lines, the help of the tool
// and of each command, the man page and the bash completion script.
#ifndef RUDUZU_HELP_TEXT_H
#define RUDUZU_HELP_TEXT_H

#include <string>

#include "tool_options.h"

namespace cli {

// "usage: ruduzu {info|load|save|convert} ... (ruduzu --help)".
std::string ToolUsage();
// "usage: ruduzu load [--skip-postscript] ... FILE -o OUT.{png|pgm|ppm|pbm}".
std::string UsageLine(Command command);

// What `ruduzu --help` prints: every command with its usage and summary, every option with
// the commands it applies to, and the notes on outputs and exit status.
std::string ToolHelp();
// What `ruduzu help CMD` and `ruduzu CMD --help` print: its usage, summary and options.
std::string CommandHelp(Command command);

// The man page ruduzu.1 (roff, man macros); `version` goes into its footer.
std::string ManPage(const std::string& version);
// A bash script that completes ruduzu's commands, options and their values.
std::string BashCompletion();

}  // namespace cli

#endif  // RUDUZU_HELP_TEXT_H
