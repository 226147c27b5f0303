// The parts of sending a file to a node that do not depend on where the TIC
// file came from: the outbound TIC name and the two file attaches, and the
// hatch to one node.
#include "netmail/sendfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/tic_write.h"
#include "toolbox/address.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// After this many taken names the numbers are tried one by one.
constexpr int32_t kNameJumps = 64;

// taken made to hold the numbers of form in dir.
void TakeNamesOf(TicNamesTaken* taken, const TicNameForm* form, const char* dir) {
  if (taken->dir == dir && taken->numbers.size() == static_cast<size_t>(form->bound)) return;
  char host[kPathMax];
  taken->dir = dir;
  taken->hostDir = PathToHost(dir, host, sizeof host) ? host : dir;
  taken->numbers.assign(static_cast<size_t>(form->bound), false);
}

// The name of number in form, in the directory as it is on disk, into path.
int TicNamePath(const TicNamesTaken* taken, const TicNameForm* form, int32_t number, char* path,
                size_t size) {
  char name[32];
  // The six decimal digits of a number below a million read as the
  // hexadecimal ones of a number without letters.
  const char* digits = form->digitsOnly ? "%s%06lu.TIC" : form->upperHex ? "%s%06lX.TIC" : "%s%06lx.TIC";
  snprintf(name, sizeof name, digits, form->prefix, static_cast<unsigned long>(number));
  return JoinPathInto(path, size, taken->hostDir.c_str(), name);
}

}  // namespace

std::vector<std::string> ForwardDirs(const ConfigSettings* config) {
  std::vector<std::string> dirs = {config->outfiles, config->mail, config->bso, config->fileboxes};
  // The folder that holds each LINK's box: the box itself may not be made yet.
  for (auto* link = static_cast<const LinkEntry*>(ListFirst(config->links)); link;
       link = static_cast<const LinkEntry*>(ListNext(link))) {
    if (!link->filebox) continue;
    std::string dir = DirectoryOf(link->filebox);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  return dirs;
}

int ReserveOutboundTicName(TicNamesTaken* taken, const TicNameForm* form, const char* dir, char* path,
                           size_t size) {
  TakeNamesOf(taken, form, dir);
  // The generator yields only 10,000 different numbers, fewer than a hub's
  // outbound holds: after kNameJumps taken names the numbers following the
  // last one are tried instead of fresh draws, so that every free name below
  // the bound is found.
  int32_t number = RandomBelow(&taken->random, form->bound);
  for (int32_t tries = 0; tries < form->bound + kNameJumps; tries++) {
    if (!taken->numbers[static_cast<size_t>(number)]) {
      taken->numbers[static_cast<size_t>(number)] = true;
      return TicNamePath(taken, form, number, path, size);
    }
    number = tries + 1 < kNameJumps ? RandomBelow(&taken->random, form->bound) : (number + 1) % form->bound;
  }
  return 0;
}

std::string ConfiguredForm(const TicNamesTaken* taken, const char* path) {
  // A path on disk has only '/' for separators.
  const char* slash = strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  char onDisk[kPathMax];
  char configured[kPathMax];
  if (taken->hostDir.empty() || !JoinPathInto(onDisk, sizeof onDisk, taken->hostDir.c_str(), name) ||
      strcmp(onDisk, path) != 0 || !JoinPathInto(configured, sizeof configured, taken->dir.c_str(), name)) {
    return path;
  }
  return configured;
}

// It holds the node's password: no rights for others.
TextFile* CreateReservedTic(const char* path) { return TextOpen(path, "x", kOutboundTicPermissions); }

TextFile* MakeOutboundTicName(TicNamesTaken* taken, const TicNameForm* form, const char* dir,
                              char* path, size_t size) {
  CopyBounded(path, dir, size);
  // The exclusive create is the test of a name: another program writes into
  // the same directory, so a name seen free could be taken before the create
  // anyway. Names this program created or found taken are passed over
  // without asking the disk: with 100,000 files in the outbound most draws
  // meet one of them.
  while (ReserveOutboundTicName(taken, form, dir, path, size)) {
    TextFile* out = CreateReservedTic(path);
    int cause = SavedLastError();
    if (out || FileSize(path) == -1) {
      RestoreLastError(cause);
      return out;
    }
  }
  return nullptr;
}

const char* AttachFileAndTic(const NetmailRoute* route, const char* filePath, const char* ticPath,
                             const FidoAddress* origin, const AreaLink* node, bool onDisk) {
  const FileAttach attaches[] = {{filePath, "DIR", onDisk}, {ticPath, "DIR KFS", onDisk}};
  size_t count = (node->flags & NODE_NO_TIC) ? 1 : 2;
  size_t written = WriteFileAttaches(route, attaches, count, origin, &node->address,
                                     FileAttachAttribute(node->flags));
  return written == count ? nullptr : attaches[written].filePath;
}

int JournalFailedHatches(Journal* journal, JournalEntry* waiting, const AreaEntry* area, const TicInfo* tic,
                         const char* filePath) {
  waiting->created = NowSeconds();
  waiting->kind = JOURNAL_HATCH;
  waiting->area = area->tag;
  waiting->filePath = filePath;
  waiting->fileName = tic->file;
  if (!JournalWrite(journal, waiting)) return 0;
  WriteLog(journal->log, 1, "%zu forwards of '%s' wait in the journal for the next zovek run",
           waiting->nodes.size(), tic->file);
  return 1;
}

int HatchToNode(const ConfigSettings* config, const NetmailRoute* route, TicNamesTaken* names,
                const TicInfo* tic, const char* filePath, const AreaLink* node, const AreaEntry* area,
                JournalEntry* failed) {
  const FidoAddress* own = OwnAddressFor(config, area, &node->address);
  char areaOrigin[kAddressTextSize];
  char origin[kAddressTextSize];
  char destination[kAddressTextSize];
  FormatAddress(&area->aka, areaOrigin);
  FormatAddress(own, origin);
  FormatAddress(&node->address, destination);
  WriteLog(route->log, 1, "Forward from %s to %s", origin, destination);

  char ticPath[kPathMax];
  TextFile* f = MakeOutboundTicName(names, &kHatchTicNames, config->outfiles, ticPath,
                                    sizeof ticPath);
  // The area's lines, made the node's as a replay makes them: our address
  // for it, its To and Pw and our Seenby address for it.
  std::vector<std::string> lines = HatchTicLines(tic, node, area, areaOrigin, destination);
  std::string ownSeenby = OwnSeenbyLine(config, &node->address);
  TicRewrite rewrite{node, tic->file, origin, destination, nullptr, true, ownSeenby.c_str()};
  JournalNode waiting;
  CopyAddress(&waiting.address, &node->address);
  std::string shown = ConfiguredForm(names, ticPath);
  if (!f) {
    WriteLog(route->log, 1, "ERROR opening [w] '%s': %s", shown.c_str(), LastErrorText());
  } else if (!WriteRewrittenTic(f, lines, &rewrite)) {
    // A cut TIC would make the node reject the file: none is better.
    WriteLog(route->log, 1, "ERROR writing '%s': %s", shown.c_str(), LastErrorText());
    PathDelete(ticPath);
  } else {
    const char* notSent = AttachFileAndTic(route, filePath, ticPath, own, node);
    if (!notSent) return 1;
    WriteLog(route->log, 1, "ERROR: FORWARD failed - cannot send file '%s'", ConfiguredForm(names, notSent).c_str());
    PathDelete(ticPath);
    waiting.fileAttached = notSent != filePath;
  }
  if (failed) {
    if (failed->lines.empty()) failed->lines = lines;  // the replay puts in each node's To and Pw
    failed->nodes.push_back(waiting);
  }
  return 0;
}
