// The run report: one entry per file received for an area that names a
// report file, collected during the run and appended to the report files,
// grouped by area and closed by a footer, at its end.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "model/config.h"
#include "model/tic.h"
#include "toolbox/log.h"

// The entries of one run, per area, in the order they came.
struct ReportEntries {
  std::unordered_map<const AreaEntry*, std::vector<std::string>> byArea;
};

// The entry of a received file, named name (as it is on disk): name, size
// text, wrapped description, and with withLongDesc each of its LDesc lines
// wrapped on lines of their own; every line ends in '\n'. The announcements
// list the same entries.
std::string ReportEntryText(const TicInfo* tic, const char* name, int withLongDesc);
// The order of entries in a section: by file name, ASCII case ignored.
void SortReportEntries(std::vector<std::string>* entries);

// Adds the entry of the received file named name (name, size text, wrapped
// description, and with withLongDesc each of its LDesc lines wrapped on lines
// of their own) to the entries of area. Nothing when the area names no report file.
void AddReportEntry(ReportEntries* entries, const TicInfo* tic, const char* name, const AreaEntry* area,
                    int withLongDesc);

// Appends every area's entries to its report file (a new file starts with a
// copy of config->logo), the areas of one file in configuration order, each
// file once with one footer naming version, and empties the entries. A report
// file that cannot be opened loses its entries for this run.
void WriteReports(Log* log, const ConfigSettings* config, ReportEntries* entries, const char* version);
