// The plan of a convert run: for each input, whether it is saved to EPS or loaded to a
// raster file, and the output's name. Inputs whose output would overwrite an input, or
// collide with another input's output, are refused up front.
#ifndef RUDUZU_CONVERT_PLAN_H
#define RUDUZU_CONVERT_PLAN_H

#include <string>
#include <vector>

#include "host_result.h"
#include "raster_format.h"

namespace cli {

enum class Direction { kSaveToEps, kLoadToRaster };

struct ConvertJob {
  std::string input;
  std::string output;
  Direction direction = Direction::kLoadToRaster;
  host::HostResult refusal;  // not ok: the job is not run, and this is its result
};

// True when the file begins as a PNG, netpbm, JPEG or TIFF image.
bool IsRasterImageFile(const std::string& path);

// The inputs of a run: each name given, except that with `recursive` a folder stands for the
// files under it (at any depth, folder links not followed, in name order) that begin as EPS,
// PostScript or an image convert saves. Without it a folder stays an input, which then fails.
std::vector<std::string> GatherInputs(const std::vector<std::string>& names, bool recursive);

// The names in a list: one a line (a final line end optional, empty lines skipped, a CR
// before the LF kept as part of the name), or separated by zero bytes when `nulSeparated`.
std::vector<std::string> SplitNameList(const std::string& list, bool nulSeparated);

// outputDirectory empty: each output next to its input. Otherwise under outputDirectory at
// the input's folder relative to the deepest folder holding every input, so inputs of the
// same name in different folders never collide and a flat set of inputs stays flat.
std::vector<ConvertJob> PlanConversions(const std::vector<std::string>& inputs,
                                        const std::string& outputDirectory,
                                        host::RasterFormat rasterFormat);

}  // namespace cli

#endif  // RUDUZU_CONVERT_PLAN_H
