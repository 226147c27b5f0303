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
//   ZOVEK_POWER_LOSS=1  with ZOVEK_KILL_AFTER: the stop is a power loss. Before
//                       the kill, every file below the current directory that
//                       this process wrote since its last sync is cut back to
//                       what its syncs made lasting (a file made since: to
//                       nothing), while every rename, link and delete stays,
//                       as a journalling file system keeps them in order;
//   ZOVEK_SKIP_SYNCS=1  the syncs that keep the forwards across a power loss
//                       (syncfs, fdatasync) report success without being
//                       made: what they cost, measured beside runs with them.
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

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
  bool powerLoss = false;
  bool skipSyncs = false;
  // With powerLoss: the files written by this process, by device and inode,
  // with the size their data lasts to.
  std::map<std::pair<dev_t, ino_t>, int64_t> lasting;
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
  FaultHook hook;
  hook.killAfter = Count("ZOVEK_KILL_AFTER");
  hook.failAt = Count("ZOVEK_FAIL_AT");
  ReadFailCall(&hook);
  hook.powerLoss = hook.killAfter > 0 && Count("ZOVEK_POWER_LOSS") == 1;
  hook.skipSyncs = Count("ZOVEK_SKIP_SYNCS") == 1;
  return hook;
}

FaultHook& Hook() {
  static FaultHook hook = FromEnvironment();
  return hook;
}

// A file below the current directory cut back to what of it lasts.
int CutBack(const char* path, const struct stat* st, int type, struct FTW*) {
  if (type != FTW_F || !S_ISREG(st->st_mode)) return 0;
  auto it = Hook().lasting.find({st->st_dev, st->st_ino});
  if (it != Hook().lasting.end() && st->st_size > it->second) {
    if (truncate(path, static_cast<off_t>(it->second)) != 0) std::abort();
  }
  return 0;
}

// The data a power loss takes: what was written and not synced.
void LoseUnsynced() {
  if (nftw(".", CutBack, 64, FTW_PHYS) != 0) std::abort();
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
  if (hook.killAfter <= 0 || hook.calls != hook.killAfter) return;
  if (hook.powerLoss) LoseUnsynced();
  raise(SIGKILL);
}

void FaultOpened(int fd, int flags) {
  FaultHook& hook = Hook();
  struct stat st;
  if (!hook.powerLoss || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  auto key = std::make_pair(st.st_dev, st.st_ino);
  // A new or emptied file has nothing lasting; one found with data kept it
  // from before the run (or from this process, as far as it synced it).
  if (st.st_size == 0 || (flags & O_TRUNC)) {
    hook.lasting[key] = 0;
  } else {
    hook.lasting.emplace(key, st.st_size);
  }
}

void FaultWriting(int fd) {
  FaultHook& hook = Hook();
  struct stat st;
  if (!hook.powerLoss || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  hook.lasting.emplace(std::make_pair(st.st_dev, st.st_ino), st.st_size);
}

void FaultSynced(int fd) {
  FaultHook& hook = Hook();
  if (!hook.powerLoss) return;
  if (fd == -1) {
    hook.lasting.clear();  // everything lasts as it is: what is not tracked does
    return;
  }
  struct stat st;
  if (fstat(fd, &st) == 0) hook.lasting.erase({st.st_dev, st.st_ino});
}

void FaultTruncated(int fd, int64_t length) {
  FaultHook& hook = Hook();
  struct stat st;
  if (!hook.powerLoss || fstat(fd, &st) != 0) return;
  auto it = hook.lasting.find({st.st_dev, st.st_ino});
  if (it != hook.lasting.end() && it->second > length) it->second = length;
}

int FaultSkipsSync() { return Hook().skipSyncs; }

int FaultCallFails(FaultCall call) {
  FaultHook& hook = Hook();
  if (hook.failCall != call) return 0;
  ++hook.failCallCount;
  if (hook.failCallNth > 0 && hook.failCallCount != hook.failCallNth) return 0;
  errno = kCallKinds[call].err;
  return 1;
}
