// The JSON lines of convert --json.
#include "convert_report.h"

namespace cli {

// Builds the JSON objects by joining strings, with texts passed through JsonString for quoting and
// numbers through std::to_string; neither object ends in a newline, so the caller has to add it.
std::string JobJson(const JobReport& job) {
  // May be null; the check below turns that into an empty text, because a std::string cannot be
  // made from a null pointer.
  const char* name = ruduzu::StatusName(job.result.status);
  std::string line = "{\"input\":" + ruduzu::JsonString(job.input) +
                     ",\"output\":" + ruduzu::JsonString(job.output) +
                     ",\"status\":" + std::to_string(job.result.status) +
                     ",\"name\":" + ruduzu::JsonString(name != nullptr ? name : "") +
                     ",\"reason\":" + ruduzu::JsonString(job.result.reason) +
                     ",\"road\":" + ruduzu::JsonString(job.road) + ",\"warnings\":[";
  for (std::size_t i = 0; i < job.warnings.size(); ++i) {
    // The comma goes before each warning but the first, so an empty list stays [].
    line += (i ? "," : "") + ruduzu::JsonString(job.warnings[i]);
  }
  return line + "],\"milliseconds\":" + std::to_string(job.milliseconds) + "}";
}

std::string SummaryJson(const RunSummary& summary) {
  return "{\"converted\":" + std::to_string(summary.converted) +
         ",\"failed\":" + std::to_string(summary.failed) +
         ",\"warned\":" + std::to_string(summary.warned) +
         ",\"milliseconds\":" + std::to_string(summary.milliseconds) + "}";
}

}  // namespace cli
