// Flow files of the BinkleyTerm-style outbound: their names, the busy flag that
// keeps the mailer and this system from changing one at the same time, and the
// appended line that names a file to send.
#include "netmail/bso.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "netmail/msg.h"
#include "platform/platform.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// 1 when the blank-separated FLAGS text holds word, ignoring case.
bool HasFlagWord(const char* flags, const char* word) {
  size_t length = strlen(word);
  for (const char* at = flags; at && *at;) {
    while (*at == ' ') at++;
    size_t n = strcspn(at, " ");
    if (n == length && CompareNoCaseN(at, word, length) == 0) return true;
    at += n;
  }
  return false;
}

// The outbound of dest's zone into dir (kPathMax bytes): bso itself for the
// main zone, else beside it with the zone in three hex digits; 0 when it does
// not fit.
int ZoneOutbound(const NetmailRoute* route, const FidoAddress* dest, char* dir) {
  CopyBounded(dir, route->bso, kPathMax);
  if (dest->zone == 0 || dest->zone == route->mainZone) return strlen(route->bso) < kPathMax;
  size_t length = strlen(dir);
  while (length > 1 && (dir[length - 1] == '/' || dir[length - 1] == '\\')) dir[--length] = '\0';
  char suffix[16];
  snprintf(suffix, sizeof suffix, ".%03x", static_cast<uint16_t>(dest->zone));
  if (length + strlen(suffix) >= kPathMax) return 0;
  strcat(dir, suffix);
  return 1;
}

// The directory that holds dest's flow file into dir (kPathMax bytes) and the
// base name of its files into base (16 bytes).
int FlowDirectory(const NetmailRoute* route, const FidoAddress* dest, char* dir, char* base) {
  if (!ZoneOutbound(route, dest, dir)) return 0;
  snprintf(base, 16, "%04x%04x", static_cast<uint16_t>(dest->net), static_cast<uint16_t>(dest->node));
  if (dest->point == 0) return 1;
  char pointDir[32];
  snprintf(pointDir, sizeof pointDir, "%s.pnt", base);
  snprintf(base, 16, "0000%04x", static_cast<uint16_t>(dest->point));
  return JoinPath(dir, kPathMax, pointDir);
}

// Creates the outbound, the zone's outbound and the point directory that
// dest's flow file lives in, where missing; 1/0.
int MakeFlowDirectories(const NetmailRoute* route, const FidoAddress* dest) {
  char dir[kPathMax];
  char base[16];
  int made = PathMakeDir(route->bso) && ZoneOutbound(route, dest, dir) && PathMakeDir(dir);
  if (made && dest->point != 0) made = FlowDirectory(route, dest, dir, base) && PathMakeDir(dir);
  if (!made) {
    WriteLog(1, "ERROR creating outbound directory for '%s': %s", route->bso, LastErrorText());
  }
  return made;
}

// The line naming filePath as a whole Linux path, with its prefix and line end,
// into line (kPathMax + 2 bytes); 0 with an ERROR line when that cannot be.
int FlowLine(const char* filePath, bool killSent, char* line) {
  char host[kPathMax];
  char absolute[kPathMax];
  if (!PathToHost(filePath, host, sizeof host)) {
    WriteLog(1, "ERROR file path too long for a file attach '%s'", filePath);
    return 0;
  }
  // The mailer runs in a directory of its own, so a relative path is made whole.
  if (host[0] == '/') {
    CopyBounded(absolute, host, sizeof absolute);
  } else {
    char cwd[kPathMax];
    if (!GetCurrentDir(cwd, sizeof cwd) ||
        snprintf(absolute, sizeof absolute, "%s%s%s", cwd, strcmp(cwd, "/") ? "/" : "", host) >=
            static_cast<int>(sizeof absolute)) {
      WriteLog(1, "ERROR file path too long for a file attach '%s'", filePath);
      return 0;
    }
  }
  // A line end inside the path would add a line of its own to the flow file.
  if (strpbrk(absolute, "\r\n")) {
    WriteLog(1, "ERROR file path unfit for a flow file '%s'", filePath);
    return 0;
  }
  snprintf(line, kPathMax + 2, "%s%s\n", killSent ? "^" : "", absolute);
  return 1;
}

// Takes the node's busy flag by creating it exclusively; while it exists the
// mailer (or another run) is at work on the node and it is tried again, for a
// bounded time. 1 once held; 0 with an ERROR line.
int TakeBusyFlag(const char* busyPath) {
  bool vanished = false;
  for (int waited = 0;; waited += kBusyPollMillis) {
    int h = FileOpen(busyPath, FILE_WRITE_EXCL);
    if (h != -1) {
      if (FileClose(h)) return 1;
      PathDelete(busyPath);
      break;
    }
    if (PathFileSize(busyPath) == -1) {
      // Released between the two looks: one more try, then it is a real failure.
      if (vanished) break;
      vanished = true;
      continue;
    }
    if (waited >= kBusyWaitMillis) {
      WriteLog(1, "ERROR node busy - '%s' still held after %d seconds", busyPath,
               kBusyWaitMillis / 1000);
      return 0;
    }
    SleepMillis(kBusyPollMillis);
  }
  WriteLog(1, "ERROR opening [w] '%s': %s", busyPath, LastErrorText());
  return 0;
}

// One write of the whole line, so that no other writer's bytes come between.
int AppendLine(const char* flowPath, const char* line) {
  int h = FileOpen(flowPath, FILE_APPEND);
  if (h == -1) return 0;
  size_t length = strlen(line);
  int written = FileWrite(h, line, length) == static_cast<long>(length);
  written &= FileSync(h);
  return FileClose(h) && written;
}

// path resolved (PathToHost) into host without trailing slashes; 0 when it
// is empty or does not fit.
int HostDirectory(const char* path, char* host) {
  if (!path[0] || !PathToHost(path, host, kPathMax)) return 0;
  size_t length = strlen(host);
  while (length > 1 && host[length - 1] == '/') host[--length] = '\0';
  return 1;
}

// 1 when a and b name one directory: the same one on disk, or the same path
// once resolved (a directory not made yet).
int SameDirectory(const char* a, const char* b) {
  char hostA[kPathMax], hostB[kPathMax];
  if (!HostDirectory(a, hostA) || !HostDirectory(b, hostB)) return 0;
  return strcmp(hostA, hostB) == 0 || PathSameFile(hostA, hostB);
}

// 1 when dir is "<bso>.zzz" (three hex digits), a zone outbound of bso.
int IsZoneOutbound(const char* dir, const char* bso) {
  char hostDir[kPathMax], hostBso[kPathMax];
  if (!HostDirectory(dir, hostDir) || !HostDirectory(bso, hostBso)) return 0;
  size_t length = strlen(hostBso);
  if (strncmp(hostDir, hostBso, length) != 0 || strlen(hostDir) != length + 4) return 0;
  const char* zone = hostDir + length;
  return zone[0] == '.' && isxdigit(static_cast<unsigned char>(zone[1])) &&
         isxdigit(static_cast<unsigned char>(zone[2])) && isxdigit(static_cast<unsigned char>(zone[3]));
}

}  // namespace

char FlowFlavour(uint16_t attribute, const char* flags) {
  if (attribute & MSG_CRASH) return 'c';
  if (attribute & MSG_HOLD) return 'h';
  return HasFlagWord(flags, "DIR") ? 'd' : 'f';
}

int FlowFilePaths(const NetmailRoute* route, const FidoAddress* dest, char flavour,
                  char* flowPath, char* busyPath) {
  char base[16];
  if (!FlowDirectory(route, dest, flowPath, base)) return 0;
  CopyBounded(busyPath, flowPath, kPathMax);
  char name[32];
  snprintf(name, sizeof name, "%s.%clo", base, flavour);
  if (!JoinPath(flowPath, kPathMax, name)) return 0;
  snprintf(name, sizeof name, "%s.bsy", base);
  return JoinPath(busyPath, kPathMax, name);
}

int WriteFlowAttach(const NetmailRoute* route, const char* filePath, const FidoAddress* dest,
                    uint16_t attribute, const char* flags) {
  char line[kPathMax + 2];
  if (!FlowLine(filePath, HasFlagWord(flags, "KFS"), line)) return 0;
  char flowPath[kPathMax];
  char busyPath[kPathMax];
  if (!FlowFilePaths(route, dest, FlowFlavour(attribute, flags), flowPath, busyPath)) {
    WriteLog(1, "ERROR outbound path too long for '%s'", route->bso);
    return 0;
  }
  WriteLog(2, "Creating file attach message '%s'", flowPath);
  if (!MakeFlowDirectories(route, dest) || !TakeBusyFlag(busyPath)) return 0;
  int appended = AppendLine(flowPath, line);
  if (!appended) WriteLog(1, "ERROR writing '%s': %s", flowPath, LastErrorText());
  PathDelete(busyPath);
  return appended;
}

const char* OutfilesSharedWith(const ConfigSettings* config) {
  const char* out = config->outfiles;
  if (SameDirectory(out, config->infiles)) return "INFILES";
  if (SameDirectory(out, config->mail)) return "MAIL";
  if (SameDirectory(out, config->bso)) return "BSO";
  if (IsZoneOutbound(out, config->bso)) return "BSO zone";
  return nullptr;
}
