// The one description of ruduzu's commands and options. The parser, the usage lines, the help,
// the man page and the shell completion are all made from these two tables, so they cannot
// disagree. An option of a setting takes its range, default and help from the table of
// settings; a setting the table offers on the command line needs no row here at all (its
// option is made from the table). Another option is one row of kOptionTable (option_table.cpp).
#ifndef RUDUZU_OPTION_TABLE_H
#define RUDUZU_OPTION_TABLE_H

#include <optional>
#include <span>
#include <string>

#include "tool_options.h"

namespace cli {

// Commands as bits, so that a row names every command it applies to.
enum CommandBit : unsigned {
  kInfoBit = 1u << 0,
  kLoadBit = 1u << 1,
  kSaveBit = 1u << 2,
  kConvertBit = 1u << 3,
  kAllCommands = kInfoBit | kLoadBit | kSaveBit | kConvertBit,
};

struct CommandSpec {
  Command command;
  unsigned bit;          // 0 for help and version, which take no options
  const char* name;      // "load"
  const char* operands;  // what follows the options in the usage line
  const char* summary;   // help text; its line ends are spaces (the help fills its lines)
};

// The value an option was given; nullopt for a flag, or for a value missing at the end.
using OptionValue = std::optional<std::string>;

struct OptionSpec {
  const char* name;      // "--resolution" or "-o"
  const char* alias;     // another name for it ("-h" for "--help"), or null
  const char* argument;  // the value's name in usage and help ("DPI"); null for a flag
  unsigned commands;     // CommandBit values it applies to
  // Listed as [NAME ARGUMENT] in the usage lines; false for --help, and for -o, which the
  // command's operands show.
  bool inUsage;
  // Help text; its line ends are spaces (the help fills its lines). For an option of a
  // setting, the tool's words on how the value is written, after the setting's own help.
  const char* help;
  // Stores the option in `options`. Returns "" when taken, else what the value must be (the
  // parser prints "NAME needs " and that text). Options taking a value get it unless it is
  // missing; flags get nullopt.
  std::string (*apply)(const OptionSpec& self, const OptionValue& value, Options& options);
  // Words a shell may offer for the value ("png pgm"), "<file>" or "<dir>" for names,
  // "{choices}" for the words of its setting, or null for nothing to offer.
  const char* completions;
  // The setting it sets, in the table of settings' words ("max pixels"), or null.
  const char* setting = nullptr;
};

std::span<const CommandSpec> CommandTable();
// The option's help as the help, the man page and the completion show it.
std::string OptionHelp(const OptionSpec& option);
// The words a shell may offer for the option's value (see OptionSpec::completions), or "".
std::string OptionCompletions(const OptionSpec& option);
// The option that sets the setting ("--max-pixels" for "max pixels"), or null.
const OptionSpec* OptionOfSetting(const std::string& setting);
std::span<const OptionSpec> OptionTable();

// The command of that name, or null.
const CommandSpec* FindCommand(const std::string& name);
const CommandSpec& SpecOf(Command command);
// The option of that name (whatever command it applies to), or null.
const OptionSpec* FindOption(const std::string& name);

}  // namespace cli

#endif  // RUDUZU_OPTION_TABLE_H
