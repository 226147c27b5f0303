// The hatch TIC writer: one TIC file per node in a fixed order of eleven kinds
// of line, and the file-attach messages for the file and the TIC.
#include "hatch/hatch.h"

#include <cstdio>

#include "netmail/sendfile.h"
#include "platform/platform.h"
#include "processor/config.h"
#include "toolbox/address.h"
#include "toolbox/fileops.h"
#include "toolbox/list.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

constexpr int32_t kHatchNameBound = 0xFFFFFF;
constexpr int32_t kHatchNameDraws = 100;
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

}  // namespace

TextFile* MakeHatchTicName(char* path, size_t pathSize) {
  char dir[kPathMax];
  CopyBounded(dir, path, sizeof dir);
  // The generator yields only 10,000 different numbers and every run starts
  // it afresh: after kHatchNameDraws taken names the following numbers are
  // taken instead, so that every free name below the bound is found.
  int32_t number = RandomBelow(kHatchNameBound);
  for (int32_t tries = 0; tries < kHatchNameBound; tries++) {
    char name[16];
    snprintf(name, sizeof name, "ZH%06lx.TIC", static_cast<unsigned long>(number));
    if (!JoinPathInto(path, pathSize, dir, name)) return nullptr;
    // Created exclusively, so a TIC written at the same moment by another run
    // is never overwritten; a name that exists is passed for the next one.
    TextFile* f = TextOpen(path, "x");
    if (f) return f;
    if (FileSize(path) == -1) return nullptr;
    number = tries + 1 < kHatchNameDraws ? RandomBelow(kHatchNameBound) : (number + 1) % kHatchNameBound;
  }
  return nullptr;
}

int WriteHatchTic(const TicInfo* tic, const AreaLink* node, const AreaEntry* area) {
  char origin[kAddressTextSize];
  char destination[kAddressTextSize];
  FormatAddress(&area->aka, origin);
  FormatAddress(&node->address, destination);
  WriteLog(1, "Forward from %s to %s", origin, destination);

  char ticPath[kPathMax];
  CopyBounded(ticPath, cfg.outfiles, sizeof ticPath);
  TextFile* f = MakeHatchTicName(ticPath, sizeof ticPath);
  if (!f) return 0;
  int written = WriteHatchTicLines(f, tic, node, area, origin, destination);
  if (!TextClose(f) || !written) {
    // A cut TIC would make the node reject the file: none is better.
    WriteLog(1, "ERROR writing '%s'", ticPath);
    PathDelete(ticPath);
    return 0;
  }

  const char* failed = AttachFileAndTic(tic->finalPath, ticPath, area, node);
  if (!failed) return 1;
  WriteLog(1, "FORWARD failed - cannot send file '%s'", failed);
  PathDelete(ticPath);
  return 0;
}

int HatchFile(TicInfo* tic) {
  WriteLog(1, "Hatching '%s' in area %s", tic->file, tic->area);
  tic->crc = FileCrc32(tic->sourcePath);
  AreaEntry* area = FindAreaByTag(tic->area);
  if (!area) {
    WriteLog(1, "Area %s not found!", tic->area);
    return 1;
  }
  if (ListCount(area->nodes) == 0) {
    WriteLog(1, "WARNING: No links defined!");
    return 1;
  }
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    if (!(node->flags & NODE_NO_FILES)) WriteHatchTic(tic, node, area);
  }
  return 1;
}
