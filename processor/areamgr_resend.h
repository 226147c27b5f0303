// %RESEND and %RESCAN of the area manager: a file of an area that the sender
// is linked to, or the area's files of the last days, sent to it once more
// as hatches.
#pragma once

#include "model/config.h"
#include "processor/areamgr_reply.h"
#include "processor/run.h"
#include "toolbox/address.h"

// %RESEND <file> <tag>: its result line added to reply and logged. *resends
// counts the %RESEND lines of the request, at most config->resendLimit sent.
void ResendFile(const ConfigSettings* config, RunState* run, const char* file, const char* tag,
                const FidoAddress* sender, AmgrReply* reply, int* resends);
// %RESCAN <tag> [<days>]: the files of the area changed in the last days
// (kRescanDays when daysText is ""), oldest first, each sent as %RESEND
// sends it while *resends stays within config->resendLimit; a line for each,
// sent or left out. A hostile number of days or an area the sender is not
// linked to is refused, nothing sent.
constexpr long kRescanDays = 30;
constexpr long kRescanDaysMax = 3650;
void RescanArea(const ConfigSettings* config, RunState* run, const char* tag, const char* daysText,
                const FidoAddress* sender, AmgrReply* reply, int* resends);
