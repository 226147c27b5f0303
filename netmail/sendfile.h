// Sending a distributed file to one node of its area, the same for the
// processor's forwarding and for ZovekHatch: the outbound TIC file's name, the
// file attaches of the file and of that TIC file, and the whole hatch of a
// file to one node (which the area manager's %RESEND uses as well); the TIC
// file's lines are the model's (model/tic_write.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/config.h"
#include "model/journal.h"
#include "model/tic.h"
#include "netmail/route.h"
#include "platform/platform.h"
#include "toolbox/text.h"

// The directories the forwards and messages of config are written into:
// OUTFILES, MAIL, BSO, FILEBOXES and the folders of the LINKs' fileboxes
// (for JournalForwardDirs and SyncFileSystems).
std::vector<std::string> ForwardDirs(const ConfigSettings* config);

// The form of a program's outbound TIC names: prefix, six hexadecimal digits
// of a number below bound (upper or lower case letters), ".TIC"; with
// digitsOnly, the numbers whose six digits are all 0-9 (bound then counts
// them).
struct TicNameForm {
  const char* prefix;
  bool upperHex;
  int32_t bound;
  bool digitsOnly = false;
};
constexpr TicNameForm kForwardTicNames = {"ZV", true, 0xFFFFF};
// A hatch makes a few files in an outbound it does not otherwise read: a name
// of no letters but its prefix and extension is proven free in any case by
// probing its 32 spellings, where one of hexadecimal letters would need a
// read of the whole outbound, the larger the more waits there.
constexpr TicNameForm kHatchTicNames = {"ZH", false, 1000000, true};

// The numbers of one outbound directory that a program found taken or took
// itself, and the source it draws them from; kept by the caller for as long
// as it writes there. The program hands in a seeded source: an unseeded one
// would draw the names of every earlier run again, and a name whose TIC file
// the mailer has sent since would name another file to the same downlink.
struct TicNamesTaken {
  explicit TicNamesTaken(RandomSource seeded) : random(seeded) {}
  RandomSource random;
  std::string dir;
  std::string hostDir;  // dir as it is on disk, looked up once
  std::vector<bool> numbers;
};

// Outbound TIC files hold the node's password: the mailer (its user or
// group) reads them, nobody else.
constexpr unsigned kOutboundTicPermissions = 0640;

// A new outbound TIC file of form in dir, created exclusively under a name no
// file has (in any case); its path, in dir as it is on disk (looked up once
// per dir), into path (`size` bytes). The open file
// (the caller closes it), or none: path then holds the name last tried, or
// dir when no name fits.
TextFile* MakeOutboundTicName(TicNamesTaken* taken, const TicNameForm* form, const char* dir,
                              char* path, size_t size);
// A name of form in dir that neither this program nor the disk has used as
// far as taken tells, noted as taken, into path as MakeOutboundTicName gives
// it; nothing is asked of the disk. 1, or 0 when none fits.
int ReserveOutboundTicName(TicNamesTaken* taken, const TicNameForm* form, const char* dir, char* path,
                           size_t size);
// path, a name of taken's directory as it is on disk, in the form the
// configuration writes that directory (C:\OUT\ZV0CED90.TIC), for log lines;
// path itself when it lies elsewhere.
std::string ConfiguredForm(const TicNamesTaken* taken, const char* path);
// Creates the outbound TIC file at a path ReserveOutboundTicName gave, as
// MakeOutboundTicName creates one; none when the name is taken meanwhile
// (in any case) or the file cannot be made.
TextFile* CreateReservedTic(const char* path);

// Attaches the file at filePath (FLAGS "DIR") and then, unless node is marked
// "T", the TIC file at ticPath (FLAGS "DIR KFS") to node, from origin, with
// FileAttachAttribute of the node's flags. None when everything was attached;
// else the path whose attach failed (logged by WriteFileAttach), the file's
// message staying when only the TIC's failed. The caller owns both paths;
// onDisk tells that they are already the paths on disk (no lookup).
const char* AttachFileAndTic(const NetmailRoute* route, const char* filePath, const char* ticPath,
                             const FidoAddress* origin, const AreaLink* node, bool onDisk = false);

// Sends the file at filePath, that of tic (file, area, desc, size and crc
// filled), to node of area as a hatch: a new TIC file of kHatchTicNames in
// config->outfiles (names taken noted in names) with the hatch lines, and the
// attaches of the file and of that TIC file through route. 1 when everything was attached; 0
// with a log line, and no TIC file left; the node is then added to *failed
// (when given, its TIC lines too when it has none yet) with whether the file
// itself was attached, for the forward journal.
int HatchToNode(const ConfigSettings* config, const NetmailRoute* route, TicNamesTaken* names,
                const TicInfo* tic, const char* filePath, const AreaLink* node, const AreaEntry* area,
                JournalEntry* failed);
// Writes the failed hatches of tic (its file at filePath) in area that
// HatchToNode gathered in waiting (one node at least) into the forward journal, for the next zovek
// run to try again. 1 when the entry was written (logged), 0 otherwise.
int JournalFailedHatches(Journal* journal, JournalEntry* waiting, const AreaEntry* area, const TicInfo* tic,
                         const char* filePath);
