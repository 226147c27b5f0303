// Areas asked of uplinks for a link, given back when the last one leaves,
// and the list of what the uplinks offer.
#include "processor/areamgr_uplink.h"

#include <string>
#include <unordered_set>

#include "processor/areamgr_links.h"
#include "processor/autocreate.h"
#include "processor/uplink.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

std::string AddressText(const FidoAddress* address) {
  char text[kAddressTextSize];
  FormatAddress(address, text);
  return text;
}

// Whether link may ask for the area of tag: by the area's groups when we
// carry it, else by the groups of the uplink that lists it.
bool MayRequest(const LinkEntry* link, const AreaEntry* area, const UplinkEntry* uplink) {
  if (area) return MayConnect(link, area);
  return link != nullptr && (link->groups & uplink->groups) == uplink->groups;
}

// The area of listed as a new passthrough area with its description and the
// uplink's groups, noted as created; none when memory is exhausted.
AreaEntry* CreateUplinkArea(ConfigSettings* config, RunState* run, const ListedArea* listed,
                            const UplinkEntry* uplink) {
  AreaEntry* area = NewPassthroughArea(config, listed->tag.c_str());
  if (!area) return nullptr;
  CopyBounded(area->desc, listed->desc.c_str(), sizeof area->desc);
  area->groups = uplink->groups;
  NoteAreaCreated(&run->configEdits, area);
  return area;
}

}  // namespace

int ConnectThroughUplink(ConfigSettings* config, RunState* run, UplinkRequests* uplinks, const char* tag,
                         AreaEntry* area, const FidoAddress* sender, AmgrReply* reply) {
  size_t index = 0;
  const ListedArea* listed = FindUplinkArea(run->log, config, uplinks, tag, sender, &index);
  if (!listed) return 0;
  LinkEntry* link = FindLink(config, sender);
  // Through the first uplink listing it that the link may ask it of.
  size_t first = index;
  const ListedArea* allowed = listed;
  while (allowed && !MayRequest(link, area, &config->uplinks[index])) {
    index++;
    allowed = FindUplinkArea(run->log, config, uplinks, tag, sender, &index);
  }
  if (!allowed) {
    ReplyPrintf(reply, "%-32s  No access or area not known\r\n", tag);
    WriteLog(run->log, 1, "AMGR: No access to area %s of uplink %s", tag, AddressText(&config->uplinks[first].address).c_str());
    return 1;
  }
  listed = allowed;
  const UplinkEntry* uplink = &config->uplinks[index];
  std::string uplinkText = AddressText(&uplink->address);
  const LinkEntry* uplinkLink = FindLink(config, &uplink->address);
  if (!area) {
    WriteLog(run->log, 1, "AMGR: Creating area %s of uplink %s as passthrough", listed->tag.c_str(),
             uplinkText.c_str());
    area = CreateUplinkArea(config, run, listed, uplink);
  }
  AreaLink* node = nullptr;
  if (area) {
    NoteNodeEdit(&run->configEdits, area, &uplink->address);
    node = NewAreaLink(area);
  }
  if (!node) {
    ReplyPrintf(reply, "%-32s  Not requested, an error here; your sysop has been told\r\n", tag);
    WriteLog(run->log, 1, "AMGR: ERROR no memory for area %s of uplink %s", tag, uplinkText.c_str());
    run->localFailed++;
    return 1;
  }
  CopyAddress(&node->address, &uplink->address);
  SetNodePassword(config, node, uplinkLink ? uplinkLink->password : "");
  node->flags = NODE_MAY_SEND | NODE_NO_FILES;
  AddLinkNode(config, run, area, link, IsLinkPaused(config, sender));
  AskUplink(config, uplinks, index, "+" + std::string(area->tag));
  ReplyPrintf(reply, "%-32s  Area requested from uplink\r\n", tag);
  WriteLog(run->log, 1, "AMGR: Area %s requested from uplink %s", area->tag, uplinkText.c_str());
  return 1;
}

void LeaveUplinksIfLast(ConfigSettings* config, RunState* run, UplinkRequests* uplinks, AreaEntry* area,
                        const FidoAddress* sender) {
  if (!(area->flags & AREA_PASSTHROUGH) || FindUplink(config, sender)) return;
  if (ListFirst(area->nodes) == nullptr) return;
  for (auto* node = static_cast<AreaLink*>(ListFirst(area->nodes)); node != nullptr;
       node = static_cast<AreaLink*>(ListNext(node))) {
    const UplinkEntry* uplink = FindUplink(config, &node->address);
    if (!uplink || !uplink->leave) return;  // a downlink left, or an uplink that keeps its areas
  }
  while (auto* node = static_cast<AreaLink*>(ListFirst(area->nodes))) {
    const UplinkEntry* uplink = FindUplink(config, &node->address);
    AskUplink(config, uplinks, static_cast<size_t>(uplink - config->uplinks.data()),
              "-" + std::string(area->tag));
    WriteLog(run->log, 1, "AMGR: Last downlink left area %s, given back to uplink %s", area->tag,
             AddressText(&node->address).c_str());
    NoteNodeEdit(&run->configEdits, area, &node->address);
    ListUnlink(area->nodes, node);
    ListFreeElement(node);
  }
}

void WriteUplinkAreas(Log* log, const ConfigSettings* config, UplinkRequests* uplinks, AmgrReply* reply,
                      const FidoAddress* sender) {
  ReplyPrintf(reply, "\r\nList of areas you may request from our uplinks:\r\n\r\n");
  const LinkEntry* link = FindLink(config, sender);
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < config->uplinks.size(); i++) {
    const UplinkEntry* uplink = &config->uplinks[i];
    if (CompareAddress(&uplink->address, sender) == 0) continue;
    for (const ListedArea& listed : UplinkList(log, config, uplinks, i)->areas) {
      const AreaEntry* area = FindAreaByTag(config, listed.tag.c_str());
      if (area && FirstNodeOf(area, sender)) continue;
      // Offered by the first uplink the link may ask it of, as a request takes it.
      if (!MayRequest(link, area, uplink) || !seen.insert(listed.tag).second) continue;
      ReplyPrintf(reply, "%-32s  %.40s\r\n", listed.tag.c_str(), area ? area->desc : listed.desc.c_str());
    }
  }
  ReplyPrintf(reply, "\r\nEnd of area list\r\n\r\n");
}
