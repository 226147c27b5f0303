// A placed file's steps to its end: in the run that placed it (FinishTic)
// or, from its journal entry, in a later one (CompletePlacedFile); and what
// the placed files owe the run's end, done there and marked in the journal.
#pragma once

#include "model/config.h"
#include "model/journal.h"
#include "model/tic.h"
#include "processor/inbound.h"
#include "processor/place.h"
#include "processor/run.h"
#include "toolbox/fileops.h"

// What the file of area is owed once placed besides its forwards: the
// JournalDuty bits of its EXEC, its report entry and announcement, and for
// an imported file its files.bbs line and new-files list line.
unsigned OwedDuties(const ConfigSettings* config, const AreaEntry* area);

// The steps after placing the file of tic (placed as placed tells, by
// place) in area: older files replaced, what the run's end does for it
// noted, the TIC file deleted, the forwards of entry, the area's EXEC and
// the new-files list line; an entry still owing what the run's end does
// goes to pass->owing.
void FinishTic(const ConfigSettings* config, RunState* run, InboundPass* pass, TicInfo* tic,
               const FilePlacement* place, AreaEntry* area, JournalEntry* entry, const MovePlace* placed);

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
