// The working half of ZovekHatch: sends one file of a file area to every node
// of the area, each with a freshly written hatch TIC file in the outbound
// directory and its file attaches.
#pragma once

#include "model/config.h"
#include "model/journal.h"
#include "model/tic.h"
#include "toolbox/log.h"

// Sends the file at filePath, that of tic (file, area and desc filled), to
// every node of its area in config not marked "&", or, with onlyTo, to
// that node of the area alone, computing tic->crc first. The outcome for
// each node is in the log; returns the number of nodes it could not be sent
// to (the area not found, or onlyTo no node of it that gets files, counts as
// one). The forwards that failed go into journal.
int HatchFile(Log* log, const ConfigSettings* config, Journal* journal, TicInfo* tic, const char* filePath,
              const FidoAddress* onlyTo = nullptr);
