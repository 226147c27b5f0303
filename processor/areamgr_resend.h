// %RESEND of the area manager: a file of an area that the sender is linked
// to, sent to it once more as a hatch.
#pragma once

#include "model/config.h"
#include "processor/areamgr_reply.h"
#include "processor/run.h"
#include "toolbox/address.h"

// %RESEND <file> <tag>: its result line added to reply and logged. *resends
// counts the %RESEND lines of the request, at most config->resendLimit sent.
void ResendFile(const ConfigSettings* config, RunState* run, const char* file, const char* tag,
                const FidoAddress* sender, AmgrReply* reply, int* resends);
