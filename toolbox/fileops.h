// File operations of the Toolbox: size test, copy and move (a rename where one
// can do it, else a copy then a delete), the CRC-32 of a file, the block-wise
// line reader for low-level handles, and a directory's path as it is on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "toolbox/log.h"

// A file left empty that long was no file still being written: a power loss
// left it, linked before its data reached the disk.
constexpr int kLeftEmptySeconds = 60;
// Size of an ordinary file, -1 when there is none.
long FileSize(const char* path);
// Opens a file someone else put there as FILE_READ_RECEIVED (no symbolic
// link, FIFO, device or directory) when it is a file FileSize counts (not
// hidden), and tells its size and time as the open found them: the handle,
// or -1 (the cause in LastErrorText when an open was tried).
int OpenReceivedFile(const char* path, FileFacts* facts);

// How CopyFile treats its files, or-ed into its mode.
constexpr int COPY_MOVE = 1;      // the source is deleted after a complete copy
constexpr int COPY_RECEIVED = 2;  // the source is opened as FILE_READ_RECEIVED
constexpr int COPY_SYNC = 4;      // the copy's data is synced before it counts as made
// Copies source to destination (created or truncated) as mode says. 0 for an empty or missing source, a copy onto the same file
// (nothing touched) or a failed transfer (the partial destination is removed,
// the source is never deleted).
int CopyFile(const char* source, const char* destination, int mode);
// Copies source to destination so that no one ever sees the copy in part: it
// is written unnamed in destination's directory (or, where the file system
// has no unnamed files, under a name there starting with '.'), synced, and
// given its name once whole. 1, or 0 for an empty or missing source, a
// failed transfer or a destination that exists (nothing left behind; the
// destination untouched).
int CopyFileWhole(const char* source, const char* destination);
// Moves source to destination: with one rename where PathMoveFile can, else
// as CopyFile with COPY_MOVE and mode (the copy synced before the source is
// deleted). 0 for an empty or missing source or a move onto the same file
// (nothing touched) or a failed move (the source stays). After a move, place
// (when given) tells where the file is on disk and whether it replaced an
// ordinary file.
int MoveFile(const char* source, const char* destination, int mode = 0, MovePlace* place = nullptr);
// Writes text into temp, synced, and renames it over path, so that path is
// never seen half written. 1, or 0 with an ERROR line (path as it was, temp
// removed).
int ReplaceFileWith(Log* log, const char* path, const char* temp, const std::string& text);
// Appends the whole file at path to *bytes. 1 when it was read to its end;
// 0 when it cannot be opened or read (the cause in LastErrorText) or holds
// more than about max bytes (it is read in blocks up to max).
int ReadWholeFile(const char* path, std::string* bytes, size_t max);
// Reads what fits of the file open as h into text (size bytes, terminated)
// and closes h: the bytes read, or -1 when h is -1 or the read fails (text ""
// then).
long ReadFileHead(int h, char* text, size_t size);
// A walk through the entry lines of a record's text, passing over blank
// lines and comments (';' first). After each NextEntryLine that found one,
// line holds it without its line end, number its line number (from 1), and
// cut tells that it has no line end: the last one, which a crash may have cut
// off while it was appended.
struct EntryLines {
  size_t at = 0;
  long number = 0;
  std::string line;
  bool cut = false;
};
bool NextEntryLine(const std::string& text, EntryLines* walk);
// A record that grows by appended lines, each with one write, so that a crash
// cuts off at most the last one. OpenForAppend: the handle, or -1 with an
// ERROR line. AppendWhole writes n bytes of text to *handle (nothing when it
// is -1); a failed write is logged and closes it (*handle -1), so that what
// it wrote of the line stays the last. CloseAppended syncs and closes an open
// *handle (an ERROR line when that fails) and sets it to -1.
int OpenForAppend(Log* log, const char* path);
void AppendWhole(Log* log, int* handle, const char* path, const char* text, size_t n);
void CloseAppended(Log* log, int* handle, const char* path);
// Standard CRC-32 (IEEE 802.3) of the whole file (opened as FILE_READ_RECEIVED
// when received is set), 0x0BADF00D when it cannot be opened; a read error
// ends the computation as at end of file.
uint32_t FileCrc32(const char* path, bool received = false);
// The same of what is left to read of the open handle h (all of a new one).
// size: the bytes its open saw of a regular file (FileFacts), so that a read
// that brings the last of them and no more ends it; -1 reads to the end.
// With readFailed, *readFailed tells whether a read failed (the CRC is then
// of the part read).
uint32_t HandleCrc32(int h, int64_t size, int* readFailed = nullptr);
// CRC-32 of a buffer, continuing from crc (start with 0).
uint32_t Crc32Update(uint32_t crc, const void* data, size_t n);
// The lines of an open handle, read in blocks (a request of megabytes costs a
// few hundred reads, not one per byte). The caller sets h and closes it.
struct LineReader {
  int h = -1;
  size_t pos = 0;
  size_t len = 0;
  bool failed = false;  // a read failed: the lines end there as at the end
  char buf[16384];
};
// Reads one line from reader into buf (at most max bytes, buf holds max + 1):
// it ends at CR or LF (consumed, not stored). Returns the bytes stored.
// When atEnd is given it is set to 1 once the handle reached its end (no
// further line follows), else 0. REQUIRES: max >= 0.
int ReadBufferedLine(LineReader* reader, char* buf, int max, int* atEnd);
// Reads the next line of text file f into buf (at most max bytes, buf holds
// max + 1); the rest of a longer line is read and dropped, never taken as a
// line of its own. 1 when a line (possibly empty) was read, 0 at the end or
// on a read error (TextFailed(f) tells which). REQUIRES: max >= 1.
int ReadTextLineCut(TextFile* f, char* buf, size_t max);
// path as it is on disk (PathToHost) into host (kPathMax bytes), without
// trailing slashes; 0 when it is empty or does not fit.
int HostDirectory(const char* path, char* host);
