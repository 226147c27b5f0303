// The replay of the forward journal at the start of a TIC run, before the
// inbound is read: the entries of earlier runs (interrupted, or with forwards
// that failed, or written by the hatch) are completed or tried again.
#pragma once

#include "model/config.h"
#include "processor/inbound.h"
#include "processor/run.h"

// Every entry of the journal in age order: a received file whose placing an
// interrupted run did not finish is left to the inbound (the entry deleted);
// a placed one is completed (CompletePlacedFile): what it is still owed is
// done and every waiting forward tried. run->forwardsWaiting counts what
// still waits. Called with pass->filesBbs and pass->dupes open.
void ReplayJournal(const ConfigSettings* config, RunState* run, InboundPass* pass);
