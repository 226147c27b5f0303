// %STATUS of the area manager: the forwards to the sender that wait in the
// forward journal, as a section of the reply.
#pragma once

#include "processor/areamgr_reply.h"
#include "toolbox/address.h"

// The files whose forward to sender waits in the journal of the run
// directory (neither done nor given up), a line each with its area and the
// time it was journalled, sorted by area and file. A journal file that
// cannot be read is logged and said in the section.
void WriteWaitingList(AmgrReply* reply, const FidoAddress* sender);
