// The state of one processor run that every step shares, owned by the driver
// and handed down with the configuration: what the run counted, what it
// changed in the model, its route for netmail, the outbound TIC names it
// took, its report entries and its forward journal. What one step keeps to
// itself is that step's own (the inbound pass, the area manager's run).
#pragma once

#include <cstdint>

#include "model/config_write.h"
#include "model/journal.h"
#include "toolbox/log.h"

// The run's route, names taken and report are its owner's (processor/runparts.h).
struct NetmailRoute;
struct ReportEntries;
struct TicNamesTaken;

struct RunState {
  Log* log = nullptr;        // the program's, for every step
  int32_t ticCount = 0;      // TIC files found in the inbound
  int32_t ticDone = 0;       // TIC files handled so far
  int32_t ticFailed = 0;     // TIC files that failed (renamed to .BIC or left)
  int32_t forwardsFailed = 0;  // forwards (and %RESEND files) to a node that could not be written
  int32_t announcesFailed = 0;  // ANNOUNCE targets whose message could not be stored
  int32_t wcfileFailed = 0;    // wcfile runs that could not start or failed
  int32_t execFailed = 0;      // EXEC programs that could not start, failed or were killed
  int32_t localFailed = 0;     // failures of our own side: TIC files left for the next run, files.bbs writes
  int32_t forwardsWaiting = 0;  // forwards left in the journal for a later run
  ConfigEdits configEdits;   // what the run changed in the model, for zovek.cfg
  Journal journal;           // the forward journal this run writes and replays
  NetmailRoute* route = nullptr;      // of every attach and message the run stores
  TicNamesTaken* ticNames = nullptr;  // of the outbound TIC files the run writes
  ReportEntries* report = nullptr;    // the entries of the area reports
};
