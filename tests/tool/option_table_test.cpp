// The option table drives the parser, and the usage lines, help and man page list exactly the
// options the parser takes, each under the commands it applies to.
#include "option_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cli_options.h"
#include "help_text.h"
#include "option_words.h"

namespace {

using testsupport::OptionWords;

// Holds the option table up against the parser and the texts meant to agree with it. The command
// masks in the table's rows decide what is expected: TableNames turns a mask into a set of names,
// which is compared with the words OptionWords finds in a text, so a missing name fails as surely
// as an extra one. The parser is called in process with argument lists and judged by its options,
// error and usage. The last test goes on from the table to the settings, trying values at and just
// past their bounds.
std::set<std::string> TableNames(unsigned commands) {
  std::set<std::string> names;
  for (const cli::OptionSpec& o : cli::OptionTable()) {
    if ((o.commands & commands) == 0) continue;
    names.insert(o.name);
    if (o.alias != nullptr) names.insert(o.alias);
  }
  return names;
}

TEST(OptionTable, TheParserTakesEachOptionExactlyWhereItsRowSays) {
  for (const cli::CommandSpec& command : cli::CommandTable()) {
    // With a bit of 0 the mask test below would call every option foreign, so such commands are
    // left out.
    if (command.bit == 0) continue;
    for (const cli::OptionSpec& option : cli::OptionTable()) {
      // The value is often wrong for the option: only whether the option is known matters.
      const cli::ParseResult r = cli::ParseCommandLine({command.name, option.name, "1", "in.eps"});
      // Only these two phrases count as a refusal; an error about the value leaves this false.
      // Rewording either message in the parser breaks the test.
      const bool refusedAsForeign = r.error.find("does not apply") != std::string::npos ||
                                    r.error.find("unknown option") != std::string::npos;
      EXPECT_EQ(refusedAsForeign, (option.commands & command.bit) == 0)
          << command.name << " " << option.name << ": " << r.error;
      if (!r.options) {
        EXPECT_EQ(r.usage, cli::UsageLine(command.command));
      }
    }
  }
}

TEST(OptionTable, HelpManPageAndUsageNameExactlyTheTablesOptions) {
  std::set<std::string> all = TableNames(cli::kAllCommands);
  all.insert("--version");  // the tool's own word, as is --help
  EXPECT_EQ(OptionWords(cli::ToolHelp()), all);
  EXPECT_EQ(OptionWords(cli::ManPage("1.0")), all);
  for (const cli::CommandSpec& command : cli::CommandTable()) {
    if (command.bit == 0) continue;
    EXPECT_EQ(OptionWords(cli::CommandHelp(command.command)), TableNames(command.bit))
        << command.name;
    // The usage line leaves out --help, and other names (aliases) of options.
    std::set<std::string> usage;
    for (const cli::OptionSpec& o : cli::OptionTable()) {
      // Aliases are never put in this set, so a usage line that shows one fails the comparison.
      if ((o.commands & command.bit) != 0 && std::string(o.name) != "--help") usage.insert(o.name);
    }
    EXPECT_EQ(OptionWords(cli::UsageLine(command.command)), usage) << command.name;
  }
  const std::set<std::string> completed = OptionWords(cli::BashCompletion());
  // Checked one way only: other option-like words in the script, such as flags of shell builtins,
  // do no harm.
  for (const std::string& name : all) EXPECT_EQ(completed.count(name), 1u) << name;
}

TEST(OptionTable, HelpAndVersionFormsAreParsed) {
  struct Case {
    std::vector<std::string> arguments;
    // helpFor is kHelp when no command is named, which covers the version forms too.
    cli::Command command, helpFor;
  } cases[] = {
      {{"--help"}, cli::Command::kHelp, cli::Command::kHelp},
      {{"-h"}, cli::Command::kHelp, cli::Command::kHelp},
      {{"help"}, cli::Command::kHelp, cli::Command::kHelp},
      {{"help", "load"}, cli::Command::kHelp, cli::Command::kLoad},
      {{"--help", "convert"}, cli::Command::kHelp, cli::Command::kConvert},
      {{"save", "--help"}, cli::Command::kHelp, cli::Command::kSave},
      {{"info", "a.eps", "-h"}, cli::Command::kHelp, cli::Command::kInfo},
      {{"version"}, cli::Command::kVersion, cli::Command::kHelp},
      {{"--version"}, cli::Command::kVersion, cli::Command::kHelp},
  };
  for (const Case& c : cases) {
    const cli::ParseResult r = cli::ParseCommandLine(c.arguments);
    ASSERT_TRUE(r.options) << c.arguments[0] << ": " << r.error;
    EXPECT_EQ(r.options->command, c.command) << c.arguments[0];
    EXPECT_EQ(r.options->helpFor, c.helpFor) << c.arguments[0];
  }
  // The first element spells out its type so that the bare braces after it convert to the same
  // one.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"help", "frobnicate"},
                                              {"help", "load", "save"},
                                              {"version", "x"}}) {
    EXPECT_FALSE(cli::ParseCommandLine(bad).options) << bad[1];
  }
}

TEST(OptionTable, OptionsOfSettingsTakeTheTablesRangeAndLandInTheirSetting) {
  // Counts the rows that get past the filters below, so the test cannot pass by skipping them all.
  int checked = 0;
  for (const cli::OptionSpec& option : cli::OptionTable()) {
    if (option.setting == nullptr) continue;
    const ruduzu::SettingInfo s = ruduzu::FindSetting(option.setting);
    ASSERT_FALSE(s.name.empty()) << option.name;
    // Whole numbers given as such (not --size's WxH).
    if (s.kind != "whole" || option.argument == nullptr ||
        std::string(option.argument).find('x') != std::string::npos) {
      continue;
    }
    // A row that applies to load is tried there, even if convert takes it too; only load is given
    // an output.
    const bool load = (option.commands & cli::kLoadBit) != 0;
    const auto parse = [&](std::uint64_t value) {
      std::vector<std::string> line = {load ? "load" : "convert", option.name,
                                       std::to_string(value), "in.eps"};
      if (load) line.insert(line.end(), {"-o", "out.png"});
      return cli::ParseCommandLine(line);
    };
    const auto least = static_cast<std::uint64_t>(s.least);
    const auto most = static_cast<std::uint64_t>(s.most);
    // For a least of 0 this wraps to 18446744073709551615, which must be refused as well.
    EXPECT_FALSE(parse(least - 1).options) << option.name;
    EXPECT_FALSE(parse(most + 1).options) << option.name;
    const cli::ParseResult taken = parse(most);
    ASSERT_TRUE(taken.options) << option.name << ": " << taken.error;
    std::string value;
    // A setting that cannot be read back from the load options skips the comparison but still
    // counts as checked.
    if (ruduzu::GetSetting(taken.options->load, s.name, &value).ok()) {
      EXPECT_EQ(value, std::to_string(most)) << option.name;
    }
    ++checked;
  }
  EXPECT_GE(checked, 8);  // -j, --buffer-size, --quality, ..., --postscript-seconds
  // The option the table alone makes, with its help, its default and its check.
  const cli::OptionSpec* made = cli::FindOption("--postscript-seconds");
  ASSERT_NE(made, nullptr);
  // Compares addresses: both lookups must return the same row, not an equal copy.
  EXPECT_EQ(cli::OptionOfSetting("postscript seconds"), made);
  EXPECT_NE(cli::OptionHelp(*made).find("(default 120)"), std::string::npos);
  EXPECT_NE(cli::CommandHelp(cli::Command::kLoad).find("--postscript-seconds SECONDS"),
            std::string::npos);
}

}  // namespace
