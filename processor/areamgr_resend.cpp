// %RESEND: the checks of the name and the link, and the hatch.
#include "processor/areamgr_resend.h"

#include <cstring>

#include "model/tic.h"
#include "netmail/sendfile.h"
#include "platform/platform.h"
#include "processor/areamgr_links.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// A name that joined to an area's directory names a file in it, and nothing
// that a shell or the directory search would widen.
bool IsResendName(const char* name) {
  if (!IsPlainFileName(name) || strpbrk(name, "*?[]") != nullptr) return false;
  for (const char* p = name; *p; p++) {
    if (static_cast<unsigned char>(*p) < 0x20) return false;
  }
  return true;
}

}  // namespace

void ResendFile(const ConfigSettings* config, RunState* run, const char* file, const char* tag,
                const FidoAddress* sender, AmgrReply* reply, int* resends) {
  if (!file[0] || !tag[0]) {
    ReplyPrintf(reply, "%-32s  Give a file name and an area tag\r\n", "%RESEND");
    return;
  }
  if (++*resends > config->resendLimit) {
    ReplyPrintf(reply, "%-32s  Not sent, at most %d files per request\r\n", file,
                static_cast<int>(config->resendLimit));
    WriteLog(1, "AMGR: %%RESEND of %s refused, over the limit of %d", file,
             static_cast<int>(config->resendLimit));
    return;
  }
  if (!IsResendName(file)) {
    ReplyPrintf(reply, "%-32s  Refused, not a plain file name\r\n", file);
    WriteLog(1, "AMGR: %%RESEND of '%s' refused, not a plain file name", file);
    return;
  }
  AreaEntry* area = FindAreaByTag(config, tag);
  AreaLink* node = area != nullptr ? FirstNodeOf(area, sender) : nullptr;
  if (node == nullptr) {
    ReplyPrintf(reply, "%-32s  Not sent, you are not linked to %s\r\n", file, tag);
    WriteLog(1, "AMGR: %%RESEND of %s refused, not linked to %s", file, tag);
    return;
  }
  if (area->flags & AREA_PASSTHROUGH) {
    ReplyPrintf(reply, "%-32s  Not sent, %s is a passthrough area\r\n", file, area->tag);
    WriteLog(1, "AMGR: %%RESEND of %s refused, %s is a passthrough area", file, area->tag);
    return;
  }
  TicInfo tic{};
  if (!JoinPathInto(tic.finalPath, sizeof tic.finalPath, area->directory, file) ||
      FileSize(tic.finalPath) == -1) {
    ReplyPrintf(reply, "%-32s  Not sent, no such file in %s\r\n", file, area->tag);
    WriteLog(1, "AMGR: %%RESEND of %s refused, no such file in %s", file, area->tag);
    return;
  }
  // The TIC file names the file as it lies on the disk, not as the link wrote it.
  char hostPath[kPathMax];
  const char* name = file;
  if (PathToHost(tic.finalPath, hostPath, sizeof hostPath)) {
    const char* slash = strrchr(hostPath, '/');
    name = slash != nullptr ? slash + 1 : hostPath;
  }
  CopyBounded(tic.file, name, sizeof tic.file);
  CopyBounded(tic.area, area->tag, sizeof tic.area);
  CopyBounded(tic.sourcePath, tic.finalPath, sizeof tic.sourcePath);
  CopyBounded(tic.desc, "no description", sizeof tic.desc);
  tic.crc = FileCrc32(tic.finalPath);
  tic.size = FileSize(tic.finalPath);
  WriteLog(1, "AMGR: Sending %s of %s again", file, area->tag);
  JournalEntry waiting;
  if (HatchToNode(config, &run->route, &run->ticNames, &tic, node, area, &waiting)) {
    ReplyPrintf(reply, "%-32s  Sent again from %s\r\n", file, area->tag);
    return;
  }
  run->forwardsFailed++;
  if (JournalFailedHatches(&run->journal, &waiting, area, &tic)) {
    ReplyPrintf(reply, "%-32s  Not sent yet, tried again by the next run\r\n", file);
  } else {
    ReplyPrintf(reply, "%-32s  Not sent, an error here; your sysop has been told\r\n", file);
  }
}
