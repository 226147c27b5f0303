// The reading of a request's text: its command lines, each to its command.
#include "processor/areamgr_request.h"

#include <cstring>
#include <memory>

#include "netmail/msg_read.h"
#include "processor/areamgr_links.h"
#include "processor/areamgr_lists.h"
#include "processor/areamgr_resend.h"
#include "processor/areamgr_status.h"
#include "processor/areamgr_uplink.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// What the command lines of one request asked for.
struct RequestAsked {
  bool list = false;
  bool query = false;
  bool help = false;
  bool unlinked = false;
  bool status = false;
  bool avail = false;
  int resends = 0;  // files of %RESEND and %RESCAN lines so far
};

// The commands that ask for a list: each list is written once, after the
// answers to the other lines.
struct ListCommand {
  const char* word;
  bool RequestAsked::*asked;
  const char* logText;
};
constexpr ListCommand kListCommands[] = {
    {"%list", &RequestAsked::list, "AMGR: Area list requested"},
    {"%query", &RequestAsked::query, "AMGR: List of subscribed areas requested"},
    {"%unlinked", &RequestAsked::unlinked, "AMGR: List of unlinked areas requested"},
    {"%status", &RequestAsked::status, "AMGR: List of waiting files requested"},
    {"%avail", &RequestAsked::avail, "AMGR: List of the uplinks' areas requested"},
    {"%help", &RequestAsked::help, "AMGR: Help requested"},
};

// The list command that word names (ignoring case), or nullptr.
const ListCommand* FindListCommand(const char* word) {
  for (const ListCommand& command : kListCommands) {
    if (CompareNoCase(word, command.word) == 0) return &command;
  }
  return nullptr;
}

}  // namespace

int ParseRequestBody(ConfigSettings* config, RunState* run, UplinkRequests* uplinks, const char* path,
                     AmgrReply* reply, const FidoAddress* sender) {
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
    if (const ListCommand* listed = FindListCommand(word[0])) {
      asked.*listed->asked = true;
      WriteLog(run->log, 1, "%s", listed->logText);
    } else if (CompareNoCase(word[0], "%pause") == 0) {
      PauseLink(config, run, sender, reply);
    } else if (CompareNoCase(word[0], "%resume") == 0) {
      ResumeLink(config, run, sender, reply);
    } else if (CompareNoCase(word[0], "%resend") == 0) {
      // A request answered before sent its files then.
      if (!reply->replay) ResendFile(config, run, word[1], word[2], sender, reply, &asked.resends);
    } else if (CompareNoCase(word[0], "%rescan") == 0) {
      if (!reply->replay) RescanArea(config, run, word[1], word[2], sender, reply, &asked.resends);
    } else if (word[0][0] == '%') {
      ReplyPrintf(reply, "%-32s  Unknown command\r\n", word[0]);
      WriteLog(run->log, 1, "AMGR: Unknown command %s", word[0]);
    } else if (strcmp(word[0], "*") == 0) {
      ConnectAllAreas(config, run, sender, reply);
    } else if (strcmp(word[0], "-*") == 0) {
      DisconnectAllAreas(config, run, uplinks, sender, reply);
    } else if (word[0][0] == '-') {
      DisconnectArea(config, run, uplinks, word[0] + 1, sender, reply);
    } else {
      ConnectArea(config, run, uplinks, word[0], sender, reply);
    }
  }
  // A request read in part is answered for the part read, and says so.
  int whole = !text->failed;
  CloseMsgText(text.get());
  if (asked.help) WriteHelpText(config, reply);
  if (asked.query) WriteSubscribedList(config, reply, sender);
  if (asked.list) WriteAvailableList(config, reply, sender);
  if (asked.unlinked) WriteUnlinkedList(config, reply, sender);
  if (asked.status && !reply->replay) WriteWaitingList(reply, sender);
  if (asked.avail) WriteUplinkAreas(run->log, config, uplinks, reply, sender);
  return whole;
}
