// The hatch of one file: the file's CRC, its area, and a hatch TIC file with
// its attaches for every node of the area that gets files.
#include "hatch/hatch.h"

#include "model/journal.h"
#include "netmail/bso.h"
#include "netmail/route.h"
#include "netmail/sendfile.h"
#include "toolbox/fileops.h"
#include "toolbox/list.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// Where a hatch keeps the highest message number of the netmail directory
// for the next one (in the working directory, beside zovek.sid).
constexpr const char* kMsgNumbersFileName = "zovek.num";

// 1 when a node of area that gets files has the address to; else 0 with an
// ERROR line.
int GetsFilesOf(Log* log, const AreaEntry* area, const FidoAddress* to) {
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    if (CompareAddress(&node->address, to) == 0 && !(node->flags & NODE_NO_FILES)) return 1;
  }
  char text[kAddressTextSize];
  FormatAddress(to, text);
  WriteLog(log, 1, "ERROR: %s is no node of area %s that gets its files, nothing hatched", text, area->tag);
  return 0;
}

}  // namespace

int HatchFile(Log* log, const ConfigSettings* config, Journal* journal, TicInfo* tic, const char* filePath,
              const FidoAddress* onlyTo) {
  WriteLog(journal->log, 1, "Hatching '%s' in area %s", tic->file, tic->area);
  tic->crc = FileCrc32(filePath);
  tic->size = FileSize(filePath);
  AreaEntry* area = FindAreaByTag(config, tic->area);
  if (!area) {
    WriteLog(log, 1, "ERROR: Area %s not found!", tic->area);
    return 1;
  }
  if (onlyTo && !GetsFilesOf(log, area, onlyTo)) return 1;
  if (ListCount(area->nodes) == 0) {
    WriteLog(log, 1, "WARNING: No links defined!");
    return 0;
  }
  BusyFlags held;
  MsgIdSerials serials{kMsgIdFileName};
  MessageDir messages;
  messages.record = kMsgNumbersFileName;
  NetmailRoute route = RouteOf(log, config, &serials, &messages);
  route.held = &held;
  TicNamesTaken names(SeededRandom());
  JournalEntry waiting;
  JournalForwardDirs(journal, ForwardDirs(config));
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    if (node->flags & NODE_NO_FILES) continue;
    if (onlyTo && CompareAddress(&node->address, onlyTo) != 0) continue;
    HatchToNode(config, &route, &names, tic, filePath, node, area, &waiting);
  }
  ReleaseBusyFlags(log, &held);
  // What a power loss must not take once the hatch is told done.
  if (!SyncFileSystems(ForwardDirs(config))) {
    WriteLog(log, 1, "ERROR syncing the hatch in '%s': %s", config->outfiles, LastErrorText());
  }
  if (!SaveMessageNumbers(&messages)) WriteLog(journal->log, 1, "ERROR writing '%s': %s", kMsgNumbersFileName, LastErrorText());
  // The next zovek run tries the nodes that failed again.
  if (!waiting.nodes.empty()) JournalFailedHatches(journal, &waiting, area, tic, filePath);
  return static_cast<int>(waiting.nodes.size());
}
