// Loading an EPS file through the module into a raster file: the LoadRequest, the row
// callback that converts and streams each row to the writer, and the checks that the image
// arrived whole before the output takes its name.
#ifndef RUDUZU_LOAD_JOB_H
#define RUDUZU_LOAD_JOB_H

#include <cstdio>
#include <string>

#include "base/host_result.h"
#include "codecs/raster_format.h"
#include "roads/identification.h"
#include "roads/identify.h"
#include "roads/road_input.h"
#include "roads/row_sink.h"

namespace host {

// Success for an identified file that loads; otherwise the failure a load answers.
HostResult LoadableResult(const Identification& id);

// Identifies `input` for a load: fails when it cannot be asked or is not a file that loads.
// The input stays served for the load that follows.
HostResult IdentifyForLoad(RoadInput& input, const LoadSettings& settings, Identification* id);

// Loads the identified `input` (`id` as IdentifyForLoad left it) through fltLoad into
// `sink`, and checks that every row arrived. A road that may start a renderer or player
// first asks for the run's folder (NeedRunFolder).
HostResult LoadIdentified(RoadInput& input, Identification* id, const LoadSettings& settings,
                          RowSink* sink);

// Identifies `input`, loads it and writes `output` in `format`. Memory stays bounded by a
// few rows, whatever the height. On failure no file appears under the output name (an
// earlier file of that name stays as it was). An output of "-" is standard output. With
// `outputRoot`, the output lies below that folder and nothing below it leads the output
// elsewhere (PendingOutput::CreateUnnamed). `road` (may be null) gets the road that gave the
// image, or the last one tried on failure (kNone when the input was not identified).
HostResult LoadToRaster(RoadInput& input, const std::string& output, RasterFormat format,
                        const LoadSettings& settings, const std::string& outputRoot = {},
                        Road* road = nullptr);
HostResult LoadToRaster(const std::string& input, const std::string& output, RasterFormat format,
                        const LoadSettings& settings);

// Identifies `input`, loads it and writes the raster file in `format` onto `stream`, which
// need not seek: TIFF, whose writer goes back, is written to an unnamed temporary file first
// and then copied. The stream is flushed at the end; what reached it stays on failure.
HostResult LoadToStream(RoadInput& input, std::FILE* stream, RasterFormat format,
                        const LoadSettings& settings);

}  // namespace host

#endif  // RUDUZU_LOAD_JOB_H
