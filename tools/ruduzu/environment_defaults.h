// The limits a user may set through the environment, which the tool reads once, as it starts,
// and hands to the library as the defaults of its load options (the library and the siblings
// read no environment for them).
#ifndef RUDUZU_ENVIRONMENT_DEFAULTS_H
#define RUDUZU_ENVIRONMENT_DEFAULTS_H

#include "ruduzu/ruduzu.h"

namespace cli {

// Wall-clock seconds of a road and the renderer's folder budget in bytes, each within its
// setting's range. A value that is not a whole number
// in its range leaves the default.
inline constexpr const char* kPostScriptSecondsVariable = "RUDUZU_POSTSCRIPT_SECONDS";
inline constexpr const char* kTiffSecondsVariable = "RUDUZU_TIFF_SECONDS";
inline constexpr const char* kWmfSecondsVariable = "RUDUZU_WMF_SECONDS";
// Wall-clock seconds of reading one input of save or convert, rows written included.
inline constexpr const char* kSaveInputSecondsVariable = "RUDUZU_SAVE_INPUT_SECONDS";
inline constexpr const char* kRendererFolderVariable = "RUDUZU_RENDERER_FOLDER_BYTES";

// ruduzu::Options with those variables' values; read on the first call only.
const ruduzu::Options& EnvironmentDefaults();

}  // namespace cli

#endif  // RUDUZU_ENVIRONMENT_DEFAULTS_H
