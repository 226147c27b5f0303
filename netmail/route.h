// The route of a program's file attaches: stored messages of its netmail
// directory or, with a BSO outbound, lines of that outbound's flow files.
// The one place that chooses between the two stores; neither store knows
// the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/config.h"
#include "netmail/attach.h"
#include "netmail/bso.h"
#include "netmail/msg_attach.h"
#include "netmail/msg_numbers.h"
#include "netmail/msgid.h"
#include "toolbox/address.h"
#include "toolbox/log.h"

// Where the file attaches of a program go: for a node with a filebox, into
// that box; else stored messages in mail, or, when bso is not empty, flow
// files of that BinkleyTerm-style outbound, whose own directory serves
// mainZone. The caller owns the texts, and the busy flags
// held when given (none: each write takes and releases its node's flag), the
// program's MSGID serials for the messages it stores and, for stored
// messages, what it knows of mail's numbers and attaches.
struct NetmailRoute {
  const char* mail;
  const char* bso;
  int16_t mainZone;
  BusyFlags* held = nullptr;
  MsgIdSerials* serials = nullptr;
  MessageDir* messages = nullptr;
  // The configuration whose FILEBOX and FILEBOXES settings send a node's
  // attaches into its filebox instead (FileboxOf); none: no fileboxes.
  const ConfigSettings* boxes = nullptr;
  Log* log = nullptr;  // the program's, for every failure along the route
};

// The route of the file attaches of config: its MAIL or BSO directory, its
// main zone (the texts stay config's), the program's MSGID serials and what it
// knows of the MAIL directory's numbers.
NetmailRoute RouteOf(Log* log, const ConfigSettings* config, MsgIdSerials* serials, MessageDir* messages);
// The outbound of route's flow files, its busy flags those of route.
FlowOutbound OutboundOf(const NetmailRoute* route);

// Writes a file-attach message into route->mail (or, with route->bso set, a
// flow-file line); 1 when written, 0 with an ERROR line. The subject is the
// file's path on disk; a path longer than the subject holds (71 bytes) is
// refused, never cut.
int WriteFileAttach(const NetmailRoute* route, const char* filePath, const FidoAddress* orig,
                    const FidoAddress* dest, uint16_t attribute, const char* flags);
// The attaches of one node in order, as WriteFileAttach; with a BSO outbound
// their lines go into the flow file together, under one take of its busy
// flag, all or none. The number written before the first that failed (count
// when all were written).
size_t WriteFileAttaches(const NetmailRoute* route, const FileAttach* attaches, size_t count,
                         const FidoAddress* orig, const FidoAddress* dest, uint16_t attribute);
// Why attach can never be written to dest by route, as an ERROR line's text
// (its path does not fit a message subject, or with a BSO outbound
// FlowAttachUnfit); "" when it can. Such an attach fails in every run.
std::string FileAttachUnfit(const NetmailRoute* route, const FileAttach* attach, const FidoAddress* dest);
// 1 when a file attach of filePath to dest is there already (a whole message
// of route->mail, a whole line of one of dest's flow files, or the file in
// dest's filebox, FileboxHolds): made by a
// run that ended before it could note it. The messages are those the
// directory held at the first look through route->messages (and still holds).
int FindFileAttach(const NetmailRoute* route, const char* filePath, const FidoAddress* dest);
// Adds to named every file that an attach of route still names, as an
// absolute path on disk: the subject of each file-attach message of
// route->mail, or, with a BSO outbound, each line of the flow files of dests
// that the mailer has not marked sent. 1, or 0 when one of them could not
// be read (it may name anything).
int PendingAttaches(const NetmailRoute* route, const std::vector<FidoAddress>& dests,
                    std::unordered_set<std::string>* named);
