// The TIC files that are not done: one that failed becomes *.BIC, a
// duplicate's *.DUP (its file deleted with DUPEDAYS n DELETE when it is the
// one recorded), and zovek retoss renames the *.BIC files back.
#include "processor/aside.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// path whose three-letter extension is from (in any case) with the letters
// of to that differ from it in their place, in the case of the extension
// (x.tic -> x.bic, X.TIC -> X.DUP), into out (kPathMax bytes); 0 when too short.
int WithExtension(const char* path, const char* from, const char* to, char* out) {
  size_t length = strlen(path);
  if (length < 3) return 0;
  CopyBounded(out, path, kPathMax);
  char* tail = out + length - 3;
  bool lower = tail[0] >= 'a' && tail[0] <= 'z';
  for (int i = 0; i < 3; ++i) {
    if (to[i] != from[i]) tail[i] = lower ? static_cast<char>(to[i] - 'A' + 'a') : to[i];
  }
  return 1;
}

// X.TIC -> X.<ext>. The rename never replaces, so a taken name leaves the TIC
// file as it is for the next run.
void RenameTic(Log* log, const char* ticPath, const char* ext) {
  char renamed[kPathMax];
  if (!WithExtension(ticPath, "TIC", ext, renamed)) return;
  WriteLog(log, 1, "-> Renaming to '%s'", renamed);
  PathRename(ticPath, renamed);
}

// 1 when the file of the duplicate tic in the inbound may go: no other TIC
// file of the inbound names it, and it is the one the database recorded, by
// its own CRC-32 and size (a file of the same name may belong to another TIC
// file still on its way, and a forged one must not get it deleted).
bool IsRecordedCopy(Log* log, const ConfigSettings* config, InboundPass* pass, const TicInfo* tic,
                    const FilePlacement* place, const AreaEntry* area) {
  // Two TIC files may share one file of the inbound (the same file in two
  // areas): the other one still needs it.
  IndexTicFiles(log, &pass->inboundTics, config->infiles);
  if (IndexedTicNames(&pass->inboundTics, tic->file, tic->ticPath)) {
    WriteLog(log, 1, "'%s' may be named by another TIC file of the inbound, not deleted", place->sourcePath);
    return false;
  }
  FileFacts seen;
  int file = OpenReceivedFile(place->sourcePath, &seen);
  if (file < 0) return false;
  uint32_t crc = HandleCrc32(file, seen.size);
  FileClose(file);  // harmless when it fails: the file was only read
  if (IsRecordedFile(&pass->dupes, area, tic->file, crc, static_cast<long>(seen.size))) return true;
  WriteLog(log, 1, "'%s' is not the file recorded (CRC-32 %08lx, %lld bytes), not deleted", place->sourcePath,
           static_cast<unsigned long>(crc), static_cast<long long>(seen.size));
  return false;
}

}  // namespace

void RenameToBic(Log* log, const char* ticPath) {
  WriteLog(log, 1, "ERROR processing '%s'", ticPath);
  RenameTic(log, ticPath, "BIC");
}

void SetDuplicateAside(Log* log, const ConfigSettings* config, InboundPass* pass, const TicInfo* tic,
                       const FilePlacement* place, const AreaEntry* area) {
  if (config->dupeDelete && FileSize(place->sourcePath) != -1 &&
      IsRecordedCopy(log, config, pass, tic, place, area)) {
    if (PathDelete(place->sourcePath)) {
      WriteLog(log, 1, "Duplicate '%s' deleted", place->sourcePath);
    } else {
      WriteLog(log, 1, "ERROR deleting '%s': %s", place->sourcePath, LastErrorText());
    }
  }
  RenameTic(log, tic->ticPath, "DUP");
}

int RetossInbound(Log* log, const ConfigSettings* config) {
  char pattern[kPathMax];
  if (!JoinPathInto(pattern, sizeof pattern, config->infiles, "*.BIC")) {
    WriteLog(log, 1, "ERROR: Path too long for '%s'", config->infiles);
    return 0;
  }
  std::vector<std::string> names;
  if (DirScan* scan = DirOpen(pattern)) {
    FoundFile found;
    while (DirNext(scan, &found)) names.emplace_back(found.name);
    DirClose(scan);
  }
  int renamed = 0;
  for (const std::string& name : names) {
    char bicPath[kPathMax];
    char ticPath[kPathMax];
    if (!JoinPathInto(bicPath, sizeof bicPath, config->infiles, name.c_str()) ||
        !WithExtension(bicPath, "BIC", "TIC", ticPath)) {
      continue;
    }
    // Never replaces: a TIC file of that name stays, and so does the .BIC.
    if (!PathRename(bicPath, ticPath)) {
      WriteLog(log, 1, "ERROR renaming '%s' to '%s': %s", bicPath, ticPath, LastErrorText());
      continue;
    }
    WriteLog(log, 1, "Retoss: '%s' renamed to '%s'", bicPath, ticPath);
    renamed++;
  }
  WriteLog(log, 1, "Retoss: %d of %zu .BIC files renamed", renamed, names.size());
  return renamed;
}
