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

// True when the file begins as a PNG or a netpbm image.
bool IsRasterImageFile(const std::string& path);

// outputDirectory empty: each output next to its input.
std::vector<ConvertJob> PlanConversions(const std::vector<std::string>& inputs,
                                        const std::string& outputDirectory,
                                        host::RasterFormat rasterFormat);

}  // namespace cli

#endif  // RUDUZU_CONVERT_PLAN_H
