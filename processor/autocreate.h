// Area auto-creation: a TIC file for an unknown area from a LINK with the
// group letter "@" makes a passthrough area with the sender as its one node.
#pragma once

#include "model/config.h"
#include "model/tic.h"
#include "processor/run.h"

// A new passthrough area of config->areas for tag (upper-cased), with the
// directory no file is put into and the main address as its AKA, and no
// node yet; none when memory is exhausted.
AreaEntry* NewPassthroughArea(ConfigSettings* config, const char* tag);
// The area whose tag equals tag (ignoring case); else, when the TIC's sender
// is a LINK with the group letter "@" and the TIC carries its password, a new
// passthrough area for the tag with the sender as its one node
// (noted in run->configEdits); else none. The area belongs to config->areas.
AreaEntry* FindOrCreateArea(ConfigSettings* config, RunState* run, const char* tag,
                            const TicInfo* tic);
