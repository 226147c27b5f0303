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

// The one read of the inbound before its TIC files are handled: the names
// of its ordinary *.TIC files, returned in the order listed, and the first
// of the two looks that tell a file still being written: the size and time
// of every file changed within the last few seconds, into pass->recentFiles
// (none when WAITFILE is 0), and when it was made. The second look is
// ProcessTicFiles', a short while after, only of such a file whose size or
// CRC-32 does not match its TIC file: the run waits for nothing else.
std::vector<std::string> LookAtInbound(const ConfigSettings* config, InboundPass* pass);

// zovek retoss: renames every *.BIC file of config->infiles back to *.TIC
// (never replacing a file), each logged, so that the next run tries them
// again. The number renamed.
int RetossInbound(const ConfigSettings* config);

// Completes the placed file of entry, an entry of an earlier run: with its
// TIC file still there (ticThere), the duplicate database entry and Replaces
// done again (each harmless twice) and the TIC file deleted; then what it
// still owes (entry->owed): its report entry, announcement and files.bbs
// line for this run's end, its forwards tried (ForwardEntry), its EXEC and
// new-files list line, each marked in the journal once done. An entry still
// owing what the run's end does goes to pass->owing.
void CompletePlacedFile(const ConfigSettings* config, RunState* run, InboundPass* pass, JournalEntry* entry,
                        bool ticThere);

// Marks duty (a JournalDuty) done for every entry of pass->owing that owes it,
// of the Wildcat! area wcArea only when that is 0 or more; one journal write
// per journal file, made right after the step.
void MarkOwedDone(RunState* run, InboundPass* pass, unsigned duty, int wcArea = -1);
// Notes in the journal, for every entry of pass->owing that owes its report
// entry, the size of its area's report file before the reports are written.
void NoteReportSizes(const ConfigSettings* config, RunState* run, InboundPass* pass);
// 1 when an entry of pass->owing owes duty.
bool OwesDuty(const InboundPass* pass, unsigned duty);
// The end of the run: every entry of pass->owing that owes nothing more and
// waits for no node is ended; the others stay in the journal for the next run.
void EndOwing(RunState* run, InboundPass* pass);

// 1 when one of the area's node entries is the sender's and lets it send
// (CheckNodeEntry in list order, stopping at the first that passes).
int CheckSender(const TicInfo* tic, const AreaEntry* area);

// 1 when `node` belongs to tic->from, carries the TIC's password (case ignored)
// and has NODE_MAY_SEND; 0 with a SECURITY or ERROR line otherwise.
int CheckNodeEntry(const TicInfo* tic, const AreaLink* node);
