// Sending a distributed file to one node of its area, the same for the
// processor's forwarding and for ZovekHatch: the Seenby lines of the area in
// the node's TIC file, and the file attaches of the file and of that TIC file.
#pragma once

#include <string>

#include "platform/platform.h"
#include "processor/config.h"

// The lines "Seenby %s" of every node entry of area in list order, nodes marked
// "&" included, each ending in '\n': the same for every node the file goes to.
std::string SeenbyLines(const AreaEntry* area);

// Attaches the file at filePath (FLAGS "DIR") and then, unless node is marked
// "T", the TIC file at ticPath (FLAGS "DIR KFS") to node, from area's aka, with
// FileAttachAttribute of the node's flags. None when everything was attached;
// else the path whose attach failed (logged by WriteFileAttach), the file's
// message staying when only the TIC's failed. The caller owns both paths.
const char* AttachFileAndTic(const char* filePath, const char* ticPath, const AreaEntry* area,
                             const AreaLink* node);
