// The configuration model of zovek.cfg, shared by every program: the settings,
// the file areas with their node entries, the LINKs and the system's own
// addresses, and the lookups on them. A ConfigSettings is handed down by the
// program that read it; the reader and the writer live in their own modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "toolbox/address.h"
#include "toolbox/list.h"
#include "toolbox/log.h"

// Widths of the fixed text fields (terminating zero byte included). Paths and
// file names hold whole Linux paths; everything else keeps its width.
constexpr size_t kAddressTextSize = 32;
constexpr size_t kSysopSize = 63;
constexpr size_t kTagSize = 32;
constexpr size_t kAreaDescSize = 79;
constexpr size_t kLongDescMarkSize = 8;

// EXECTIMEOUT when zovek.cfg gives none: seconds an EXEC program may run.
constexpr int kDefaultExecTimeout = 300;
// Passwords of LINK and node lines and of TIC files are kept whole: a longer
// one is refused by the readers, never cut.
constexpr size_t kPasswordSize = 128;

// The defaults of WAITFILE (hours a TIC file waits for its file) and
// RETRYDAYS (days a forward stays in the journal).
constexpr int kDefaultWaitFileHours = 24;
constexpr int kDefaultRetryDays = 7;

// AreaEntry.flags
constexpr uint16_t AREA_PASSTHROUGH = 1;
constexpr uint16_t AREA_OWN_REPORT = 2;
constexpr uint16_t AREA_COPY = 4;
constexpr uint16_t AREA_REPLACE = 8;  // REPLACE: a file's Replaces masks delete older files
constexpr uint16_t AREA_HIDDEN = 16;  // never announced (HIDDEN in its block)

// AreaLink.flags and their letters * & C H T P
constexpr uint16_t NODE_MAY_SEND = 1;
constexpr uint16_t NODE_NO_FILES = 2;
constexpr uint16_t NODE_CRASH = 4;
constexpr uint16_t NODE_HOLD = 8;
constexpr uint16_t NODE_NO_TIC = 16;
// The & of this entry was set by the link's %PAUSE, so that its %RESUME takes
// back that & and no other. Written as P beside the &: a reader that does not
// know the letter ignores it and still sees the &.
constexpr uint16_t NODE_PAUSED = 32;

// RESENDLIMIT when the configuration gives none: the files one area-manager
// request may have sent again.
constexpr int32_t kDefaultResendLimit = 10;
constexpr size_t kAnnounceToSize = 80;

// How an empty password is written on a LINK or node line, so that the group
// or flag letters after it are not taken for the password. The readers take
// this token for an empty password (no password of the model can hold it).
constexpr const char* kEmptyPasswordToken = "\"\"";

// A LINK and the lines under it (before the next LINK or AREA line).
struct LinkEntry {
  FidoAddress address;
  char password[kPasswordSize];
  uint32_t groups;
  // AKA under the LINK: the address this link knows us by, for every file
  // sent to it; unset (akaSet 0): the area's AKA.
  FidoAddress aka;
  int akaSet;
  // FILEBOX under the LINK: the folder the mailer sends whole to it, owned
  // by the link; none when unset.
  char* filebox;
};

// The name field of a netmail header holds 35 characters, its subject 71:
// the widths of an uplink's robot name and password.
constexpr size_t kRobotNameSize = 36;
constexpr size_t kRobotPasswordSize = 72;

// A LINK marked as an uplink by the UPLINK line of its block: requests for
// areas of its list that we do not carry go to its robot. The password is
// a secret of the uplink's: it goes into the request's subject and nowhere
// else (no log line, no reply, no check's note).
struct UplinkEntry {
  FidoAddress address;                 // the LINK's
  char robot[kRobotNameSize];          // the robot's name, "FileFix" or the like
  char password[kRobotPasswordSize];   // the robot's password
  char list[kPathMax];                 // the area list the uplink carries
  uint32_t groups;                     // of the areas requested from it: its LINK's unless given
  int leave;                           // UPLINKLEAVE: -TAG once the last downlink left
};

// A node's password is one of the configuration's texts (most nodes of a hub
// share their link's), never none, set through SetNodePassword.
struct AreaLink {
  FidoAddress address;
  const char* password;
  uint16_t flags;
};

// An area's paths are held in their own length (a hub has tens of thousands
// of areas): texts the area owns, never none, set through SetAreaText.
struct AreaEntry {
  int16_t number;
  char tag[kTagSize];
  char* directory;
  char desc[kAreaDescSize];
  char* report;
  uint16_t flags;
  uint32_t groups;
  NodeList* nodes;  // of AreaLink
  FidoAddress aka;
  char* exec;  // the EXEC command line as written, owned by the area; none when unset
};

// One ANNOUNCE line (with the ANNOUNCEGROUP line after it): where the list of
// a run's new files is posted.
struct AnnounceTarget {
  char directory[kPathMax];   // a netmail directory, or a *.msg echomail area's
  char to[kAnnounceToSize];   // as written: "Name@address" (netmail) or a name
  char areaTag[kTagSize];     // the echomail area's tag; empty for netmail
  uint32_t groups;            // ANNOUNCEGROUP letters; 0: areas of every group
};

struct AreaTagIndex;  // the lookup of areas by tag, internal to the model
struct TextPool;      // the node passwords, each text held once, internal to the model

// The settings of zovek.cfg and its lists; nothing of a run. Make it as
// ConfigSettings{} (zeroed, with the defaults below) before CreateConfigLists.
struct ConfigSettings {
  char wildcat[kPathMax];
  int16_t wc3;
  char infiles[kPathMax];
  char outfiles[kPathMax];
  char mail[kPathMax];
  char mainAddressText[kAddressTextSize];
  FidoAddress mainAddress;
  char newfileslist[kPathMax];
  char sysop[kSysopSize];
  char report[kPathMax];
  char logo[kPathMax];
  char bso[kPathMax];  // BinkleyTerm-style outbound; empty when file attaches are messages
  // FILEBOXES: the folder of every node's filebox, named as the mailer
  // names them (FileboxOf); empty when forwards are attaches.
  char fileboxes[kPathMax];
  int dupeDays;        // DUPEDAYS: days a received file is remembered; 0: no duplicate check
  int dupeDelete;      // DUPEDAYS n DELETE: a duplicate's file is deleted, not left
  int loopCheck = 1;   // LOOPCHECK: a TIC file whose Path holds an own address is not forwarded
  int longDesc;        // LONGDESC: LDesc lines go into files.bbs, the new-files list, the report
  char longDescMark[kLongDescMarkSize] = "|";  // LONGDESCMARK: starts a continuation line
  int execTimeout = kDefaultExecTimeout;       // EXECTIMEOUT: seconds before EXEC is killed
  int32_t resendLimit = kDefaultResendLimit;  // RESENDLIMIT; 0 refuses every %RESEND
  std::vector<AnnounceTarget> announces;      // ANNOUNCE lines in file order
  int32_t waitFileHours = kDefaultWaitFileHours;  // 0: a TIC file without its file fails at once
  int32_t retryDays = kDefaultRetryDays;
  std::vector<UplinkEntry> uplinks;           // UPLINK lines in file order, one per LINK
  NodeList* links;     // of LinkEntry
  NodeList* areas;     // of AreaEntry
  NodeList* akas;      // of FidoAddress
  AreaTagIndex* tagIndex;
  TextPool* passwords;
};

// Creates the three lists and the tag index (freeing any that exist first); 1/0.
int CreateConfigLists(ConfigSettings* config);
// Frees the lists of areas (with their node lists), links and akas, and the index.
void FreeConfigLists(ConfigSettings* config);

// The first area of config->areas (file order) whose tag equals tag ignoring
// ASCII case, or none. Answered from an index of the upper-cased tags that
// takes in the areas appended since the last lookup: an area gets its tag
// before any lookup after its NewArea, and leaves the list only through
// DiscardArea or FreeConfigLists.
AreaEntry* FindAreaByTag(const ConfigSettings* config, const char* tag);
// Unlinks an area from config->areas and frees it with its lists.
void DiscardArea(ConfigSettings* config, AreaEntry* area);
// First LINK whose address equals it in all four numbers, or none.
LinkEntry* FindLink(const ConfigSettings* config, const FidoAddress* address);
// The uplink whose LINK address equals it in all four numbers, or none.
const UplinkEntry* FindUplink(const ConfigSettings* config, const FidoAddress* address);
// The address the node at address knows us by for files of area: the AKA
// under its LINK, else the area's AKA.
const FidoAddress* OwnAddressFor(const ConfigSettings* config, const AreaEntry* area,
                                 const FidoAddress* address);
// The filebox that files for the node at address go into, hold ones (of a
// node marked H, not C) or not: the FILEBOX under its LINK, else in
// FILEBOXES the folder "zone.net.node.point" (".H" added for hold); "" when
// neither is set, or the path does not fit (its files are then attached).
std::string FileboxOf(const ConfigSettings* config, const FidoAddress* address, bool hold);
// Puts a copy of path into link's filebox, freeing the one before; 1, or 0
// when memory is exhausted (the old one kept).
int SetLinkFilebox(LinkEntry* link, const char* path);
// The entry of akas equal to it, or none.
FidoAddress* FindAka(const ConfigSettings* config, const FidoAddress* address);
// Appends a copy to akas unless FindAka finds it.
void AddAka(ConfigSettings* config, const FidoAddress* address);
// The mask of a group-letter token: '@'..'_' give bits 0..31, case ignored.
uint32_t ParseGroupLetters(const char* token);
// The letters of a mask in ascending bit order into out (33 bytes).
char* FormatGroupLetters(uint32_t groups, char* out);
// The flags of a node flag-letter token (* & C H T P, case ignored).
uint16_t ParseNodeFlags(const char* token);
// The characters of token that are no node flag letter, in their order; ""
// when every one is (ParseNodeFlags ignores the others).
std::string UnknownNodeFlags(const char* token);
// The letters of node flags in the order * & C H T P into out
// (kNodeFlagsTextSize bytes).
constexpr size_t kNodeFlagsTextSize = 7;
char* FormatNodeFlags(uint16_t flags, char* out);
// The password that a word of a LINK or node line stands for into dest
// (kPasswordSize bytes): empty for kEmptyPasswordToken. 0 when it is too long
// for the field (dest then empty).
int CopyPasswordWord(char* dest, const char* word);
// A new LinkEntry (zeroed) appended to links, or none.
LinkEntry* NewLink(ConfigSettings* config);
// A new AreaEntry (zeroed, with its empty nodes list) appended to areas, or
// none; then *internalError (when given) tells which allocation failed: 3 for
// the entry, 2 for its nodes list (the reader's "Internal ERROR #n").
AreaEntry* NewArea(ConfigSettings* config, int* internalError = nullptr);
// Puts a copy of text into the area's owned text *field (its directory or
// report), freeing the one before; 1, or 0 when memory is exhausted (the old
// text kept).
int SetAreaText(char** field, const char* text);
// A new AreaLink (zeroed, its password empty) appended to area's nodes, or none.
AreaLink* NewAreaLink(AreaEntry* area);
// Makes password (at most kPasswordSize - 1 bytes) node's password, held by
// config for as long as its lists; 1, or 0 without the lists (the old one kept).
int SetNodePassword(ConfigSettings* config, AreaLink* node, const char* password);

// 1 when MAINADDRESS gave a whole address (IsAddressText); else 0 with an
// ERROR line ("..., nothing processed"): without it every forward would go
// out from 0:0/0.0 into a zone directory no mailer reads.
int MainAddressUsable(Log* log, const ConfigSettings* config);

// The directories a program works in, for RunDirectoriesUsable.
constexpr unsigned NEED_INFILES = 1;
constexpr unsigned NEED_OUTFILES = 2;
constexpr unsigned NEED_MAIL = 4;             // the area manager: always
constexpr unsigned NEED_MAIL_UNLESS_BSO = 8;  // file attaches: flow files with BSO
// BSO and FILEBOXES, each when set: the mailer's outbound and its folder of
// fileboxes are made by its sysop (binkd's domain and brakebox lines name
// them), so a typo is never created as a directory no mailer reads.
constexpr unsigned NEED_BSO = 16;
// 1 when each directory of `needs` is set and is a directory; else 0 with an
// ERROR line naming the first that is not ("..., nothing processed"), so that
// a misspelt keyword never makes a program work in its own directory.
int RunDirectoriesUsable(Log* log, const ConfigSettings* config, unsigned needs);

// The setting whose directory OUTFILES is as well: "INFILES", "MAIL", "BSO",
// "BSO zone" for a zone outbound beside BSO ("<bso>.zzz"), "FILEBOXES", or
// "FILEBOX" for the filebox of a LINK; none when
// OUTFILES is a directory of its own (or unset). Such an OUTFILES is no
// place for zovekclean, which deletes every file no TIC file names.
const char* OutfilesSharedWith(const ConfigSettings* config);
