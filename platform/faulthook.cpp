// The fault hook of the file calls, for the crash and fault tests only. Every
// system call of sysio that changes the file system (an open that may create
// or write, write, copy, fsync, rename, link, unlink, mkdir) asks it first.
// Three environment variables turn it on; without them it costs one test of a
// flag per call:
//   ZOVEK_KILL_AFTER=k  the k-th such call is made, then the process is killed
//                       with SIGKILL (a crash at that point of the run);
//   ZOVEK_FAIL_AT=k     the k-th such call is not made and fails with ENOSPC
//                       (a full disk for that one call; the run goes on);
//   ZOVEK_FAIL_CALL=<call>[:<k>]
//                       calls of one kind fail with the error that kind has in
//                       the wild, the call not made: every one of them, or with
//                       ":k" the k-th only. Mostly a file system that lacks a
//                       feature fails it every time, while a read fails once.
//                       The kinds: read (EIO), copy_range (EXDEV), tmpfile
//                       (EOPNOTSUPP), link_handle (ENOENT), rename_noreplace
//                       (EINVAL), rename_across (EXDEV, the rename that places
//                       a received file), watch (EMFILE, the inotify instance
//                       of change notices). These calls never count for the two above,
//                       so the numbers that the crash tests sweep stay the same.
// An unknown kind stops the program, so that a test cannot pass with the hook off.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sysio.h"

namespace {

struct CallKind {
  const char* name;
  int err;
};
// In the order of FaultCall.
constexpr CallKind kCallKinds[] = {
    {"read", EIO},
    {"copy_range", EXDEV},
    {"tmpfile", EOPNOTSUPP},
    {"link_handle", ENOENT},
    {"rename_noreplace", EINVAL},
    {"rename_across", EXDEV},
    {"watch", EMFILE},
};

struct FaultHook {
  long killAfter = 0;  // 0: off
  long failAt = 0;     // 0: off
  long calls = 0;
  int failCall = -1;       // a FaultCall, -1: off
  long failCallNth = 0;    // 0: every call of that kind
  long failCallCount = 0;  // calls of that kind so far
};

long Count(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::strtol(value, nullptr, 10) : 0;
}

// The kind and count of ZOVEK_FAIL_CALL into hook.
void ReadFailCall(FaultHook* hook) {
  const char* value = std::getenv("ZOVEK_FAIL_CALL");
  if (!value || !value[0]) return;
  const char* colon = std::strchr(value, ':');
  size_t length = colon ? static_cast<size_t>(colon - value) : std::strlen(value);
  for (size_t i = 0; i < sizeof kCallKinds / sizeof kCallKinds[0]; ++i) {
    if (std::strlen(kCallKinds[i].name) == length && std::strncmp(kCallKinds[i].name, value, length) == 0) {
      hook->failCall = static_cast<int>(i);
    }
  }
  if (hook->failCall < 0) {
    std::fprintf(stderr, "ZOVEK_FAIL_CALL: no call is named '%s'\n", value);
    std::abort();
  }
  if (colon) hook->failCallNth = std::strtol(colon + 1, nullptr, 10);
}

FaultHook FromEnvironment() {
  FaultHook hook{Count("ZOVEK_KILL_AFTER"), Count("ZOVEK_FAIL_AT")};
  ReadFailCall(&hook);
  return hook;
}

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

int FaultCallFails(FaultCall call) {
  FaultHook& hook = Hook();
  if (hook.failCall != call) return 0;
  ++hook.failCallCount;
  if (hook.failCallNth > 0 && hook.failCallCount != hook.failCallNth) return 0;
  errno = kCallKinds[call].err;
  return 1;
}
