// Forwarding of a placed file to the nodes of its area: per node an outbound
// TIC file "ZV%06lX.TIC" rewritten from the received one, and its file attaches.
#pragma once

#include "model/config.h"
#include "model/tic.h"
#include "processor/run.h"

// Sends the file at tic->finalPath, described by the TIC file at tic->ticPath
// (read once for all of them), to every node of `area` without the "&" flag,
// in list order, but the sender itself. The outcome for each node is in the
// log; a failed forward leaves no outbound TIC file.
void ForwardToNodes(const ConfigSettings* config, RunState* run, const TicInfo* tic,
                    const AreaEntry* area);
