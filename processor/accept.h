// The acceptance of a received TIC file: the look at the inbound before the
// TIC files are handled, then for each one the checks from its reading up to
// the journal entry of its forwards, each a reason to refuse it, in the order
// they are made.
#pragma once

#include <string>
#include <vector>

#include "model/config.h"
#include "model/journal.h"
#include "model/tic.h"
#include "processor/inbound.h"
#include "processor/place.h"
#include "processor/run.h"
#include "toolbox/log.h"

// How far a TIC file got: accepted (its journal entry appended, its file
// still in the inbound), its file placed, failed for what was wrong with the
// input (the TIC file becomes .BIC), left as it is for the next run because
// our side failed (it could not be consumed, read, recorded or placed: our
// disk, rights or journal; the run ends with status 4), refused as a
// duplicate (.DUP), waiting for its file, or put off to the next group
// because a TIC file of the group names a file of the same name.
enum TicOutcome { kTicAccepted, kTicPlaced, kTicFailed, kTicLeft, kTicDuplicate, kTicWaiting, kTicPutOff };

// The one read of the inbound before its TIC files are handled: the names
// of its ordinary *.TIC files, returned in the order listed, and the first
// of the two looks that tell a file still being written: the size and time
// of every file changed within the last few seconds, into pass->recentFiles
// (none when WAITFILE is 0), and when it was made. The second look is the
// acceptance's, a short while after, only of such a file whose size or
// CRC-32 does not match its TIC file: the run waits for nothing else.
std::vector<std::string> LookAtInbound(Log* log, const ConfigSettings* config, InboundPass* pass);

// The first steps: the TIC file read (its lines into *lines, for the journal
// entry of its forwards) and its file's name taken for the group
// (ClaimName). Every later check looks at what the group's earlier TIC
// files have not done yet (the file placed, its outbound TIC files, the
// duplicate database): a second file of the same name is put off until they
// are done. kTicAccepted when AcceptTic may follow.
TicOutcome ReadAndClaim(Log* log, InboundPass* pass, TicInfo* tic, std::vector<std::string>* lines);
// kTicAccepted when no earlier TIC file of the group names the file of tic;
// kTicPutOff otherwise.
TicOutcome ClaimName(InboundPass* pass, const TicInfo* tic);

// The checks after ReadAndClaim up to the journal entry of the forwards,
// appended (synced for the whole group before any file of it is placed):
// the first that refuses logs why and gives the outcome. place gets the
// file's paths; *found is the area once it is known.
TicOutcome AcceptTic(ConfigSettings* config, RunState* run, InboundPass* pass, TicInfo* tic,
                     FilePlacement* place, std::vector<std::string> lines, AreaEntry** found,
                     JournalEntry* entry);

// The info panel's fields of one TIC file whose area was found: its file,
// area and sender, and once measured its area number, description and size.
void ShowTicStatus(const TicInfo* tic, const AreaEntry* area, bool measured);
