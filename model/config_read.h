// The one reader of zovek.cfg, for every program: one keyword table applied
// line by line, which builds a ConfigSettings and its lists of areas, links
// and own addresses.
#pragma once

#include <cstddef>

#include "model/config.h"

// Longest configuration line taken whole (room for a keyword and a whole
// Linux path); the rest of a longer line is ignored, never read as a line.
constexpr size_t kConfigLineMax = 8191;

// What a reading found: whether the file could be opened at all, and the
// areas and node entries it created (the status screen shows them).
struct ConfigRead {
  int opened;
  long areas;
  long nodes;
};

// Reads the configuration file at path into config (zeroed or read before),
// creating its lists first (any lists from before are freed). 1 when it was
// read whole without error; 0 when it cannot be opened (read->opened 0; the
// caller tells that in its own words), a read fails before the end (an
// ERROR line: a part of the file is no model to go on with, and none to
// write back) or a list or entry cannot be allocated (its "Internal ERROR" line).
int ReadConfig(const char* path, ConfigSettings* config, ConfigRead* read);
