// sysio: the internal seam of platform/ between its functions and Linux.
// Every system call that opens, reads, writes, creates, renames or deletes
// goes through one of these, so that a test can make any single one of them
// fail; and each failure is kept as the cause LastErrorText tells. Internal to
// platform/*.cpp (and the tests of the fault hook); the rest of Zovek never
// includes it.
#pragma once

#include <cstddef>

#include "platform/platform.h"

// Each returns what the system call returns (-1 with errno set on failure),
// retries an interrupted call itself and keeps the errno of a failure for
// LastErrorText.
int SysOpen(const char* path, int flags, unsigned mode);
long SysRead(int fd, void* buf, size_t n);
long SysWrite(int fd, const void* buf, size_t n);
// noReplace: fails with EEXIST when `to` exists (EINVAL / ENOSYS when the file
// system cannot promise that).
int SysRename(const char* from, const char* to, bool noReplace);
int SysLink(const char* from, const char* to);
// Links the open file fd (made with O_TMPFILE) to `to`, through /proc/self/fd.
int SysLinkOpen(int fd, const char* to);
int SysUnlink(const char* path);
int SysMkdir(const char* path, unsigned mode);
int SysFsync(int fd);
// fdatasync, and syncfs of the file system of fd: the syncs that keep the
// forwards across a power loss (skipped, as made, with ZOVEK_SKIP_SYNCS).
int SysDataSync(int fd);
int SysSyncfs(int fd);
int SysFtruncate(int fd, int64_t length);
int SysClose(int fd);
long SysCopyRange(int from, int to, size_t n);

// Keep err as the cause of the platform call failing now (LastErrorText), for
// the failures that do not come from a call above. Fail returns 0 (failure),
// FailNone -1 (no handle, no size).
void NoteError(int err);
// A cause of our own beside the system's error numbers: a received file that
// is a symbolic link, FIFO, device or directory.
constexpr int kErrorNotRegular = -2;
// Causes of an unpacked read (UnpackedRead): compressed data that are no
// valid gzip data, or that end before their stream does.
constexpr int kErrorDamagedData = -3;
constexpr int kErrorCutData = -4;
int Fail(int err);
int FailNone(int err);

// The fault hook of the tests (faulthook.cpp; off unless ZOVEK_KILL_AFTER,
// ZOVEK_FAIL_AT or ZOVEK_FAIL_CALL is set). FaultBefore and FaultAfter are
// asked around every call above but SysRead, SysClose and an open for reading.
// FaultBefore: 1 when this call must fail (errno ENOSPC, the call not made).
// FaultAfter: kills the process when this was the call to die after.
int FaultBefore();
void FaultAfter();
// The calls ZOVEK_FAIL_CALL names, each where its failure is realistic: a read,
// and the calls whose failure makes the caller fall back to another way.
enum FaultCall {
  FAULT_READ,              // read of a file (EIO)
  FAULT_COPY_RANGE,        // copy_file_range (EXDEV)
  FAULT_TMPFILE,           // open with O_TMPFILE (EOPNOTSUPP)
  FAULT_LINK_HANDLE,       // linkat of a handle with AT_EMPTY_PATH (ENOENT)
  FAULT_RENAME_NOREPLACE,  // renameat2 with RENAME_NOREPLACE (EINVAL)
  FAULT_RENAME_ACROSS,     // the rename that places a file (EXDEV)
  FAULT_WATCH,             // inotify_init1, a system without change notices (EMFILE)
};
// What a power loss would keep (ZOVEK_POWER_LOSS): told after an open that
// may write, before a write (or copy) through fd, after a sync of fd (-1: of
// every file, syncfs) and after a truncation.
void FaultOpened(int fd, int flags);
void FaultWriting(int fd);
void FaultSynced(int fd);
void FaultTruncated(int fd, int64_t length);
// 1 when ZOVEK_SKIP_SYNCS asks SysDataSync and SysSyncfs not to sync.
int FaultSkipsSync();
// 1 when this call of that kind must fail: errno is set to the kind's error
// and the caller does not make the call. Never counts for FaultBefore.
int FaultCallFails(FaultCall call);
// For the tests only: reads the hook's environment again and counts anew, so
// that one test process can turn the hook on and off.
void FaultHookReload();

// Case-insensitive lookup (ASCII) of name, which the caller found missing as
// written, in the host directory dir ("" is the current directory). 1 and the
// name as it is on disk in found (kNameMax bytes) when an entry matches; when
// several do, the lowest in byte order, so the choice does not depend on the
// order of the directory. 0 when none does.
int FindNameIgnoringCase(const char* dir, const char* name, char* found);

// c in ASCII lower case; every other byte as it is.
char LowerAscii(char c);
// 1 when a and b are equal ignoring ASCII case.
int SameNameIgnoringCase(const char* a, const char* b);

// PathToHost for a file about to be created: the same result, found with fewer
// lookups where the name is new to a known directory. *surelyAbsent (when
// given) is 1 when the directory's knowledge told that no entry has the name
// in any case, 0 when it was looked up.
int NewPathToHost(const char* path, char* out, size_t outSize, int* surelyAbsent = nullptr);

// PathToHost into a buffer of kPathMax bytes; on failure logs nothing and
// returns 0 (the path does not fit).
inline int ToHost(const char* path, char* host) { return PathToHost(path, host, kPathMax); }
inline int ToNewHost(const char* path, char* host) { return NewPathToHost(path, host, kPathMax); }
