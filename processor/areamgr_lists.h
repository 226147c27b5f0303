// The sections of an area-manager reply that %LIST, %QUERY, %UNLINKED and
// %HELP ask for. The lists hold the areas the sender may connect to and those
// it is connected to, in configuration order.
#pragma once

#include "model/config.h"
#include "processor/areamgr_reply.h"
#include "toolbox/address.h"

void WriteAreaLine(AmgrReply* reply, const AreaEntry* area);
void WriteAvailableList(const ConfigSettings* config, AmgrReply* reply, const FidoAddress* sender);
void WriteSubscribedList(const ConfigSettings* config, AmgrReply* reply, const FidoAddress* sender);
// The areas the sender may connect to and is not connected to, as the list above.
void WriteUnlinkedList(const ConfigSettings* config, AmgrReply* reply, const FidoAddress* sender);
void WriteHelpText(const ConfigSettings* config, AmgrReply* reply);
