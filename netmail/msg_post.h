// Posting a message of the system (an announcement, a request to an uplink's
// robot): a netmail message to a node or an echomail message of a *.msg
// area, stored whole in its directory.
#pragma once

#include <string>

#include "netmail/msg_numbers.h"
#include "netmail/msgid.h"
#include "toolbox/address.h"
#include "toolbox/log.h"

// A message the system posts (an announcement): from and to names, subject,
// our address orig, and either dest (a netmail message) or, with origin set,
// none (an echomail message of a *.msg area, closed by a tear line and an
// Origin line of that text), its MSGID serial from serials, stored through
// messages. The caller owns the texts, the serials and messages.
struct PostedMessage {
  const char* from;
  const char* to;
  const char* subject;
  const FidoAddress* orig;
  const FidoAddress* dest;
  const char* origin;
  MsgIdSerials* serials;
  MessageDir* messages;
  const char* kind = "announcement";  // what the log calls it
};
// Stores message with text (lines ended by CR) as a new message of dir,
// whole or not at all: a netmail message Private and Local with INTL, FMPT,
// TOPT, MSGID and PID; an echomail message Local with MSGID and PID. 1, or 0
// with an ERROR line.
int PostMessage(Log* log, const char* dir, const PostedMessage* message, const std::string& text);
