// ruduzu: the command-line host over the EPS module (see `ruduzu --help`).
#include <cstdio>
#include <string>
#include <vector>

#include "cli_options.h"
#include "commands.h"
#include "help_text.h"
#include "interrupt_cleanup.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const cli::ParseResult parsed = cli::ParseCommandLine(arguments);
  if (!parsed.options) {
    std::fprintf(stderr, "ruduzu: %s\n%s\n", parsed.error.c_str(), parsed.usage.c_str());
    return cli::kExitUsage;
  }
  host::HandleInterrupts();
  switch (parsed.options->command) {
    case cli::Command::kHelp: {
      const cli::Command about = parsed.options->helpFor;
      const std::string text =
          about == cli::Command::kHelp ? cli::ToolHelp() : cli::CommandHelp(about);
      std::fputs(text.c_str(), stdout);
      return cli::kExitSuccess;
    }
    case cli::Command::kVersion:
      return cli::RunVersion();
    case cli::Command::kInfo:
      return cli::RunInfo(*parsed.options);
    case cli::Command::kLoad:
      return cli::RunLoad(*parsed.options);
    case cli::Command::kSave:
      return cli::RunSave(*parsed.options);
    case cli::Command::kConvert:
      return cli::RunConvert(*parsed.options);
  }
  return cli::kExitUsage;
}
