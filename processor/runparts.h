// The objects a processor run's state points to, owned by whoever runs the
// steps (the driver, or a test): the netmail route with the busy flags it
// holds, the MSGID serials and the MAIL directory's numbers it stores
// through, the outbound TIC names taken, and the report entries. Kept out of
// the run's state, so that a step that sends or reports nothing sees neither.
#pragma once

#include "display/report.h"
#include "netmail/bso.h"
#include "netmail/msg_numbers.h"
#include "netmail/msgid.h"
#include "netmail/route.h"
#include "netmail/sendfile.h"
#include "processor/run.h"
#include "toolbox/text.h"

struct RunParts {
  RunParts() = default;
  RunParts(const RunParts&) = delete;  // route points into it
  RunParts& operator=(const RunParts&) = delete;

  BusyFlags busyFlags;                  // held by route between flow lines
  MsgIdSerials msgIds{kMsgIdFileName};  // of every message the run stores, through route
  MessageDir messages;                  // the MAIL directory's numbers, through route
  NetmailRoute route{"", "", 0, &busyFlags, &msgIds, &messages};  // RouteOf once zovek.cfg is read
  TicNamesTaken ticNames{SeededRandom()};  // of the outbound, drawn from this run's own source
  ReportEntries report;
};

// Points the route, the names taken and the report of run at those of parts.
void PointRunAt(RunParts* parts, RunState* run);
