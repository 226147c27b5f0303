// A message of the system built whole and stored once.
#include "netmail/msg_post.h"

#include <string>

#include "netmail/msg.h"
#include "netmail/msg_store.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

int PostMessage(Log* log, const char* dir, const PostedMessage* message, const std::string& text) {
  const FidoAddress none = {0, 0, 0, 0};
  bool echomail = message->origin != nullptr;
  const FidoAddress* dest = echomail ? &none : message->dest;
  MsgHeader header;
  FillMsgHeader(&header, message->from, message->to, message->subject, message->orig, dest,
                echomail ? MSG_LOCAL : MSG_PRIVATE | MSG_LOCAL, true);
  std::string bytes = MsgHeaderBytes(&header);
  if (echomail) {
    // A message of a *.msg echomail area as its tosser stores a local one:
    // no INTL; the tosser adds the AREA, SEEN-BY and PATH lines on export.
    const FidoAddress* o = message->orig;
    bytes += Formatted("\x01MSGID: %d:%d/%d.%d %08lx\r\x01PID: Zovek %s\r", o->zone, o->net, o->node,
                       o->point, static_cast<unsigned long>(NextMsgIdSerial(log, message->serials)), kVersionText);
  } else {
    bytes += MsgControlLines(log, message->serials, message->orig, dest, nullptr, true);
  }
  bytes += text;
  if (echomail) {
    const FidoAddress* o = message->orig;
    bytes += Formatted("\r--- Zovek %s\r * Origin: ", kVersionText);
    bytes += message->origin;
    if (o->point) {
      bytes += Formatted(" (%d:%d/%d.%d)\r", o->zone, o->net, o->node, o->point);
    } else {
      bytes += Formatted(" (%d:%d/%d)\r", o->zone, o->net, o->node);
    }
  }
  bytes += '\0';
  return StoreNewMessage(log, message->messages, dir, message->kind, bytes);
}
