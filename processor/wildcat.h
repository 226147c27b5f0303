// The Wildcat! file database update: WCFILE run once per marked area with the
// area file list files.bbs, from the Wildcat! home directory.
#pragma once

#include "model/config.h"
#include "processor/inbound.h"
#include "processor/run.h"

// Runs `wcfile` (found on PATH, no shell) for every area number 0..2047 marked
// in pass->filesBbs.rescanMarks, in ascending order, with the command line of the WC3 or
// the older form, each started in config->wildcat (this process's own
// directory never changes). A wcfile that cannot be started or does not end
// with status 0 gets an ERROR line with the area and how it ended, and the
// next area follows. Returns the number of runs that failed (a home
// directory that is not there counts as one). REQUIRES: config->wildcat set
// (a hub without a BBS has no database to update).
int UpdateWildcat(const ConfigSettings* config, RunState* run, InboundPass* pass);
