// Every internal header of the EPS module at once, for the tests and fuzz targets that reach
// its units directly. The module's own sources include only the headers they use.
#ifndef RUDUZU_EPS_INTERNAL_H
#define RUDUZU_EPS_INTERNAL_H

#include "binary_eps_header.h"
#include "delegation.h"
#include "eps_limits.h"
#include "eps_source.h"
#include "eps_writer.h"
#include "hex_loader.h"
#include "identify.h"
#include "image_scan.h"
#include "line_reader.h"
#include "postscript_handoff.h"
#include "sibling_registry.h"
#include "words.h"

#endif  // RUDUZU_EPS_INTERNAL_H
