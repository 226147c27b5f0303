// The area manager ("zovek amgr"): it answers the netmail requests of LINKs
// in the netmail directory, connects them to and disconnects them from file
// areas (one, or all their groups allow), pauses and resumes their files (the
// areas' node lists, each change noted in run->configEdits), sends a file of an area
// again, and sends lists and help. Passwords never reach the log or a reply.
#pragma once

#include <string>

#include "model/config.h"
#include "processor/run.h"
#include "toolbox/address.h"

// The text of one reply as the commands build it, stored whole once the
// request is answered. With replay set (a request whose reply is stored
// already) the changes are made again and nothing is written or sent.
struct AmgrReply {
  std::string text;
  bool replay = false;
};

// Handles every *.MSG file of config->mail with ProcessAreaRequest.
void RunAreaManager(ConfigSettings* config, RunState* run);
// One message file of config->mail (its name): a request to an area-manager
// name at one of our addresses gets a reply and is noted in
// run->answeredRequests; every other message is left exactly as it was. A
// request that a reply in config->mail names already (a run that ended
// before it was deleted) gets no second reply: its changes are made again.
void ProcessAreaRequest(ConfigSettings* config, RunState* run, const char* fileName);
// Deletes the requests answered since the last call. The driver calls it
// after the configuration was written: with configStored 0 (the changes
// could not be written) the requests stay and are answered again next run,
// so a connect that the reply confirmed is never lost.
void DeleteAnsweredRequests(RunState* run, int configStored);
// 1 when name is one of the eight area-manager names (ASCII case ignored), else 0.
int IsAreaManagerName(const char* name);

// Carries out the command lines of the request at path and adds their result
// lines, then the help and lists asked for, to reply. 1 when done, 0 when the
// request cannot be opened (nothing added then).
int ParseRequestBody(ConfigSettings* config, RunState* run, const char* path, AmgrReply* reply,
                     const FidoAddress* sender);
// One connect or disconnect command for tag (as the sender wrote it): its
// result line into the reply and the log; a change of the area's node list
// is noted in run->configEdits.
void ConnectArea(ConfigSettings* config, RunState* run, const char* tag,
                 const FidoAddress* sender, AmgrReply* reply);
void DisconnectArea(ConfigSettings* config, RunState* run, const char* tag,
                    const FidoAddress* sender, AmgrReply* reply);
// 1 when the area of tag lists a node entry of exactly that address, else 0.
int IsAreaLinked(const ConfigSettings* config, const char* tag, const FidoAddress* address);

// Reply sections, added to reply. The lists hold the areas the sender may
// connect to and those it is connected to, in configuration order.
void WriteAreaLine(AmgrReply* reply, const AreaEntry* area);
void WriteAvailableList(const ConfigSettings* config, AmgrReply* reply, const FidoAddress* sender);
void WriteSubscribedList(const ConfigSettings* config, AmgrReply* reply, const FidoAddress* sender);
// The areas the sender may connect to and is not connected to, as the list above.
void WriteUnlinkedList(const ConfigSettings* config, AmgrReply* reply, const FidoAddress* sender);
void WriteHelpText(const ConfigSettings* config, AmgrReply* reply);
