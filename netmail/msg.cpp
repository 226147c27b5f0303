// Stored netmail messages: the 190-byte header as bytes, the numbering of the
// netmail directory, file attaches and the head of an area-manager reply, and
// the reading of a message's header and addresses.
#include "netmail/msg.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/config.h"
#include "platform/platform.h"
#include "toolbox/date.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

// Field offsets of the header on disk.
constexpr int kFromOffset = 0;
constexpr int kToOffset = 36;
constexpr int kSubjectOffset = 72;
constexpr int kDateOffset = 144;
constexpr int kWordsOffset = 164;  // the thirteen 16-bit words, in struct order

// Tries at most this many names before giving up on a message file.
constexpr int kNameTries = 1000;

// The line reader takes at most this many bytes of a text line.
constexpr int kTextLineMax = kMsgLineSize - 1;

void PutWord(unsigned char* at, uint16_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>(value >> 8);
}

uint16_t GetWord(const unsigned char* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// A text field from disk: up to the first zero byte, never more than width - 1
// bytes, the rest of the field zero (outside input need not hold a zero byte).
void UnpackText(const unsigned char* src, size_t width, char* dest) {
  size_t n = 0;
  while (n + 1 < width && src[n] != 0) {
    dest[n] = static_cast<char>(src[n]);
    n++;
  }
  memset(dest + n, 0, width - n);
}

void AppendFormat(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& out, const char* fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  out += buf;
}

// The control lines INTL, FMPT, TOPT, MSGID (its serial from serials), PID
// and (when flags is given) FLAGS; the PID line ends with CR only when
// closePid is set.
std::string ControlLines(MsgIdSerials* serials, const FidoAddress* orig, const FidoAddress* dest,
                         const char* flags, bool closePid) {
  std::string text;
  AppendFormat(text, "\x01INTL %d:%d/%d %d:%d/%d\r", dest->zone, dest->net, dest->node, orig->zone,
               orig->net, orig->node);
  if (orig->point != 0) AppendFormat(text, "\x01" "FMPT %d\r", orig->point);
  if (dest->point != 0) AppendFormat(text, "\x01TOPT %d\r", dest->point);
  AppendFormat(text, "\x01MSGID: %d:%d/%d.%d %08lx\r", orig->zone, orig->net, orig->node,
               orig->point, static_cast<unsigned long>(NextMsgIdSerial(serials)));
  AppendFormat(text, "\x01PID: Zovek %s", kVersionText);
  if (closePid) text += '\r';
  if (flags != nullptr) AppendFormat(text, "\x01" "FLAGS %s\r", flags);
  return text;
}

std::string HeaderBytes(const MsgHeader* header) {
  unsigned char bytes[kMsgHeaderSize];
  PackMsgHeader(header, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), kMsgHeaderSize);
}

int WriteAll(int h, const std::string& bytes) {
  return FileWrite(h, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

// 1 when the attach message at path is there and whole: its control lines
// end with the FLAGS line. One that is not (cut by a power loss) is
// removed, as the attach is made again.
bool WholeAttachMessage(const std::string& path) {
  std::string bytes;
  if (PathFileSize(path.c_str()) == -1) return false;  // sent and deleted meanwhile
  if (!ReadWholeFile(path.c_str(), &bytes, 64 * 1024)) return true;  // what cannot be read is not removed
  size_t flags = bytes.rfind("\x01" "FLAGS ");
  if (flags != std::string::npos && flags >= kMsgHeaderSize && bytes.back() == '\r') return true;
  WriteLog(1, "Removing the cut message '%s', left by an interrupted run", path.c_str());
  if (!PathDelete(path.c_str())) WriteLog(1, "ERROR deleting '%s': %s", path.c_str(), LastErrorText());
  return false;
}

// The key of an attach of subject to the node zone:net/node.point.
std::string AttachKey(unsigned zone, unsigned net, unsigned node, unsigned point, const char* subject) {
  char address[48];
  snprintf(address, sizeof address, "%u:%u/%u.%u ", zone, net, node, point);
  return address + std::string(subject);
}

// The file-attach messages of mail into numbers, as MessageDir keeps them.
void ReadAttaches(MessageDir* numbers, const char* mail) {
  MessageDir::Attaches& k = numbers->attaches;
  k = MessageDir::Attaches{mail, true, {}};
  char pattern[kPathMax];
  if (!JoinPathInto(pattern, sizeof pattern, mail, "*.MSG")) return;
  DirScan* scan = DirOpen(pattern);
  if (!scan) return;
  FoundFile entry;
  while (DirNext(scan, &entry)) {
    char path[kPathMax];
    MsgHeader header;
    if (JoinPathInto(path, sizeof path, mail, entry.name) && ReadMsgHeader(path, &header) &&
        (header.attribute & MSG_FILE_ATTACHED)) {
      k.paths[AttachKey(header.destZone, header.destNet, header.destNode, header.destPoint, header.subject)]
          .push_back(path);
    }
  }
  DirClose(scan);
}

// 1 when a whole message of mail attaches hostPath to dest.
int MessageAttaches(MessageDir* numbers, const char* mail, const char* hostPath, const FidoAddress* dest) {
  const MessageDir::Attaches& known = numbers->attaches;
  if (!known.read || known.mail != mail) ReadAttaches(numbers, mail);
  auto it = known.paths.find(AttachKey(static_cast<uint16_t>(dest->zone), static_cast<uint16_t>(dest->net),
                                               static_cast<uint16_t>(dest->node),
                                               static_cast<uint16_t>(dest->point), hostPath));
  if (it == known.paths.end()) return 0;
  return std::any_of(it->second.begin(), it->second.end(), WholeAttachMessage);
}

// From the names alone: a stat of each would make the first look of a
// program (all a hatch makes) cost a call per message waiting. A name taken
// by something other than a message counts as well; it could not be linked
// over anyway.
int32_t HighestMsgNumber(const char* dir) {
  int32_t highest = 1;
  char pattern[kPathMax];
  if (!JoinPathInto(pattern, sizeof pattern, dir, "*.MSG")) return highest;
  DirScan* scan = DirOpen(pattern);
  if (scan == nullptr) return highest;
  char name[kNameMax];
  while (DirNextName(scan, name)) {
    long value = DecimalLong(name);
    // A name at the top of the range could give no next number; it is passed over.
    if (value > highest && value < INT32_MAX) highest = static_cast<int32_t>(value);
  }
  DirClose(scan);
  return highest;
}

// The watch given up (notices lost, or of another directory): the next
// look makes a new one.
void ForgetWatch(MessageDir* numbers) {
  if (numbers->watch != -1) DirWatchClose(numbers->watch);
  numbers->watch = -1;
}

// Whether what is known of dir's numbers still holds: nothing but our own
// changes came since.
bool NumbersCurrent(MessageDir* numbers, const char* dir) {
  MessageDir& k = *numbers;
  if (!k.known || k.dir != dir) return false;
  if (k.watch == -1) {
    int64_t stamp = DirStamp(dir);
    k.known = stamp != 0 && stamp == k.stamp;
    return k.known;
  }
  std::vector<DirChange> changes;
  k.known = DirWatchChanges(k.watch, &changes);
  if (!k.known) ForgetWatch(numbers);
  for (size_t i = 0; k.known && i < changes.size(); i++) {
    std::string change = (changes[i].added ? "+" : "-") + changes[i].name;
    auto mine = std::find(k.own.begin(), k.own.end(), change);
    k.known = mine != k.own.end();
    if (k.known) k.own.erase(mine);
  }
  k.own.clear();  // every change of ours was told before the call that made it returned
  return k.known;
}

// Our own change of dir, made right after a look found the numbers current:
// an entry name added ('+') or removed ('-') (none: a message linked as
// number), and the highest number raised to number. A message another program
// wrote between that look and our change could be missed; it still cannot be
// replaced, as names are created exclusively.
void NoteOwnChange(MessageDir* numbers, const char* dir, int32_t number, char change, const char* name) {
  MessageDir& k = *numbers;
  if (!k.known || k.dir != dir) return;
  if (number > k.highest) k.highest = number;
  if (k.watch == -1) {
    k.stamp = DirStamp(dir);
  } else {
    k.own.push_back(change + std::string(name));
  }
}

// The base name of path.
const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

void PackMsgHeader(const MsgHeader* header, unsigned char* bytes) {
  memset(bytes, 0, kMsgHeaderSize);
  memcpy(bytes + kFromOffset, header->fromUserName, sizeof header->fromUserName);
  memcpy(bytes + kToOffset, header->toUserName, sizeof header->toUserName);
  memcpy(bytes + kSubjectOffset, header->subject, sizeof header->subject);
  memcpy(bytes + kDateOffset, header->dateTime, sizeof header->dateTime);
  const uint16_t words[] = {header->timesRead, header->destNode,  header->origNode,
                            header->cost,      header->origNet,   header->destNet,
                            header->destZone,  header->origZone,  header->destPoint,
                            header->origPoint, header->replyTo,   header->attribute,
                            header->nextReply};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; i++)
    PutWord(bytes + kWordsOffset + 2 * i, words[i]);
}

void UnpackMsgHeader(const unsigned char* bytes, MsgHeader* header) {
  UnpackText(bytes + kFromOffset, sizeof header->fromUserName, header->fromUserName);
  UnpackText(bytes + kToOffset, sizeof header->toUserName, header->toUserName);
  UnpackText(bytes + kSubjectOffset, sizeof header->subject, header->subject);
  UnpackText(bytes + kDateOffset, sizeof header->dateTime, header->dateTime);
  uint16_t* words[] = {&header->timesRead, &header->destNode,  &header->origNode,
                       &header->cost,      &header->origNet,   &header->destNet,
                       &header->destZone,  &header->origZone,  &header->destPoint,
                       &header->origPoint, &header->replyTo,   &header->attribute,
                       &header->nextReply};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; i++)
    *words[i] = GetWord(bytes + kWordsOffset + 2 * i);
}

void FillMsgHeader(MsgHeader* header, const char* from, const char* to, const char* subject,
                   const FidoAddress* orig, const FidoAddress* dest, uint16_t attribute,
                   bool zonesAndPoints) {
  memset(header, 0, sizeof *header);
  CopyBounded(header->fromUserName, from, sizeof header->fromUserName);
  CopyBounded(header->toUserName, to, sizeof header->toUserName);
  CopyBounded(header->subject, subject, sizeof header->subject);
  char date[kDateTextSize];
  CopyBounded(header->dateTime, FormatMsgDate(date), sizeof header->dateTime);
  header->destNode = static_cast<uint16_t>(dest->node);
  header->destNet = static_cast<uint16_t>(dest->net);
  header->origNode = static_cast<uint16_t>(orig->node);
  header->origNet = static_cast<uint16_t>(orig->net);
  if (zonesAndPoints) {
    header->destZone = static_cast<uint16_t>(dest->zone);
    header->destPoint = static_cast<uint16_t>(dest->point);
    header->origZone = static_cast<uint16_t>(orig->zone);
    header->origPoint = static_cast<uint16_t>(orig->point);
  }
  header->attribute = attribute;
}

MessageDir::~MessageDir() { ForgetWatch(this); }

int32_t NextMsgNumber(MessageDir* numbers, const char* dir) {
  MessageDir& k = *numbers;
  if (NumbersCurrent(numbers, dir)) return k.highest + 1;
  // Watch and stamp are taken before the scan, so a message added during it
  // shows next time; a watch that lost notices, or of another directory, is
  // made anew.
  std::vector<DirChange> changes;
  if (k.watch != -1 && (k.dir != dir || !DirWatchChanges(k.watch, &changes))) ForgetWatch(numbers);
  char host[kPathMax];
  k.dir = dir;
  k.host = PathToHost(dir, host, sizeof host) ? host : "";
  if (k.watch == -1) k.watch = DirWatchOpen(dir);
  k.own.clear();
  k.stamp = k.watch == -1 ? DirStamp(dir) : 0;
  k.highest = HighestMsgNumber(dir);
  k.known = k.watch != -1 || k.stamp != 0;
  return k.highest + 1;
}

int RemoveEmptyMessages(MessageDir* numbers, const char* dir) {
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
      WriteLog(1, "Removing the empty message '%s', left by an interrupted run", path);
      removed++;
    } else {
      WriteLog(1, "ERROR deleting '%s': %s", path, LastErrorText());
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
  bool current = NumbersCurrent(numbers, dir);
  for (int i = 0; i < kNameTries; i++) {
    char name[32];
    snprintf(name, sizeof name, ".zovek%d.tmp", i);
    if (!JoinPathInto(tempPath, kPathMax, dir, name)) return -1;
    int h = FileOpen(tempPath, FILE_WRITE_EXCL);
    if (h != -1) {
      if (current) NoteOwnChange(numbers, dir, 0, '+', name);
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

namespace {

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
    NoteOwnChange(numbers, dir, 0, '-', BaseName(tempPath));
  }
  if (stored) NoteOwnChange(numbers, dir, *number, '+', BaseName(msgPath));
  return stored;
}

// A message written whole and not linked yet: its handle and, where the
// file system has no unnamed files, its temporary's path.
struct WrittenMessage {
  int h = -1;
  char tempPath[kPathMax];
};

// Writes bytes (header and text) into a new unnamed file of dir (or a
// temporary) as m; none, or the step that failed ("opening [w]", "writing"),
// nothing left then.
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

// A written message given up: it never appears.
void DiscardMessage(WrittenMessage* m) {
  FileClose(m->h);
  if (m->tempPath[0]) PathDelete(m->tempPath);
}

// The ERROR line of a step that failed for a message of dir: named by path,
// or ("" there) by the number it would have had.
void LogMessageFailure(MessageDir* numbers, const char* dir, const char* failure, const std::string& cause,
                       char* path) {
  if (!path[0] && !MessagePath(dir, NextMsgNumber(numbers, dir), path)) {
    WriteLog(1, "ERROR %s '%s'", failure, dir);
  } else {
    WriteLog(1, "ERROR %s '%s': %s", failure, path, cause.c_str());
  }
}

// Links m as the next message of dir (look: as StoreMessage), logged as a kind
// of message; 1, or 0 with an ERROR line.
int LinkMessage(MessageDir* numbers, const char* dir, const char* kind, WrittenMessage* m, bool look) {
  int32_t number = 0;
  char path[kPathMax] = "";
  if (!StoreMessage(numbers, m->h, dir, m->tempPath, &number, path, look)) {
    LogMessageFailure(numbers, dir, "storing", LastErrorText(), path);
    return 0;
  }
  // Linked in the directory as it is on disk; logged in the form the
  // configuration writes it, as every other path.
  char shown[kPathMax];
  WriteLog(2, "Creating %s '%s'", kind, MessagePath(dir, number, shown) ? shown : path);
  return 1;
}

// Stores bytes as a new message of dir, logged as a kind of message; 1, or 0
// with an ERROR line. The number is settled when the message is linked, with
// one look at the directory.
int StoreNewMessage(MessageDir* numbers, const char* dir, const char* kind, const std::string& bytes) {
  WrittenMessage m;
  if (const char* failure = WriteMessageFile(numbers, dir, bytes, &m)) {
    char path[kPathMax] = "";
    LogMessageFailure(numbers, dir, failure, LastErrorText(), path);
    return 0;
  }
  return LinkMessage(numbers, dir, kind, &m, true);
}

// The path on disk of attach's file into hostPath (kPathMax bytes), the
// subject of its message: the mailer opens the subject as it stands. 0 when
// it does not fit a subject.
int AttachSubject(const FileAttach* attach, char* hostPath) {
  return AttachHostPath(attach, hostPath) && strlen(hostPath) < sizeof(MsgHeader::subject);
}

// The bytes of attach as a file-attach message into bytes; 0 when its path
// does not fit a subject.
int AttachMessageBytes(MsgIdSerials* serials, const FileAttach* attach, const FidoAddress* orig,
                       const FidoAddress* dest, uint16_t attribute, std::string* bytes) {
  char hostPath[kPathMax];
  if (!AttachSubject(attach, hostPath)) return 0;
  char from[64];
  snprintf(from, sizeof from, "Zovek %s", kVersionText);
  MsgHeader header;
  FillMsgHeader(&header, from, "Sysop", hostPath, orig, dest, attribute, true);
  *bytes = HeaderBytes(&header) + ControlLines(serials, orig, dest, attach->flags, true);
  return 1;
}

}  // namespace

int StoreMessageTemp(MessageDir* numbers, int h, const char* dir, const char* tempPath, int32_t* number,
                     char* msgPath) {
  return StoreMessage(numbers, h, dir, tempPath, number, msgPath, true);
}

// With one look at the directory after the last was written; a failure is
// logged once the messages before it are in.
size_t WriteAttachMessages(MessageDir* messages, MsgIdSerials* serials, const char* mail,
                           const FileAttach* attaches, size_t count, const FidoAddress* orig,
                           const FidoAddress* dest, uint16_t attribute) {
  std::vector<WrittenMessage> written(count);
  const char* failure = nullptr;
  std::string cause;
  size_t ready = 0;
  for (; ready < count; ready++) {
    std::string bytes;
    if (!AttachMessageBytes(serials, &attaches[ready], orig, dest, attribute, &bytes)) break;
    failure = WriteMessageFile(messages, mail, bytes, &written[ready]);
    if (failure) {
      cause = LastErrorText();
      break;
    }
  }
  size_t linked = 0;
  while (linked < ready && LinkMessage(messages, mail, "file attach message", &written[linked], linked == 0)) {
    linked++;
  }
  for (size_t i = linked + 1; i < ready; i++) DiscardMessage(&written[i]);
  if (linked < ready || ready == count) return linked;
  if (!failure) {
    WriteLog(1, "ERROR file path too long for a file attach '%s'", attaches[ready].filePath);
  } else {
    char path[kPathMax] = "";
    LogMessageFailure(messages, mail, failure, cause, path);
  }
  return ready;
}

std::string AttachMessageUnfit(const FileAttach* attach) {
  char hostPath[kPathMax];
  if (AttachSubject(attach, hostPath)) return "";
  return std::string("file path too long for a file attach '") + attach->filePath + "'";
}

int FindAttachMessage(MessageDir* messages, const char* mail, const char* filePath, const FidoAddress* dest) {
  char hostPath[kPathMax];
  return PathToHost(filePath, hostPath, sizeof hostPath) && MessageAttaches(messages, mail, hostPath, dest);
}

int PendingAttachMessages(const char* mail, std::unordered_set<std::string>* named) {
  if (PathKindOf(mail) == PATH_MISSING) return 1;
  char pattern[kPathMax];
  if (!JoinPathInto(pattern, sizeof pattern, mail, "*.MSG")) return 0;
  DirScan* scan = DirOpen(pattern);
  if (!scan) return 0;
  int whole = 1;
  FoundFile entry;
  while (DirNext(scan, &entry)) {
    char path[kPathMax];
    char host[kPathMax];
    MsgHeader header;
    if (!JoinPathInto(path, sizeof path, mail, entry.name) || !ReadMsgHeader(path, &header)) {
      whole = 0;
      continue;
    }
    if (!(header.attribute & MSG_FILE_ATTACHED)) continue;
    if (AbsoluteHostPath(header.subject, host)) {
      named->insert(host);
    } else {
      whole = 0;
    }
  }
  DirClose(scan);
  return whole;
}

void WriteReplyHead(int h, MsgIdSerials* serials, const FidoAddress* ours, const FidoAddress* sender,
                    const char* sysop, const char* recipientName, uint16_t attribute) {
  size_t sysopLength = strlen(sysop);
  bool endsInS = sysopLength > 0 && sysop[sysopLength - 1] == 's';
  char from[kSysopSize + 16];
  snprintf(from, sizeof from, endsInS ? "%s' Zovek" : "%s's Zovek", sysop);
  MsgHeader header;
  FillMsgHeader(&header, from, recipientName, kReplySubject, ours, sender,
                attribute, false);
  WriteAll(h, HeaderBytes(&header) + ControlLines(serials, ours, sender, nullptr, false));
}

int ReadMsgHeader(const char* path, MsgHeader* header) {
  int h = FileOpen(path, FILE_READ);
  if (h == -1) return 0;
  unsigned char bytes[kMsgHeaderSize];
  long got = FileRead(h, bytes, sizeof bytes);
  FileClose(h);
  if (got != kMsgHeaderSize) return 0;
  UnpackMsgHeader(bytes, header);
  return 1;
}

int OpenMsgText(const char* path, LineReader* text) {
  text->pos = text->len = 0;
  text->failed = false;
  text->h = FileOpen(path, FILE_READ);
  if (text->h == -1) return 0;
  unsigned char skipped[kMsgHeaderSize];
  // A shorter file simply has no text: the reader then meets its end at once.
  FileRead(text->h, skipped, sizeof skipped);
  return 1;
}

int ReadMsgTextLine(LineReader* text, char* line, int* atEnd) {
  return ReadBufferedLine(text, line, kTextLineMax, atEnd);
}

void CloseMsgText(LineReader* text) {
  FileClose(text->h);
  text->h = -1;
}

int ReadMsgAddresses(const char* path, const MsgHeader* header, FidoAddress* orig,
                     FidoAddress* dest) {
  orig->net = static_cast<int16_t>(header->origNet);
  orig->node = static_cast<int16_t>(header->origNode);
  dest->net = static_cast<int16_t>(header->destNet);
  dest->node = static_cast<int16_t>(header->destNode);

  auto text = std::make_unique<LineReader>();
  if (!OpenMsgText(path, text.get())) return 0;
  char line[kMsgLineSize];
  int atEnd = 0;
  while (!atEnd) {
    if (ReadMsgTextLine(text.get(), line, &atEnd) == 0) continue;
    char words[5][256];
    SplitTokens(Trim(line), words, 5, "\x01");
    if (CompareNoCase(words[0], "fmpt") == 0) {
      orig->point = DecimalInt16(words[1]);
    } else if (CompareNoCase(words[0], "topt") == 0) {
      dest->point = DecimalInt16(words[1]);
    } else if (CompareNoCase(words[0], "intl") == 0) {
      dest->zone = DecimalInt16(words[1]);
      orig->zone = DecimalInt16(words[2]);
    }
  }
  CloseMsgText(text.get());
  return 1;
}

int PostMessage(const char* dir, const PostedMessage* message, const std::string& text) {
  const FidoAddress none = {0, 0, 0, 0};
  bool echomail = message->origin != nullptr;
  const FidoAddress* dest = echomail ? &none : message->dest;
  MsgHeader header;
  FillMsgHeader(&header, message->from, message->to, message->subject, message->orig, dest,
                echomail ? MSG_LOCAL : MSG_PRIVATE | MSG_LOCAL, true);
  std::string bytes = HeaderBytes(&header);
  if (echomail) {
    // A message of a *.msg echomail area as its tosser stores a local one:
    // no INTL; the tosser adds the AREA, SEEN-BY and PATH lines on export.
    const FidoAddress* o = message->orig;
    AppendFormat(bytes, "\x01MSGID: %d:%d/%d.%d %08lx\r\x01PID: Zovek %s\r", o->zone, o->net,
                 o->node, o->point, static_cast<unsigned long>(NextMsgIdSerial(message->serials)), kVersionText);
  } else {
    bytes += ControlLines(message->serials, message->orig, dest, nullptr, true);
  }
  bytes += text;
  if (echomail) {
    const FidoAddress* o = message->orig;
    AppendFormat(bytes, "\r--- Zovek %s\r * Origin: ", kVersionText);
    bytes += message->origin;
    if (o->point) {
      AppendFormat(bytes, " (%d:%d/%d.%d)\r", o->zone, o->net, o->node, o->point);
    } else {
      AppendFormat(bytes, " (%d:%d/%d)\r", o->zone, o->net, o->node);
    }
  }
  bytes += '\0';
  return StoreNewMessage(message->messages, dir, "announcement", bytes);
}
