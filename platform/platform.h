// platform: the only code of Zovek that talks to Linux.
// It owns the DOS view of the file system (backslashes, names matched without
// regard to case, renames that never replace), DOS text files, directory search,
// the clock, the environment, child processes and signals. Every result is 1 for
// success and 0 for failure (or -1 for a size); errno never leaves this layer:
// the cause of a failure is told by LastErrorText.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Linux limits of a whole path and of one file name, terminating zero included.
constexpr size_t kPathMax = 4096;
constexpr size_t kNameMax = 256;

// ---------------------------------------------------------------- the cause of a failure
// Why the most recent failed call of the functions below failed, as the
// system's short text ("Permission denied", "No space left on device",
// "Input/output error", ...); a failure without a system error gets a fitting
// text as well (a path too long for its buffer: "File name too long"). Every
// failing call sets it, so it is asked right after the failure it explains; a
// successful call may change it too (a fallback it took). "" while no call has
// failed.
const char* LastErrorText();
// The cause kept now, and its return after a call made only to look (whose
// own failure is no news): the cause told is the one of the real failure.
int SavedLastError();
void RestoreLastError(int saved);
// 1 when the cause kept now is a failure of this system's own side rather
// than of what the call was given: no room (disk or quota full, file too
// large), no rights (also a read-only file system), an I/O error, no handles
// or memory, or a file or directory of ours that is missing. 0 for every
// other cause (a received file that is a link or no regular file, ...).
int LastErrorIsLocal();

// ---------------------------------------------------------------- paths
// Every path that a function below takes is a text as the Parts hold it: a DOS
// path (C:\FILES\X.ZIP, '\' becomes '/', "C:" stays an ordinary name) or a POSIX
// path. Each component that does not exist in the case written is looked up in
// its directory ignoring ASCII case; a file that is created takes an existing
// entry of the same name in other case, else the name as written.

// Resolves path to the Linux path that exists (or would be created) on disk.
// Returns 1 and fills out (outSize bytes), 0 when it does not fit.
int PathToHost(const char* path, char* out, size_t outSize);
// name with its ASCII letters in upper case: the one spelling under which
// names (and area tags) that differ only in case are kept together.
std::string UpperName(const char* name);

// ---------------------------------------------------------------- files
// Size of an ordinary, non-hidden file, or -1 when there is none (directories,
// special files and names starting with '.' count as none).
int64_t PathFileSize(const char* path);
// 1 when both paths name the same existing file (same device and inode).
int PathSameFile(const char* a, const char* b);
// What path names: nothing (or what cannot be looked at), a directory, an
// ordinary file, or something else (a device, a socket, ...).
enum PathKind { PATH_MISSING, PATH_DIRECTORY, PATH_FILE, PATH_OTHER };
PathKind PathKindOf(const char* path);
// 1 when this process may write the file or directory at path (a directory:
// also enter it) or, for PathReadable, read it; 0 otherwise (the cause in
// LastErrorText).
int PathWritable(const char* path);
int PathReadable(const char* path);
// The modification time (seconds since 1970) of an existing file or directory,
// -1 when there is none.
int64_t PathModifiedTime(const char* path);
// Removes the file at path; 1 when it was removed, 0 otherwise.
int PathDelete(const char* path);
// What a directory lets this process remove, looked at once for all of its
// entries: the caller keeps it while the directory's rights cannot change
// (the inbound during a run). Start it as {}; a path of another directory
// than the one kept makes it look again.
struct RemovalRights {
  char dir[kPathMax];  // the directory as the paths write it, "" before the first look
  int refusal;         // why no entry may be removed, 0 when they may
  int ownOnly;         // a sticky directory of another owner: only our own entries
};
// 1 when this process may remove the entry at path (as far as the system can
// tell before trying: its directory writable and searchable, the file system
// not read-only, a sticky directory's rule kept); 1 as well when there is no
// such entry. 0 with the cause otherwise. The directory is looked at only
// when rights hold another one; the entry only when the directory's rights
// alone do not tell.
int PathMayDelete(const char* path, RemovalRights* rights);
// Renames from to `to`; 1/0. Never replaces: fails when `to` exists (in any case).
int PathRename(const char* from, const char* to);
// Moves the ordinary file `from` to `to` with one rename, replacing a file
// there, and leaves it as a copy would: the mode of the file it replaces (else
// the mode a new file gets) and the time of the move. MOVE_DONE; MOVE_FAILED
// (nothing moved; also when both name the same file, or the source is empty
// or hidden, a file PathFileSize would not count); MOVE_NEEDS_COPY when no
// rename can do it (nothing touched): across file systems, a source that is
// no plain file or has a second name, or a file to replace that is no plain
// file or has another owner.
enum MoveOutcome { MOVE_DONE, MOVE_FAILED, MOVE_NEEDS_COPY };
// Where a move put its file: the Linux path it has on disk ("" when it
// cannot be told), and 1 in replaced when it took the place of an ordinary file.
struct MovePlace {
  char host[kPathMax];
  int replaced;
};
// place is filled when the move is done (MOVE_DONE).
MoveOutcome PathMoveFile(const char* from, const char* to, MovePlace* place);
// The file a path names at last: path itself, or, when it is a symbolic link
// (of links), the file it leads to, into out (size bytes). 1/0.
int PathFinalTarget(const char* path, char* out, size_t size);
// Gives the file `to` the permission bits and, where this process may set
// them, the owner and group of the file `from`; never leaves `to` more open
// than `from`: a group that cannot be kept gets no rights. 1 when all was
// kept, 0 otherwise (`to` then as closed as it could be made).
int PathKeepAttributes(const char* to, const char* from);
// Atomically replaces `to` by `from` (for files written whole under a new
// name: the configuration and the duplicate database); 1/0.
int PathReplace(const char* from, const char* to);
// Creates a hard link `to` for `from`; 1/0, fails when `to` exists. Used for
// files that must appear whole or not at all (written under a temporary name).
int PathLink(const char* from, const char* to);
// Creates the directory path (its parent must exist); 1 when it was created or
// already is a directory, 0 otherwise.
int PathMakeDir(const char* path);
// The run lock: an advisory lock on one file, held until PathUnlockRun or the
// end of the process (also when it is killed). PathLockForRun takes it on path
// (ending one held before): 1 when taken, 0 when another process holds it or
// the file cannot be opened.
int PathLockForRun(const char* path);
void PathUnlockRun();
// Puts the file `with` in the place of the regular file at path when no
// process holds the run lock of that one: the lock is won first and the name
// checked to be still that file, so that of several processes that try at
// once only one replaces it, and never a file that replaced it meanwhile. Its
// first bytes (up to size - 1) go into content. 1 when it was replaced, 0 when
// a process holds its lock, -1 when it is gone, was replaced, is no regular
// file or the rename failed.
int PathReplaceUnlocked(const char* path, const char* with, char* content, size_t size);

// Low-level handles: -1 is no handle.
enum FileMode { FILE_READ, FILE_READ_RECEIVED, FILE_WRITE_TRUNC, FILE_WRITE_EXCL, FILE_APPEND };
// Opens the file at path: FILE_WRITE_TRUNC creates or empties it,
// FILE_WRITE_EXCL creates it and fails when it exists, FILE_APPEND creates it
// when missing and writes at its end. The handle, or -1 (also for a directory).
// FILE_READ_RECEIVED is the read of a file someone else put there (the
// inbound): the last name is never followed as a symbolic link, the open never
// waits (a FIFO), and anything but a regular file is refused ("Not a regular
// file"). A created file gets `permissions` (less the umask).
int FileOpen(const char* path, FileMode mode, unsigned permissions = 0666);
// What the open of a file to read saw of it, so that no further look is needed.
struct FileFacts {
  int64_t size;
  int64_t modified;  // seconds since 1970 (NowSeconds) of the last change of its content
};
// FileOpen of a file to read (FILE_READ or FILE_READ_RECEIVED) that also
// tells its size and time as the open found them (-1 for both when it is no
// regular file, such as a FIFO that FILE_READ opens).
int FileOpenToRead(const char* path, FileMode mode, FileFacts* facts);
// Size of the file open as h, -1 when it cannot be told.
int64_t FileSizeOf(int h);
// Bytes read or written, -1 on error; a short count only at end of file / on error.
long FileRead(int h, void* buf, size_t n);
// One read of at most n bytes: what the system has at once, which for an
// ordinary file is all of it up to its end; 0 at the end, -1 on error. Spares
// the read that FileRead makes to find the end after a short count.
long FileReadSome(int h, void* buf, size_t n);
long FileWrite(int h, const void* buf, size_t n);
// Opens path for a copy from the open handle source like FILE_WRITE_TRUNC, but
// refuses (-1, nothing touched) when path is the very file of source, through
// whatever name, link or case: opening it would empty what is to be copied.
int FileOpenCopyTarget(const char* path, int source);
// Lets the kernel copy up to n bytes from one handle to the other; returns bytes
// copied, 0 at end, -1 when this pair of files cannot be copied that way.
long FileCopyRange(int from, int to, size_t n);
// 1 when what was written through h reached the disk.
int FileSync(int h);
// FileSync of the data alone (and the size that reads it), not the times.
int FileSyncData(int h);
// Makes what was written to the file systems that hold the directories dirs
// reach the disk, with one sync of each file system (one named by several
// of them synced once): for many files written in a row, far cheaper than a
// sync of each. A directory that is not there (or "") holds nothing to sync.
// 1, or 0 when a directory cannot be opened or a sync failed.
int SyncFileSystems(const std::vector<std::string>& dirs);
// Makes the entries of the directory dir reach the disk (a name linked into
// it), on file systems that keep a new name only once its directory is
// synced. 1/0.
int SyncDirectory(const char* dir);
// Cuts the file of h to length bytes; 1/0.
int FileTruncate(int h, int64_t length);
// Waits until this process holds the exclusive advisory lock of the file of
// h (held by others for a few calls only), which the close of h ends. 1/0.
int FileLockWait(int h);
// Closes h; 1 when the close succeeded (a failed close can mean lost writes).
int FileClose(int h);
// An unnamed file in the directory dir, open for writing, that no one sees until
// FileLinkUnnamed names it: the handle, or -1 when it cannot be made (also when
// the file system has no unnamed files; the caller then writes under a
// temporary name). Closing it without a name leaves nothing behind.
int FileOpenUnnamed(const char* dir);
// Gives the unnamed file h (from FileOpenUnnamed, still open) the name `to`;
// 1/0, fails when `to` exists (in any case).
int FileLinkUnnamed(int h, const char* to);

// ---------------------------------------------------------------- names as written
// For the files of Linux programs that name them in one case and look for
// them only so (the mailer's flow files and busy flags): path is a Linux path
// taken as written, no name looked up in another case, so that a new name
// costs no read of its directory. As FileOpen and PathDelete otherwise.
int ExactFileOpen(const char* path, FileMode mode, unsigned permissions = 0666);
int ExactPathDelete(const char* path);
int ExactFileLinkUnnamed(int h, const char* to);

// ---------------------------------------------------------------- text files
// DOS text streams: every '\n' written becomes CR LF on disk; a line read ends
// at CR LF, LF or end of file; a Ctrl-Z byte ends the file.
struct TextFile;
// mode "r" (read), "rr" (read a received file: FILE_READ_RECEIVED), "w"
// (create or empty), "a" (append, created when missing), "al" (as "a", for a
// Linux text file: '\n' written stays LF), "x" (create, fails when the file
// exists). A created file gets `permissions` less the umask.
// None on failure.
TextFile* TextOpen(const char* path, const char* mode, unsigned permissions = 0666);
// Reads the next line without its line end into buf: at most max bytes, buf holds
// max + 1. A longer line is returned in pieces, the rest with the next calls.
// 1 when a line (possibly empty) was read, 0 at end of file or on error.
int TextReadLine(TextFile* f, char* buf, size_t max);
// 1 when a read or a write on f failed (a read error ends the lines as the end
// of the file does: asked after the last line, it tells a damaged read from a
// complete file), 0 otherwise.
int TextFailed(const TextFile* f);
// Size and time of the file that f reads as its open found them; -1 for
// both when f writes, reads no regular file (or is none). A regular file's
// text ends once that many bytes are read and no more came at once.
FileFacts TextOpenedFacts(const TextFile* f);
// Writes text, turning '\n' into CR LF (but in mode "al"). 1 when all was written (buffered).
int TextWrite(TextFile* f, const char* text);
int TextPrintf(TextFile* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Appends to *out what printf would write for fmt and args, of any length;
// 0 (nothing appended) when fmt cannot be written. The one formatter of the
// texts that are made as strings.
int AppendFormatted(std::string* out, const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));
// 1 when everything written so far reached the kernel (and, for TextSync, the disk).
int TextFlush(TextFile* f);
int TextSync(TextFile* f);
// Closes and frees; 1 when every write succeeded and the close too.
int TextClose(TextFile* f);

// ---------------------------------------------------------------- plain or gzip-compressed files
// A file read once from its start to its end, in blocks, unpacked on the way
// when it is gzip-compressed (told by its first two bytes, whatever its name):
// a log rotated as it is or compressed reads the same. Never written.
struct UnpackedFile;
// None when the file cannot be opened (the cause in LastErrorText).
UnpackedFile* UnpackedOpen(const char* path);
// Up to size bytes of the file's (unpacked) text into buf: their number, 0 at
// the end, -1 when a read fails or the compressed data are damaged or cut
// short (the cause in LastErrorText; the bytes before it were given).
long UnpackedRead(UnpackedFile* f, char* buf, size_t size);
// The bytes of the file on disk read so far, for saying where a read stopped.
int64_t UnpackedOffset(const UnpackedFile* f);
void UnpackedClose(UnpackedFile* f);

// ---------------------------------------------------------------- directory search
// Ordinary, non-hidden files of one directory whose names match a DOS pattern
// ("*.TIC", "*.*" matches every name, also one without a dot), ignoring case,
// in the order the directory lists them.
struct DirScan;
struct FoundFile {
  char name[kNameMax];
  int64_t size;
  int64_t modified;  // seconds since 1970 (NowSeconds) of the last change of its content
};
// 1 when name matches the DOS pattern as the search takes it: '*' and '?',
// ASCII case ignored, and a pattern that ends in ".*" also matches the name
// without any extension ("*.*" matches every name, "README.*" README).
int MatchDosPattern(const char* pattern, const char* name);
// pattern is a directory joined with a DOS wildcard name. None when the
// directory cannot be read.
DirScan* DirOpen(const char* pattern);
int DirNext(DirScan* scan, FoundFile* found);  // 1 with a match, 0 at the end (or none)
// The next non-hidden name that matches, of whatever the entry is, into name
// (kNameMax bytes), asking nothing of the entry: a name costs no stat. 1, 0
// at the end (or none). Either this or DirNext for one scan.
int DirNextName(DirScan* scan, char* name);
void DirClose(DirScan* scan);                  // frees the scan; accepts none
// The names of the subdirectories of one directory that match a DOS
// pattern as DirOpen takes it (hidden ones and symbolic links left out), in
// the order the directory lists them; none when it cannot be read.
std::vector<std::string> DirSubdirectories(const char* pattern);
// Modification stamp of a directory (changes whenever an entry is added or
// removed), 0 when it cannot be read.
int64_t DirStamp(const char* dir);

// ---------------------------------------------------------------- watching a directory
// The changes of a directory's entries as the kernel tells them (inotify),
// for one that keeps what it knows of a directory while only its own changes
// come: telling them costs one read, where a look at the directory costs a
// stat or a whole listing.
struct DirChange {
  bool added;        // created or moved in; else removed or moved away
  std::string name;  // the entry's name
};
// Starts watching dir (a path as above): a handle, or -1 where it cannot be
// watched (the caller then compares DirStamp).
int DirWatchOpen(const char* dir);
// The changes since the open or the previous call, in order, into changes;
// 1, or 0 when they cannot all be told (notices lost, the directory itself
// moved or deleted): what is known of it is to be looked up again, with a
// new watch.
int DirWatchChanges(int watch, std::vector<DirChange>* changes);
void DirWatchClose(int watch);

// ---------------------------------------------------------------- current directory
// The Linux path of the current directory into buf (size bytes); 0 when it
// does not fit or cannot be read.
int GetCurrentDir(char* buf, size_t size);
// Makes path (as above) the current directory; 1/0.
int SetCurrentDir(const char* path);

// ---------------------------------------------------------------- clock and environment
// Seconds since 1970-01-01 00:00 UTC.
int64_t NowSeconds();
// Milliseconds of a clock that only moves forward (not the time of day), for
// measuring how long something lasted.
int64_t MonotonicMillis();
// Waits about this many milliseconds (at least, unless a signal ends it early).
void SleepMillis(int milliseconds);
struct LocalDate {
  int year, month, day;      // full year, 1..12, 1..31
  int hour, minute, second;
};
// The local date and time of a NowSeconds value into out.
void LocalTimeOf(int64_t seconds, LocalDate* out);
// The value of an environment variable, or none.
const char* GetEnv(const char* name);
// The number of this process.
long ProcessNumber();

// ---------------------------------------------------------------- processes and signals
// Runs a program found on PATH with the given arguments (argv[0] is the name,
// the list ends with none), without a shell, and waits for it. The child works
// in the directory dir (a path as above; none: the current one), this process
// stays where it is. Returns its exit status, or -1 when it could not be
// started (also when dir cannot be entered).
int RunProgram(const char* const argv[], const char* dir);
// How a child program of RunProgramEnd ended: not started (the cause in
// LastErrorText), with its exit status, or by a signal.
struct ProgramEnd {
  int started;  // 0: it could not be started (not found, dir not entered, ...)
  int status;   // its exit status when it exited (-1 when it could not be waited for)
  int signal;   // the signal that ended it, 0 when it exited
};
// RunProgram that tells an exit status from a signal.
ProgramEnd RunProgramEnd(const char* const argv[], const char* dir);
// RunProgram with a time limit for the child and every process it starts,
// however they detach (a session of their own, a double fork): the child
// leads a process group of its own, and while it runs this process is their
// subreaper. Whatever still runs after `seconds`, the child or what it left
// when it ended, is killed (SIGKILL), the child with its whole group, and
// *killed set to 1 (else 0). The child's exit status as RunProgram returns
// it (128 + 9 for a killed child), or -1 when it could not be started.
int RunProgramWithin(const char* const argv[], const char* dir, int seconds, int* killed);
// 1 when a program of this name would be found on PATH by RunProgram (an
// executable ordinary file in one of its directories; a name with '/' is
// taken as a path).
int ProgramOnPath(const char* name);
// The id of this process.
long ProcessId();
// 1 while a process of that id exists on this system (also one of another
// user), 0 when there is none.
int ProcessExists(long pid);
// Path of the running executable; 1/0.
int SelfExecutablePath(char* buf, size_t size);
// From here on SIGTERM and SIGABRT are ignored.
void IgnoreTerminateSignals();
// From here on SIGINT (and SIGQUIT, SIGHUP) are ignored.
void IgnoreInterruptSignals();
// From here on SIGINT, SIGTERM and SIGHUP (each one the program was not
// started with ignored) only ask for a stop, which the run takes at its next
// safe point; StopRequested tells which came first.
void CatchStopSignals();
// The signal number of the first stop asked for, 0 while none was.
int StopRequested();
// "SIGINT", "SIGTERM" or "SIGHUP" ("a signal" for any other).
const char* StopSignalName(int sig);
// Ends the program as the signal would have, once the run has cleaned up:
// whoever started it sees it end by sig (a shell's $? is 128 + sig).
[[noreturn]] void EndBySignal(int sig);
// From here on a write beyond the file-size limit (ulimit -f) fails as any
// write does (EFBIG) instead of ending the program with SIGXFSZ. Every program
// calls it first: killed there, a run would leave a cut copy behind and die
// again on the same file every time.
void IgnoreFileSizeSignal();
