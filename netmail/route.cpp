// Each attach call of the route handed to the store it names: the node's
// filebox when it has one, else the messages or the flow files.
#include "netmail/route.h"

#include "netmail/filebox.h"

namespace {

// The filebox of dest for attaches of attribute, "" when it has none.
std::string BoxOf(const NetmailRoute* route, const FidoAddress* dest, uint16_t attribute) {
  return route->boxes ? FileboxOf(route->boxes, dest, (attribute & MSG_HOLD) != 0) : "";
}

}  // namespace

NetmailRoute RouteOf(Log* log, const ConfigSettings* config, MsgIdSerials* serials, MessageDir* messages) {
  return NetmailRoute{config->mail, config->bso, config->mainAddress.zone, nullptr, serials, messages, config, log};
}

FlowOutbound OutboundOf(const NetmailRoute* route) {
  return FlowOutbound{route->bso, route->mainZone, route->held, route->log};
}

int WriteFileAttach(const NetmailRoute* route, const char* filePath, const FidoAddress* orig,
                    const FidoAddress* dest, uint16_t attribute, const char* flags) {
  FileAttach attach{filePath, flags};
  return WriteFileAttaches(route, &attach, 1, orig, dest, attribute) == 1;
}

size_t WriteFileAttaches(const NetmailRoute* route, const FileAttach* attaches, size_t count,
                         const FidoAddress* orig, const FidoAddress* dest, uint16_t attribute) {
  std::string box = BoxOf(route, dest, attribute);
  if (!box.empty()) return PutIntoFilebox(route->log, box.c_str(), attaches, count);
  if (route->bso[0]) {
    FlowOutbound outbound = OutboundOf(route);
    return WriteFlowAttaches(&outbound, dest, attribute, attaches, count) ? count : 0;
  }
  return WriteAttachMessages(route->log, route->messages, route->serials, route->mail, attaches, count, orig, dest,
                             attribute);
}

std::string FileAttachUnfit(const NetmailRoute* route, const FileAttach* attach, const FidoAddress* dest) {
  // The hold box has the longer name.
  std::string box = BoxOf(route, dest, MSG_HOLD);
  if (!box.empty()) return FileboxAttachUnfit(box.c_str(), attach);
  if (!route->bso[0]) return AttachMessageUnfit(attach);
  FlowOutbound outbound = OutboundOf(route);
  return FlowAttachUnfit(&outbound, attach, dest);
}

int FindFileAttach(const NetmailRoute* route, const char* filePath, const FidoAddress* dest) {
  // In either box of the node: its entry's flags are not known here.
  std::string box = BoxOf(route, dest, 0);
  if (!box.empty()) {
    std::string hold = BoxOf(route, dest, MSG_HOLD);
    return FileboxHolds(box.c_str(), filePath) || (hold != box && FileboxHolds(hold.c_str(), filePath));
  }
  if (!route->bso[0]) return FindAttachMessage(route->log, route->messages, route->mail, filePath, dest);
  FlowOutbound outbound = OutboundOf(route);
  return FlowNamesFile(&outbound, filePath, dest);
}

int PendingAttaches(const NetmailRoute* route, const std::vector<FidoAddress>& dests,
                    std::unordered_set<std::string>* named) {
  if (!route->bso[0]) return PendingAttachMessages(route->mail, named);
  FlowOutbound outbound = OutboundOf(route);
  int whole = 1;
  for (const FidoAddress& dest : dests) whole &= FlowPendingFiles(&outbound, &dest, named);
  return whole;
}
