// The edits of the areas' node lists that a request asks for, and the
// lookups of a link's entries.
#include "processor/areamgr_links.h"

#include <cstdint>

#include "processor/areamgr_uplink.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

bool IsLinkPaused(const ConfigSettings* config, const FidoAddress* address) {
  bool paused = false;
  ForEachNodeOf(config, address, [&](AreaEntry*, AreaLink* node) {
    if (node->flags & NODE_PAUSED) paused = true;
  });
  return paused;
}

void AddLinkNode(ConfigSettings* config, RunState* run, AreaEntry* area, const LinkEntry* link,
                 bool paused) {
  NoteNodeEdit(&run->configEdits, area, &link->address);
  AreaLink* node = NewAreaLink(area);
  if (node == nullptr) return;
  CopyAddress(&node->address, &link->address);
  SetNodePassword(config, node, link->password);
  node->flags = NODE_HOLD;
  if (paused) node->flags |= NODE_NO_FILES | NODE_PAUSED;
}

bool MayConnect(const LinkEntry* link, const AreaEntry* area) {
  return link != nullptr && (link->groups & area->groups) == area->groups;
}

AreaLink* FirstNodeOf(const AreaEntry* area, const FidoAddress* address) {
  for (auto* node = static_cast<AreaLink*>(ListFirst(area->nodes)); node != nullptr;
       node = static_cast<AreaLink*>(ListNext(node))) {
    if (CompareAddress(&node->address, address) == 0) return node;
  }
  return nullptr;
}

namespace {

// Gives each node entry of sender the flags that newFlags makes of its own,
// each changed one noted before it changes; the number of areas changed.
template <typename NewFlags>
int ChangeNodeFlags(ConfigSettings* config, RunState* run, const FidoAddress* sender, NewFlags newFlags) {
  int changed = 0;
  const AreaEntry* last = nullptr;
  ForEachNodeOf(config, sender, [&](AreaEntry* area, AreaLink* node) {
    uint16_t flags = newFlags(node->flags);
    if (flags == node->flags) return;
    NoteNodeEdit(&run->configEdits, area, sender);
    node->flags = flags;
    if (area != last) changed++;
    last = area;
  });
  return changed;
}

}  // namespace

void PauseLink(ConfigSettings* config, RunState* run, const FidoAddress* sender, AmgrReply* reply) {
  int paused = ChangeNodeFlags(config, run, sender, [](uint16_t flags) {
    // No files already: %RESUME leaves it so.
    return (flags & NODE_NO_FILES) ? flags : static_cast<uint16_t>(flags | NODE_NO_FILES | NODE_PAUSED);
  });
  if (paused == 0) {
    ReplyPrintf(reply, "%-32s  Nothing to pause\r\n", "%PAUSE");
    WriteLog(run->log, 1, "AMGR: Nothing to pause");
    return;
  }
  ReplyPrintf(reply, "%-32s  Paused, no files from %d areas\r\n", "%PAUSE", paused);
  WriteLog(run->log, 1, "AMGR: Paused in %d areas", paused);
}

void ResumeLink(ConfigSettings* config, RunState* run, const FidoAddress* sender, AmgrReply* reply) {
  int resumed = ChangeNodeFlags(config, run, sender, [](uint16_t flags) {
    return (flags & NODE_PAUSED) ? static_cast<uint16_t>(flags & ~(NODE_NO_FILES | NODE_PAUSED)) : flags;
  });
  if (resumed == 0) {
    ReplyPrintf(reply, "%-32s  Nothing paused to resume\r\n", "%RESUME");
    WriteLog(run->log, 1, "AMGR: Nothing paused to resume");
    return;
  }
  ReplyPrintf(reply, "%-32s  Resumed, files again from %d areas\r\n", "%RESUME", resumed);
  WriteLog(run->log, 1, "AMGR: Resumed in %d areas", resumed);
}

void ConnectAllAreas(ConfigSettings* config, RunState* run, const FidoAddress* sender, AmgrReply* reply) {
  LinkEntry* link = FindLink(config, sender);
  bool paused = IsLinkPaused(config, sender);
  int linked = 0;
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    if (!MayConnect(link, area) || FirstNodeOf(area, sender) != nullptr) continue;
    AddLinkNode(config, run, area, link, paused);
    ReplyPrintf(reply, "%-32s  Area linked\r\n", area->tag);
    WriteLog(run->log, 1, "AMGR: Linked area %s", area->tag);
    linked++;
  }
  if (linked == 0) ReplyPrintf(reply, "%-32s  No more areas to link\r\n", "+*");
}

void DisconnectAllAreas(ConfigSettings* config, RunState* run, UplinkRequests* uplinks,
                        const FidoAddress* sender, AmgrReply* reply) {
  LinkEntry* link = FindLink(config, sender);
  int unlinked = 0;
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    AreaLink* node = FirstNodeOf(area, sender);
    if (!MayConnect(link, area) || node == nullptr) continue;
    NoteNodeEdit(&run->configEdits, area, sender);
    ListUnlink(area->nodes, node);
    ListFreeElement(node);
    LeaveUplinksIfLast(config, run, uplinks, area, sender);
    ReplyPrintf(reply, "%-32s  Area disconnected\r\n", area->tag);
    WriteLog(run->log, 1, "AMGR: Area %s disconnected", area->tag);
    unlinked++;
  }
  if (unlinked == 0) ReplyPrintf(reply, "%-32s  No area to unlink\r\n", "-*");
}

void ConnectArea(ConfigSettings* config, RunState* run, UplinkRequests* uplinks, const char* tag,
                 const FidoAddress* sender, AmgrReply* reply) {
  if (IsAreaLinked(config, tag, sender)) {
    WriteLog(run->log, 1, "AMGR: Area %s already linked", tag);
    ReplyPrintf(reply, "%-32s  Already linked\r\n", tag);
    return;
  }
  AreaEntry* area = FindAreaByTag(config, tag);
  // A block without node lines is what an area given back to its uplink leaves.
  if ((area == nullptr || ListFirst(area->nodes) == nullptr) &&
      ConnectThroughUplink(config, run, uplinks, tag, area, sender, reply)) {
    return;
  }
  if (area == nullptr) {
    ReplyPrintf(reply, "%-32s  No access or area not known\r\n", tag);
    WriteLog(run->log, 1, "AMGR: Unknown area %s", tag);
    return;
  }
  LinkEntry* link = FindLink(config, sender);
  if (!MayConnect(link, area)) {
    ReplyPrintf(reply, "%-32s  No access or area not known\r\n", tag);
    WriteLog(run->log, 1, "AMGR: No access to area %s", tag);
    return;
  }
  AddLinkNode(config, run, area, link, IsLinkPaused(config, sender));
  ReplyPrintf(reply, "%-32s  Area linked\r\n", tag);
  WriteLog(run->log, 1, "AMGR: Linked area %s", tag);
}

void DisconnectArea(ConfigSettings* config, RunState* run, UplinkRequests* uplinks, const char* tag,
                    const FidoAddress* sender, AmgrReply* reply) {
  WriteLog(run->log, 3, "AMGR: unsubscribe request for %s", tag);
  if (!IsAreaLinked(config, tag, sender)) {
    WriteLog(run->log, 1, "AMGR: Area %s not linked previously", tag);
    ReplyPrintf(reply, "%-32s  Area not linked previously\r\n", tag);
    return;
  }
  AreaEntry* area = FindAreaByTag(config, tag);
  AreaLink* node = FirstNodeOf(area, sender);
  ReplyPrintf(reply, "%-32s  Area disconnected\r\n", tag);
  WriteLog(run->log, 1, "AMGR: Area %s disconnected", tag);
  NoteNodeEdit(&run->configEdits, area, sender);
  ListUnlink(area->nodes, node);
  ListFreeElement(node);
  LeaveUplinksIfLast(config, run, uplinks, area, sender);
}

int IsAreaLinked(const ConfigSettings* config, const char* tag, const FidoAddress* address) {
  AreaEntry* area = FindAreaByTag(config, tag);
  return area != nullptr && FirstNodeOf(area, address) != nullptr;
}
