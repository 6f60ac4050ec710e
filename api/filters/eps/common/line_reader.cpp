// Placeholder until this subsystem is built.
#include "eps_internal.h"
