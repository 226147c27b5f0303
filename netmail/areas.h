// The lookup of a file area by its tag, shared by the area manager and the
// hatch program (which links it without the area manager).
#pragma once

#include "processor/config.h"

// The first area of cfg.areas whose tag equals tag ignoring ASCII case, or none.
AreaEntry* FindAreaByTag(const char* tag);
