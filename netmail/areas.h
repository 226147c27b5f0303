// The lookup of a file area by its tag, shared by the area manager and the
// hatch program: FindAreaByTag of the configuration model, which keeps the
// index of the tags next to the list of areas it indexes.
#pragma once

#include "processor/config.h"
