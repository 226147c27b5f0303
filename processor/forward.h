// Forwarding of a placed file to the nodes of its area through the forward
// journal: the entry is written before the received file leaves the inbound,
// and each node gets an outbound TIC file "ZV%06lX.TIC", rewritten from the
// received one, and its file attaches, each step marked in the entry. A
// forward that fails stays in the journal and is tried again by later runs.
#pragma once

#include <string>
#include <vector>

#include "model/config.h"
#include "model/journal.h"
#include "model/tic.h"
#include "processor/place.h"
#include "processor/run.h"
#include "toolbox/log.h"

// Whom the To line of a received TIC file sends its file to: every node of
// the area (no To line, or one naming no address), every node with the line
// dropped (it names one of our addresses: it is not passed on), the one node
// of the area it names, or another system, whose file is not ours to take.
enum TicDestination { TIC_TO_ALL, TIC_TO_US, TIC_TO_NODE, TIC_TO_ELSEWHERE };
TicDestination DestinationOf(const ConfigSettings* config, const TicInfo* tic, const AreaEntry* area);

// The entry for the file of tic, received at place->sourcePath and to be
// placed at place->finalPath: lines, those
// of the TIC file at tic->ticPath as ReadTic kept them but a To line naming
// us, and, when forward is set, every node of area without the "&" flag but
// the sender (only the node the To line names, when it names one), each
// with the name of its outbound TIC file in config's OUTFILES reserved in
// names, so that the entry's head names it and its forward needs no mark of it.
void MakeForwardEntry(Log* log, const ConfigSettings* config, const TicInfo* tic, const FilePlacement* place,
                      std::vector<std::string> lines, const AreaEntry* area, bool forward,
                      TicNamesTaken* names, JournalEntry* entry);

// Sends the file of entry to each of its nodes still waiting, in order; a
// node no longer linked to the area is dropped, and so is the whole entry
// when its file is gone or it waited longer than RETRYDAYS, each with a log
// line. The entry is ended once no node waits and its file is owed nothing
// more (entry->owed); the nodes still
// waiting are added to run->forwardsWaiting. retry: the entry comes from an
// earlier run (each try and its success are logged as retries). A failed
// forward holds back no other; one whose file fits no attach to its node is
// dropped at once (an ERROR line).
// placedOnDisk: the path on disk of the file this run has just placed, so
// neither looked for nor up again; none (or "") when it must be.
void ForwardEntry(const ConfigSettings* config, RunState* run, JournalEntry* entry, bool retry,
                  const char* placedOnDisk);
