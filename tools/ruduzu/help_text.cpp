// Usage, help, man page and completion, each a walk over the command and option tables.
#include "help_text.h"

#include <sstream>
#include <vector>

#include "option_table.h"

namespace cli {
namespace {

// Builds the usage lines, help, man page and bash completion as strings from CommandTable and
// OptionTable, so a new table entry reaches these texts without a change here. AppliesTo ties the
// two tables together by testing a command's bit in an option's mask. Synopsis and CommandList
// give the shared wording; the plain help then goes through Indented and WrappedSynopsis, which
// fill lines, while the man page goes through Roff and Unwrapped, which escape the text and leave
// the filling to the formatter.
constexpr const char* kTitle =
    "ruduzu: EPS files to raster images and back, through the Ruduzu EPS module.";
// The line ends inside this text and kExitStatus do not reach the reader: Indented refills the
// words and Unwrapped turns the line ends into spaces.
constexpr const char* kNotes =
    "An output appears only when complete: it is written under a temporary name next to\n"
    "its target and renamed at the end. An input is never overwritten.\n";
constexpr const char* kExitStatus =
    "Exit status: 0 when every file succeeded; 1 otherwise, with one line per failed file on\n"
    "standard error: \"ruduzu: FILE: status N (NAME): reason\"; 2 for a usage error.\n";
constexpr std::size_t kHelpColumn = 22;  // where an option's help starts
constexpr std::size_t kHelpWidth = 80;   // lines of the help are at most this wide

// A command whose bit is 0 matches no option, so its synopsis shows none.
bool AppliesTo(const OptionSpec& option, const CommandSpec& command) {
  return (option.commands & command.bit) != 0;
}

std::string NameAndArgument(const OptionSpec& option) {
  std::string text = option.name;
  if (option.alias != nullptr) text = std::string(option.alias) + ", " + text;
  if (option.argument != nullptr) text += std::string(" ") + option.argument;
  return text;
}

// "info, load, convert": the commands an option applies to.
std::string CommandList(const OptionSpec& option) {
  std::string list;
  for (const CommandSpec& c : CommandTable()) {
    if (!AppliesTo(option, c)) continue;
    if (!list.empty()) list += ", ";
    list += c.name;
  }
  // The short wording needs the mask to equal kAllCommands exactly; otherwise the names are listed
  // in table order.
  return option.commands == kAllCommands ? std::string("every command") : list;
}

// The words of `text` (its line ends taken as spaces) filled into lines of at most
// kHelpWidth columns, each indented by `indent` spaces.
std::string Indented(const std::string& text, std::size_t indent) {
  std::string out, line;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    // The 1 is the space before the word. At indent 22 a line of 50 characters still takes a word
    // of 7 (22 + 50 + 1 + 7 = 80), but one of 8 starts a new line. A word too long for any line is
    // put on its own line, unbroken.
    if (!line.empty() && indent + line.size() + 1 + word.size() > kHelpWidth) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
  return out;
}

std::string OptionLines(const OptionSpec& option, bool withCommands) {
  std::string head = "  " + NameAndArgument(option);
  // At least two spaces separate the name from its help: a head of 20 characters is padded to 22,
  // while one of 21 moves the help to the next line.
  head += head.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - head.size(), ' ')
                                         : "\n" + std::string(kHelpColumn, ' ');
  std::string indented = Indented(OptionHelp(option), kHelpColumn);
  if (withCommands) indented += Indented("(" + CommandList(option) + ")", kHelpColumn);
  // The head already ends at kHelpColumn, so the first help line loses its own indent. This needs
  // at least one word of help or command list, since substr throws when the string is shorter than
  // the indent.
  return head + indented.substr(kHelpColumn);
}

std::string Synopsis(const CommandSpec& command) {
  std::string line = std::string("ruduzu ") + command.name;
  for (const OptionSpec& o : OptionTable()) {
    if (!o.inUsage || !AppliesTo(o, command)) continue;
    line += std::string(" [") + o.name;
    if (o.argument != nullptr) line += std::string(" ") + o.argument;
    line += "]";
  }
  // Operands are an empty string, not null, when a command has none; the pointer is read
  // unconditionally.
  if (*command.operands != '\0') line += std::string(" ") + command.operands;
  return line;
}

// Text for roff: backslashes and minus signs escaped, no line opening with a control dot.
std::string Roff(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // A dot or quote opening a line would be read as a roff request; the zero-width \& in front
    // makes it plain text.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    // Escaping in a single pass keeps the added backslashes from being escaped again, so callers
    // must pass plain text and add their own roff markup outside this call.
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// The help text as one paragraph: the hand-wrapped lines joined, for formats that wrap.
std::string Unwrapped(std::string out) {
  for (char& c : out) {
    if (c == '\n') c = ' ';
  }
  return out;
}

// A synopsis broken at spaces before kHelpWidth, continued 8 columns further in.
std::string WrappedSynopsis(const std::string& synopsis) {
  // The pieces never broken: a bracketed option with its argument, or a word.
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < synopsis.size();) {
    if (synopsis[at] == ' ') {
      ++at;
      continue;
    }
    // A bracket is taken up to and including its "]", so the space before an option's argument
    // does not split it. Without a "]", npos + 1 wraps to 0; the next line catches that as well as
    // the plain npos of a last word, and takes the rest of the text.
    const std::size_t end =
        synopsis[at] == '[' ? synopsis.find(']', at) + 1 : synopsis.find(' ', at);
    const std::size_t stop = end == std::string::npos || end == 0 ? synopsis.size() : end;
    pieces.push_back(synopsis.substr(at, stop - at));
    at = stop;
  }
  std::string out = "  ";
  std::size_t column = 2;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The column counts what is already on the line, and the 1 is the joining space. A piece moved
    // to a new line gets the 8 spaces instead of that space.
    if (i > 0 && column + 1 + pieces[i].size() > kHelpWidth) {
      out += "\n" + std::string(8, ' ');
      column = 8;
    } else if (i > 0) {
      out += ' ';
      ++column;
    }
    out += pieces[i];
    column += pieces[i].size();
  }
  return out + "\n";
}

}  // namespace

std::string ToolUsage() {
  std::string names;
  for (const CommandSpec& c : CommandTable()) {
    // Commands with bit 0 are left out of this short list, though ToolHelp still shows them.
    if (c.bit == 0) continue;
    names += names.empty() ? "" : "|";
    names += c.name;
  }
  return "usage: ruduzu {" + names + "} ... (ruduzu --help)";
}

std::string UsageLine(Command command) {
  return "usage: " + Synopsis(SpecOf(command));
}

std::string ToolHelp() {
  std::string text = std::string(kTitle) + "\n\n";
  for (const CommandSpec& c : CommandTable()) {
    text += WrappedSynopsis(Synopsis(c)) + Indented(c.summary, 6);
  }
  text += "\nOptions (the commands each applies to in brackets):\n";
  for (const OptionSpec& o : OptionTable()) text += OptionLines(o, true);
  return text + "\n" + Indented(kNotes, 0) + Indented(kExitStatus, 0);
}

std::string CommandHelp(Command command) {
  const CommandSpec& spec = SpecOf(command);
  // The usage line is not wrapped here, unlike the synopses in ToolHelp.
  std::string text = UsageLine(command) + "\n\n" + Indented(spec.summary, 2);
  std::string options;
  for (const OptionSpec& o : OptionTable()) {
    if (AppliesTo(o, spec)) options += OptionLines(o, false);
  }
  if (!options.empty()) text += "\nOptions:\n" + options;
  return text;
}

std::string ManPage(const std::string& version) {
  std::string page = ".TH RUDUZU 1 \"\" \"ruduzu " + Roff(version) + "\" \"User Commands\"\n";
  page += ".SH NAME\nruduzu \\- EPS files to raster images and back\n.SH SYNOPSIS\n";
  // The .br keeps each synopsis on its own line; the formatter would otherwise run them together.
  for (const CommandSpec& c : CommandTable()) page += ".br\n" + Roff(Synopsis(c)) + "\n";
  page += ".SH DESCRIPTION\n" + Roff(kTitle) + "\n.SH COMMANDS\n";
  for (const CommandSpec& c : CommandTable()) {
    page += ".TP\n.B " + Roff(c.name) + "\n" + Roff(Unwrapped(c.summary)) + "\n";
  }
  page += ".SH OPTIONS\n";
  for (const OptionSpec& o : OptionTable()) {
    // After .TP the next input line is the tag and what follows is its body, so alias, name and
    // argument must stay on one line. The font escapes are added outside Roff, which would turn
    // their backslashes into text.
    page += ".TP\n";
    if (o.alias != nullptr) page += "\\fB" + Roff(o.alias) + "\\fR, ";
    page += "\\fB" + Roff(o.name) + "\\fR";
    if (o.argument != nullptr) page += " \\fI" + Roff(o.argument) + "\\fR";
    page += "\n" + Roff(Unwrapped(OptionHelp(o))) + " (" + Roff(CommandList(o)) + ")\n";
  }
  page += ".SH FILES\n" + Roff(Unwrapped(kNotes)) + "\n";
  page += ".SH EXIT STATUS\n" + Roff(Unwrapped(kExitStatus)) + "\n";
  return page;
}

std::string BashCompletion() {
  std::string commands;
  // The trailing space matters: the completion script puts "--help --version" straight after this
  // list.
  for (const CommandSpec& c : CommandTable()) commands += std::string(c.name) + " ";
  std::string values;  // case arms on the previous word
  for (const OptionSpec& o : OptionTable()) {
    if (o.argument == nullptr) continue;
    std::string names = o.name;
    if (o.alias != nullptr) names += std::string("|") + o.alias;
    const std::string words = OptionCompletions(o);
    std::string reply;
    if (words == "<file>") {
      reply = "COMPREPLY=($(compgen -f -- \"$cur\"))";
    } else if (words == "<dir>") {
      reply = "COMPREPLY=($(compgen -d -- \"$cur\"))";
    } else if (!words.empty()) {
      reply = "COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\"))";
    } else {
      reply = "COMPREPLY=()";
    }
    // The return stops the script after an option's value, before it could offer flags or file
    // names. An alias shares the arm, as in "--name|-n)".
    values += "    " + names + ") " + reply + "; return ;;\n";
  }
  std::string flags;  // case arms on the command
  for (const CommandSpec& c : CommandTable()) {
    if (c.bit == 0) continue;
    std::string words;
    for (const OptionSpec& o : OptionTable()) {
      if (!AppliesTo(o, c)) continue;
      words += std::string(o.name) + " ";
      if (o.alias != nullptr) words += std::string(o.alias) + " ";
    }
    flags += "      " + std::string(c.name) + ") COMPREPLY=($(compgen -W \"" + words +
             "\" -- \"$cur\")) ;;\n";
  }
  // The order of the tests in the script decides what is offered: commands for the first word,
  // commands again after help, then values for the previous option, flags for a word starting with
  // "-", and file names for the rest. Flags come after values so that an option awaiting its
  // argument is served first.
  return "# bash completion for ruduzu, made from its option table.\n"
         "_ruduzu() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         commands +
         "--help --version\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  local command=${COMP_WORDS[1]}\n"
         "  if [ \"$command\" = help ]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         commands +
         "\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  case \"$prev\" in\n" +
         values +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    case \"$command\" in\n" +
         flags +
         "    esac\n"
         "    return\n"
         "  fi\n"
         "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "}\n"
         "complete -o filenames -F _ruduzu ruduzu\n";
}

}  // namespace cli
