// The notices of "zovek notify", their text made by the lists of a reply.
#include "processor/areamgr_notify.h"

#include <string>

#include "netmail/msg_post.h"
#include "netmail/route.h"
#include "platform/platform.h"
#include "processor/areamgr_lists.h"
#include "processor/areamgr_reply.h"
#include "toolbox/list.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"

namespace {

// Posts netmail notices that tell links which areas they have and may have. NotifyLinks chooses
// the links, and Notify builds each text in an AmgrReply of its own with the list writers that
// also answer requests, then stores it through PostMessage from the address OursFor picks. A
// notice that fails is counted in run->localFailed and does not keep the following links from
// getting theirs.
constexpr const char* kNoticeSubject = "Your file area subscriptions";

// Our address in the link's zone, which its mail is routed from; the main
// address when we have none there.
const FidoAddress* OursFor(const ConfigSettings* config, const FidoAddress* link) {
  // The main address wins over an aka of the same zone; among several akas of the zone the first
  // in the list is taken.
  if (config->mainAddress.zone == link->zone) return &config->mainAddress;
  for (auto* aka = static_cast<FidoAddress*>(ListFirst(config->akas)); aka != nullptr;
       aka = static_cast<FidoAddress*>(ListNext(aka))) {
    if (aka->zone == link->zone) return aka;
  }
  return &config->mainAddress;
}

// Returns 1 when the message is stored and 0 when not; the caller does the counting of failures.
int Notify(const ConfigSettings* config, RunState* run, const LinkEntry* link) {
  const FidoAddress* ours = OursFor(config, &link->address);
  char oursText[kAddressTextSize];
  char linkText[kAddressTextSize];
  FormatAddress(ours, oursText);
  FormatAddress(&link->address, linkText);
  AmgrReply text;
  ReplyPrintf(&text, "Your file areas at %s, as %%QUERY and %%LIST answer them.\r\n", oursText);
  ReplyPrintf(&text, "To change them write to Zovek at %s, your password in the subject;\r\n",
              oursText);
  ReplyPrintf(&text, "%%HELP on a line alone sends the help.\r\n");
  // The link's address stands in for the sender of a request, so the lists follow the same rules
  // as for %QUERY and %LIST.
  WriteSubscribedList(config, &text, &link->address);
  WriteAvailableList(config, &text, &link->address);
  ReplyPrintf(&text, "Zovek %s %s\r\n", kVersionText, kCopyrightNotice);
  PostedMessage message = {"Zovek", "Sysop", kNoticeSubject, ours, &link->address, nullptr,
                           run->route->serials, run->route->messages};
  if (!PostMessage(run->log, config->mail, &message, text.text)) return 0;  // logged
  WriteLog(run->log, 1, "AMGR: Notice of its areas sent to %s", linkText);
  return 1;
}

}  // namespace

int NotifyLinks(const ConfigSettings* config, RunState* run, const FidoAddress* only) {
  if (only != nullptr) {
    const LinkEntry* link = FindLink(config, only);
    if (link == nullptr) {
      char text[kAddressTextSize];
      FormatAddress(only, text);
      WriteLog(run->log, 1, "AMGR: ERROR %s is not in list of LINKs, no notice sent", text);
      return 0;
    }
    // A failed notice still returns 1 here: the return value only tells whether the LINK exists,
    // so a caller must look at run->localFailed for the rest.
    if (!Notify(config, run, link)) run->localFailed++;
    return 1;
  }
  for (auto* link = static_cast<LinkEntry*>(ListFirst(config->links)); link != nullptr;
       link = static_cast<LinkEntry*>(ListNext(link))) {
    // Notices already posted stay, and the run still returns 1.
    if (StopRequested()) break;  // a signal ends the run between two notices
    if (!Notify(config, run, link)) run->localFailed++;
  }
  return 1;
}
