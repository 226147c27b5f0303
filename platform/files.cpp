// Files by path and low-level handles: size, identity, delete, the renames and
// links that never replace, and reads and writes that finish what they start.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/sysio.h"

namespace {

// 1 when path needs no translation to be a host path (no DOS separator, not
// too long), so that it can be tried as written before it is looked up.
bool IsPlainHostPath(const char* path) {
  return !std::strchr(path, '\\') && std::strlen(path) < kPathMax;
}

// The last component of a host path.
const char* LastName(const char* host) {
  const char* slash = std::strrchr(host, '/');
  return slash ? slash + 1 : host;
}

// Rename for file systems without RENAME_NOREPLACE: a link fails when the
// target exists, so no file is ever replaced. Where hard links are not
// possible either, the test and the rename are two steps.
int RenameByLink(const char* from, const char* to) {
  if (SysLink(from, to) == 0) return SysUnlink(from) == 0;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV) return 0;
  struct stat st;
  if (lstat(to, &st) == 0) return Fail(EEXIST);
  return SysRename(from, to, false) == 0;
}

}  // namespace

int64_t PathFileSize(const char* path) {
  char host[kPathMax];
  struct stat st;
  // Mostly the file is there as written: the look itself tells, and only a
  // name not found that way is looked up in other case.
  bool found = IsPlainHostPath(path) && stat(path, &st) == 0;
  if (!found && !ToHost(path, host)) return -1;
  // A hidden name, a directory or a special file is no file here.
  if (LastName(found ? path : host)[0] == '.') return FailNone(ENOENT);
  if (!found && stat(host, &st) != 0) return FailNone(errno);
  if (!S_ISREG(st.st_mode)) return FailNone(S_ISDIR(st.st_mode) ? EISDIR : ENOENT);
  return static_cast<int64_t>(st.st_size);
}

int PathSameFile(const char* a, const char* b) {
  char hostA[kPathMax], hostB[kPathMax];
  if (!ToHost(a, hostA) || !ToHost(b, hostB)) return 0;
  struct stat sa, sb;
  if (stat(hostA, &sa) != 0 || stat(hostB, &sb) != 0) return Fail(errno);
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

PathKind PathKindOf(const char* path) {
  char host[kPathMax];
  struct stat st;
  if (!ToHost(path, host)) return PATH_MISSING;
  if (stat(host, &st) != 0) {
    NoteError(errno);
    return PATH_MISSING;
  }
  if (S_ISDIR(st.st_mode)) return PATH_DIRECTORY;
  return S_ISREG(st.st_mode) ? PATH_FILE : PATH_OTHER;
}

int PathWritable(const char* path) {
  char host[kPathMax];
  if (!ToHost(path, host)) return 0;
  struct stat st;
  int want = stat(host, &st) == 0 && S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
  return access(host, want) == 0 ? 1 : Fail(errno);
}

int PathReadable(const char* path) {
  char host[kPathMax];
  if (!ToHost(path, host)) return 0;
  return access(host, R_OK) == 0 ? 1 : Fail(errno);
}

int64_t PathModifiedTime(const char* path) {
  char host[kPathMax];
  if (!ToHost(path, host)) return -1;
  struct stat st;
  if (stat(host, &st) != 0) return FailNone(errno);
  return static_cast<int64_t>(st.st_mtime);
}

int PathDelete(const char* path) {
  if (IsPlainHostPath(path) && SysUnlink(path) == 0) return 1;
  if (IsPlainHostPath(path) && errno != ENOENT) return 0;
  char host[kPathMax];
  return ToHost(path, host) && SysUnlink(host) == 0;
}

namespace {

// path (shorter than kPathMax) into out (kPathMax bytes).
void CopyPath(char* out, const char* path) { std::memcpy(out, path, std::strlen(path) + 1); }

uid_t EffectiveUser() {
  static const uid_t self = geteuid();  // the programs never change it
  return self;
}

// The directory part of path as it is written (DOS separators too) into dir
// (kPathMax bytes): "." for a bare name, "/" for an entry of the root.
void WrittenDirOf(const char* path, char* dir) {
  CopyPath(dir, path);
  char* slash = std::strrchr(dir, '/');
  if (char* back = std::strrchr(dir, '\\'); back && back > slash) slash = back;
  if (!slash) {
    std::strcpy(dir, ".");
  } else {
    slash[slash == dir ? 1 : 0] = '\0';
  }
}

// What the directory dir (as written) lets this process remove, into rights.
void LookAtRemovalRights(const char* dir, RemovalRights* rights) {
  CopyPath(rights->dir, dir);
  rights->refusal = 0;
  rights->ownOnly = 0;
  char host[kPathMax];
  struct stat parent;
  if (!ToHost(dir, host)) {
    rights->refusal = ENAMETOOLONG;
  } else if (stat(host, &parent) != 0 || faccessat(AT_FDCWD, host, W_OK | X_OK, AT_EACCESS) != 0) {
    rights->refusal = errno;
  } else {
    // In a sticky directory only the owner of the file or of the directory
    // (or root) may remove it.
    uid_t self = EffectiveUser();
    rights->ownOnly = (parent.st_mode & S_ISVTX) && self != 0 && self != parent.st_uid;
  }
}

}  // namespace

int PathMayDelete(const char* path, RemovalRights* rights) {
  if (std::strlen(path) >= kPathMax) return Fail(ENAMETOOLONG);
  char dir[kPathMax];
  WrittenDirOf(path, dir);
  if (std::strcmp(dir, rights->dir) != 0) LookAtRemovalRights(dir, rights);
  if (rights->refusal == 0 && !rights->ownOnly) return 1;
  char host[kPathMax];
  struct stat file;
  // Mostly the file is there as written: the look itself tells.
  bool found = IsPlainHostPath(path) && lstat(path, &file) == 0;
  if (!found && !ToHost(path, host)) return 0;
  if (!found && lstat(host, &file) != 0) return 1;
  if (rights->refusal != 0) return Fail(rights->refusal);
  return file.st_uid == EffectiveUser() ? 1 : Fail(EPERM);
}

int PathRename(const char* from, const char* to) {
  char hostFrom[kPathMax], hostTo[kPathMax];
  if (!ToHost(from, hostFrom) || !ToNewHost(to, hostTo)) return 0;
  // `to` resolves to an entry of other case when there is one, so the
  // no-replace rule covers every spelling of the target.
  if (SysRename(hostFrom, hostTo, true) == 0) return 1;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return 0;
  return RenameByLink(hostFrom, hostTo);
}

namespace {

// The permission bits a new file gets: 0666 less the process's mask, which
// can only be read by setting it; the programs never change it.
mode_t NewFileMode() {
  static const mode_t mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return 0666 & ~mask;
}

}  // namespace

MoveOutcome PathMoveFile(const char* from, const char* to, MovePlace* place) {
  char hostFrom[kPathMax], hostTo[kPathMax];
  struct stat source, target;
  // Mostly the file is there as written: the look itself tells.
  if (IsPlainHostPath(from) && lstat(from, &source) == 0) {
    std::memcpy(hostFrom, from, std::strlen(from) + 1);
  } else if (!ToHost(from, hostFrom)) {
    return MOVE_FAILED;
  } else if (lstat(hostFrom, &source) != 0) {
    NoteError(errno);
    return MOVE_FAILED;
  }
  int absent = 0;
  if (!NewPathToHost(to, hostTo, sizeof hostTo, &absent)) return MOVE_FAILED;
  // A link's target or a file with another name stays where it is: it is copied.
  if (!S_ISREG(source.st_mode) || source.st_nlink != 1) return MOVE_NEEDS_COPY;
  // An empty or hidden file is no file to place.
  if (source.st_size == 0) return MOVE_FAILED;
  if (LastName(hostFrom)[0] == '.') {
    NoteError(ENOENT);
    return MOVE_FAILED;
  }
  // What the known directory says is not there needs no look.
  bool replacing = !absent && lstat(hostTo, &target) == 0;
  if (replacing && target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
    Fail(EINVAL);  // moving a file onto itself would only lose track of it
    return MOVE_FAILED;
  }
  // Across file systems the rename itself fails, touching nothing.
  if (replacing && (!S_ISREG(target.st_mode) || target.st_uid != source.st_uid ||
                    target.st_gid != source.st_gid)) {
    return MOVE_NEEDS_COPY;
  }
  if (FaultCallFails(FAULT_RENAME_ACROSS)) return MOVE_NEEDS_COPY;
  if (SysRename(hostFrom, hostTo, false) != 0) return errno == EXDEV ? MOVE_NEEDS_COPY : MOVE_FAILED;
  // The file is in place whatever follows; a kill before these leaves it
  // with the mode and time it came with.
  mode_t mode = replacing ? target.st_mode & 07777 : NewFileMode();
  if ((source.st_mode & 07777) != mode) chmod(hostTo, mode);
  utimensat(AT_FDCWD, hostTo, nullptr, AT_SYMLINK_NOFOLLOW);
  CopyPath(place->host, hostTo);
  place->replaced = replacing;
  return MOVE_DONE;
}

int PathFinalTarget(const char* path, char* out, size_t size) {
  char host[kPathMax];
  if (!ToHost(path, host)) return 0;
  struct stat st;
  const char* target = host;
  char resolved[PATH_MAX];
  if (lstat(host, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (!realpath(host, resolved)) return Fail(errno);
    target = resolved;
  }
  if (std::strlen(target) >= size) return Fail(ENAMETOOLONG);
  std::strcpy(out, target);
  return 1;
}

int PathKeepAttributes(const char* to, const char* from) {
  char hostTo[kPathMax], hostFrom[kPathMax];
  if (!ToHost(to, hostTo) || !ToHost(from, hostFrom)) return 0;
  struct stat old, made;
  if (stat(hostFrom, &old) != 0 || stat(hostTo, &made) != 0) return Fail(errno);
  mode_t mode = old.st_mode & 07777;
  int kept = 1;
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      chown(hostTo, old.st_uid, old.st_gid) != 0) {
    NoteError(errno);
    kept = 0;
    // The owner may be ours now, but a group that stayed ours must not read
    // what only the old group could.
    if (chown(hostTo, static_cast<uid_t>(-1), old.st_gid) != 0 && made.st_gid != old.st_gid) {
      mode &= ~static_cast<mode_t>(070);
    }
  }
  if (chmod(hostTo, mode) != 0) return Fail(errno);
  return kept;
}

int PathReplace(const char* from, const char* to) {
  char hostFrom[kPathMax], hostTo[kPathMax];
  return ToHost(from, hostFrom) && ToHost(to, hostTo) && SysRename(hostFrom, hostTo, false) == 0;
}

int PathLink(const char* from, const char* to) {
  char hostFrom[kPathMax], hostTo[kPathMax];
  return ToHost(from, hostFrom) && ToNewHost(to, hostTo) && SysLink(hostFrom, hostTo) == 0;
}

int PathMakeDir(const char* path) {
  char host[kPathMax];
  if (!ToHost(path, host)) return 0;
  if (SysMkdir(host, 0777) == 0) return 1;
  // Something other than a directory in the way keeps EEXIST as the cause.
  struct stat st;
  return errno == EEXIST && stat(host, &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
int runLockHandle = -1;  // stays open while the run lock is held
}  // namespace

int PathLockForRun(const char* path) {
  PathUnlockRun();
  char host[kPathMax];
  if (!ToHost(path, host)) return 0;
  int fd = SysOpen(host, O_RDONLY, 0);
  if (fd < 0) return 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    NoteError(errno);
    SysClose(fd);
    return 0;
  }
  runLockHandle = fd;
  return 1;
}

void PathUnlockRun() {
  if (runLockHandle >= 0) SysClose(runLockHandle);
  runLockHandle = -1;
}

namespace {

// Why the open file h cannot be read as mode asks, 0 when it can: a directory
// opens for reading on Linux but is no file to read, and a received file must
// be a regular one. What the look saw goes into facts, when given.
int ReadRefusal(int h, FileMode mode, FileFacts* facts) {
  if (mode != FILE_READ && mode != FILE_READ_RECEIVED) return 0;
  struct stat st;
  if (fstat(h, &st) != 0) return errno;
  if (mode == FILE_READ_RECEIVED && !S_ISREG(st.st_mode)) return kErrorNotRegular;
  if (facts && S_ISREG(st.st_mode)) *facts = {static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtime)};
  return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

}  // namespace

int PathReplaceUnlocked(const char* path, const char* with, char* content, size_t size) {
  content[0] = '\0';
  char host[kPathMax], hostWith[kPathMax];
  if (!ToHost(path, host) || !ToHost(with, hostWith)) return -1;
  int fd = SysOpen(host, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
  if (fd < 0) return -1;
  int result = -1;
  struct stat opened, named;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    NoteError(errno);
    result = errno == EWOULDBLOCK ? 0 : -1;
  } else if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && lstat(host, &named) == 0 &&
             named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
    // Whoever replaces the file holds its lock, so it is still the one named;
    // the rename leaves no moment without a file of that name.
    long n = FileRead(fd, content, size - 1);
    content[n > 0 ? n : 0] = '\0';
    result = SysRename(hostWith, host, false) == 0 ? 1 : -1;
  }
  SysClose(fd);
  return result;
}

namespace {

// FileOpen of a path already on the host's terms; facts as ReadRefusal fills them.
int OpenHost(const char* host, FileMode mode, unsigned permissions, FileFacts* facts = nullptr) {
  int flags = O_RDONLY;
  switch (mode) {
    case FILE_READ: flags = O_RDONLY; break;
    // Without O_NONBLOCK the open of a FIFO would wait for a writer, as long
    // as whoever put it there likes.
    case FILE_READ_RECEIVED: flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK; break;
    case FILE_WRITE_TRUNC: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case FILE_WRITE_EXCL: flags = O_WRONLY | O_CREAT | O_EXCL; break;
    case FILE_APPEND: flags = O_WRONLY | O_CREAT | O_APPEND; break;
  }
  int h = SysOpen(host, flags, permissions);
  if (h < 0) {
    // O_NOFOLLOW meeting a symbolic link.
    if (mode == FILE_READ_RECEIVED && errno == ELOOP) NoteError(kErrorNotRegular);
    return -1;
  }
  int err = ReadRefusal(h, mode, facts);
  if (err != 0) {
    SysClose(h);
    return FailNone(err);
  }
  return h;
}

// path as the host path itself into host (kPathMax bytes); 0 when it does not fit.
int AsWritten(const char* path, char* host) {
  size_t length = std::strlen(path);
  if (length >= kPathMax) return Fail(ENAMETOOLONG);
  std::memcpy(host, path, length + 1);
  return 1;
}

}  // namespace

namespace {

int OpenPath(const char* path, FileMode mode, unsigned permissions, FileFacts* facts) {
  char host[kPathMax];
  // A file to read is mostly there as written: the open itself tells, and
  // only a name not found that way is looked up in other case.
  if ((mode == FILE_READ || mode == FILE_READ_RECEIVED) && IsPlainHostPath(path)) {
    int h = OpenHost(path, mode, permissions, facts);
    if (h != -1 || errno != ENOENT) return h;
  }
  bool creates = mode == FILE_WRITE_TRUNC || mode == FILE_WRITE_EXCL;
  if (!(creates ? ToNewHost(path, host) : ToHost(path, host))) return -1;
  return OpenHost(host, mode, permissions, facts);
}

}  // namespace

int FileOpen(const char* path, FileMode mode, unsigned permissions) {
  return OpenPath(path, mode, permissions, nullptr);
}

int FileOpenToRead(const char* path, FileMode mode, FileFacts* facts) {
  *facts = {-1, -1};
  if (mode != FILE_READ && mode != FILE_READ_RECEIVED) return FailNone(EINVAL);
  return OpenPath(path, mode, 0, facts);
}

int ExactFileOpen(const char* path, FileMode mode, unsigned permissions) {
  char host[kPathMax];
  return AsWritten(path, host) ? OpenHost(host, mode, permissions) : -1;
}

int ExactPathDelete(const char* path) {
  char host[kPathMax];
  return AsWritten(path, host) && SysUnlink(host) == 0;
}

int64_t FileSizeOf(int h) {
  struct stat st;
  if (fstat(h, &st) != 0) return FailNone(errno);
  return static_cast<int64_t>(st.st_size);
}

int FileOpenCopyTarget(const char* path, int source) {
  char host[kPathMax];
  if (!ToNewHost(path, host)) return -1;
  struct stat from, to;
  if (fstat(source, &from) != 0) return FailNone(errno);
  // Copying a file onto itself is a request that makes no sense.
  if (stat(host, &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino) return FailNone(EINVAL);
  int h = SysOpen(host, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  return h < 0 ? -1 : h;
}

int FileOpenUnnamed(const char* dir) {
  // An unnamed file is named through /proc; without it none is made at all.
  static const bool procThere = access("/proc/self/fd", X_OK) == 0;
  if (!procThere) return FailNone(EOPNOTSUPP);
  // Mostly the directory is there as written, and the open itself tells.
  int h = std::strchr(dir, '\\') ? -1 : SysOpen(dir, O_WRONLY | O_TMPFILE, 0666);
  char host[kPathMax];
  if (h < 0 && errno == ENOENT && ToHost(dir, host)) h = SysOpen(host, O_WRONLY | O_TMPFILE, 0666);
  return h < 0 ? -1 : h;
}

int ExactFileLinkUnnamed(int h, const char* to) {
  char host[kPathMax];
  return AsWritten(to, host) && SysLinkOpen(h, host) == 0;
}

int FileLinkUnnamed(int h, const char* to) {
  char host[kPathMax];
  return ToNewHost(to, host) && SysLinkOpen(h, host) == 0;
}

long FileRead(int h, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    long r = SysRead(h, p + done, n - done);
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

long FileReadSome(int h, void* buf, size_t n) { return SysRead(h, buf, n); }

long FileWrite(int h, const void* buf, size_t n) {
  const auto* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    long r = SysWrite(h, p + done, n - done);
    if (r < 0) return done > 0 ? static_cast<long>(done) : -1;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

long FileCopyRange(int from, int to, size_t n) {
  long r = SysCopyRange(from, to, n);
  return r < 0 ? -1 : r;
}

int FileSync(int h) { return SysFsync(h) == 0; }

int FileSyncData(int h) { return SysDataSync(h) == 0; }

namespace {

// The directory dir opened to be synced (a directory reads through no
// other handle); -1 when it cannot be.
int OpenDirectory(const char* dir) {
  char host[kPathMax];
  if (!ToHost(dir, host)) return -1;
  int fd = SysOpen(host, O_RDONLY | O_DIRECTORY, 0);
  return fd < 0 ? -1 : fd;
}

}  // namespace

int SyncFileSystems(const std::vector<std::string>& dirs) {
  std::vector<dev_t> synced;
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;
    int fd = OpenDirectory(dir.c_str());
    struct stat st{};
    if (fd == -1 && errno == ENOENT) continue;  // nothing was written there
    if (fd == -1) return 0;
    bool again = fstat(fd, &st) == 0 &&
                 std::find(synced.begin(), synced.end(), st.st_dev) != synced.end();
    int ok = again || SysSyncfs(fd) == 0;
    SysClose(fd);
    if (!ok) return 0;
    if (!again) synced.push_back(st.st_dev);
  }
  return 1;
}

int SyncDirectory(const char* dir) {
  int fd = OpenDirectory(dir);
  if (fd == -1) return 0;
  int ok = SysDataSync(fd) == 0;
  SysClose(fd);
  return ok;
}

int FileTruncate(int h, int64_t length) { return SysFtruncate(h, length) == 0; }

int FileLockWait(int h) {
  while (flock(h, LOCK_EX) != 0) {
    if (errno != EINTR) return Fail(errno);
  }
  return 1;
}

int FileClose(int h) { return h < 0 ? Fail(EBADF) : SysClose(h) == 0; }
