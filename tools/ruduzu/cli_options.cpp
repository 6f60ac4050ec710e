// Parsing of ruduzu's command line: each option is looked up in the option table, which
// checks it and stores it.
#include "cli_options.h"

#include <algorithm>
#include <filesystem>

#include "help_text.h"
#include "option_table.h"

namespace cli {
namespace {

// Turns the argument list into Options, or into an error with a usage text at the first thing
// found wrong. ParseCommandLine settles the command, then walks the rest: file names are
// collected, and options are looked up in the table, whose apply function stores the value. The
// checks that need the whole line, such as clashing options, the number of files and the output's
// format, come after the walk.
ParseResult Bad(std::string error, std::string usage) {
  ParseResult r;
  r.error = std::move(error);
  r.usage = std::move(usage);
  return r;
}

// The tool's spelling of a setting that a reason names: the option that sets it (the native
// resolution is one value of --resolution).
std::string OptionSpelling(const std::string& setting) {
  if (setting == "native resolution") return "--resolution native";
  const OptionSpec* option = OptionOfSetting(setting);
  return option != nullptr ? option->name : setting;
}

ParseResult Good(Options options) {
  ParseResult r;
  r.options = std::move(options);
  return r;
}

bool HasEpsExtension(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  // The extension includes its dot, hence four characters. Setting bit 0x20 folds capitals: 'E'
  // (0x45) becomes 'e' (0x65).
  return extension.size() == 4 && (extension[1] | 0x20) == 'e' && (extension[2] | 0x20) == 'p' &&
         (extension[3] | 0x20) == 's';
}

// `ruduzu help [COMMAND]`, `ruduzu --help`.
ParseResult ParseHelp(const std::vector<std::string>& arguments) {
  Options o;
  // The first argument is the word help itself, so two arguments mean one command.
  if (arguments.size() > 2) return Bad("help takes at most one command", ToolUsage());
  if (arguments.size() == 2) {
    const CommandSpec* asked = FindCommand(arguments[1]);
    if (asked == nullptr) return Bad("unknown command '" + arguments[1] + "'", ToolUsage());
    o.helpFor = asked->command;
  }
  return Good(o);
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return Bad("no command given", ToolUsage());
  const std::string& name = arguments[0];
  if (name == "--help" || name == "-h") return ParseHelp(arguments);
  const CommandSpec* spec = FindCommand(name == "--version" ? std::string("version") : name);
  if (spec == nullptr) return Bad("unknown command '" + name + "'", ToolUsage());
  if (spec->command == Command::kHelp) return ParseHelp(arguments);
  Options o;
  // The environment's defaults go in first, so that options on the command line are applied over
  // them.
  o.load = ruduzu::EnvironmentDefaults();
  o.load.spelling = &OptionSpelling;
  o.command = spec->command;
  if (spec->command == Command::kVersion) {
    if (arguments.size() > 1) return Bad("version takes no arguments", ToolUsage());
    return Good(o);
  }
  const std::string usage = UsageLine(o.command);
  bool onlyFiles = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // A lone "-" is kept as a file and means standard input. The empty test must precede a[0], and
    // after "--" even a name like -x.eps is a file.
    if (onlyFiles || a.empty() || a[0] != '-' || a == "-") {
      o.files.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyFiles = true;
      continue;
    }
    const OptionSpec* option = FindOption(a);
    if (option == nullptr) return Bad("unknown option '" + a + "'", usage);
    if ((option->commands & spec->bit) == 0) {
      return Bad("'" + a + "' does not apply to " + spec->name, usage);
    }
    OptionValue value;
    // The next argument is taken as the value even when it starts with a dash. At the end of the
    // line the value stays unset, and apply is left to say what is needed.
    if (option->argument != nullptr && i + 1 < arguments.size()) value = arguments[++i];
    const std::string needs = option->apply(*option, value, o);
    if (!needs.empty()) return Bad(a + " needs " + needs, usage);
    // An option can itself turn the command into help; the rest of the line is then not looked at,
    // so no file is required.
    if (o.command == Command::kHelp) return Good(o);
  }
  if (o.files.empty() && o.filesFrom.empty()) return Bad("no file given", usage);
  // The options the table took are each within range: what remains is what cannot be asked
  // together.
  const ruduzu::Result together = ruduzu::CheckOptions(o.load);
  if (!together.ok()) return Bad(together.reason, usage);
  if (o.nulSeparated && o.filesFrom.empty()) return Bad("-0 goes with --files-from", usage);
  const auto piped = std::count(o.files.begin(), o.files.end(), std::string("-"));
  if (piped > 0 && o.command == Command::kConvert) {
    return Bad("convert reads no standard input: give files", usage);
  }
  if (piped > 1) return Bad("standard input (-) can be read only once", usage);
  if (o.command == Command::kLoad || o.command == Command::kSave) {
    // Names from --files-from are not counted here: load and save want their one input on the
    // command line.
    if (o.files.size() != 1) return Bad("exactly one input file is needed", usage);
    if (o.output.empty()) return Bad("-o OUT is needed", usage);
  }
  if (o.command == Command::kLoad) {
    const std::string named = ruduzu::RasterFormatOfPath(o.output);
    if (o.output == "-" && !o.rasterFormat) {
      return Bad("standard output (-o -) needs --to FORMAT", usage);
    }
    if (named.empty() && !o.rasterFormat) {
      return Bad("the output must end in .png, .jpg, .jpeg, .tif, .tiff, .pgm, .ppm or .pbm",
                 usage);
    }
    // With --to png, out.png passes, and so does a name whose ending tells no format; out.pgm is
    // refused, because the two disagree.
    if (!named.empty() && o.rasterFormat && named != *o.rasterFormat) {
      return Bad("the output's name and --to ask for different formats", usage);
    }
  }
  if (o.command == Command::kSave && o.output != "-" && !HasEpsExtension(o.output)) {
    return Bad("the output must end in .eps", usage);
  }
  return Good(std::move(o));
}

}  // namespace cli
