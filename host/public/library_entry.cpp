// libruduzu: the host layer linked whole as a shared library; the public API
// (include/ruduzu/ruduzu.h) is all it exports. The sources live in ruduzu_host.
#include "ruduzu/ruduzu.h"
