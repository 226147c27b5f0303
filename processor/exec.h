// Per-area programs: the EXEC line of an area, run without a shell for every
// file placed in that area, under the time limit of EXECTIMEOUT.
#pragma once

#include <string>
#include <vector>

#include "model/config.h"
#include "model/tic.h"
#include "processor/run.h"

// The words of an EXEC line, split at blanks and tabs: the program first.
std::vector<std::string> ExecWords(const char* command);

// Runs area->exec, when the area has one, for the file of tic placed at
// onDisk (its import path as it is on disk): the program as configured, and
// in its arguments %f onDisk, %a the area tag as configured, %t the Origin
// address (the From address when the TIC file has none) and %% a '%'. It runs in the current directory. The
// outcome is logged: its exit status, or an ERROR line when it could not be
// started, failed, or was killed after config->execTimeout seconds (each of
// these counted in run->execFailed; the TIC file is done all the same).
void RunAreaExec(const ConfigSettings* config, RunState* run, const TicInfo* tic,
                 const AreaEntry* area, const char* onDisk);
