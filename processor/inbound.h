// Inbound processing: one received TIC file from reading to its end, either
// deleted after its file was placed, listed and forwarded, or renamed to .BIC
// with its file left in the inbound directory.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "display/report.h"
#include "model/config.h"
#include "model/journal.h"
#include "model/tic.h"
#include "platform/platform.h"
#include "processor/dupes.h"
#include "processor/filesbbs.h"
#include "processor/replace.h"
#include "processor/run.h"
#include "toolbox/log.h"

// A file of the inbound as the first of two looks saw it.
struct FileLook {
  int64_t size;
  int64_t changed;
};

// A placed file's journal entry (without its TIC lines) that owes what the
// run's end does, and the Wildcat! area its listing goes to (-1: none).
struct OwingFile {
  JournalEntry entry;
  int wcArea;
};

// The inbound pass of a TIC run: what the replay of the journal and the
// handling of the TIC files keep from one file to the next, and what the
// files they placed owe the run's end. The driver holds it from the start
// of the pass to the end of the run.
struct InboundPass {
  // By upper-cased name: the inbound's files changed just before the run.
  std::unordered_map<std::string, FileLook> recentFiles;
  int64_t inboundLookedAt = 0;  // MonotonicMillis of that look at the inbound
  RemovalRights inboundRights = {};  // INFILES keeps its rights through a run
  std::unordered_set<std::string> groupFiles;  // upper-cased file names of the TIC files handled as a group
  int64_t settledAt = 0;  // MonotonicMillis of the last JournalSettle of the TIC files
  TicFilesIndex outboundTics;  // the outbound's TIC files, read once when first asked
  TicFilesIndex inboundTics;   // the inbound's, read once when a duplicate's file may go
  DupeBase dupes;              // open while TIC files are handled with DUPEDAYS
  ReplacesRecord replaces;     // open while TIC files are handled, when an area has REPLACE
  FilesBbs filesBbs;           // the area file list for WCFILE
  ReportEntries announced;     // the entries of imported files for the ANNOUNCE targets
  std::vector<OwingFile> owing;  // placed files owing their report, announcement or listing
};

// Handles the TIC files `names` (no directory) of config->infiles in order,
// in groups whose journal entries take one sync before the first of their
// files is placed (a TIC file naming a file of the same name as one of the
// group's starts the next group); the log lines of each are written with one
// call once it is done. A TIC file is done when its file was placed and the
// TIC file deleted (its forwards recorded in the journal first), or when its
// file is not yet there and it waits (WAITFILE, left as it is); it failed
// when it was renamed to .BIC (when that name is free), or when the TIC file
// or its file could not be deleted (both left untouched, nothing imported;
// logged).
// Counts run->ticDone and run->ticFailed.
void ProcessTicFiles(ConfigSettings* config, RunState* run, InboundPass* pass,
                     const std::vector<std::string>& names);
