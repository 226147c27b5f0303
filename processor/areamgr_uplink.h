// The area manager's part of requests passed on to uplinks: a link asking
// for an area we do not carry that an uplink lists, the last downlink
// leaving such an area (for an uplink with UPLINKLEAVE), and %AVAIL. What
// they ask of the uplinks goes into uplinks; RunAreaManager sends it.
#pragma once

#include "model/config.h"
#include "processor/areamgr_reply.h"
#include "processor/run.h"
#include "processor/uplink.h"
#include "toolbox/address.h"
#include "toolbox/log.h"

// A connect for tag, which area (none: we carry no such area) does not
// serve, as an area to ask of an uplink. 1 when an uplink other than the
// sender lists it: refused when the sender's groups do not allow the area,
// else the area made as auto-creation makes one (or, for a block left
// without node lines, taken again), the uplink its sender (*&), the sender
// linked, +TAG asked of the uplink and "Area requested from uplink"
// answered. 0 when no uplink lists it (nothing done).
int ConnectThroughUplink(ConfigSettings* config, RunState* run, UplinkRequests* uplinks, const char* tag,
                         AreaEntry* area, const FidoAddress* sender, AmgrReply* reply);
// After sender's entry left area: when the area is a passthrough area and
// only entries of uplinks with UPLINKLEAVE are left, -TAG is asked of each
// of them and their entries are removed (the block stays, so that its files
// stay listed and a new request takes it again).
void LeaveUplinksIfLast(ConfigSettings* config, RunState* run, UplinkRequests* uplinks, AreaEntry* area,
                        const FidoAddress* sender);
// %AVAIL: the areas of the uplinks' lists that the sender may ask for and is
// not linked to, each tag once, in UPLINK and list order.
void WriteUplinkAreas(Log* log, const ConfigSettings* config, UplinkRequests* uplinks, AmgrReply* reply,
                      const FidoAddress* sender);
