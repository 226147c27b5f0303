// The system calls of files, each retried when interrupted and each failure
// kept as the cause of the platform call that made it.
#include "platform/sysio.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Calls op until it is not interrupted by a signal.
template <typename Op>
auto Retry(Op op) {
  auto r = op();
  while (r == -1 && errno == EINTR) r = op();
  return r;
}

// r, the result of a system call; a failure keeps its errno as the cause.
template <typename R>
R Noted(R r) {
  if (r == -1) NoteError(errno);
  return r;
}

// One call of the write path under the fault hook of the tests (faulthook.cpp).
template <typename Op>
auto Hooked(Op op) -> decltype(op()) {
  if (FaultBefore()) return Noted(-1);
  auto r = op();
  FaultAfter();
  return Noted(r);
}

constexpr int kWriteFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;

}  // namespace

int SysOpen(const char* path, int flags, unsigned mode) {
  auto call = [&] {
    if ((flags & O_TMPFILE) == O_TMPFILE && FaultCallFails(FAULT_TMPFILE)) return -1;
    return Retry([&] { return open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode)); });
  };
  if (!(flags & kWriteFlags)) return Noted(call());
  return Hooked([&] {
    int fd = call();
    if (fd >= 0) FaultOpened(fd, flags);
    return fd;
  });
}

long SysRead(int fd, void* buf, size_t n) {
  if (FaultCallFails(FAULT_READ)) return Noted(-1L);
  return Noted(Retry([&] { return static_cast<long>(read(fd, buf, n)); }));
}

long SysWrite(int fd, const void* buf, size_t n) {
  return Hooked([&] {
    FaultWriting(fd);
    return Retry([&] { return static_cast<long>(write(fd, buf, n)); });
  });
}

int SysRename(const char* from, const char* to, bool noReplace) {
  return Hooked([&] {
    if (!noReplace) return rename(from, to);
    if (FaultCallFails(FAULT_RENAME_NOREPLACE)) return -1;
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  });
}

int SysLink(const char* from, const char* to) {
  return Hooked([&] { return link(from, to); });
}

int SysLinkOpen(int fd, const char* to) {
  // Naming the handle itself spares the walk through /proc, but older kernels
  // allow it only to privileged processes; the others learn that once.
  static bool byHandle = true;
  return Hooked([&] {
    if (byHandle) {
      int r = FaultCallFails(FAULT_LINK_HANDLE) ? -1 : linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH);
      if (r == 0 || (errno != ENOENT && errno != EPERM)) return r;
      byHandle = false;
    }
    char self[32];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
  });
}

int SysUnlink(const char* path) {
  return Hooked([&] { return unlink(path); });
}

int SysMkdir(const char* path, unsigned mode) {
  return Hooked([&] { return mkdir(path, static_cast<mode_t>(mode)); });
}

// A sync made (or skipped as made) tells the hook what lasts.
template <typename Op>
int Synced(int fd, Op op) {
  int r = op();
  if (r == 0) FaultSynced(fd);
  return r;
}

int SysFsync(int fd) {
  return Hooked([&] { return Synced(fd, [&] { return Retry([&] { return fsync(fd); }); }); });
}

// A sync skipped (ZOVEK_SKIP_SYNCS) reports success and makes nothing last.
int SysDataSync(int fd) {
  return Hooked([&] {
    return FaultSkipsSync() ? 0 : Synced(fd, [&] { return Retry([&] { return fdatasync(fd); }); });
  });
}

int SysSyncfs(int fd) {
  return Hooked([&] { return FaultSkipsSync() ? 0 : Synced(-1, [&] { return syncfs(fd); }); });
}

int SysFtruncate(int fd, int64_t length) {
  return Hooked([&] {
    int r = Retry([&] { return ftruncate(fd, static_cast<off_t>(length)); });
    if (r == 0) FaultTruncated(fd, length);
    return r;
  });
}

// close is not retried: on Linux the handle is gone even when it reports EINTR.
int SysClose(int fd) { return Noted(close(fd)); }

long SysCopyRange(int from, int to, size_t n) {
  return Hooked([&] {
    if (FaultCallFails(FAULT_COPY_RANGE)) return -1L;
    FaultWriting(to);
    return Retry([&] {
      return static_cast<long>(copy_file_range(from, nullptr, to, nullptr, n, 0));
    });
  });
}
