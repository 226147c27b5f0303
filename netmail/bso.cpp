// Flow files of the BinkleyTerm-style outbound: their names, the busy flag that
// keeps the mailer and this system from changing one at the same time, and the
// appended line that names a file to send.
#include "netmail/bso.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "toolbox/fileops.h"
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
int ZoneOutbound(const FlowOutbound* outbound, const FidoAddress* dest, char* dir) {
  CopyBounded(dir, outbound->dir, kPathMax);
  if (dest->zone == 0 || dest->zone == outbound->mainZone) return strlen(outbound->dir) < kPathMax;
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
int FlowDirectory(const FlowOutbound* outbound, const FidoAddress* dest, char* dir, char* base) {
  if (!ZoneOutbound(outbound, dest, dir)) return 0;
  snprintf(base, 16, "%04x%04x", static_cast<uint16_t>(dest->net), static_cast<uint16_t>(dest->node));
  if (dest->point == 0) return 1;
  char pointDir[32];
  snprintf(pointDir, sizeof pointDir, "%s.pnt", base);
  snprintf(base, 16, "0000%04x", static_cast<uint16_t>(dest->point));
  return JoinPath(dir, kPathMax, pointDir);
}

// Creates the zone's outbound and the point directory that dest's flow file
// lives in, where missing, and puts that directory as it is on disk into host
// (kPathMax bytes) and the base name of its files into base (16 bytes); 1/0.
// The outbound itself is never made: it is the mailer's, and one that is not
// there is a typo whose flow files no mailer would read. Mostly they are
// there, and one look at the flow file's own directory tells.
int MakeFlowDirectories(const FlowOutbound* outbound, const FidoAddress* dest, char* host, char* base) {
  char dir[kPathMax];
  if (!FlowDirectory(outbound, dest, dir, base) || !PathToHost(dir, host, kPathMax)) {
    WriteLog(outbound->log, 1, "ERROR outbound path too long for '%s'", outbound->dir);
    return 0;
  }
  if (PathKindOf(host) == PATH_DIRECTORY) return 1;
  if (PathKindOf(outbound->dir) != PATH_DIRECTORY) {
    WriteLog(outbound->log, 1, "ERROR outbound directory '%s' is no directory: %s", outbound->dir, LastErrorText());
    return 0;
  }
  int made = ZoneOutbound(outbound, dest, dir) && PathMakeDir(dir);
  if (made && dest->point != 0) made = FlowDirectory(outbound, dest, dir, base) && PathMakeDir(dir);
  if (!made) {
    WriteLog(outbound->log, 1, "ERROR creating outbound directory for '%s': %s", outbound->dir, LastErrorText());
  }
  return made && FlowDirectory(outbound, dest, dir, base) && PathToHost(dir, host, kPathMax);
}

// The line naming filePath as a whole Linux path, with its prefix and line end,
// into line (kPathMax + 2 bytes); none, or why no such line can be.
const char* FlowLineText(const FileAttach* attach, bool killSent, char* line) {
  constexpr const char* kTooLong = "file path too long for a file attach";
  char absolute[kPathMax];
  // The mailer runs in a directory of its own, so a relative path is made whole.
  if (!AbsoluteHostPath(attach->filePath, absolute, attach->onDisk)) return kTooLong;
  // A line end inside the path would add a line of its own to the flow file.
  if (strpbrk(absolute, "\r\n")) return "file path unfit for a flow file";
  snprintf(line, kPathMax + 2, "%s%s\n", killSent ? "^" : "", absolute);
  return nullptr;
}

// FlowLineText, 0 with an ERROR line when there is no such line.
int FlowLine(Log* log, const FileAttach* attach, bool killSent, char* line) {
  const char* unfit = FlowLineText(attach, killSent, line);
  if (unfit) WriteLog(log, 1, "ERROR %s '%s'", unfit, attach->filePath);
  return !unfit;
}

// The process id a busy flag holds (as every mailer writes it), 0 when it
// holds none.
long FlagOwner(const char* busyPath) {
  char text[32];
  ReadFileHead(ExactFileOpen(busyPath, FILE_READ), text, sizeof text);
  return DecimalLong(text);
}

// A flag whose process is gone, or that is older than any session lasts, was
// left by a program that was killed: it would block the node for good.
int RemoveStaleFlag(Log* log, const char* busyPath) {
  long owner = FlagOwner(busyPath);
  int64_t changed = PathModifiedTime(busyPath);
  int64_t age = changed >= 0 ? NowSeconds() - changed : -1;
  bool gone = owner > 0 && !ProcessExists(owner);
  bool old = age > kStaleBusySeconds;
  bool empty = owner == 0 && age > kLeftEmptySeconds && PathFileSize(busyPath) == 0;
  if (!gone && !old && !empty) return 0;
  if (gone) {
    WriteLog(log, 1, "Removing stale busy flag '%s' of process %ld, which is gone", busyPath, owner);
  } else if (old) {
    WriteLog(log, 1, "Removing stale busy flag '%s', older than %d hours", busyPath,
             kStaleBusySeconds / 3600);
  } else {
    WriteLog(log, 1, "Removing stale busy flag '%s', empty, left by an interrupted run", busyPath);
  }
  return ExactPathDelete(busyPath);
}

// Creates the busy flag with our process id in it, appearing whole or not at
// all (written unnamed, or under a temporary name, then linked). 1 when it
// is ours; 0 when another holds it or it cannot be made (*failed then set).
int CreateOwnFlag(const char* busyPath, bool* failed) {
  char dir[kPathMax];
  CopyBounded(dir, busyPath, sizeof dir);
  if (char* slash = strrchr(dir, '/')) *slash = '\0';
  char pid[32];
  long length = snprintf(pid, sizeof pid, "%ld\n", ProcessId());
  char temp[kPathMax] = "";
  int h = FileOpenUnnamed(dir);
  if (h == -1) {
    int n = snprintf(temp, sizeof temp, "%s.%ld", busyPath, ProcessId());
    h = n < static_cast<int>(sizeof temp) ? ExactFileOpen(temp, FILE_WRITE_TRUNC) : -1;
  }
  if (h == -1) {
    *failed = true;
    return 0;
  }
  int written = FileWrite(h, pid, static_cast<size_t>(length)) == length;
  int linked = 0;
  if (temp[0]) {
    written &= FileClose(h);
    linked = written && PathLink(temp, busyPath);
    ExactPathDelete(temp);
  } else {
    linked = written && ExactFileLinkUnnamed(h, busyPath);
    if (!FileClose(h) && linked) {
      ExactPathDelete(busyPath);  // a failed close can mean a flag without its id
      linked = written = 0;
    }
  }
  *failed = !written || (!linked && PathFileSize(busyPath) == -1);
  return linked;
}

// Takes the node's busy flag; while someone else's live flag exists the
// mailer (or another run) is at work on the node and it is tried again, for
// a bounded time, the flags this program holds (when given) released before
// the first pause, so that two programs waiting for each other's nodes never
// block both. A node that stayed busy through one wait is not
// waited for again by this program: its later writes fail at once, so that
// a run's forwards to it cost one wait together. 1 once held; 0 with an
// ERROR line.
int TakeBusyFlag(Log* log, const char* busyPath, BusyFlags* others) {
  bool vanished = false;
  bool waitedBefore = others && std::find(others->stillBusy.begin(), others->stillBusy.end(), busyPath) !=
                                    others->stillBusy.end();
  for (int waited = 0;; waited += kBusyPollMillis) {
    bool failed = false;
    if (CreateOwnFlag(busyPath, &failed)) return 1;
    if (failed) break;
    if (RemoveStaleFlag(log, busyPath)) continue;
    if (PathFileSize(busyPath) == -1) {
      // Released between the two looks: one more try, then it is a real failure.
      if (vanished) break;
      vanished = true;
      continue;
    }
    if (waitedBefore) {
      WriteLog(log, 1, "ERROR node busy - '%s' still held, not waited for again in this run", busyPath);
      return 0;
    }
    if (waited >= kBusyWaitMillis) {
      WriteLog(log, 1, "ERROR node busy - '%s' still held after %d seconds", busyPath,
               kBusyWaitMillis / 1000);
      if (others) others->stillBusy.push_back(busyPath);
      return 0;
    }
    // A stop asked for ends the wait: the forward waits for the next run.
    if (StopRequested()) {
      WriteLog(log, 1, "ERROR node busy - '%s' still held when the run was stopped", busyPath);
      return 0;
    }
    // Shown (the status screen's Action line, or a plain line) but not logged.
    if (waited == 0) {
      WriteLog(log, 3, "Waiting for the busy node, at most %d seconds: '%s'", kBusyWaitMillis / 1000,
               busyPath);
    }
    // No flag of ours is held while we wait: the mailer may be waiting for
    // one of them, and the wait may last kBusyWaitMillis.
    if (others) ReleaseBusyFlags(log, others);
    SleepMillis(kBusyPollMillis);
  }
  WriteLog(log, 1, "ERROR opening [w] '%s': %s", busyPath, LastErrorText());
  return 0;
}

// The flavours of flow files, in the order of HeldFlag::flows.
constexpr char kFlavours[] = "chdf";

// The host path of held's file with that extension ("bsy", "dlo") into path
// (kPathMax bytes); 0 when it does not fit.
int HeldPath(const HeldFlag* held, const char* extension, char* path) {
  char name[32];
  snprintf(name, sizeof name, "%s.%s", held->base.c_str(), extension);
  return JoinPathInto(path, kPathMax, held->dir.c_str(), name);
}

std::string FlowExtension(size_t which) { return std::string(1, kFlavours[which]) + "lo"; }

// Closes held's flow file of flavour which when it is open; 1 when it was
// not open or the close succeeded (a failed one can mean lost lines).
int CloseFlow(HeldFlag* held, size_t which) {
  int& h = held->flows[which];
  int closed = h == -1 || FileClose(h);
  h = -1;
  return closed;
}

// Closes held's flow files (a failed close logged), then deletes its flag.
void Release(Log* log, HeldFlag* held) {
  for (size_t which = 0; which < 4; which++) {
    char flow[kPathMax];
    if (!CloseFlow(held, which) && HeldPath(held, FlowExtension(which).c_str(), flow)) {
      WriteLog(log, 1, "ERROR writing '%s': %s", flow, LastErrorText());
    }
  }
  char busy[kPathMax];
  if (HeldPath(held, "bsy", busy)) ExactPathDelete(busy);
}

// The flag of key that flags holds, once those held too long are released;
// none when it is not held.
HeldFlag* FindHeld(Log* log, BusyFlags* flags, const char* key) {
  ReleaseBusyFlags(log, flags, false);
  for (HeldFlag& held : flags->held) {
    if (held.key == key) return &held;
  }
  return nullptr;
}

// Takes dest's busy flag, its directories made where missing, into *held
// (key: the flag's path as FlowFilePaths gives it); 1, or 0 with an ERROR
// line. The mailer names its flow files and flags in lower case and looks
// for them so: in their directory as it is on disk they are taken as written.
int TakeNode(const FlowOutbound* outbound, const FidoAddress* dest, const char* key, HeldFlag* held) {
  char dir[kPathMax];
  char base[16];
  if (!MakeFlowDirectories(outbound, dest, dir, base)) return 0;
  *held = HeldFlag{key, dir, base, 0, {-1, -1, -1, -1}};
  char busy[kPathMax];  // as long as the flow files' paths
  if (!HeldPath(held, "bsy", busy)) {
    WriteLog(outbound->log, 1, "ERROR outbound path too long for '%s'", outbound->dir);
    return 0;
  }
  if (!TakeBusyFlag(outbound->log, busy, outbound->held)) return 0;
  held->takenAt = MonotonicMillis();
  return 1;
}

// One write of all the lines, so that no other writer's bytes come between
// and the mailer, which reads only under the busy flag, never meets half a
// line. They are not synced, as messages are not: a flow line is no copy of
// anything that could be lost. The flow file stays open while the flag is
// held.
int AppendLines(HeldFlag* held, size_t which, const std::string& lines) {
  int& h = held->flows[which];
  char flow[kPathMax];
  if (h == -1 && HeldPath(held, FlowExtension(which).c_str(), flow)) {
    h = ExactFileOpen(flow, FILE_APPEND);
  }
  return h != -1 && FileWrite(h, lines.data(), lines.size()) == static_cast<long>(lines.size());
}

// The lines into dest's flow file of flavour, under its busy flag: taken for
// this write alone, or kept in outbound->held for the next ones.
int WriteFlowLines(const FlowOutbound* outbound, const FidoAddress* dest, char flavour,
                   const std::string& lines, size_t count) {
  char flowPath[kPathMax];
  char busyPath[kPathMax];
  if (!FlowFilePaths(outbound, dest, flavour, flowPath, busyPath)) {
    WriteLog(outbound->log, 1, "ERROR outbound path too long for '%s'", outbound->dir);
    return 0;
  }
  BusyFlags* flags = outbound->held;
  HeldFlag own;
  HeldFlag* held = flags ? FindHeld(outbound->log, flags, busyPath) : nullptr;
  if (!held) {
    if (!TakeNode(outbound, dest, busyPath, &own)) return 0;
    if (flags && flags->held.size() >= kBusyHeldMax) {
      Release(outbound->log, &flags->held.front());
      flags->held.erase(flags->held.begin());
    }
    if (flags) flags->held.push_back(own);
    held = flags ? &flags->held.back() : &own;
  }
  size_t which = static_cast<size_t>(strchr(kFlavours, flavour) - kFlavours);
  int appended = AppendLines(held, which, lines);
  if (!flags) appended = CloseFlow(held, which) && appended;
  // Logged once the lines are in, naming the flow file they went into.
  for (size_t i = 0; appended && i < count; i++) {
    WriteLog(outbound->log, 2, "Creating file attach line in flow file '%s'", flowPath);
  }
  if (!appended) WriteLog(outbound->log, 1, "ERROR writing '%s': %s", flowPath, LastErrorText());
  if (!flags || !appended) {
    // A failed write ends the hold: the flow file is opened afresh next time.
    Release(outbound->log, held);
    if (flags) flags->held.erase(flags->held.begin() + (held - flags->held.data()));
  }
  return appended;
}

// RemoveStaleFlag for every busy flag of the directory dir (a host path).
void RemoveStaleFlagsOf(Log* log, const std::string& dir) {
  std::vector<std::string> flags;
  if (DirScan* scan = DirOpen((dir + "/*.bsy").c_str())) {
    FoundFile found;
    while (DirNext(scan, &found)) flags.push_back(found.name);
    DirClose(scan);
  }
  for (const std::string& name : flags) RemoveStaleFlag(log, (dir + "/" + name).c_str());
}

}  // namespace

void RemoveStaleBusyFlags(Log* log, const char* bso) {
  char dir[kPathMax];
  if (!bso[0] || !HostDirectory(bso, dir)) return;
  RemoveStaleFlagsOf(log, dir);
  for (const std::string& points : DirSubdirectories((std::string(dir) + "/*.pnt").c_str())) {
    RemoveStaleFlagsOf(log, std::string(dir) + "/" + points);
  }
}

void ReleaseBusyFlags(Log* log, BusyFlags* flags, bool every) {
  int64_t now = MonotonicMillis();
  std::erase_if(flags->held, [&](HeldFlag& held) {
    bool release = every || now - held.takenAt > kBusyHoldMillis;
    if (release) Release(log, &held);
    return release;
  });
}

char FlowFlavour(uint16_t attribute, const char* flags) {
  if (attribute & MSG_CRASH) return 'c';
  if (attribute & MSG_HOLD) return 'h';
  return HasFlagWord(flags, "DIR") ? 'd' : 'f';
}

int FlowFilePaths(const FlowOutbound* outbound, const FidoAddress* dest, char flavour,
                  char* flowPath, char* busyPath) {
  char base[16];
  if (!FlowDirectory(outbound, dest, flowPath, base)) return 0;
  CopyBounded(busyPath, flowPath, kPathMax);
  char name[32];
  snprintf(name, sizeof name, "%s.%clo", base, flavour);
  if (!JoinPath(flowPath, kPathMax, name)) return 0;
  snprintf(name, sizeof name, "%s.bsy", base);
  return JoinPath(busyPath, kPathMax, name);
}

int WriteFlowAttaches(const FlowOutbound* outbound, const FidoAddress* dest, uint16_t attribute,
                      const FileAttach* attaches, size_t count) {
  std::string lines[4];  // by flavour, in the order of kFlavours
  size_t counts[4] = {};
  for (size_t i = 0; i < count; i++) {
    char line[kPathMax + 2];
    if (!FlowLine(outbound->log, &attaches[i], HasFlagWord(attaches[i].flags, "KFS"), line)) return 0;
    size_t which = strchr(kFlavours, FlowFlavour(attribute, attaches[i].flags)) - kFlavours;
    lines[which] += line;
    counts[which]++;
  }
  for (size_t which = 0; which < 4; which++) {
    if (counts[which] > 0 &&
        !WriteFlowLines(outbound, dest, kFlavours[which], lines[which], counts[which])) {
      return 0;
    }
  }
  return 1;
}

std::string FlowAttachUnfit(const FlowOutbound* outbound, const FileAttach* attach, const FidoAddress* dest) {
  char line[kPathMax + 2];
  if (const char* unfit = FlowLineText(attach, true, line)) return std::string(unfit) + " '" + attach->filePath + "'";
  char flowPath[kPathMax];
  char busyPath[kPathMax];
  if (FlowFilePaths(outbound, dest, 'f', flowPath, busyPath)) return "";
  return std::string("outbound path too long for '") + outbound->dir + "'";
}

int FlowNamesFile(const FlowOutbound* outbound, const char* filePath, const FidoAddress* dest) {
  char line[kPathMax + 2];
  FileAttach attach{filePath, "", false};
  if (!FlowLine(outbound->log, &attach, false, line)) return 0;
  line[strcspn(line, "\n")] = '\0';
  for (char flavour : {'c', 'h', 'd', 'f'}) {
    char flowPath[kPathMax];
    char busyPath[kPathMax];
    if (!FlowFilePaths(outbound, dest, flavour, flowPath, busyPath)) return 0;
    std::string text;
    if (!ReadWholeFile(flowPath, &text, 64L * 1024 * 1024)) continue;
    // Only a line with its line end counts: one a power loss cut is none.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      size_t length = end - at - (end > at && text[end - 1] == '\r' ? 1 : 0);
      // The prefixes that tell the mailer what to do with the file once sent.
      size_t skip = length > 0 && strchr("^#~-@", text[at]) ? 1 : 0;
      if (text.compare(at + skip, length - skip, line) == 0) return 1;
    }
  }
  return 0;
}

int FlowPendingFiles(const FlowOutbound* outbound, const FidoAddress* dest, std::unordered_set<std::string>* named) {
  for (char flavour : {'c', 'h', 'd', 'f', 'i'}) {
    char flowPath[kPathMax];
    char busyPath[kPathMax];
    if (!FlowFilePaths(outbound, dest, flavour, flowPath, busyPath)) return 0;
    if (PathKindOf(flowPath) == PATH_MISSING) continue;
    TextFile* f = TextOpen(flowPath, "r");
    if (!f) return 0;
    char text[kPathMax + 2];
    while (TextReadLine(f, text, sizeof text - 1)) {
      if (!text[0] || text[0] == '~') continue;
      // The prefixes that tell the mailer what to do with the file once sent.
      named->insert(text + (strchr("^#-@", text[0]) ? 1 : 0));
    }
    int read = !TextFailed(f);
    TextClose(f);  // harmless when it fails: the file was only read
    if (!read) return 0;
  }
  return 1;
}
