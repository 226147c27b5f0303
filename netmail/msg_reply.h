// The head of an area-manager reply: its subject, header and control lines.
#pragma once

#include <cstdint>
#include <string>

#include "netmail/msgid.h"
#include "toolbox/address.h"
#include "toolbox/log.h"

// The subject of every area-manager reply.
constexpr const char* kReplySubject = "Reply to area control message";
// The bytes of the header and control lines of an area-manager reply, from
// the sysop's Zovek ("%s' Zovek" for a name ending in a lower-case s, else
// "%s's Zovek") at ours to recipientName at sender, its MSGID serial from
// serials. The reply's text follows them.
std::string ReplyHeadBytes(Log* log, MsgIdSerials* serials, const FidoAddress* ours, const FidoAddress* sender,
                           const char* sysop, const char* recipientName, uint16_t attribute);
