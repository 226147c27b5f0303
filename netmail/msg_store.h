// Storing a new message in a netmail directory, whole or not at all, under
// the next free number: written to an unnamed file (or a hidden temporary)
// and then linked to its numbered name, which never replaces a message; and
// the empty messages a power loss left removed.
#pragma once

#include <cstdint>
#include <string>

#include "netmail/msg_numbers.h"
#include "platform/platform.h"
#include "toolbox/log.h"

// Removes the messages of dir (*.MSG) that are empty and have not changed
// for kLeftEmptySeconds, each with a log line: a mailer would read them as
// broken netmail. The number removed.
int RemoveEmptyMessages(Log* log, MessageDir* numbers, const char* dir);
// dir joined with "%ld.msg" into path (kPathMax bytes); 0 when it does not fit.
int MessagePath(const char* dir, int32_t number, char* path);

// A new message appears whole or not at all: it is written to an unnamed file
// of the netmail directory (or, where the file system has none, to a hidden
// temporary file that no *.MSG search lists) and then linked to its numbered
// name, which never replaces a message.
// Creates the temporary exclusively, its path into tempPath (kPathMax bytes);
// the handle, or -1.
int OpenMessageTemp(MessageDir* numbers, const char* dir, char* tempPath);
// The unnamed file (tempPath "") where the file system has them, else as
// OpenMessageTemp: saves the temporary's name, its lookup and its deletion.
int OpenMessageFile(MessageDir* numbers, const char* dir, char* tempPath);
// Links the file of h to "%ld.msg" in dir and closes h (a temporary is closed
// first): *number, raised above any message added while it was written, then
// the next free numbers while names are taken;
// *number and msgPath (kPathMax bytes) name the message stored. A temporary is
// deleted in every case. 1/0.
int StoreMessageTemp(MessageDir* numbers, int h, const char* dir, const char* tempPath, int32_t* number,
                     char* msgPath);

// A message written whole and not linked yet: its handle and, where the
// file system has no unnamed files, its temporary's path.
struct WrittenMessage {
  int h = -1;
  char tempPath[kPathMax];
};
// Writes bytes (header and text) into a new unnamed file of dir (or a
// temporary) as m; none, or the step that failed ("opening [w]", "writing"),
// nothing left then.
const char* WriteMessageFile(MessageDir* numbers, const char* dir, const std::string& bytes,
                             WrittenMessage* m);
// A written message given up: it never appears.
void DiscardMessage(WrittenMessage* m);
// Links m as the next message of dir, logged as a kind of message ("Creating
// <kind> '<path>'"); 1, or 0 with an ERROR line. look unset, for the messages
// after the first of several written before one look at dir: the number
// after the one just stored.
int LinkMessage(Log* log, MessageDir* numbers, const char* dir, const char* kind, WrittenMessage* m, bool look);
// The ERROR line of a step that failed for a message of dir with its cause:
// named by path, or ("" there) by the number it would have had.
void LogMessageFailure(Log* log, MessageDir* numbers, const char* dir, const char* failure, const std::string& cause,
                       char* path);
// Stores bytes as a new message of dir, logged as a kind of message; 1, or 0
// with an ERROR line. The number is settled when the message is linked, with
// one look at the directory.
int StoreNewMessage(Log* log, MessageDir* numbers, const char* dir, const char* kind, const std::string& bytes);
