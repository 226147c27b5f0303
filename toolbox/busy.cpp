// The busy semaphore: written under a temporary name of this process, locked,
// and then linked to its name, or put in the place of a left-over whose lock
// was won.
#include "toolbox/busy.h"

#include <cstdio>

#include "platform/platform.h"
#include "toolbox/text.h"

namespace {

// Attempts of one take: each that fails met a semaphore that another task
// made or replaced in the same moment, so a few are enough.
constexpr int kTakeAttempts = 8;

// A number as written by "%d", after optional blanks: digits, maybe signed.
bool ReadableNumber(const char* text, int16_t* value) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') p++;
  if (*p == '-' || *p == '+') p++;
  if (*p < '0' || *p > '9') return false;
  *value = DecimalInt16(text);
  return true;
}

// The semaphore of this task whole under a temporary name beside path (into
// temp, kPathMax bytes), locked for this run before any other task can see it
// under its name. 1/0; on 0 nothing is locked.
int WriteLockedTemp(const char* path, char* temp) {
  // The process number makes the name this process's own: runs of one node
  // started together must never write into or delete each other's.
  if (std::snprintf(temp, kPathMax, "%s.%ld", path, ProcessNumber()) >= static_cast<int>(kPathMax)) {
    return 0;
  }
  // One left by a killed process of the same number is replaced, never
  // written into: it may be linked to a zovek.bsy of that run.
  PathDelete(temp);
  TextFile* f = TextOpen(temp, "x");
  if (!f) return 0;
  int ok = TextPrintf(f, "%d\n", TaskNodeNumber());
  ok &= TextSync(f);
  ok &= TextClose(f);
  return ok && PathLockForRun(temp);
}

}  // namespace

int16_t TaskNodeNumber() {
  const char* id = GetEnv("WCNODEID");
  return id ? DecimalInt16(id) : 1;
}

BusyResult TakeBusySemaphore(const char* path, BusyTakeover* takeover) {
  for (int attempt = 0; attempt < kTakeAttempts; attempt++) {
    char temp[kPathMax];
    if (!WriteLockedTemp(path, temp)) {
      int cause = SavedLastError();
      PathDelete(temp);
      RestoreLastError(cause);
      return kBusyFailed;
    }
    if (PathLink(temp, path)) {
      PathDelete(temp);
      return kBusyTaken;
    }
    // There is one: a living run holds its lock, or none does and ours takes
    // its place in one step, so no other task can slip in between.
    char text[64];
    int replaced = PathReplaceUnlocked(path, temp, text, sizeof text);
    if (replaced == 1) {
      takeover->tookOver = true;
      takeover->readable = ReadableNumber(text, &takeover->node);
      return kBusyTaken;
    }
    int cause = SavedLastError();
    PathUnlockRun();
    PathDelete(temp);
    RestoreLastError(cause);
    if (replaced == 0) return kBusyOther;
    // Gone or replaced meanwhile, or nothing we could take: look again.
  }
  return kBusyFailed;
}

void BusyTakeoverText(const BusyTakeover* takeover, char* line, size_t size) {
  if (takeover->readable && takeover->node == TaskNodeNumber()) {
    std::snprintf(line, size, "Crash recovery - Zovek flagged inuse by this task");
  } else if (takeover->readable) {
    std::snprintf(line, size, "Crash recovery - Zovek flagged inuse by node %d", takeover->node);
  } else {
    std::snprintf(line, size, "Crash recovery - Zovek flagged inuse by an unknown task");
  }
}

void ReleaseBusySemaphore(const char* path) {
  PathDelete(path);
  PathUnlockRun();
}
