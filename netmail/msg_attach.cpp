// File-attach messages: their bytes, their writing for one node, the look
// for those an interrupted run made and the files they still name.
#include "netmail/msg_attach.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "netmail/msg.h"
#include "netmail/msg_read.h"
#include "netmail/msg_store.h"
#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

// 1 when the attach message at path is there and whole: its control lines
// end with the FLAGS line. One that is not (cut by a power loss) is
// removed, as the attach is made again.
bool WholeAttachMessage(Log* log, const std::string& path) {
  std::string bytes;
  if (PathFileSize(path.c_str()) == -1) return false;  // sent and deleted meanwhile
  if (!ReadWholeFile(path.c_str(), &bytes, 64 * 1024)) return true;  // what cannot be read is not removed
  size_t flags = bytes.rfind("\x01" "FLAGS ");
  if (flags != std::string::npos && flags >= kMsgHeaderSize && bytes.back() == '\r') return true;
  WriteLog(log, 1, "Removing the cut message '%s', left by an interrupted run", path.c_str());
  if (!PathDelete(path.c_str())) WriteLog(log, 1, "ERROR deleting '%s': %s", path.c_str(), LastErrorText());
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
int MessageAttaches(Log* log, MessageDir* numbers, const char* mail, const char* hostPath, const FidoAddress* dest) {
  const MessageDir::Attaches& known = numbers->attaches;
  if (!known.read || known.mail != mail) ReadAttaches(numbers, mail);
  auto it = known.paths.find(AttachKey(static_cast<uint16_t>(dest->zone), static_cast<uint16_t>(dest->net),
                                               static_cast<uint16_t>(dest->node),
                                               static_cast<uint16_t>(dest->point), hostPath));
  if (it == known.paths.end()) return 0;
  return std::any_of(it->second.begin(), it->second.end(),
                     [log](const std::string& path) { return WholeAttachMessage(log, path); });
}

// The path on disk of attach's file into hostPath (kPathMax bytes), the
// subject of its message: the mailer opens the subject as it stands. 0 when
// it does not fit a subject.
int AttachSubject(const FileAttach* attach, char* hostPath) {
  return AttachHostPath(attach, hostPath) && strlen(hostPath) < sizeof(MsgHeader::subject);
}

// The bytes of attach as a file-attach message into bytes; 0 when its path
// does not fit a subject.
int AttachMessageBytes(Log* log, MsgIdSerials* serials, const FileAttach* attach, const FidoAddress* orig,
                       const FidoAddress* dest, uint16_t attribute, std::string* bytes) {
  char hostPath[kPathMax];
  if (!AttachSubject(attach, hostPath)) return 0;
  char from[64];
  snprintf(from, sizeof from, "Zovek %s", kVersionText);
  MsgHeader header;
  FillMsgHeader(&header, from, "Sysop", hostPath, orig, dest, attribute, true);
  *bytes = MsgHeaderBytes(&header) + MsgControlLines(log, serials, orig, dest, attach->flags, true);
  return 1;
}

}  // namespace

// With one look at the directory after the last was written; a failure is
// logged once the messages before it are in.
size_t WriteAttachMessages(Log* log, MessageDir* messages, MsgIdSerials* serials, const char* mail,
                           const FileAttach* attaches, size_t count, const FidoAddress* orig,
                           const FidoAddress* dest, uint16_t attribute) {
  std::vector<WrittenMessage> written(count);
  const char* failure = nullptr;
  std::string cause;
  size_t ready = 0;
  for (; ready < count; ready++) {
    std::string bytes;
    if (!AttachMessageBytes(log, serials, &attaches[ready], orig, dest, attribute, &bytes)) break;
    failure = WriteMessageFile(messages, mail, bytes, &written[ready]);
    if (failure) {
      cause = LastErrorText();
      break;
    }
  }
  size_t linked = 0;
  while (linked < ready && LinkMessage(log, messages, mail, "file attach message", &written[linked], linked == 0)) {
    linked++;
  }
  for (size_t i = linked + 1; i < ready; i++) DiscardMessage(&written[i]);
  if (linked < ready || ready == count) return linked;
  if (!failure) {
    WriteLog(log, 1, "ERROR file path too long for a file attach '%s'", attaches[ready].filePath);
  } else {
    char path[kPathMax] = "";
    LogMessageFailure(log, messages, mail, failure, cause, path);
  }
  return ready;
}

std::string AttachMessageUnfit(const FileAttach* attach) {
  char hostPath[kPathMax];
  if (AttachSubject(attach, hostPath)) return "";
  return std::string("file path too long for a file attach '") + attach->filePath + "'";
}

int FindAttachMessage(Log* log, MessageDir* messages, const char* mail, const char* filePath, const FidoAddress* dest) {
  char hostPath[kPathMax];
  return PathToHost(filePath, hostPath, sizeof hostPath) && MessageAttaches(log, messages, mail, hostPath, dest);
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
