// The command lines of an area-manager request: read, carried out in order
// and answered in the reply.
#pragma once

#include "model/config.h"
#include "processor/areamgr_reply.h"
#include "processor/run.h"
#include "processor/uplink.h"
#include "toolbox/address.h"

// Carries out the command lines of the request at path and adds their result
// lines, then the help and lists asked for, to reply. 1 when done, 0 when the
// request cannot be opened (nothing added then).
// What they ask of uplinks goes into uplinks.
int ParseRequestBody(ConfigSettings* config, RunState* run, UplinkRequests* uplinks, const char* path,
                     AmgrReply* reply, const FidoAddress* sender);
