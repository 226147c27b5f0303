// The TIC files set aside: one that failed renamed to *.BIC, a duplicate's
// to *.DUP, and zovek retoss, which renames the *.BIC files back to *.TIC.
// A rename never replaces a file.
#pragma once

#include "model/config.h"
#include "model/tic.h"
#include "processor/inbound.h"
#include "processor/place.h"
#include "toolbox/log.h"

// Logs that the TIC file at ticPath failed and renames it to *.BIC; a taken
// name leaves it as it is for the next run.
void RenameToBic(Log* log, const char* ticPath);

// A duplicate's TIC file becomes .DUP; its file (at place->sourcePath) stays
// for the sysop, or goes with DUPEDAYS n DELETE when it is the file the
// duplicate database recorded and no other TIC file of the inbound names it.
void SetDuplicateAside(Log* log, const ConfigSettings* config, InboundPass* pass, const TicInfo* tic,
                       const FilePlacement* place, const AreaEntry* area);

// zovek retoss: renames every *.BIC file of config->infiles back to *.TIC
// (never replacing a file), each logged, so that the next run tries them
// again. The number renamed.
int RetossInbound(Log* log, const ConfigSettings* config);
