// File-attach messages, the message store's side of the route
// (netmail/route.h): written for the attaches of one node, looked for as an
// interrupted run may have left them, and the files they still name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "netmail/attach.h"
#include "netmail/msg_numbers.h"
#include "netmail/msgid.h"
#include "toolbox/address.h"
#include "toolbox/log.h"

// The attaches of one node in order as stored messages of mail, written
// through messages (its numbers and attaches) with their MSGID serials from
// serials; the subject of each is the file's path on disk, and a path longer
// than the subject holds (71 bytes) is refused, never cut. All are written
// first and then numbered, each after every message another program added
// meanwhile. The number stored before the first that failed (logged).
size_t WriteAttachMessages(Log* log, MessageDir* messages, MsgIdSerials* serials, const char* mail,
                           const FileAttach* attaches, size_t count, const FidoAddress* orig,
                           const FidoAddress* dest, uint16_t attribute);
// Why attach can never be a stored message (its path on disk does not fit
// a subject), as an ERROR line's text; "" when it can.
std::string AttachMessageUnfit(const FileAttach* attach);
// 1 when a whole file-attach message of mail attaches filePath to dest: one
// of those the directory held at the first look through messages (and
// still holds).
int FindAttachMessage(Log* log, MessageDir* messages, const char* mail, const char* filePath, const FidoAddress* dest);
// Adds to named the subject of each file-attach message of mail, as an
// absolute path on disk. 1, or 0 when one could not be read (it may name
// anything).
int PendingAttachMessages(const char* mail, std::unordered_set<std::string>* named);
