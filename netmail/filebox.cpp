// Each file into the box by one link where it can (one name more for the
// same file: whole at once), else by a copy that gets its name only whole.
#include "netmail/filebox.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

constexpr size_t kCompareBlock = 64 * 1024;

// The name of the file at host (a path on disk).
const char* BaseName(const char* host) {
  const char* slash = std::strrchr(host, '/');
  return slash ? slash + 1 : host;
}

// 1 when the files at a and b hold the same bytes (the same file, or a copy).
bool SameBytes(const char* a, const char* b) {
  int64_t size = PathFileSize(a);
  if (size < 0 || size != PathFileSize(b)) return false;
  if (PathSameFile(a, b)) return true;
  int ha = FileOpen(a, FILE_READ);
  int hb = ha >= 0 ? FileOpen(b, FILE_READ) : -1;
  bool same = hb >= 0;
  std::vector<char> bufA(kCompareBlock), bufB(kCompareBlock);
  for (int64_t left = size; same && left > 0;) {
    size_t n = left < static_cast<int64_t>(kCompareBlock) ? static_cast<size_t>(left) : kCompareBlock;
    same = FileRead(ha, bufA.data(), n) == static_cast<long>(n) &&
           FileRead(hb, bufB.data(), n) == static_cast<long>(n) && std::memcmp(bufA.data(), bufB.data(), n) == 0;
    left -= static_cast<int64_t>(n);
  }
  if (ha >= 0) FileClose(ha);
  if (hb >= 0) FileClose(hb);
  return same;
}

// The path in the box at dir of the file at host into path (kPathMax bytes).
int BoxPath(const char* dir, const char* host, char* path) {
  return JoinPathInto(path, kPathMax, dir, BaseName(host));
}

// The data of the file at host on disk; 1/0.
int SyncFile(const char* host) {
  int h = FileOpen(host, FILE_READ);
  int synced = h >= 0 && FileSync(h);
  int cause = SavedLastError();
  if (h >= 0) FileClose(h);
  RestoreLastError(cause);
  return synced;
}

// Puts one file in; 1, or 0 with an ERROR line.
int PutOne(Log* log, const char* dir, const FileAttach* attach) {
  char host[kPathMax];
  char path[kPathMax];
  if (!AttachHostPath(attach, host) || !BoxPath(dir, host, path)) {
    WriteLog(log, 1, "ERROR filebox path too long for '%s' in '%s'", attach->filePath, dir);
    return 0;
  }
  bool move = std::strstr(attach->flags, "KFS") != nullptr;
  if (PathFileSize(path) != -1) {
    if (!SameBytes(host, path)) {
      WriteLog(log, 1, "ERROR filebox '%s' holds another file '%s' not sent yet", dir, BaseName(host));
      return 0;
    }
    WriteLog(log, 2, "File '%s' found in filebox '%s', put there by an interrupted run", BaseName(host), dir);
  } else if (move && !SyncFile(host)) {
    // Linked unsynced, a power loss could leave the box a cut TIC file to send.
    WriteLog(log, 1, "ERROR syncing '%s': %s", host, LastErrorText());
    return 0;
  } else if (!PathLink(host, path) && !CopyFileWhole(host, path)) {
    WriteLog(log, 1, "ERROR putting '%s' into filebox '%s': %s", host, dir, LastErrorText());
    return 0;
  } else {
    WriteLog(log, 2, "Putting '%s' into filebox '%s'", host, dir);
  }
  // The TIC file is the box's alone now; a failed delete leaves a copy that
  // the cleanup sees as any outbound TIC file.
  if (move) PathDelete(host);
  return 1;
}

}  // namespace

size_t PutIntoFilebox(Log* log, const char* dir, const FileAttach* attaches, size_t count) {
  if (!PathMakeDir(dir)) {
    WriteLog(log, 1, "ERROR creating filebox '%s': %s", dir, LastErrorText());
    return 0;
  }
  size_t made = 0;
  while (made < count && PutOne(log, dir, &attaches[made])) made++;
  return made;
}

int FileboxHolds(const char* dir, const char* filePath) {
  FileAttach attach{filePath, ""};
  char host[kPathMax];
  char path[kPathMax];
  if (!AttachHostPath(&attach, host) || !BoxPath(dir, host, path)) return 0;
  if (PathFileSize(path) == -1) return 0;
  return PathFileSize(host) == -1 || SameBytes(host, path);
}

std::string FileboxAttachUnfit(const char* dir, const FileAttach* attach) {
  char host[kPathMax];
  char path[kPathMax];
  if (AttachHostPath(attach, host) && BoxPath(dir, host, path)) return "";
  return std::string("its path in filebox '") + dir + "' is longer than " + std::to_string(kPathMax - 1) +
         " characters";
}
