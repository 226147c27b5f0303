// New messages of a netmail directory written whole and linked under the
// next free number, and the empty ones a power loss left removed.
#include "netmail/msg_store.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// Tries at most this many names before giving up on a message file.
constexpr int kNameTries = 1000;

int WriteAll(int h, const std::string& bytes) {
  return FileWrite(h, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

// The base name of path.
const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// StoreMessageTemp; look unset, for the messages after the first of several
// written before one look at dir: the number after the one just stored.
int StoreMessage(MessageDir* numbers, int h, const char* dir, const char* tempPath, int32_t* number,
                 char* msgPath, bool look) {
  int stored = 0;
  bool unnamed = tempPath[0] == '\0';
  // A temporary is closed before it is linked, so that a failed close keeps its
  // message from ever appearing; an unnamed file can be named only while open.
  if (unnamed || FileClose(h)) {
    // Writing the message took a while: a message another program added
    // meanwhile raises the number, so that ours still comes after every one
    // (a look made after ours was written, for the one before it, does).
    bool known = numbers->known && numbers->dir == dir;
    int32_t next = look || !known ? NextMsgNumber(numbers, dir) : numbers->highest + 1;
    if (next > *number) *number = next;
    // The number is above every message name the look found, in any case:
    // in the directory as it is on disk the name is linked as written.
    bool exact = unnamed && numbers->dir == dir && !numbers->host.empty();
    for (int i = 0; i < kNameTries && !stored; i++) {
      if (!MessagePath(exact ? numbers->host.c_str() : dir, *number, msgPath)) break;
      stored = !unnamed ? PathLink(tempPath, msgPath)
                        : exact ? ExactFileLinkUnnamed(h, msgPath) : FileLinkUnnamed(h, msgPath);
      if (!stored) {
        // Taken meanwhile (by the hatch program, the mailer): the next free number.
        numbers->known = false;
        int32_t next = NextMsgNumber(numbers, dir);
        if (*number == INT32_MAX) break;
        *number = next > *number ? next : *number + 1;
      }
    }
  }
  if (unnamed) {
    int closed = FileClose(h);
    if (stored && !closed) {
      // A failed close can mean lost writes: the message is taken back.
      PathDelete(msgPath);
      stored = 0;
    }
  } else if (PathDelete(tempPath)) {
    NoteOwnMessageChange(numbers, dir, 0, '-', BaseName(tempPath));
  }
  if (stored) NoteOwnMessageChange(numbers, dir, *number, '+', BaseName(msgPath));
  return stored;
}

}  // namespace

int RemoveEmptyMessages(Log* log, MessageDir* numbers, const char* dir) {
  char pattern[kPathMax];
  if (!dir[0] || !JoinPathInto(pattern, sizeof pattern, dir, "*.MSG")) return 0;
  std::vector<std::string> empty;
  int64_t now = NowSeconds();
  if (DirScan* scan = DirOpen(pattern)) {
    FoundFile found;
    while (DirNext(scan, &found)) {
      if (found.size == 0 && now - found.modified > kLeftEmptySeconds) empty.push_back(found.name);
    }
    DirClose(scan);
  }
  int removed = 0;
  for (const std::string& name : empty) {
    char path[kPathMax];
    if (!JoinPathInto(path, sizeof path, dir, name.c_str())) continue;
    if (PathDelete(path)) {
      WriteLog(log, 1, "Removing the empty message '%s', left by an interrupted run", path);
      removed++;
    } else {
      WriteLog(log, 1, "ERROR deleting '%s': %s", path, LastErrorText());
    }
  }
  if (removed > 0) numbers->known = false;
  return removed;
}

int MessagePath(const char* dir, int32_t number, char* path) {
  char name[32];
  snprintf(name, sizeof name, "%ld.msg", static_cast<long>(number));
  return JoinPathInto(path, kPathMax, dir, name);
}

int OpenMessageTemp(MessageDir* numbers, const char* dir, char* tempPath) {
  bool current = MessageNumbersCurrent(numbers, dir);
  for (int i = 0; i < kNameTries; i++) {
    char name[32];
    snprintf(name, sizeof name, ".zovek%d.tmp", i);
    if (!JoinPathInto(tempPath, kPathMax, dir, name)) return -1;
    int h = FileOpen(tempPath, FILE_WRITE_EXCL);
    if (h != -1) {
      if (current) NoteOwnMessageChange(numbers, dir, 0, '+', name);
      return h;
    }
  }
  return -1;
}

int OpenMessageFile(MessageDir* numbers, const char* dir, char* tempPath) {
  tempPath[0] = '\0';
  int unnamed = FileOpenUnnamed(dir);
  return unnamed != -1 ? unnamed : OpenMessageTemp(numbers, dir, tempPath);
}

int StoreMessageTemp(MessageDir* numbers, int h, const char* dir, const char* tempPath, int32_t* number,
                     char* msgPath) {
  return StoreMessage(numbers, h, dir, tempPath, number, msgPath, true);
}

const char* WriteMessageFile(MessageDir* numbers, const char* dir, const std::string& bytes,
                             WrittenMessage* m) {
  m->h = OpenMessageFile(numbers, dir, m->tempPath);
  if (m->h == -1) return "opening [w]";
  if (WriteAll(m->h, bytes)) return nullptr;
  FileClose(m->h);
  if (m->tempPath[0]) PathDelete(m->tempPath);
  m->h = -1;
  return "writing";
}

void DiscardMessage(WrittenMessage* m) {
  FileClose(m->h);
  if (m->tempPath[0]) PathDelete(m->tempPath);
}

void LogMessageFailure(Log* log, MessageDir* numbers, const char* dir, const char* failure, const std::string& cause,
                       char* path) {
  if (!path[0] && !MessagePath(dir, NextMsgNumber(numbers, dir), path)) {
    WriteLog(log, 1, "ERROR %s '%s'", failure, dir);
  } else {
    WriteLog(log, 1, "ERROR %s '%s': %s", failure, path, cause.c_str());
  }
}

int LinkMessage(Log* log, MessageDir* numbers, const char* dir, const char* kind, WrittenMessage* m, bool look) {
  int32_t number = 0;
  char path[kPathMax] = "";
  if (!StoreMessage(numbers, m->h, dir, m->tempPath, &number, path, look)) {
    LogMessageFailure(log, numbers, dir, "storing", LastErrorText(), path);
    return 0;
  }
  // Linked in the directory as it is on disk; logged in the form the
  // configuration writes it, as every other path.
  char shown[kPathMax];
  WriteLog(log, 2, "Creating %s '%s'", kind, MessagePath(dir, number, shown) ? shown : path);
  return 1;
}

int StoreNewMessage(Log* log, MessageDir* numbers, const char* dir, const char* kind, const std::string& bytes) {
  WrittenMessage m;
  if (const char* failure = WriteMessageFile(numbers, dir, bytes, &m)) {
    char path[kPathMax] = "";
    LogMessageFailure(log, numbers, dir, failure, LastErrorText(), path);
    return 0;
  }
  return LinkMessage(log, numbers, dir, kind, &m, true);
}
