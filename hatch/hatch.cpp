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

int HatchFile(const ConfigSettings* config, Journal* journal, TicInfo* tic) {
  WriteLog(1, "Hatching '%s' in area %s", tic->file, tic->area);
  tic->crc = FileCrc32(tic->sourcePath);
  tic->size = FileSize(tic->sourcePath);
  AreaEntry* area = FindAreaByTag(config, tic->area);
  if (!area) {
    WriteLog(1, "ERROR: Area %s not found!", tic->area);
    return 1;
  }
  if (ListCount(area->nodes) == 0) {
    WriteLog(1, "WARNING: No links defined!");
    return 0;
  }
  BusyFlags held;
  MsgIdSerials serials{kMsgIdFileName};
  MessageDir messages;
  NetmailRoute route = RouteOf(config, &serials, &messages);
  route.held = &held;
  TicNamesTaken names(SeededRandom());
  JournalEntry waiting;
  JournalForwardDirs(journal, ForwardDirs(config));
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    if (!(node->flags & NODE_NO_FILES)) HatchToNode(config, &route, &names, tic, node, area, &waiting);
  }
  ReleaseBusyFlags(&held);
  // What a power loss must not take once the hatch is told done.
  if (!SyncFileSystems(ForwardDirs(config))) {
    WriteLog(1, "ERROR syncing the hatch in '%s': %s", config->outfiles, LastErrorText());
  }
  // The next zovek run tries the nodes that failed again.
  if (!waiting.nodes.empty()) JournalFailedHatches(journal, &waiting, area, tic);
  return static_cast<int>(waiting.nodes.size());
}
