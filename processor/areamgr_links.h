// The area manager's edits of the areas' node lists for one sender: connect
// and disconnect (one area, or all its groups allow), pause and resume; each
// change noted in run->configEdits, its result line added to the reply and
// logged. And the lookups of a link's entries that the lists share.
#pragma once

#include "model/config.h"
#include "processor/areamgr_reply.h"
#include "processor/run.h"
#include "processor/uplink.h"
#include "toolbox/address.h"
#include "toolbox/list.h"

// One connect or disconnect command for tag (as the sender wrote it); what
// it asks of an uplink goes into uplinks.
void ConnectArea(ConfigSettings* config, RunState* run, UplinkRequests* uplinks, const char* tag,
                 const FidoAddress* sender, AmgrReply* reply);
void DisconnectArea(ConfigSettings* config, RunState* run, UplinkRequests* uplinks, const char* tag,
                    const FidoAddress* sender, AmgrReply* reply);
// +* and -*: every area the sender's groups allow and it is not (is) linked to.
void ConnectAllAreas(ConfigSettings* config, RunState* run, const FidoAddress* sender,
                     AmgrReply* reply);
void DisconnectAllAreas(ConfigSettings* config, RunState* run, UplinkRequests* uplinks,
                        const FidoAddress* sender, AmgrReply* reply);
// %PAUSE and %RESUME: no files (files again) in every area of the sender.
void PauseLink(ConfigSettings* config, RunState* run, const FidoAddress* sender, AmgrReply* reply);
void ResumeLink(ConfigSettings* config, RunState* run, const FidoAddress* sender, AmgrReply* reply);

// A link paused by %PAUSE while any of its entries holds the mark.
bool IsLinkPaused(const ConfigSettings* config, const FidoAddress* address);
// A new entry of link in area (noted in run->configEdits), held, and paused
// when paused is set: its %RESUME then starts this area's files too.
void AddLinkNode(ConfigSettings* config, RunState* run, AreaEntry* area, const LinkEntry* link,
                 bool paused);
// 1 when the area of tag lists a node entry of exactly that address, else 0.
int IsAreaLinked(const ConfigSettings* config, const char* tag, const FidoAddress* address);
// A LINK may connect when its groups hold every group of the area.
bool MayConnect(const LinkEntry* link, const AreaEntry* area);
// The first entry of address in area's node list, or nullptr.
AreaLink* FirstNodeOf(const AreaEntry* area, const FidoAddress* address);

// visit(area, node) for every node entry of address, in configuration order.
template <typename Visit>
void ForEachNodeOf(const ConfigSettings* config, const FidoAddress* address, Visit visit) {
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    for (auto* node = static_cast<AreaLink*>(ListFirst(area->nodes)); node != nullptr;
         node = static_cast<AreaLink*>(ListNext(node))) {
      if (CompareAddress(&node->address, address) == 0) visit(area, node);
    }
  }
}
