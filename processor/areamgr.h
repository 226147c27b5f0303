// The area manager ("zovek amgr"): it answers the netmail requests of LINKs
// in the netmail directory, connects them to and disconnects them from file
// areas (one, or all their groups allow), pauses and resumes their files (the
// areas' node lists, each change noted in run->configEdits), sends a file of an area
// again, and sends lists and help. Passwords never reach the log or a reply.
// This is its run; the scan, the request's commands, the link edits, %RESEND,
// the lists, the requests passed on to uplinks and the reply text each have
// an areamgr_* module of their own.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "model/config.h"
#include "processor/run.h"
#include "processor/uplink.h"
#include "toolbox/log.h"

// What the area manager keeps through its run besides the run's state: the
// requests it answered, deleted once zovek.cfg holds their changes, the
// requests that stored replies name, read once when the first request asks,
// and what the requests ask of the uplinks, sent at the end of the run.
struct AreaManagerRun {
  std::vector<std::string> answeredRequests;       // paths, deleted once zovek.cfg holds their changes
  std::unordered_set<std::string> answeredBefore;  // "name crc" of requests named by stored replies
  bool answeredScanned = false;                    // answeredBefore was read
  UplinkRequests uplinks;
};

// Handles every *.MSG file of config->mail with ProcessAreaRequest.
void RunAreaManager(ConfigSettings* config, RunState* run, AreaManagerRun* amgr);
// One message file of config->mail (its name): a request to an area-manager
// name at one of our addresses gets a reply and is noted in
// amgr->answeredRequests; every other message is left exactly as it was. A
// request that a reply in config->mail names already (a run that ended
// before it was deleted) gets no second reply: its changes are made again.
void ProcessAreaRequest(ConfigSettings* config, RunState* run, AreaManagerRun* amgr, const char* fileName);
// Deletes the requests answered since the last call. The driver calls it
// after the configuration was written: with configStored 0 (the changes
// could not be written) the requests stay and are answered again next run,
// so a connect that the reply confirmed is never lost.
void DeleteAnsweredRequests(Log* log, AreaManagerRun* amgr, int configStored);
