// The plan of a convert run: for each input, whether it is saved to EPS or loaded to a
// raster file, and the output's name. Inputs whose output would overwrite an input, or
// collide with another input's output, are refused up front.
#ifndef RUDUZU_CONVERT_PLAN_H
#define RUDUZU_CONVERT_PLAN_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ruduzu/ruduzu.h"

namespace cli {

enum class Direction { kSaveToEps, kLoadToRaster };

struct ConvertJob {
  std::string input;
  std::string output;
  Direction direction = Direction::kLoadToRaster;
  ruduzu::Result refusal;  // not ok: the job is not run, and this is its result
};

// True when the file begins as a PNG, netpbm, JPEG or TIFF image.
bool IsRasterImageFile(const std::string& path);

// The inputs of a run: each name given, except that with `recursive` a folder stands for the
// files under it (at any depth, folder links not followed, in name order) that begin as EPS,
// PostScript or an image convert saves. Without it a folder stays an input, which then fails.
// Each folder below a name that cannot be read whole is appended to `failures` (may be null),
// and the rest are still taken.
std::vector<std::string> GatherInputs(const std::vector<std::string>& names, bool recursive,
                                      std::vector<ruduzu::PathResult>* failures = nullptr);

// The names in a list: one a line (a final line end optional, empty lines skipped, a CR
// before the LF kept as part of the name), or separated by zero bytes when `nulSeparated`.
std::vector<std::string> SplitNameList(const std::string& list, bool nulSeparated);

// Plans the jobs of a run one at a time, in input order, so that the first jobs can run while
// the rest are planned. Each job's refusal depends only on the inputs (all of them, taken in
// by the constructor) and on the jobs planned before it.
// outputDirectory empty: each output next to its input. Otherwise under outputDirectory at
// the input's folder relative to the deepest folder holding every input, so inputs of the
// same name in different folders never collide and a flat set of inputs stays flat.
class ConversionPlanner {
 public:
  using FileId = std::pair<std::uint64_t, std::uint64_t>;  // device and inode

  // rasterFormat: the format of loaded outputs, by its own name ("png"). keepExtension: an
  // output's name is the whole input name and the new extension (q.eps to q.eps.png), else
  // the input's stem and the new extension (q.png).
  ConversionPlanner(std::vector<std::string> inputs, std::string outputDirectory,
                    const std::string& rasterFormat, bool keepExtension = false);

  std::size_t size() const { return inputs_.size(); }
  // The job of the next input; call size() times.
  ConvertJob PlanNext();

 private:
  std::vector<std::string> inputs_;
  std::string outputDirectory_;
  std::string rasterExtension_;
  bool keepExtension_;
  std::filesystem::path cwd_;     // asked once: many inputs would ask several times each
  std::filesystem::path common_;  // the deepest folder holding every input
  std::map<std::string, std::size_t> inputsByName_;
  std::set<FileId> inputIds_;
  std::map<std::string, std::string> outputsByName_;  // to the input that writes it
  std::size_t next_ = 0;
};

// Every job of a run at once.
std::vector<ConvertJob> PlanConversions(const std::vector<std::string>& inputs,
                                        const std::string& outputDirectory,
                                        const std::string& rasterFormat,
                                        bool keepExtension = false);

}  // namespace cli

#endif  // RUDUZU_CONVERT_PLAN_H
