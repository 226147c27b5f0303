// The working half of ZovekHatch: sends one file of a file area to every node
// of the area, each with a freshly written hatch TIC file in the outbound
// directory and its file-attach messages in the netmail directory.
#pragma once

#include <cstddef>

#include "processor/config.h"
#include "processor/tic.h"

// Sends the file of tic (file, area, sourcePath, finalPath and desc filled)
// to every node of its area not marked "&", computing tic->crc first.
// Always 1; the outcome for each node is in the log.
int HatchFile(TicInfo* tic);

// Writes one hatch TIC for node of area and attaches the file and (unless the
// node is marked "T") the TIC to it. 1 when everything was attached, 0 when the
// TIC could not be made or an attach failed (the TIC is then deleted).
int WriteHatchTic(const TicInfo* tic, const AreaLink* node, const AreaEntry* area);

// On entry path (pathSize bytes) holds the outbound directory. Draws names
// "ZH%06lx.TIC" from the Toolbox generator (after 100 taken ones, the numbers
// following the last) until one can be created (never over an existing file)
// and returns it open for writing, path holding its full path; none when the
// directory takes no new file.
TextFile* MakeHatchTicName(char* path, size_t pathSize);
