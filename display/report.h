// The run report: one entry per file received for an area that names a
// report file, collected during the run and appended to the report files,
// grouped by area and closed by a footer, at its end.
#pragma once

#include "processor/config.h"
#include "processor/tic.h"

// Adds the entry of the received file (name, size text, wrapped description)
// to area->reportLines, creating the list on the first entry. Nothing when the
// area names no report file; an entry that cannot be allocated is left out.
void AddReportEntry(const TicInfo* tic, AreaEntry* area);

// Appends every area's entries to its report file (a new file starts with a
// copy of cfg.logo), the areas of one file in configuration order, each file
// once with one footer, and empties the lists. A report file that cannot be
// opened loses its entries for this run.
void WriteReports();
