// Stored netmail messages: the 190-byte FTS-0001 header (little-endian, written
// and read byte by byte), message numbers, file-attach messages, the head of
// an area-manager reply, and the reading of headers and addresses. Directories
// and addresses come from the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "netmail/attach.h"
#include "netmail/msgid.h"
#include "toolbox/address.h"
#include "toolbox/fileops.h"

constexpr int kMsgHeaderSize = 190;

struct MsgHeader {
  char fromUserName[36];
  char toUserName[36];
  char subject[72];
  char dateTime[20];
  uint16_t timesRead;
  uint16_t destNode;
  uint16_t origNode;
  uint16_t cost;
  uint16_t origNet;
  uint16_t destNet;
  uint16_t destZone;
  uint16_t origZone;
  uint16_t destPoint;
  uint16_t origPoint;
  uint16_t replyTo;
  uint16_t attribute;
  uint16_t nextReply;
};

// Header <-> its 190 bytes. Unpacking cuts every text field to its width.
void PackMsgHeader(const MsgHeader* header, unsigned char* bytes);
void UnpackMsgHeader(const unsigned char* bytes, MsgHeader* header);

// What a program knows of its netmail directory: its attaches (below) and
// the highest message number as last read, valid while nothing but its own
// changes came since (a hub writes thousands of messages per run, and
// reading the directory for each would cost its square). The kernel's notices of the directory tell the
// changes (its own are expected by name); where there are none, the
// directory's stamp tells that it changed. Made by the program and handed
// down with its route; its end closes the watch. Used for another directory
// it forgets the first.
struct MessageDir {
  MessageDir() = default;
  MessageDir(const MessageDir&) = delete;
  MessageDir& operator=(const MessageDir&) = delete;
  ~MessageDir();
  std::string dir;
  std::string host;    // dir as it is on disk, "" when it could not be looked up
  bool known = false;  // highest holds for dir
  int watch = -1;      // notices of dir's changes, -1: its stamp tells instead
  int64_t stamp = 0;   // without a watch: dir's stamp when highest held
  std::vector<std::string> own;  // its changes since the last look: '+' or '-', then the name
  int32_t highest = 0;
  // The file-attach messages of mail as the record's first look found them,
  // by destination and subject (FindFileAttach): a run looks only for
  // attaches made before it began (by a run that ended before it could mark
  // them), so one read of the directory serves every look, however many
  // forwards an interrupted run left unmarked.
  struct Attaches {
    std::string mail;
    bool read = false;
    std::unordered_map<std::string, std::vector<std::string>> paths;
  } attaches;
};

// The one header builder: header all zero, then the names and subject (each
// cut to its field), the date now, net and node of both addresses, the
// attribute, and zones and points only when zonesAndPoints is set (a reply
// leaves them 0).
void FillMsgHeader(MsgHeader* header, const char* from, const char* to, const char* subject,
                   const FidoAddress* orig, const FidoAddress* dest, uint16_t attribute,
                   bool zonesAndPoints);

// The number for a new message: above every *.MSG name (any case, whatever
// it names) in dir, 2 in an empty or unreadable one; the names are read
// without a look at each entry. dir is read again only when something but
// the messages stored through numbers changed it since the last call (told
// by its change notices, or by its DirStamp where there are none).
int32_t NextMsgNumber(MessageDir* numbers, const char* dir);
// Removes the messages of dir (*.MSG) that are empty and have not changed
// for kLeftEmptySeconds, each with a log line: a mailer would read them as
// broken netmail. The number removed.
int RemoveEmptyMessages(MessageDir* numbers, const char* dir);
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
// The attaches of one node in order as stored messages of mail, written
// through messages (its numbers and attaches) with their MSGID serials from
// serials; the subject of each is the file's path on disk, and a path longer
// than the subject holds (71 bytes) is refused, never cut. All are written
// first and then numbered, each after every message another program added
// meanwhile. The number stored before the first that failed (logged).
size_t WriteAttachMessages(MessageDir* messages, MsgIdSerials* serials, const char* mail,
                           const FileAttach* attaches, size_t count, const FidoAddress* orig,
                           const FidoAddress* dest, uint16_t attribute);
// Why attach can never be a stored message (its path on disk does not fit
// a subject), as an ERROR line's text; "" when it can.
std::string AttachMessageUnfit(const FileAttach* attach);
// 1 when a whole file-attach message of mail attaches filePath to dest: one
// of those the directory held at the first look through messages (and
// still holds).
int FindAttachMessage(MessageDir* messages, const char* mail, const char* filePath, const FidoAddress* dest);
// Adds to named the subject of each file-attach message of mail, as an
// absolute path on disk. 1, or 0 when one could not be read (it may name
// anything).
int PendingAttachMessages(const char* mail, std::unordered_set<std::string>* named);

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
};
// Stores message with text (lines ended by CR) as a new message of dir,
// whole or not at all: a netmail message Private and Local with INTL, FMPT,
// TOPT, MSGID and PID; an echomail message Local with MSGID and PID. 1, or 0
// with an ERROR line.
int PostMessage(const char* dir, const PostedMessage* message, const std::string& text);

// The subject of every area-manager reply.
constexpr const char* kReplySubject = "Reply to area control message";
// Header and control lines of an area-manager reply into handle h, from the
// sysop's Zovek ("%s' Zovek" for a name ending in a lower-case s, else
// "%s's Zovek") at ours to recipientName at sender, its MSGID serial from
// serials; write errors go unnoticed, as for the rest of the reply.
void WriteReplyHead(int h, MsgIdSerials* serials, const FidoAddress* ours, const FidoAddress* sender,
                    const char* sysop, const char* recipientName, uint16_t attribute);
// 1 only when all 190 bytes were read.
int ReadMsgHeader(const char* path, MsgHeader* header);

// The message text, read line by line: a line ends at CR or LF and holds at
// most 253 bytes (a longer one comes in pieces); buffers hold kMsgLineSize.
constexpr int kMsgLineSize = 254;
// Opens the message at path for reading, past its header, into text (read in
// blocks); 1, or 0 when it cannot be opened. CloseMsgText closes it.
int OpenMsgText(const char* path, LineReader* text);
// The next line into line; returns its length (0 for an empty line). *atEnd
// becomes 1 once no further line follows (also after a read error).
int ReadMsgTextLine(LineReader* text, char* line, int* atEnd);
void CloseMsgText(LineReader* text);
// Origin and destination from the header and the INTL/FMPT/TOPT lines; 0 when
// the file cannot be opened.
int ReadMsgAddresses(const char* path, const MsgHeader* header, FidoAddress* orig,
                     FidoAddress* dest);
