// sysio: the internal seam of platform/ between its functions and Linux.
// Every system call that writes, creates, renames or deletes goes through one of
// these, so that a test can later make any single one of them fail. Internal to
// platform/*.cpp; the rest of Zovek never includes it.
#pragma once

#include <cstddef>

#include "platform/platform.h"

// Each returns what the system call returns (-1 with errno set on failure) and
// retries an interrupted call itself.
int SysOpen(const char* path, int flags, unsigned mode);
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
int SysClose(int fd);
long SysCopyRange(int from, int to, size_t n);

// The fault hook of the tests (faulthook.cpp; off unless ZOVEK_KILL_AFTER or
// ZOVEK_FAIL_AT is set), asked around every call above but SysClose and an
// open for reading. FaultBefore: 1 when this call must fail (errno ENOSPC, the
// call not made). FaultAfter: kills the process when this was the call to die after.
int FaultBefore();
void FaultAfter();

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
// lookups where the name is new to a large directory.
int NewPathToHost(const char* path, char* out, size_t outSize);

// PathToHost into a buffer of kPathMax bytes; on failure logs nothing and
// returns 0 (the path does not fit).
inline int ToHost(const char* path, char* host) { return PathToHost(path, host, kPathMax); }
inline int ToNewHost(const char* path, char* host) { return NewPathToHost(path, host, kPathMax); }
