// The hatch TIC writer: one TIC file per node in a fixed order of eleven kinds
// of line, and the file-attach messages for the file and the TIC.
#include "hatch/hatch.h"

#include <cstdio>

#include "netmail/sendfile.h"
#include "platform/platform.h"
#include "toolbox/address.h"
#include "toolbox/fileops.h"
#include "toolbox/list.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

// Where a hatch writes: the outbound's names taken so far and the attaches' route.
struct HatchOut {
  const ConfigSettings* config;
  NetmailRoute route;
  TicNamesTaken names;
};

// Lines 1 to 11 of the hatch TIC; 1 when all of them reached the file.
int WriteHatchTicLines(TextFile* f, const TicInfo* tic, const AreaLink* node, const AreaEntry* area,
                       const char* origin, const char* destination) {
  int ok = TextPrintf(f, "Area %s\n", tic->area);
  ok &= TextPrintf(f, "Origin %s\n", origin);
  ok &= TextPrintf(f, "From %s\n", origin);
  ok &= TextPrintf(f, "To %s\n", destination);
  ok &= TextPrintf(f, "File %s\n", tic->file);
  ok &= TextPrintf(f, "Desc %s\n", tic->desc);
  ok &= TextPrintf(f, "CRC %lx\n", static_cast<unsigned long>(tic->crc));
  ok &= TextPrintf(f, "Created by Zovek V%d.%02d %s\n", kVersionMajor, kVersionMinor,
                   kCopyrightNotice);
  ok &= TextPrintf(f, "Path %s Zovek V%d.%02d \n", origin, kVersionMajor, kVersionMinor);
  ok &= TextWrite(f, SeenbyLines(area).c_str());
  ok &= TextPrintf(f, "Pw %s\n", node->password);
  return ok;
}

// Writes one hatch TIC for node of area and attaches the file and (unless the
// node is marked "T") the TIC to it. 1 when everything was attached, 0 when the
// TIC could not be made or an attach failed (the TIC is then deleted).
int WriteHatchTic(HatchOut* out, const TicInfo* tic, const AreaLink* node, const AreaEntry* area) {
  char origin[kAddressTextSize];
  char destination[kAddressTextSize];
  FormatAddress(&area->aka, origin);
  FormatAddress(&node->address, destination);
  WriteLog(1, "Forward from %s to %s", origin, destination);

  char ticPath[kPathMax];
  TextFile* f = MakeOutboundTicName(&out->names, &kHatchTicNames, out->config->outfiles, ticPath,
                                    sizeof ticPath);
  if (!f) {
    WriteLog(1, "ERROR opening [w] '%s': %s", ticPath, LastErrorText());
    return 0;
  }
  int written = WriteHatchTicLines(f, tic, node, area, origin, destination);
  if (!TextClose(f) || !written) {
    // A cut TIC would make the node reject the file: none is better.
    WriteLog(1, "ERROR writing '%s': %s", ticPath, LastErrorText());
    PathDelete(ticPath);
    return 0;
  }

  const char* failed = AttachFileAndTic(&out->route, tic->finalPath, ticPath, area, node);
  if (!failed) return 1;
  WriteLog(1, "FORWARD failed - cannot send file '%s'", failed);
  PathDelete(ticPath);
  return 0;
}

}  // namespace

int HatchFile(const ConfigSettings* config, TicInfo* tic) {
  WriteLog(1, "Hatching '%s' in area %s", tic->file, tic->area);
  tic->crc = FileCrc32(tic->sourcePath);
  AreaEntry* area = FindAreaByTag(config, tic->area);
  if (!area) {
    WriteLog(1, "Area %s not found!", tic->area);
    return 1;
  }
  if (ListCount(area->nodes) == 0) {
    WriteLog(1, "WARNING: No links defined!");
    return 1;
  }
  HatchOut out{config, RouteOf(config), {}};
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    if (!(node->flags & NODE_NO_FILES)) WriteHatchTic(&out, tic, node, area);
  }
  return 1;
}
