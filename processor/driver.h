// The run of the processor from its first step to its last: seal check,
// status screen, busy semaphore, log, configuration and run state (owned
// here), the working phase (TIC processing or the area manager) and the end
// of the run.
#pragma once

#include <cstdint>

// The whole run for the command line; returns the exit status (0 at every
// normal end and early stop, 1 when the program file fails its seal check).
int RunZovek(int argc, const char* const* argv);

// This task's node number: WCNODEID as a decimal number, or 1 when unset.
int16_t TaskNodeNumber();

// 1 when the semaphore at path belongs to another task's run: another node's
// (a file without a readable number counts as another node's) or a living run
// of this node that holds its lock; 0 when the run may go on: there is none,
// or it was left by a killed run of this node and is removed (crash recovery).
int CheckBusySemaphore(const char* path);

// Makes the semaphore at path appear whole in one step: the node number is
// written to a temporary file that is locked for this run (PathLockForRun) and
// then linked to path. 1 when it was made; 0 when it could not be written or
// path exists already.
int CreateBusySemaphore(const char* path);

// The number of ordinary *.TIC files of dir.
int32_t CountTicFiles(const char* dir);
