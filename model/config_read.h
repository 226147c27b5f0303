// The one reader of zovek.cfg, for every program: one keyword table applied
// line by line, which builds a ConfigSettings and its lists of areas, links
// and own addresses.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/config.h"
#include "toolbox/log.h"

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

// Where an applied line of zovek.cfg stood: its number (1 the first line),
// the keyword of the row that took it ("" for a node line), the area it
// belongs to (the one an AREA line made, none before the first) and the entry
// a node line made.
struct ConfigLineNote {
  long line;
  const char* keyword;
  const AreaEntry* area;
  const AreaLink* node;
};

// A line that the reader could not take as written.
struct ConfigProblem {
  long line;
  std::string text;
};

// What a careful reading gathers (zovek check): every applied line, and every
// line that no keyword takes (a misspelt keyword, a value missing, a line out
// of its place) or that a keyword takes only in part (an address or an AREA
// kind that does not parse, a value too long). Each row of the keyword table
// is known to it, so a keyword is never reported unknown once it has its row.
// A run that only reports the problems leaves out the lines (notesLines
// false): on a hub they are hundreds of thousands.
struct ConfigCheck {
  std::vector<ConfigLineNote> lines;
  std::vector<ConfigProblem> problems;
  bool notesLines = true;
};

// Reads the configuration file at path into config (zeroed or read before),
// creating its lists first (any lists from before are freed). 1 when it was
// read whole without error; 0 when it cannot be opened (read->opened 0; the
// caller tells that in its own words), a read fails before the end (an
// ERROR line: a part of the file is no model to go on with, and none to
// write back) or a list or entry cannot be allocated (its "Internal ERROR" line).
// With check, every line is also noted there (it stays as it was when the
// file cannot be opened).
int ReadConfig(Log* log, const char* path, ConfigSettings* config, ConfigRead* read,
               ConfigCheck* check = nullptr);

// Logs each line that check noted as "ERROR <path>:<line>: <problem>": a run
// that cannot work for a setting missing names the lines it could not take
// (a misspelt keyword is the usual cause), which cron then mails.
void LogConfigProblems(Log* log, const char* path, const ConfigCheck* check);

// 1 when the configuration file at path can be opened for reading; else 0
// with "ERROR opening [r] '<path>': <cause> (looked for in '<directory>')" on
// standard output and standard error, a missing file told to be named with
// -C DIR. Every program asks it before it makes its log, so that a run started
// in the wrong directory leaves no file there.
int ConfigFileOpens(const char* path);

// The line of the last applied row with this keyword (case ignored), 0 when
// none took a line.
long ConfigKeywordLine(const ConfigCheck* check, const char* keyword);
