// Requests passed on to uplinks: the area lists of the UPLINK lines, read
// once a run when first asked, the +TAG and -TAG lines a run asks of each
// uplink, and their sending, one netmail message per uplink per run to its
// robot, never two lines for one tag in one day (told by the record
// zovek.upl, which keeps a later line waiting for the next day). The robot's password goes into the message's
// subject and nowhere else.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/arealist.h"
#include "model/config.h"
#include "netmail/msg_numbers.h"
#include "netmail/msgid.h"
#include "toolbox/log.h"

constexpr const char* kUplinkRecordName = "zovek.upl";

// What one run asks of its uplinks, by the index of config->uplinks.
struct UplinkRequests {
  std::vector<AreaListRead> lists;
  std::vector<bool> listRead;                  // lists[i] holds uplink i's list (or what could be read)
  std::vector<std::vector<std::string>> asked;  // the "+TAG" and "-TAG" lines of the run, in order
};

// The area list of uplink i, read (and logged) when first asked.
const AreaListRead* UplinkList(Log* log, const ConfigSettings* config, UplinkRequests* requests, size_t i);
// The area that the first uplink from *uplink on listing tag (ignoring case)
// lists, and that uplink's index into *uplink; none when no list holds it.
// The list of the asker, when it is an uplink itself, is not looked at: its
// own areas are no requests to pass back to it.
const ListedArea* FindUplinkArea(Log* log, const ConfigSettings* config, UplinkRequests* requests,
                                 const char* tag, const FidoAddress* asker, size_t* uplink);
// Notes line ("+TAG" or "-TAG") for uplink i, once a run.
void AskUplink(const ConfigSettings* config, UplinkRequests* requests, size_t i, const std::string& line);
// Sends what the run asked of each uplink, and what waited in the record
// from before: one message to its robot in config->mail, then the record.
// A tag gets at most one line a day: a line for a tag that got another one
// today waits in the record for a later run on another day; one that it got
// today is not sent again. The asked lines are cleared. 1, or 0 when the
// record could not be read or written or a message stored (logged; its
// lines wait in the record; the run fails, so that cron tells the sysop).
int SendUplinkRequests(Log* log, const ConfigSettings* config, UplinkRequests* requests, MsgIdSerials* serials,
                       MessageDir* messages);
