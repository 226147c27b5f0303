// Forwarding of a placed file to one node of its area: the outbound TIC file
// "ZV%06lX.TIC" rewritten from the received one, and its file-attach messages.
#pragma once

#include <cstddef>

#include "processor/config.h"
#include "processor/tic.h"

// Sends the file at tic->finalPath, described by the TIC file at tic->ticPath,
// to `node` of `area`. 1 when the outbound TIC file and the messages were
// written; 0 with a log line (the sender itself, or a failure, after which no
// outbound TIC file of this call is left).
int ForwardToNode(TicInfo* tic, const AreaLink* node, const AreaEntry* area);
// ForwardToNode for every node of `area` without the "&" flag, in list order,
// with the received TIC file read once for all of them.
void ForwardToNodes(TicInfo* tic, const AreaEntry* area);

// A new outbound TIC file "ZV%06lX.TIC" of cfg.outfiles, created exclusively
// under a name no file has (in any case); its path into path (`size` bytes).
// The open file (the caller closes it), or none: path then holds the name last
// tried, or cfg.outfiles when no name fits.
TextFile* MakeOutboundTicName(char* path, size_t size);
