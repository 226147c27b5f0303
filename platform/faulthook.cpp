// The fault hook of the write path, for the crash and fault tests only. Every
// system call of sysio that changes the file system (an open that may create
// or write, write, copy, fsync, rename, link, unlink, mkdir) asks it first.
// Two environment variables turn it on; without them it costs one test of a
// flag per call:
//   ZOVEK_KILL_AFTER=k  the k-th such call is made, then the process is killed
//                       with SIGKILL (a crash at that point of the run);
//   ZOVEK_FAIL_AT=k     the k-th such call is not made and fails with ENOSPC
//                       (a full disk for that one call; the run goes on).
#include <signal.h>

#include <cerrno>
#include <cstdlib>

#include "platform/sysio.h"

namespace {

struct FaultHook {
  long killAfter = 0;  // 0: off
  long failAt = 0;     // 0: off
  long calls = 0;
};

long Count(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::strtol(value, nullptr, 10) : 0;
}

FaultHook FromEnvironment() { return FaultHook{Count("ZOVEK_KILL_AFTER"), Count("ZOVEK_FAIL_AT"), 0}; }

FaultHook& Hook() {
  static FaultHook hook = FromEnvironment();
  return hook;
}

}  // namespace

void FaultHookReload() { Hook() = FromEnvironment(); }

int FaultBefore() {
  FaultHook& hook = Hook();
  if (hook.killAfter <= 0 && hook.failAt <= 0) return 0;
  if (++hook.calls != hook.failAt) return 0;
  errno = ENOSPC;
  return 1;
}

void FaultAfter() {
  FaultHook& hook = Hook();
  if (hook.killAfter > 0 && hook.calls == hook.killAfter) raise(SIGKILL);
}
