// The Wildcat! file database update: WCFILE run once per marked area with the
// area file list files.bbs, from the Wildcat! home directory.
#pragma once

#include "model/config.h"
#include "processor/run.h"

// Runs `wcfile` (found on PATH, no shell) for every area number 0..2047 marked
// in run->rescanMarks, in ascending order, with the command line of the WC3 or
// the older form, each started in config->wildcat (this process's own
// directory never changes). A missing or failing wcfile is passed over.
void UpdateWildcat(const ConfigSettings* config, const RunState* run);
