// What convert --json prints: one JSON object a line for each job as it ends, and a last
// object that sums the run up. Texts are JSON strings as info --json writes them.
#ifndef RUDUZU_CONVERT_REPORT_H
#define RUDUZU_CONVERT_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "ruduzu/ruduzu.h"

namespace cli {

struct JobReport {
  std::string input;
  std::string output;  // empty for a folder of the tree that could not be read
  ruduzu::Result result;
  std::string road;  // the load's road ("postscript"); empty for a save or no road
  std::vector<std::string> warnings;
  std::int64_t milliseconds = 0;
};

// {"input":...,"output":...,"status":N,"name":"STATUS_...","reason":...,"road":...,
// "warnings":[...],"milliseconds":N}: every field, empty texts where there is nothing to say.
std::string JobJson(const JobReport& job);

struct RunSummary {
  std::size_t converted = 0;
  std::size_t failed = 0;  // jobs and unreadable folders
  std::size_t warned = 0;  // jobs with at least one warning
  std::int64_t milliseconds = 0;
};

// {"converted":N,"failed":N,"warned":N,"milliseconds":N}.
std::string SummaryJson(const RunSummary& summary);

}  // namespace cli

#endif  // RUDUZU_CONVERT_REPORT_H
