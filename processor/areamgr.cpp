// The area manager: the scan of the netmail directory, the checks of each
// request, the reply message, and the commands on the areas' node lists.
#include "processor/areamgr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/config.h"
#include "netmail/msg.h"
#include "platform/platform.h"
#include "toolbox/list.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

constexpr const char* kAreaManagerNames[] = {"zovek",    "raid",    "tick",   "filemgr",
                                             "filefix",  "filescan", "allfix", "fileserver"};

void ReplyPrintf(int reply, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ReplyPrintf(int reply, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  if (length > 0) {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(text.data(), text.size(), fmt, again);
    // Write errors of the reply are not noticed: the request is answered once only.
    FileWrite(reply, text.data(), static_cast<size_t>(length));
  }
  va_end(again);
}

// A LINK may connect when its groups hold every group of the area.
bool MayConnect(const LinkEntry* link, const AreaEntry* area) {
  return link != nullptr && (link->groups & area->groups) == area->groups;
}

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

// The authorisation and, for an accepted request, its commands.
void AnswerRequest(ConfigSettings* config, RunState* run, int reply, const char* path,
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

}  // namespace

void RunAreaManager(ConfigSettings* config, RunState* run) {
  char pattern[kPathMax];
  int joined = JoinPathInto(pattern, sizeof pattern, config->mail, "*.MSG");
  WriteLog(1, "AMGR: Looking for messages");
  int count = 0;
  DirScan* scan = joined ? DirOpen(pattern) : nullptr;
  if (scan == nullptr) {
    WriteLog(1, "AMGR: ERROR reading netmail directory '%s': %s", config->mail, LastErrorText());
  } else {
    FoundFile found;
    while (DirNext(scan, &found)) {
      ProcessAreaRequest(config, run, found.name);
      count++;
    }
    DirClose(scan);
  }
  WriteLog(1, "AMGR: %d messages scanned", count);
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

  int32_t number = NextMsgNumber(config->mail);
  char replyPath[kPathMax];
  char tempPath[kPathMax];
  int reply = -1;
  if (MessagePath(config->mail, number, replyPath)) {
    WriteLog(3, "AMGR: Writing areafix reply message to '%s'", replyPath);
    reply = OpenMessageTemp(config->mail, tempPath);
  }
  if (reply == -1) {
    // The request stays for the next run: deleting it would drop it unanswered.
    WriteLog(1, "AMGR: ERROR opening areafix reply message file [w] '%s'", replyPath);
    return;
  }

  WriteReplyHead(reply, &dest, &sender, config->sysop, header.fromUserName,
                 MSG_PRIVATE | MSG_LOCAL);
  ReplyPrintf(reply, "\r\nResult of your file area control message:\r\n\r\n");
  AnswerRequest(config, run, reply, path, header.subject, &sender, senderText, mainText);
  ReplyPrintf(reply, "\r\n\r\nEnd of arealink reply\r\n");
  ReplyPrintf(reply, "Zovek %s %s\r\n", kVersionText, kCopyrightNotice);

  if (!StoreMessageTemp(reply, config->mail, tempPath, &number, replyPath)) {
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

int ParseRequestBody(ConfigSettings* config, RunState* run, const char* path, int reply,
                     const FidoAddress* sender) {
  int h = OpenMsgText(path);
  if (h == -1) return 0;
  bool listAsked = false;
  bool queryAsked = false;
  bool helpAsked = false;
  char line[kMsgLineSize];
  int atEnd = 0;
  while (!atEnd) {
    ReadMsgTextLine(h, line, &atEnd);
    if (strncmp(line, "---", 3) == 0) break;  // the tear line: the rest is no request
    if (line[0] == '\x01' || line[0] == '\0') continue;
    char word[1][256];
    if (SplitTokens(Trim(line), word, 1, "+") == 0) continue;
    if (CompareNoCase(word[0], "%list") == 0) {
      listAsked = true;
      WriteLog(1, "AMGR: Area list requested");
    } else if (CompareNoCase(word[0], "%query") == 0) {
      queryAsked = true;
      WriteLog(1, "AMGR: List of subscribed areas requested");
    } else if (CompareNoCase(word[0], "%help") == 0) {
      helpAsked = true;
      WriteLog(1, "AMGR: Help requested");
    } else if (word[0][0] == '-') {
      DisconnectArea(config, run, word[0] + 1, sender, reply);
    } else {
      ConnectArea(config, run, word[0], sender, reply);
    }
  }
  FileClose(h);
  if (helpAsked) WriteHelpText(reply);
  if (queryAsked) WriteSubscribedList(config, reply, sender);
  if (listAsked) WriteAvailableList(config, reply, sender);
  return 1;
}

void ConnectArea(ConfigSettings* config, RunState* run, const char* tag,
                 const FidoAddress* sender, int reply) {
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
  AreaLink* node = NewAreaLink(area);
  if (node == nullptr) return;
  CopyAddress(&node->address, sender);
  CopyBounded(node->password, link->password, sizeof node->password);
  node->flags = NODE_HOLD;
  ReplyPrintf(reply, "%-32s  Area linked\r\n", tag);
  WriteLog(1, "AMGR: Linked area %s", tag);
  run->configChanged = 1;
}

void DisconnectArea(ConfigSettings* config, RunState* run, const char* tag,
                    const FidoAddress* sender, int reply) {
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
  ListUnlink(area->nodes, node);
  ListFreeElement(node);
  run->configChanged = 1;
}

int IsAreaLinked(const ConfigSettings* config, const char* tag, const FidoAddress* address) {
  AreaEntry* area = FindAreaByTag(config, tag);
  return area != nullptr && FirstNodeOf(area, address) != nullptr;
}

void WriteAreaLine(int reply, const AreaEntry* area) {
  ReplyPrintf(reply, "%-32s  %.40s\r\n", area->tag, area->desc);
}

void WriteAvailableList(const ConfigSettings* config, int reply, const FidoAddress* sender) {
  ReplyPrintf(reply, "\r\nList of areas available to you:\r\n\r\n");
  LinkEntry* link = FindLink(config, sender);
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    if (MayConnect(link, area)) WriteAreaLine(reply, area);
  }
  ReplyPrintf(reply, "\r\nEnd of area list\r\n\r\n");
}

void WriteSubscribedList(const ConfigSettings* config, int reply, const FidoAddress* sender) {
  ReplyPrintf(reply, "\r\nList of subscribed areas:\r\n\r\n");
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    for (auto* node = static_cast<AreaLink*>(ListFirst(area->nodes)); node != nullptr;
         node = static_cast<AreaLink*>(ListNext(node))) {
      if (CompareAddress(&node->address, sender) == 0) WriteAreaLine(reply, area);
    }
  }
  ReplyPrintf(reply, "\r\nEnd of subscription list\r\n\r\n");
}

void WriteHelpText(int reply) {
  ReplyPrintf(reply, "\r\nZovek area manager quick help:\r\n\r\n");
  ReplyPrintf(reply, "Write a netmail message addressed to Zovek (or RAID or TICK),\r\n");
  ReplyPrintf(reply, "your password in the subject line. In the message body, list the\r\n");
  ReplyPrintf(reply, "file areas you want to connect to.\r\n");
  ReplyPrintf(reply, "If you want to disconnect from a file area,\r\nlist it with a leading dash ('-')\r\n\r\n");
  ReplyPrintf(reply, "Sending %%HELP on a line anlone sends this help,\r\n");
  ReplyPrintf(reply, "%%LIST  to get a list of available file areas,\r\n");
  ReplyPrintf(reply, "%%QUERY to get a list of file areas you are connected to.\r\n\r\n");
  ReplyPrintf(reply, "If you think something went wrong please feel free to contact your SysOp\r\n\r\n");
  ReplyPrintf(reply, "End of program help\r\n\r\n");
}
