// The busy semaphore (zovek.bsy): the one mark that a run of the processor, or
// the outbound cleanup, works in this directory. It names the BBS node of its
// task, appears whole in one step, and is locked for as long as its run lives,
// so that a semaphore nobody holds is known to be a left-over of a killed run.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kBusyName = "zovek.bsy";

// This task's node number: WCNODEID as a decimal number, or 1 when unset.
int16_t TaskNodeNumber();

enum BusyResult { kBusyTaken, kBusyOther, kBusyFailed };

// What a run found and took over: a semaphore no process held.
struct BusyTakeover {
  bool tookOver = false;
  bool readable = false;  // it named a node
  int16_t node = 0;       // that node
};

// Takes the semaphore at path for this run: the node number, written whole
// under a temporary name of this process, locked for the run (PathLockForRun)
// and then linked to path. kBusyOther when a living run (of any node) holds
// it; kBusyFailed when it cannot be made (the cause in LastErrorText). A semaphore whose lock no process
// holds is stale, whichever node it names: ours takes its place in one step
// (*takeover tells of it). Of any number of tasks that try at once, exactly
// one gets it.
BusyResult TakeBusySemaphore(const char* path, BusyTakeover* takeover);

// The crash-recovery line of a takeover into line (size bytes): "Crash
// recovery - Zovek flagged inuse by this task" or "... by node N" (by "an
// unknown task" when it named none).
void BusyTakeoverText(const BusyTakeover* takeover, char* line, size_t size);

// Removes the semaphore of this run at path and ends its lock.
void ReleaseBusySemaphore(const char* path);
