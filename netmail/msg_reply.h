// The head of an area-manager reply: its subject, header and control lines.
#pragma once

#include <cstdint>

#include "netmail/msgid.h"
#include "toolbox/address.h"

// The subject of every area-manager reply.
constexpr const char* kReplySubject = "Reply to area control message";
// Header and control lines of an area-manager reply into handle h, from the
// sysop's Zovek ("%s' Zovek" for a name ending in a lower-case s, else
// "%s's Zovek") at ours to recipientName at sender, its MSGID serial from
// serials; write errors go unnoticed, as for the rest of the reply.
void WriteReplyHead(int h, MsgIdSerials* serials, const FidoAddress* ours, const FidoAddress* sender,
                    const char* sysop, const char* recipientName, uint16_t attribute);
