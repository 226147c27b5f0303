// Each attach call of the route handed to the store it names.
#include "netmail/route.h"

NetmailRoute RouteOf(const ConfigSettings* config, MsgIdSerials* serials, MessageDir* messages) {
  return NetmailRoute{config->mail, config->bso, config->mainAddress.zone, nullptr, serials, messages};
}

FlowOutbound OutboundOf(const NetmailRoute* route) { return FlowOutbound{route->bso, route->mainZone, route->held}; }

int WriteFileAttach(const NetmailRoute* route, const char* filePath, const FidoAddress* orig,
                    const FidoAddress* dest, uint16_t attribute, const char* flags) {
  FileAttach attach{filePath, flags};
  return WriteFileAttaches(route, &attach, 1, orig, dest, attribute) == 1;
}

size_t WriteFileAttaches(const NetmailRoute* route, const FileAttach* attaches, size_t count,
                         const FidoAddress* orig, const FidoAddress* dest, uint16_t attribute) {
  if (route->bso[0]) {
    FlowOutbound outbound = OutboundOf(route);
    return WriteFlowAttaches(&outbound, dest, attribute, attaches, count) ? count : 0;
  }
  return WriteAttachMessages(route->messages, route->serials, route->mail, attaches, count, orig, dest,
                             attribute);
}

std::string FileAttachUnfit(const NetmailRoute* route, const FileAttach* attach, const FidoAddress* dest) {
  if (!route->bso[0]) return AttachMessageUnfit(attach);
  FlowOutbound outbound = OutboundOf(route);
  return FlowAttachUnfit(&outbound, attach, dest);
}

int FindFileAttach(const NetmailRoute* route, const char* filePath, const FidoAddress* dest) {
  if (!route->bso[0]) return FindAttachMessage(route->messages, route->mail, filePath, dest);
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
