// The system calls that change the file system, each retried when interrupted.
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

}  // namespace

int SysOpen(const char* path, int flags, unsigned mode) {
  return Retry([&] { return open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode)); });
}

long SysWrite(int fd, const void* buf, size_t n) {
  return Retry([&] { return static_cast<long>(write(fd, buf, n)); });
}

int SysRename(const char* from, const char* to, bool noReplace) {
  if (!noReplace) return rename(from, to);
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int SysLink(const char* from, const char* to) { return link(from, to); }

int SysUnlink(const char* path) { return unlink(path); }

int SysMkdir(const char* path, unsigned mode) { return mkdir(path, static_cast<mode_t>(mode)); }

int SysFsync(int fd) { return Retry([&] { return fsync(fd); }); }

// close is not retried: on Linux the handle is gone even when it reports EINTR.
int SysClose(int fd) { return close(fd); }

long SysCopyRange(int from, int to, size_t n) {
  return Retry([&] {
    return static_cast<long>(copy_file_range(from, nullptr, to, nullptr, n, 0));
  });
}
