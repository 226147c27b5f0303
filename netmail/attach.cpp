// A file attach's attribute word and the paths of its file.
#include "netmail/attach.h"

#include <cstdio>
#include <cstring>

#include "model/config.h"
#include "platform/platform.h"
#include "toolbox/text.h"

// Works out a file attach's attribute word and its path on disk, AbsoluteHostPath building on
// AttachHostPath's result. With neither flag the word is 0x0191, with crash 0x0193.
uint16_t FileAttachAttribute(uint16_t nodeFlags) {
  uint16_t attribute = MSG_PRIVATE | MSG_FILE_ATTACHED | MSG_KILL_SENT | MSG_LOCAL;
  if (nodeFlags & NODE_CRASH) return attribute | MSG_CRASH;  // crash wins over hold
  if (nodeFlags & NODE_HOLD) return attribute | MSG_HOLD;
  return attribute;
}

int AttachHostPath(const FileAttach* attach, char* host) {
  if (!attach->onDisk) return PathToHost(attach->filePath, host, kPathMax);
  // Refused rather than cut short, since a shortened path could name another file.
  if (strlen(attach->filePath) >= kPathMax) return 0;
  CopyBounded(host, attach->filePath, kPathMax);
  return 1;
}

int AbsoluteHostPath(const char* path, char* host, bool onDisk) {
  char found[kPathMax];
  FileAttach attach{path, "", onDisk};
  if (!AttachHostPath(&attach, found)) return 0;
  if (found[0] == '/') {
    CopyBounded(host, found, kPathMax);
    return 1;
  }
  char cwd[kPathMax];
  // In the root directory no second slash is added: "/" and "a.zip" give "/a.zip". snprintf
  // returns the length needed, so a cut result yields 0.
  return GetCurrentDir(cwd, sizeof cwd) &&
         snprintf(host, kPathMax, "%s%s%s", cwd, strcmp(cwd, "/") ? "/" : "", found) < static_cast<int>(kPathMax);
}
