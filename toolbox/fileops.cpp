// File operations of the Toolbox over the platform's handles: the size test,
// copy and move, the CRC-32 of a file, and the byte-wise line reader.
#include "toolbox/fileops.h"

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

constexpr size_t kCrcBlock = 256 * 1024;
constexpr size_t kCopyBlock = 24576;

// Copies the rest of `remaining` bytes through a buffer; returns what is left.
int64_t CopyByBuffer(int from, int to, int64_t remaining) {
  unsigned char buf[kCopyBlock];
  while (remaining > 0) {
    size_t n = remaining < static_cast<int64_t>(kCopyBlock) ? static_cast<size_t>(remaining)
                                                            : kCopyBlock;
    if (FileRead(from, buf, n) != static_cast<long>(n)) break;
    if (FileWrite(to, buf, n) != static_cast<long>(n)) break;
    remaining -= static_cast<int64_t>(n);
  }
  return remaining;
}

// Lets the kernel move the bytes; falls back to the buffer when it cannot.
// Returns the bytes of `remaining` that were not copied.
int64_t CopyBytes(int from, int to, int64_t remaining) {
  while (remaining > 0) {
    long n = FileCopyRange(from, to, static_cast<size_t>(remaining));
    if (n < 0) return CopyByBuffer(from, to, remaining);
    if (n == 0) break;  // the source became shorter than it was measured
    remaining -= n;
  }
  return remaining;
}

}  // namespace

long FileSize(const char* path) { return static_cast<long>(PathFileSize(path)); }

int OpenReceivedFile(const char* path, FileFacts* facts) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  // A hidden name is no file here, as for FileSize.
  if (name[0] == '.') {
    *facts = {-1, -1};
    return -1;
  }
  return FileOpenToRead(path, FILE_READ_RECEIVED, facts);
}

int CopyFile(const char* source, const char* destination, int mode) {
  int64_t size = PathFileSize(source);
  if (size <= 0) return 0;
  int from = FileOpen(source, (mode & COPY_RECEIVED) ? FILE_READ_RECEIVED : FILE_READ);
  if (from < 0) return 0;
  int to = FileOpenCopyTarget(destination, from);
  if (to < 0) {
    FileClose(from);
    return 0;
  }
  bool complete = CopyBytes(from, to, size) == 0;
  // A move deletes the only other copy: the new one must be on disk first.
  if (complete && (mode & COPY_MOVE)) complete = FileSync(to) == 1;
  if (complete && (mode & COPY_SYNC) && !(mode & COPY_MOVE)) complete = FileSyncData(to) == 1;
  // A failed close can mean lost writes, so it fails the copy too.
  if (FileClose(to) != 1) complete = false;
  FileClose(from);
  if (!complete) {
    // A cut copy must not be offered as the file; the source is untouched.
    PathDelete(destination);
    return 0;
  }
  if (mode & COPY_MOVE) PathDelete(source);  // a failed delete is not noticed: the copy is whole
  return 1;
}

int CopyFileWhole(const char* source, const char* destination) {
  std::string dir = DirectoryOf(destination);
  int64_t size = PathFileSize(source);
  if (size <= 0) return 0;
  int h = FileOpenUnnamed(dir.c_str());
  if (h < 0) {
    // A name the mailer passes over, of this process alone.
    const char* slash = std::strrchr(destination, '/');
    std::string temp = dir + "/." + (slash ? slash + 1 : destination) + "." + std::to_string(ProcessId());
    int copied = CopyFile(source, temp.c_str(), COPY_SYNC);
    int linked = copied && PathLink(temp.c_str(), destination);
    int cause = SavedLastError();
    if (copied) PathDelete(temp.c_str());
    RestoreLastError(cause);
    return linked;
  }
  int from = FileOpen(source, FILE_READ);
  bool complete = from >= 0 && CopyBytes(from, h, size) == 0 && FileSync(h) == 1 &&
                  FileLinkUnnamed(h, destination) == 1;
  int cause = SavedLastError();
  if (from >= 0) FileClose(from);
  // Closed without a name, the copy leaves nothing behind.
  if (FileClose(h) != 1 && complete) {
    cause = SavedLastError();
    PathDelete(destination);
    complete = false;
  }
  RestoreLastError(cause);
  return complete ? 1 : 0;
}

int MoveFile(const char* source, const char* destination, int mode, MovePlace* place) {
  MovePlace renamed;
  MovePlace* into = place ? place : &renamed;
  MoveOutcome moved = PathMoveFile(source, destination, into);
  if (moved != MOVE_NEEDS_COPY) return moved == MOVE_DONE;
  into->replaced = PathFileSize(destination) != -1;
  if (!CopyFile(source, destination, mode | COPY_MOVE)) return 0;
  if (!PathToHost(destination, into->host, sizeof into->host)) into->host[0] = '\0';
  return 1;
}

int ReplaceFileWith(Log* log, const char* path, const char* temp, const std::string& text) {
  int h = FileOpen(temp, FILE_WRITE_TRUNC);
  int ok = h >= 0 && FileWrite(h, text.data(), text.size()) == static_cast<long>(text.size());
  ok = ok && FileSync(h);
  if (h >= 0) ok &= FileClose(h);
  if (ok && PathReplace(temp, path)) return 1;
  WriteLog(log, 1, "ERROR writing '%s': %s", temp, LastErrorText());
  PathDelete(temp);
  return 0;
}

int ReadWholeFile(const char* path, std::string* bytes, size_t max) {
  int h = FileOpen(path, FILE_READ);
  if (h == -1) return 0;
  char buf[65536];
  long got;
  while ((got = FileRead(h, buf, sizeof buf)) > 0 && bytes->size() < max) {
    bytes->append(buf, static_cast<size_t>(got));
  }
  FileClose(h);  // harmless when it fails: the file was only read
  return got == 0;
}

long ReadFileHead(int h, char* text, size_t size) {
  text[0] = '\0';
  if (h == -1) return -1;
  long got = FileRead(h, text, size - 1);
  FileClose(h);  // harmless when it fails: the file was only read
  text[got > 0 ? got : 0] = '\0';
  return got;
}

bool NextEntryLine(const std::string& text, EntryLines* walk) {
  while (walk->at < text.size()) {
    size_t end = text.find('\n', walk->at);
    walk->number++;
    walk->cut = end == std::string::npos;
    walk->line = text.substr(walk->at, walk->cut ? std::string::npos : end - walk->at);
    walk->at = walk->cut ? text.size() : end + 1;
    if (walk->cut || (!walk->line.empty() && walk->line[0] != ';')) return true;
  }
  return false;
}

int OpenForAppend(Log* log, const char* path) {
  int h = FileOpen(path, FILE_APPEND);
  if (h < 0) WriteLog(log, 1, "ERROR opening [a] '%s': %s", path, LastErrorText());
  return h;
}

void AppendWhole(Log* log, int* handle, const char* path, const char* text, size_t n) {
  if (*handle < 0) return;
  if (FileWrite(*handle, text, n) != static_cast<long>(n)) {
    WriteLog(log, 1, "ERROR writing '%s': %s", path, LastErrorText());
    FileClose(*handle);  // harmless when it fails: the write failed already
    *handle = -1;
  }
}

void CloseAppended(Log* log, int* handle, const char* path) {
  if (*handle >= 0) {
    int ok = FileSync(*handle);
    ok &= FileClose(*handle);
    if (!ok) WriteLog(log, 1, "ERROR writing '%s': %s", path, LastErrorText());
  }
  *handle = -1;
}

uint32_t FileCrc32(const char* path, bool received) {
  int h = FileOpen(path, received ? FILE_READ_RECEIVED : FILE_READ);
  if (h < 0) return 0x0BADF00Du;
  uint32_t crc = HandleCrc32(h, -1);
  FileClose(h);
  return crc;
}

uint32_t HandleCrc32(int h, int64_t size, int* readFailed) {
  uint32_t crc = 0;
  int64_t taken = 0;
  long n;
  // Too large for the stack; one block per call, so that no state outlives it.
  std::vector<unsigned char> block(kCrcBlock);
  while ((n = FileReadSome(h, block.data(), kCrcBlock)) > 0) {
    crc = Crc32Update(crc, block.data(), n);
    taken += n;
    // A regular file has no more when a read brings less than asked.
    if (size >= 0 && taken >= size && n < static_cast<long>(kCrcBlock)) break;
  }
  if (readFailed) *readFailed = n < 0;
  return crc;
}

int ReadBufferedLine(LineReader* reader, char* buf, int max, int* atEnd) {
  int count = 0;
  int ended = 0;
  buf[0] = '\0';
  while (count < max) {
    if (reader->pos == reader->len) {
      long n = reader->failed ? -1 : FileReadSome(reader->h, reader->buf, sizeof reader->buf);
      if (n < 0) reader->failed = true;
      reader->pos = 0;
      reader->len = n > 0 ? static_cast<size_t>(n) : 0;
      if (reader->len == 0) {
        ended = 1;
        break;
      }
    }
    char c = reader->buf[reader->pos++];
    if (c == '\r' || c == '\n') break;
    buf[count++] = c;
    buf[count] = '\0';
  }
  if (atEnd) *atEnd = ended;
  return count;
}

int ReadTextLineCut(TextFile* f, char* buf, size_t max) {
  if (!TextReadLine(f, buf, max)) return 0;
  if (std::strlen(buf) < max) return 1;
  // A piece that fills its room may have more behind it; a shorter piece ends
  // the line (a line of exactly max bytes leaves an empty one).
  char rest[1024];
  while (TextReadLine(f, rest, sizeof rest - 1) && std::strlen(rest) == sizeof rest - 1) {
  }
  return 1;
}

int HostDirectory(const char* path, char* host) {
  if (!path[0] || !PathToHost(path, host, kPathMax)) return 0;
  size_t length = strlen(host);
  while (length > 1 && host[length - 1] == '/') host[--length] = '\0';
  return 1;
}
