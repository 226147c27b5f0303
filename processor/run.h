// The state of one processor run, owned by the driver and handed down with the
// configuration: what the run counted, what it changed in the model, what it
// marked for WCFILE, and what it writes at its end.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "display/report.h"
#include "model/config.h"
#include "model/config_write.h"
#include "model/journal.h"
#include "model/tic.h"
#include "netmail/bso.h"
#include "netmail/msg.h"
#include "netmail/route.h"
#include "netmail/sendfile.h"
#include "platform/platform.h"
#include "processor/dupes.h"
#include "processor/filesbbs.h"
#include "processor/replace.h"
#include "toolbox/text.h"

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

struct RunState {
  int32_t ticCount = 0;      // TIC files found in the inbound
  int32_t ticDone = 0;       // TIC files handled so far
  int32_t ticFailed = 0;     // TIC files that failed (renamed to .BIC or left)
  int32_t forwardsFailed = 0;  // forwards (and %RESEND files) to a node that could not be written
  int32_t announcesFailed = 0;  // ANNOUNCE targets whose message could not be stored
  int32_t wcfileFailed = 0;    // wcfile runs that could not start or failed
  int32_t execFailed = 0;      // EXEC programs that could not start, failed or were killed
  int32_t localFailed = 0;     // failures of our own side: TIC files left for the next run, files.bbs writes
  int32_t forwardsWaiting = 0;  // forwards left in the journal for a later run
  int64_t settledAt = 0;  // MonotonicMillis of the last JournalSettle of the TIC files
  std::unordered_set<std::string> groupFiles;   // upper-cased file names of the TIC files handled as a group
  std::unordered_map<std::string, FileLook> recentFiles;  // by upper-cased name: inbound files changed just before the run
  int64_t inboundLookedAt = 0;  // MonotonicMillis of that look at the inbound
  RemovalRights inboundRights = {};  // INFILES keeps its rights through a run
  ConfigEdits configEdits;   // what the run changed in the model, for zovek.cfg
  FilesBbs filesBbs;  // the area file list for WCFILE
  ReportEntries report;
  ReportEntries announced;  // the entries of imported files for the ANNOUNCE targets
  NetmailRoute route = {"", "", 0};  // into the configuration's texts
  BusyFlags busyFlags;               // held by route between flow lines
  MsgIdSerials msgIds{kMsgIdFileName};  // of every message the run stores, through route
  MessageDir messages;                  // the MAIL directory's numbers, through route
  TicNamesTaken ticNames{SeededRandom()};  // of the outbound, drawn from this run's own source
  TicFilesIndex outboundTics;        // the outbound's TIC files, read once when first asked
  TicFilesIndex inboundTics;         // the inbound's, read once when a duplicate's file may go
  Journal journal;                   // the forward journal this run writes and replays
  DupeBase dupes;                    // open while TIC files are handled with DUPEDAYS
  ReplacesRecord replaces;           // open while TIC files are handled, when an area has REPLACE
  std::vector<OwingFile> owing;      // placed files owing their report, announcement or listing
};
