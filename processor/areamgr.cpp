// The area manager: the scan of the netmail directory, the checks of each
// request, the reply message, and the commands on the areas' node lists.
#include "processor/areamgr.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/config.h"
#include "model/tic.h"
#include "netmail/msg.h"
#include "netmail/sendfile.h"
#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/list.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

// The longest request text read.
constexpr long kRequestTextMax = 1024 * 1024;

constexpr const char* kAreaManagerNames[] = {"zovek",    "raid",    "tick",   "filemgr",
                                             "filefix",  "filescan", "allfix", "fileserver"};

void ReplyPrintf(AmgrReply* reply, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ReplyPrintf(AmgrReply* reply, const char* fmt, ...) {
  if (reply->replay) return;  // a request answered before: no second reply
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  if (length > 0) {
    size_t at = reply->text.size();
    reply->text.resize(at + static_cast<size_t>(length) + 1);
    vsnprintf(reply->text.data() + at, static_cast<size_t>(length) + 1, fmt, again);
    reply->text.resize(at + static_cast<size_t>(length));
  }
  va_end(again);
}

// A LINK may connect when its groups hold every group of the area.
bool MayConnect(const LinkEntry* link, const AreaEntry* area) {
  return link != nullptr && (link->groups & area->groups) == area->groups;
}

// The control line of a reply that names the request it answers (its file
// name and the CRC-32 of its bytes): a run killed after the reply was stored
// but before the request was deleted finds it and answers the request no
// second time.
constexpr const char* kAnswersKludge = "\x01ZVREQUEST: ";
constexpr int kKludgeLinesRead = 16;

// What the command lines of one request asked for.
struct RequestAsked {
  bool list = false;
  bool query = false;
  bool help = false;
  bool unlinked = false;
  int resends = 0;  // %RESEND lines so far
};

AreaLink* FirstNodeOf(const AreaEntry* area, const FidoAddress* address) {
  for (auto* node = static_cast<AreaLink*>(ListFirst(area->nodes)); node != nullptr;
       node = static_cast<AreaLink*>(ListNext(node))) {
    if (CompareAddress(&node->address, address) == 0) return node;
  }
  return nullptr;
}

// The password is the subject up to the dash options: the blanks before the
// first '-' that follows a blank or tab end it ("secret -q" keeps "secret").
// A dash inside a word is part of the password ("my-pw"); a leading '-'
// keeps the subject whole.
void CutSubjectOptions(char* subject) {
  for (char* dash = strchr(subject, '-'); dash != nullptr; dash = strchr(dash + 1, '-')) {
    if (dash == subject || (dash[-1] != ' ' && dash[-1] != '\t')) continue;
    char* end = dash;
    while (end > subject && (end[-1] == ' ' || end[-1] == '\t')) end--;
    *end = '\0';
    return;
  }
}

template <typename Visit>
void ForEachNodeOf(const ConfigSettings* config, const FidoAddress* address, Visit visit) {
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    for (auto* node = static_cast<AreaLink*>(ListFirst(area->nodes)); node != nullptr;
         node = static_cast<AreaLink*>(ListNext(node))) {
      if (CompareAddress(&node->address, address) == 0) visit(area, node);
    }
  }
}

// A link paused by %PAUSE while any of its entries holds the mark.
bool IsLinkPaused(const ConfigSettings* config, const FidoAddress* address) {
  bool paused = false;
  ForEachNodeOf(config, address, [&](AreaEntry*, AreaLink* node) {
    if (node->flags & NODE_PAUSED) paused = true;
  });
  return paused;
}

// A new entry of link in area, held, and paused when the link is: its
// %RESUME then starts this area's files too.
void AddLinkNode(ConfigSettings* config, RunState* run, AreaEntry* area, const LinkEntry* link,
                 bool paused) {
  NoteNodeEdit(&run->configEdits, area, &link->address);
  AreaLink* node = NewAreaLink(area);
  if (node == nullptr) return;
  CopyAddress(&node->address, &link->address);
  SetNodePassword(config, node, link->password);
  node->flags = NODE_HOLD;
  if (paused) node->flags |= NODE_NO_FILES | NODE_PAUSED;
}

void PauseLink(ConfigSettings* config, RunState* run, const FidoAddress* sender, AmgrReply* reply) {
  int paused = 0;
  const AreaEntry* last = nullptr;
  ForEachNodeOf(config, sender, [&](AreaEntry* area, AreaLink* node) {
    if (node->flags & NODE_NO_FILES) return;  // no files already: %RESUME leaves it so
    NoteNodeEdit(&run->configEdits, area, sender);
    node->flags |= NODE_NO_FILES | NODE_PAUSED;
    if (area != last) paused++;
    last = area;
  });
  if (paused == 0) {
    ReplyPrintf(reply, "%-32s  Nothing to pause\r\n", "%PAUSE");
    WriteLog(1, "AMGR: Nothing to pause");
    return;
  }
  ReplyPrintf(reply, "%-32s  Paused, no files from %d areas\r\n", "%PAUSE", paused);
  WriteLog(1, "AMGR: Paused in %d areas", paused);
}

void ResumeLink(ConfigSettings* config, RunState* run, const FidoAddress* sender, AmgrReply* reply) {
  int resumed = 0;
  const AreaEntry* last = nullptr;
  ForEachNodeOf(config, sender, [&](AreaEntry* area, AreaLink* node) {
    if (!(node->flags & NODE_PAUSED)) return;
    NoteNodeEdit(&run->configEdits, area, sender);
    node->flags &= static_cast<uint16_t>(~(NODE_NO_FILES | NODE_PAUSED));
    if (area != last) resumed++;
    last = area;
  });
  if (resumed == 0) {
    ReplyPrintf(reply, "%-32s  Nothing paused to resume\r\n", "%RESUME");
    WriteLog(1, "AMGR: Nothing paused to resume");
    return;
  }
  ReplyPrintf(reply, "%-32s  Resumed, files again from %d areas\r\n", "%RESUME", resumed);
  WriteLog(1, "AMGR: Resumed in %d areas", resumed);
}

// +*: every area the link's groups allow and it is not linked to.
void ConnectAllAreas(ConfigSettings* config, RunState* run, const FidoAddress* sender, AmgrReply* reply) {
  LinkEntry* link = FindLink(config, sender);
  bool paused = IsLinkPaused(config, sender);
  int linked = 0;
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    if (!MayConnect(link, area) || FirstNodeOf(area, sender) != nullptr) continue;
    AddLinkNode(config, run, area, link, paused);
    ReplyPrintf(reply, "%-32s  Area linked\r\n", area->tag);
    WriteLog(1, "AMGR: Linked area %s", area->tag);
    linked++;
  }
  if (linked == 0) ReplyPrintf(reply, "%-32s  No more areas to link\r\n", "+*");
}

// -*: every area the link's groups allow and it is linked to.
void DisconnectAllAreas(ConfigSettings* config, RunState* run, const FidoAddress* sender,
                        AmgrReply* reply) {
  LinkEntry* link = FindLink(config, sender);
  int unlinked = 0;
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    AreaLink* node = FirstNodeOf(area, sender);
    if (!MayConnect(link, area) || node == nullptr) continue;
    NoteNodeEdit(&run->configEdits, area, sender);
    ListUnlink(area->nodes, node);
    ListFreeElement(node);
    ReplyPrintf(reply, "%-32s  Area disconnected\r\n", area->tag);
    WriteLog(1, "AMGR: Area %s disconnected", area->tag);
    unlinked++;
  }
  if (unlinked == 0) ReplyPrintf(reply, "%-32s  No area to unlink\r\n", "-*");
}

// A name that joined to an area's directory names a file in it, and nothing
// that a shell or the directory search would widen.
bool IsResendName(const char* name) {
  if (!IsPlainFileName(name) || strpbrk(name, "*?[]") != nullptr) return false;
  for (const char* p = name; *p; p++) {
    if (static_cast<unsigned char>(*p) < 0x20) return false;
  }
  return true;
}

// %RESEND <file> <tag>: the file once more to the sender, as a hatch.
void ResendFile(const ConfigSettings* config, RunState* run, const char* file, const char* tag,
                const FidoAddress* sender, AmgrReply* reply, int* resends) {
  if (!file[0] || !tag[0]) {
    ReplyPrintf(reply, "%-32s  Give a file name and an area tag\r\n", "%RESEND");
    return;
  }
  if (++*resends > config->resendLimit) {
    ReplyPrintf(reply, "%-32s  Not sent, at most %d files per request\r\n", file,
                static_cast<int>(config->resendLimit));
    WriteLog(1, "AMGR: %%RESEND of %s refused, over the limit of %d", file,
             static_cast<int>(config->resendLimit));
    return;
  }
  if (!IsResendName(file)) {
    ReplyPrintf(reply, "%-32s  Refused, not a plain file name\r\n", file);
    WriteLog(1, "AMGR: %%RESEND of '%s' refused, not a plain file name", file);
    return;
  }
  AreaEntry* area = FindAreaByTag(config, tag);
  AreaLink* node = area != nullptr ? FirstNodeOf(area, sender) : nullptr;
  if (node == nullptr) {
    ReplyPrintf(reply, "%-32s  Not sent, you are not linked to %s\r\n", file, tag);
    WriteLog(1, "AMGR: %%RESEND of %s refused, not linked to %s", file, tag);
    return;
  }
  if (area->flags & AREA_PASSTHROUGH) {
    ReplyPrintf(reply, "%-32s  Not sent, %s is a passthrough area\r\n", file, area->tag);
    WriteLog(1, "AMGR: %%RESEND of %s refused, %s is a passthrough area", file, area->tag);
    return;
  }
  TicInfo tic{};
  if (!JoinPathInto(tic.finalPath, sizeof tic.finalPath, area->directory, file) ||
      FileSize(tic.finalPath) == -1) {
    ReplyPrintf(reply, "%-32s  Not sent, no such file in %s\r\n", file, area->tag);
    WriteLog(1, "AMGR: %%RESEND of %s refused, no such file in %s", file, area->tag);
    return;
  }
  // The TIC file names the file as it lies on the disk, not as the link wrote it.
  char hostPath[kPathMax];
  const char* name = file;
  if (PathToHost(tic.finalPath, hostPath, sizeof hostPath)) {
    const char* slash = strrchr(hostPath, '/');
    name = slash != nullptr ? slash + 1 : hostPath;
  }
  CopyBounded(tic.file, name, sizeof tic.file);
  CopyBounded(tic.area, area->tag, sizeof tic.area);
  CopyBounded(tic.sourcePath, tic.finalPath, sizeof tic.sourcePath);
  CopyBounded(tic.desc, "no description", sizeof tic.desc);
  tic.crc = FileCrc32(tic.finalPath);
  WriteLog(1, "AMGR: Sending %s of %s again", file, area->tag);
  JournalEntry waiting;
  if (HatchToNode(config, &run->route, &run->ticNames, &tic, node, area, &waiting)) {
    ReplyPrintf(reply, "%-32s  Sent again from %s\r\n", file, area->tag);
    return;
  }
  run->forwardsFailed++;
  if (JournalFailedHatches(&run->journal, &waiting, area, &tic)) {
    ReplyPrintf(reply, "%-32s  Not sent yet, tried again by the next run\r\n", file);
  } else {
    ReplyPrintf(reply, "%-32s  Not sent, an error here; your sysop has been told\r\n", file);
  }
}

// The "name crc" that a reply's control line holds for the request at path.
std::string RequestKey(const char* fileName, const char* path) {
  char key[kNameMax + 16];
  snprintf(key, sizeof key, "%s %08lx", fileName, static_cast<unsigned long>(FileCrc32(path)));
  return key;
}

// Notes the request that the stored reply at path names.
void NoteAnsweredRequest(RunState* run, const char* path) {
  auto text = std::make_unique<LineReader>();
  if (!OpenMsgText(path, text.get())) return;
  size_t kludgeLength = strlen(kAnswersKludge);
  char line[kMsgLineSize];
  int atEnd = 0;
  for (int i = 0; i < kKludgeLinesRead && !atEnd; i++) {
    ReadMsgTextLine(text.get(), line, &atEnd);
    if (strncmp(line, kAnswersKludge, kludgeLength) == 0) {
      run->answeredBefore.insert(line + kludgeLength);
      break;
    }
  }
  CloseMsgText(text.get());
}

// One pass over the headers of the netmail directory: the requests named by
// stored replies go into run->answeredBefore, and the names of the messages
// that may be requests (to an area-manager name, or with a header that could
// not be read, which ProcessAreaRequest then logs) into candidates. The
// number of messages, or -1 when the directory cannot be read.
long ScanNetmail(const ConfigSettings* config, RunState* run,
                 std::vector<std::string>* candidates) {
  char pattern[kPathMax];
  DirScan* scan = JoinPathInto(pattern, sizeof pattern, config->mail, "*.MSG") ? DirOpen(pattern)
                                                                               : nullptr;
  if (scan == nullptr) return -1;
  long count = 0;
  FoundFile found;
  while (DirNext(scan, &found)) {
    count++;
    char path[kPathMax];
    MsgHeader header;
    if (!JoinPathInto(path, sizeof path, config->mail, found.name) ||
        !ReadMsgHeader(path, &header)) {
      if (candidates) candidates->emplace_back(found.name);
    } else if (strcmp(header.subject, kReplySubject) == 0) {
      NoteAnsweredRequest(run, path);
    } else if (!candidates) {
      continue;
    } else if (IsAreaManagerName(header.toUserName)) {
      candidates->emplace_back(found.name);
    } else {
      WriteLog(3, "AMGR: Scanning %s", path);
      WriteLog(3, "AMGR: Message is not for areamgr");
    }
  }
  DirClose(scan);
  run->answeredScanned = true;
  return count;
}

// The authorisation and, for an accepted request, its commands.
void AnswerRequest(ConfigSettings* config, RunState* run, AmgrReply* reply, const char* path,
                   const char* password, const FidoAddress* sender, const char* senderText,
                   const char* mainText) {
  LinkEntry* link = FindLink(config, sender);
  if (link == nullptr) {
    WriteLog(1, "AMGR: Rejected, %s is not in list of LINKs", senderText);
    ReplyPrintf(reply, "Request rejected: You are not allowed to make changes at %s\r\n", mainText);
    return;
  }
  if (CompareNoCase(password, link->password) != 0) {
    WriteLog(1, "AMGR: Rejected, wrong password");
    ReplyPrintf(reply, "Request rejected: Password error\r\n");
    return;
  }
  WriteLog(1, "AMGR: Valid control message, password correct");
  ReplyPrintf(reply, "%s has accepted your request\r\n\r\n", mainText);
  if (!ParseRequestBody(config, run, path, reply, sender)) {
    ReplyPrintf(reply, "Error reading message body!\r\n");
    WriteLog(1, "AMGR: ERROR reading message body");
  }
}

// Requests in the order their senders wrote them, the order of their message
// numbers: a %RESUME written after a %PAUSE must be answered after it. A name
// that is no number ("x.msg") comes after the numbered ones, by its name.
void SortByMessageNumber(std::vector<std::string>* names) {
  auto number = [](const std::string& name) {
    long value = DecimalLong(name.c_str());
    return value > 0 ? value : LONG_MAX;
  };
  std::stable_sort(names->begin(), names->end(), [&](const std::string& a, const std::string& b) {
    long x = number(a), y = number(b);
    return x != y ? x < y : a < b;
  });
}

}  // namespace

void RunAreaManager(ConfigSettings* config, RunState* run) {
  WriteLog(1, "AMGR: Looking for messages");
  // The headers are read once: a hub's netmail directory holds many attaches.
  std::vector<std::string> candidates;
  long count = ScanNetmail(config, run, &candidates);
  if (count < 0) {
    WriteLog(1, "AMGR: ERROR reading netmail directory '%s': %s", config->mail, LastErrorText());
    count = 0;
  }
  SortByMessageNumber(&candidates);
  for (const std::string& name : candidates) {
    if (StopRequested()) break;  // the requests left are answered by the next run
    ProcessAreaRequest(config, run, name.c_str());
  }
  WriteLog(1, "AMGR: %ld messages scanned", count);
}

void ProcessAreaRequest(ConfigSettings* config, RunState* run, const char* fileName) {
  char path[kPathMax];
  if (!JoinPathInto(path, sizeof path, config->mail, fileName)) {
    WriteLog(1, "AMGR: ERROR reading message header from '%s'", fileName);
    return;
  }
  WriteLog(3, "AMGR: Scanning %s", path);

  MsgHeader header;
  if (!ReadMsgHeader(path, &header)) {
    WriteLog(1, "AMGR: ERROR reading message header from '%s'", path);
    return;
  }
  if (!IsAreaManagerName(header.toUserName)) {
    WriteLog(3, "AMGR: Message is not for areamgr");
    return;
  }
  // A request is a few lines: one of megabytes is not read at all. It stays
  // for the sysop to look at.
  long size = FileSize(path);
  if (size > kMsgHeaderSize + kRequestTextMax) {
    WriteLog(1, "AMGR: ERROR request '%s' has %ld bytes, more than a request may hold (%ld), not read",
             path, size, kMsgHeaderSize + kRequestTextMax);
    return;
  }
  FidoAddress sender = {0, 0, 0, 0};
  FidoAddress dest = {0, 0, 0, 0};
  if (!ReadMsgAddresses(path, &header, &sender, &dest) || FindAka(config, &dest) == nullptr) {
    WriteLog(3, "AMGR: Message is not for our system");
    return;
  }
  CutSubjectOptions(header.subject);

  char senderText[kAddressTextSize];
  char mainText[kAddressTextSize];
  FormatAddress(&sender, senderText);
  FormatAddress(&config->mainAddress, mainText);
  WriteLog(1, "AMGR: Received areafix message from %s", senderText);

  if (!run->answeredScanned) ScanNetmail(config, run, nullptr);
  std::string key = RequestKey(fileName, path);
  if (run->answeredBefore.count(key)) {
    // The reply is stored, but the run that wrote it ended before zovek.cfg
    // held the changes: they are made again (the same result on the same
    // model), nothing is sent again and no second reply is written.
    WriteLog(1, "AMGR: Request %s was answered before, its changes are made again", fileName);
    AmgrReply replay;
    replay.replay = true;
    AnswerRequest(config, run, &replay, path, header.subject, &sender, senderText, mainText);
    run->answeredRequests.emplace_back(path);
    return;
  }

  int32_t number = NextMsgNumber(&run->messages, config->mail);
  char replyPath[kPathMax];
  char tempPath[kPathMax];
  int h = -1;
  if (MessagePath(config->mail, number, replyPath)) {
    WriteLog(3, "AMGR: Writing areafix reply message to '%s'", replyPath);
    h = OpenMessageTemp(&run->messages, config->mail, tempPath);
  }
  if (h == -1) {
    // The request stays for the next run: deleting it would drop it unanswered.
    WriteLog(1, "AMGR: ERROR opening areafix reply message file [w] '%s'", replyPath);
    return;
  }

  // The head first: its MSGID serial comes before those of the attaches that
  // a %RESEND makes.
  WriteReplyHead(h, &run->msgIds, &dest, &sender, config->sysop, header.fromUserName,
                 MSG_PRIVATE | MSG_LOCAL);
  AmgrReply reply;
  reply.text = "\r" + std::string(kAnswersKludge) + key;
  ReplyPrintf(&reply, "\r\nResult of your file area control message:\r\n\r\n");
  AnswerRequest(config, run, &reply, path, header.subject, &sender, senderText, mainText);
  ReplyPrintf(&reply, "\r\n\r\nEnd of arealink reply\r\n");
  ReplyPrintf(&reply, "Zovek %s %s\r\n", kVersionText, kCopyrightNotice);
  // Write errors of the reply go unnoticed: the request is answered once only.
  FileWrite(h, reply.text.data(), reply.text.size());

  if (!StoreMessageTemp(&run->messages, h, config->mail, tempPath, &number, replyPath)) {
    WriteLog(1, "AMGR: ERROR opening areafix reply message file [w] '%s'", replyPath);
    return;
  }
  run->answeredRequests.emplace_back(path);
}

void DeleteAnsweredRequests(RunState* run, int configStored) {
  if (!configStored && !run->answeredRequests.empty()) {
    WriteLog(1, "AMGR: Configuration not written, requests kept for the next run");
  }
  for (const std::string& path : run->answeredRequests) {
    if (configStored && !PathDelete(path.c_str())) {
      WriteLog(1, "AMGR: ERROR deleting '%s': %s", path.c_str(), LastErrorText());
    }
  }
  run->answeredRequests.clear();
}

int IsAreaManagerName(const char* name) {
  for (const char* known : kAreaManagerNames) {
    if (CompareNoCase(name, known) == 0) return 1;
  }
  return 0;
}

int ParseRequestBody(ConfigSettings* config, RunState* run, const char* path, AmgrReply* reply,
                     const FidoAddress* sender) {
  auto text = std::make_unique<LineReader>();
  if (!OpenMsgText(path, text.get())) return 0;
  RequestAsked asked;
  char lineText[kMsgLineSize];
  int atEnd = 0;
  bool first = true;  // the first line that is no kludge: the text the sender wrote starts there
  while (!atEnd) {
    ReadMsgTextLine(text.get(), lineText, &atEnd);
    char* line = lineText;
    if (line[0] != '\x01' && first) {
      line = SkipByteOrderMark(line);
      first = false;
    }
    if (strncmp(line, "---", 3) == 0) break;  // the tear line: the rest is no request
    if (line[0] == '\x01' || line[0] == '\0') continue;
    // Words of the request are echoed in reply lines: a control byte in one
    // must not start a kludge or a line of its own there.
    MaskControlBytes(line);
    char word[3][256];
    if (SplitTokens(Trim(line), word, 3, "+") == 0) continue;
    if (CompareNoCase(word[0], "%list") == 0) {
      asked.list = true;
      WriteLog(1, "AMGR: Area list requested");
    } else if (CompareNoCase(word[0], "%query") == 0) {
      asked.query = true;
      WriteLog(1, "AMGR: List of subscribed areas requested");
    } else if (CompareNoCase(word[0], "%unlinked") == 0) {
      asked.unlinked = true;
      WriteLog(1, "AMGR: List of unlinked areas requested");
    } else if (CompareNoCase(word[0], "%help") == 0) {
      asked.help = true;
      WriteLog(1, "AMGR: Help requested");
    } else if (CompareNoCase(word[0], "%pause") == 0) {
      PauseLink(config, run, sender, reply);
    } else if (CompareNoCase(word[0], "%resume") == 0) {
      ResumeLink(config, run, sender, reply);
    } else if (CompareNoCase(word[0], "%resend") == 0) {
      // A request answered before sent its files then.
      if (!reply->replay) ResendFile(config, run, word[1], word[2], sender, reply, &asked.resends);
    } else if (word[0][0] == '%') {
      ReplyPrintf(reply, "%-32s  Unknown command\r\n", word[0]);
      WriteLog(1, "AMGR: Unknown command %s", word[0]);
    } else if (strcmp(word[0], "*") == 0) {
      ConnectAllAreas(config, run, sender, reply);
    } else if (strcmp(word[0], "-*") == 0) {
      DisconnectAllAreas(config, run, sender, reply);
    } else if (word[0][0] == '-') {
      DisconnectArea(config, run, word[0] + 1, sender, reply);
    } else {
      ConnectArea(config, run, word[0], sender, reply);
    }
  }
  // A request read in part is answered for the part read, and says so.
  int whole = !text->failed;
  CloseMsgText(text.get());
  if (asked.help) WriteHelpText(config, reply);
  if (asked.query) WriteSubscribedList(config, reply, sender);
  if (asked.list) WriteAvailableList(config, reply, sender);
  if (asked.unlinked) WriteUnlinkedList(config, reply, sender);
  return whole;
}

void ConnectArea(ConfigSettings* config, RunState* run, const char* tag,
                 const FidoAddress* sender, AmgrReply* reply) {
  if (IsAreaLinked(config, tag, sender)) {
    WriteLog(1, "AMGR: Area %s already linked", tag);
    ReplyPrintf(reply, "%-32s  Already linked\r\n", tag);
    return;
  }
  AreaEntry* area = FindAreaByTag(config, tag);
  if (area == nullptr) {
    ReplyPrintf(reply, "%-32s  No access or area not known\r\n", tag);
    WriteLog(1, "AMGR: Unknown area %s", tag);
    return;
  }
  LinkEntry* link = FindLink(config, sender);
  if (!MayConnect(link, area)) {
    ReplyPrintf(reply, "%-32s  No access or area not known\r\n", tag);
    WriteLog(1, "AMGR: No access to area %s", tag);
    return;
  }
  AddLinkNode(config, run, area, link, IsLinkPaused(config, sender));
  ReplyPrintf(reply, "%-32s  Area linked\r\n", tag);
  WriteLog(1, "AMGR: Linked area %s", tag);
}

void DisconnectArea(ConfigSettings* config, RunState* run, const char* tag,
                    const FidoAddress* sender, AmgrReply* reply) {
  WriteLog(3, "AMGR: unsubscribe request for %s", tag);
  if (!IsAreaLinked(config, tag, sender)) {
    WriteLog(1, "AMGR: Area %s not linked previously", tag);
    ReplyPrintf(reply, "%-32s  Area not linked previously\r\n", tag);
    return;
  }
  AreaEntry* area = FindAreaByTag(config, tag);
  AreaLink* node = FirstNodeOf(area, sender);
  ReplyPrintf(reply, "%-32s  Area disconnected\r\n", tag);
  WriteLog(1, "AMGR: Area %s disconnected", tag);
  NoteNodeEdit(&run->configEdits, area, sender);
  ListUnlink(area->nodes, node);
  ListFreeElement(node);
}

int IsAreaLinked(const ConfigSettings* config, const char* tag, const FidoAddress* address) {
  AreaEntry* area = FindAreaByTag(config, tag);
  return area != nullptr && FirstNodeOf(area, address) != nullptr;
}

void WriteAreaLine(AmgrReply* reply, const AreaEntry* area) {
  ReplyPrintf(reply, "%-32s  %.40s\r\n", area->tag, area->desc);
}

void WriteAvailableList(const ConfigSettings* config, AmgrReply* reply, const FidoAddress* sender) {
  ReplyPrintf(reply, "\r\nList of areas available to you:\r\n\r\n");
  LinkEntry* link = FindLink(config, sender);
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    if (MayConnect(link, area)) WriteAreaLine(reply, area);
  }
  ReplyPrintf(reply, "\r\nEnd of area list\r\n\r\n");
}

void WriteSubscribedList(const ConfigSettings* config, AmgrReply* reply, const FidoAddress* sender) {
  ReplyPrintf(reply, "\r\nList of subscribed areas:\r\n\r\n");
  ForEachNodeOf(config, sender, [&](AreaEntry* area, AreaLink*) { WriteAreaLine(reply, area); });
  ReplyPrintf(reply, "\r\nEnd of subscription list\r\n\r\n");
}

void WriteUnlinkedList(const ConfigSettings* config, AmgrReply* reply, const FidoAddress* sender) {
  ReplyPrintf(reply, "\r\nList of areas available to you and not linked:\r\n\r\n");
  LinkEntry* link = FindLink(config, sender);
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    if (MayConnect(link, area) && FirstNodeOf(area, sender) == nullptr) WriteAreaLine(reply, area);
  }
  ReplyPrintf(reply, "\r\nEnd of area list\r\n\r\n");
}

void WriteHelpText(const ConfigSettings* config, AmgrReply* reply) {
  ReplyPrintf(reply, "\r\nZovek area manager quick help:\r\n\r\n");
  ReplyPrintf(reply, "Write a netmail message addressed to Zovek (or RAID or TICK),\r\n");
  ReplyPrintf(reply, "your password in the subject line. In the message body, list the\r\n");
  ReplyPrintf(reply, "file areas you want to connect to.\r\n");
  ReplyPrintf(reply, "If you want to disconnect from a file area,\r\nlist it with a leading dash ('-')\r\n");
  ReplyPrintf(reply, "+* connects you to every area you may have, -* disconnects them all.\r\n\r\n");
  ReplyPrintf(reply, "Sending %%HELP on a line alone sends this help,\r\n");
  ReplyPrintf(reply, "%%LIST     to get a list of available file areas,\r\n");
  ReplyPrintf(reply, "%%QUERY    to get a list of file areas you are connected to,\r\n");
  ReplyPrintf(reply, "%%UNLINKED to get a list of available areas you are not connected to,\r\n");
  ReplyPrintf(reply, "%%PAUSE    to get no files for a while (you stay connected),\r\n");
  ReplyPrintf(reply, "%%RESUME   to get files again after a %%PAUSE,\r\n");
  ReplyPrintf(reply, "%%RESEND <file> <area>  to get a file of an area sent once more\r\n");
  ReplyPrintf(reply, "          (at most %d files in one message).\r\n\r\n",
              static_cast<int>(config->resendLimit));
  ReplyPrintf(reply, "If you think something went wrong please feel free to contact your SysOp\r\n\r\n");
  ReplyPrintf(reply, "End of program help\r\n\r\n");
}
