// Stored netmail messages: the 190-byte FTS-0001 header (little-endian, written
// and read byte by byte), message numbers, file attaches (a message or, with a
// BSO outbound, a flow-file line: the one choice this floor makes), the head of
// an area-manager reply, and the reading of headers and addresses. Directories
// and addresses come from the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "netmail/msgid.h"
#include "toolbox/address.h"
#include "toolbox/fileops.h"

constexpr int kMsgHeaderSize = 190;

constexpr uint16_t MSG_PRIVATE = 0x0001;
constexpr uint16_t MSG_CRASH = 0x0002;
constexpr uint16_t MSG_FILE_ATTACHED = 0x0010;
constexpr uint16_t MSG_KILL_SENT = 0x0080;
constexpr uint16_t MSG_LOCAL = 0x0100;
constexpr uint16_t MSG_HOLD = 0x0200;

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

struct BusyFlags;  // netmail/bso.h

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

// Where the file attaches of a program go: stored messages in mail, or, when
// bso is not empty, flow files of that BinkleyTerm-style outbound, whose own
// directory serves mainZone. The caller owns the texts, and the busy flags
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
};

// The one header builder: header all zero, then the names and subject (each
// cut to its field), the date now, net and node of both addresses, the
// attribute, and zones and points only when zonesAndPoints is set (a reply
// leaves them 0).
void FillMsgHeader(MsgHeader* header, const char* from, const char* to, const char* subject,
                   const FidoAddress* orig, const FidoAddress* dest, uint16_t attribute,
                   bool zonesAndPoints);

// The attribute word of a file attach to a node: Private, FileAttached,
// KillSent and Local, plus Crash for NODE_CRASH, else HoldForPickup for NODE_HOLD.
uint16_t FileAttachAttribute(uint16_t nodeFlags);

// The number for a new message: above every *.MSG name (any case, whatever
// it names) in dir, 2 in an empty or unreadable one; the names are read
// without a look at each entry. dir is read again only when something but
// the messages stored through numbers changed it since the last call (told
// by its change notices, or by its DirStamp where there are none).
int32_t NextMsgNumber(MessageDir* numbers, const char* dir);
// A file left empty that long was no file still being written: a power loss
// left it, linked before its data reached the disk.
constexpr int kLeftEmptySeconds = 60;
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
// Writes a file-attach message into route->mail (or, with route->bso set, a
// flow-file line); 1 when written, 0 with an ERROR line. The subject is the
// file's path on disk; a path longer than the subject holds (71 bytes) is
// refused, never cut.
int WriteFileAttach(const NetmailRoute* route, const char* filePath, const FidoAddress* orig,
                    const FidoAddress* dest, uint16_t attribute, const char* flags);
// One file to attach and the FLAGS text of its attach; onDisk: filePath is
// the path as it is on disk already, looked up by the caller (or made by it).
struct FileAttach {
  const char* filePath;
  const char* flags;
  bool onDisk = false;
};
// The path on disk of attach's file into host (kPathMax bytes): as it stands
// when onDisk, else looked up; 0 when it does not fit.
int AttachHostPath(const FileAttach* attach, char* host);
// The attaches of one node in order, as WriteFileAttach; with a BSO outbound
// their lines go into the flow file together, under one take of its busy
// flag, all or none. The number written before the first that failed (count
// when all were written).
size_t WriteFileAttaches(const NetmailRoute* route, const FileAttach* attaches, size_t count,
                         const FidoAddress* orig, const FidoAddress* dest, uint16_t attribute);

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
// Why attach can never be written to dest by route, as an ERROR line's text
// (its path does not fit a message subject, or with a BSO outbound
// FlowAttachUnfit); "" when it can. Such an attach fails in every run.
std::string FileAttachUnfit(const NetmailRoute* route, const FileAttach* attach, const FidoAddress* dest);
// 1 when a file attach of filePath to dest is there already (a whole message
// of route->mail, or a whole line of one of dest's flow files): made by a
// run that ended before it could note it. The messages are those the
// directory held at the first look through route->messages (and still holds).
int FindFileAttach(const NetmailRoute* route, const char* filePath, const FidoAddress* dest);
// path as an absolute path on disk (looked up, the current directory put
// before a relative one) into host (kPathMax bytes); 0 when it does not fit.
int AbsoluteHostPath(const char* path, char* host);
// Adds to named every file that an attach of route still names, as an
// absolute path on disk: the subject of each file-attach message of
// route->mail, or, with a BSO outbound, each line of the flow files of dests
// that the mailer has not marked sent. 1, or 0 when one of them could not
// be read (it may name anything).
int PendingAttaches(const NetmailRoute* route, const std::vector<FidoAddress>& dests,
                    std::unordered_set<std::string>* named);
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
