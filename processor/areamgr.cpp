// The area manager's run: each request of the netmail directory checked
// (its header, size, addresses, sender and password), answered once, and
// deleted once zovek.cfg holds its changes.
#include "processor/areamgr.h"

#include <cstring>
#include <string>
#include <vector>

#include "model/config.h"
#include "netmail/msg.h"
#include "netmail/msg_numbers.h"
#include "netmail/msg_read.h"
#include "netmail/msg_reply.h"
#include "netmail/msg_store.h"
#include "netmail/route.h"
#include "platform/platform.h"
#include "processor/areamgr_reply.h"
#include "processor/areamgr_request.h"
#include "processor/areamgr_scan.h"
#include "processor/uplink.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

// The longest request text read.
constexpr long kRequestTextMax = 1024 * 1024;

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
void AnswerRequest(ConfigSettings* config, RunState* run, UplinkRequests* uplinks, AmgrReply* reply,
                   const char* path,
                   const char* password, const FidoAddress* sender, const char* senderText,
                   const char* mainText) {
  LinkEntry* link = FindLink(config, sender);
  if (link == nullptr) {
    WriteLog(run->log, 1, "AMGR: Rejected, %s is not in list of LINKs", senderText);
    ReplyPrintf(reply, "Request rejected: You are not allowed to make changes at %s\r\n", mainText);
    return;
  }
  if (CompareNoCase(password, link->password) != 0) {
    WriteLog(run->log, 1, "AMGR: Rejected, wrong password");
    ReplyPrintf(reply, "Request rejected: Password error\r\n");
    return;
  }
  WriteLog(run->log, 1, "AMGR: Valid control message, password correct");
  ReplyPrintf(reply, "%s has accepted your request\r\n\r\n", mainText);
  if (!ParseRequestBody(config, run, uplinks, path, reply, sender)) {
    ReplyPrintf(reply, "Error reading message body!\r\n");
    WriteLog(run->log, 1, "AMGR: ERROR reading message body");
  }
}

}  // namespace

void RunAreaManager(ConfigSettings* config, RunState* run, AreaManagerRun* amgr) {
  WriteLog(run->log, 1, "AMGR: Looking for messages");
  // The headers are read once: a hub's netmail directory holds many attaches.
  std::vector<std::string> candidates;
  long count = ScanNetmail(run->log, config, amgr, &candidates);
  if (count < 0) {
    WriteLog(run->log, 1, "AMGR: ERROR reading netmail directory '%s': %s", config->mail, LastErrorText());
    count = 0;
  }
  SortByMessageNumber(&candidates);
  for (const std::string& name : candidates) {
    if (StopRequested()) break;  // the requests left are answered by the next run
    ProcessAreaRequest(config, run, amgr, name.c_str());
  }
  if (!SendUplinkRequests(run->log, config, &amgr->uplinks, run->route->serials, run->route->messages)) run->localFailed++;
  WriteLog(run->log, 1, "AMGR: %ld messages scanned", count);
}

void ProcessAreaRequest(ConfigSettings* config, RunState* run, AreaManagerRun* amgr, const char* fileName) {
  char path[kPathMax];
  if (!JoinPathInto(path, sizeof path, config->mail, fileName)) {
    WriteLog(run->log, 1, "AMGR: ERROR reading message header from '%s'", fileName);
    return;
  }
  WriteLog(run->log, 3, "AMGR: Scanning %s", path);

  MsgHeader header;
  if (!ReadMsgHeader(path, &header)) {
    WriteLog(run->log, 1, "AMGR: ERROR reading message header from '%s'", path);
    return;
  }
  if (!IsAreaManagerName(header.toUserName)) {
    WriteLog(run->log, 3, "AMGR: Message is not for areamgr");
    return;
  }
  // A request is a few lines: one of megabytes is not read at all. It stays
  // for the sysop to look at.
  long size = FileSize(path);
  if (size > kMsgHeaderSize + kRequestTextMax) {
    WriteLog(run->log, 1, "AMGR: ERROR request '%s' has %ld bytes, more than a request may hold (%ld), not read",
             path, size, kMsgHeaderSize + kRequestTextMax);
    return;
  }
  FidoAddress sender = {0, 0, 0, 0};
  FidoAddress dest = {0, 0, 0, 0};
  if (!ReadMsgAddresses(path, &header, &sender, &dest) || FindAka(config, &dest) == nullptr) {
    WriteLog(run->log, 3, "AMGR: Message is not for our system");
    return;
  }
  CutSubjectOptions(header.subject);

  char senderText[kAddressTextSize];
  char mainText[kAddressTextSize];
  FormatAddress(&sender, senderText);
  FormatAddress(&config->mainAddress, mainText);
  WriteLog(run->log, 1, "AMGR: Received areafix message from %s", senderText);

  if (!amgr->answeredScanned) ScanNetmail(run->log, config, amgr, nullptr);
  std::string key = RequestKey(fileName, path);
  if (amgr->answeredBefore.count(key)) {
    // The reply is stored, but the run that wrote it ended before zovek.cfg
    // held the changes: they are made again (the same result on the same
    // model), nothing is sent again and no second reply is written.
    WriteLog(run->log, 1, "AMGR: Request %s was answered before, its changes are made again", fileName);
    AmgrReply replay;
    replay.replay = true;
    AnswerRequest(config, run, &amgr->uplinks, &replay, path, header.subject, &sender, senderText, mainText);
    amgr->answeredRequests.emplace_back(path);
    return;
  }

  int32_t number = NextMsgNumber(run->route->messages, config->mail);
  char replyPath[kPathMax];
  char tempPath[kPathMax];
  int h = -1;
  if (MessagePath(config->mail, number, replyPath)) {
    WriteLog(run->log, 3, "AMGR: Writing areafix reply message to '%s'", replyPath);
    h = OpenMessageTemp(run->route->messages, config->mail, tempPath);
  }
  if (h == -1) {
    // The request stays for the next run: deleting it would drop it unanswered.
    WriteLog(run->log, 1, "AMGR: ERROR opening areafix reply message file [w] '%s'", replyPath);
    return;
  }

  // The head first: its MSGID serial comes before those of the attaches that
  // a %RESEND makes.
  AmgrReply reply;
  reply.text = ReplyHeadBytes(run->log, run->route->serials, &dest, &sender, config->sysop,
                              header.fromUserName, MSG_PRIVATE | MSG_LOCAL);
  reply.text += "\r" + std::string(kAnswersKludge) + key;
  ReplyPrintf(&reply, "\r\nResult of your file area control message:\r\n\r\n");
  AnswerRequest(config, run, &amgr->uplinks, &reply, path, header.subject, &sender, senderText, mainText);
  ReplyPrintf(&reply, "\r\n\r\nEnd of arealink reply\r\n");
  ReplyPrintf(&reply, "Zovek %s %s\r\n", kVersionText, kCopyrightNotice);
  // Write errors of the reply go unnoticed: the request is answered once only.
  FileWrite(h, reply.text.data(), reply.text.size());

  if (!StoreMessageTemp(run->route->messages, h, config->mail, tempPath, &number, replyPath)) {
    WriteLog(run->log, 1, "AMGR: ERROR opening areafix reply message file [w] '%s'", replyPath);
    return;
  }
  amgr->answeredRequests.emplace_back(path);
}

void DeleteAnsweredRequests(Log* log, AreaManagerRun* amgr, int configStored) {
  if (!configStored && !amgr->answeredRequests.empty()) {
    WriteLog(log, 1, "AMGR: Configuration not written, requests kept for the next run");
  }
  for (const std::string& path : amgr->answeredRequests) {
    if (configStored && !PathDelete(path.c_str())) {
      WriteLog(log, 1, "AMGR: ERROR deleting '%s': %s", path.c_str(), LastErrorText());
    }
  }
  amgr->answeredRequests.clear();
}
