// The loadable module: its entries and roads come whole from the module's static library.
#include "eps_entries.h"
