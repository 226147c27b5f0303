// The head of an area-manager reply, from the sysop's Zovek.
#include "netmail/msg_reply.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "model/config.h"
#include "netmail/msg.h"

std::string ReplyHeadBytes(Log* log, MsgIdSerials* serials, const FidoAddress* ours, const FidoAddress* sender,
                           const char* sysop, const char* recipientName, uint16_t attribute) {
  size_t sysopLength = strlen(sysop);
  bool endsInS = sysopLength > 0 && sysop[sysopLength - 1] == 's';
  // The 16 extra bytes hold the longer ending, 8 characters, and the closing null; snprintf cuts a
  // sysop name that is too long.
  char from[kSysopSize + 16];
  snprintf(from, sizeof from, endsInS ? "%s' Zovek" : "%s's Zovek", sysop);
  MsgHeader header;
  FillMsgHeader(&header, from, recipientName, kReplySubject, ours, sender,
                attribute, false);
  // The header must come first, since OpenMsgText skips a fixed size to reach the text; no closing
  // null is added here.
  return MsgHeaderBytes(&header) + MsgControlLines(log, serials, ours, sender, nullptr, false);
}
