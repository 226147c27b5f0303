// The lists and the help of an area-manager reply.
#include "processor/areamgr_lists.h"

#include "processor/areamgr_links.h"
#include "processor/areamgr_resend.h"
#include "toolbox/list.h"

// Builds the area lists and the help as text appended to an AmgrReply. WriteAreaLine gives the
// lists their common line format, and what goes into a list is decided either by the groups of the
// sender's LINK or by the node entries that carry its address. The text goes through ReplyPrintf,
// so a reply with replay set stays empty whichever section is asked for. The writers only read the
// configuration, so a list written after the commands of a request shows the state those commands
// left.
void WriteAreaLine(AmgrReply* reply, const AreaEntry* area) {
  // The tag is padded to 32 columns but never cut, while the description is cut at 40: one of 60
  // characters loses its last 20.
  ReplyPrintf(reply, "%-32s  %.40s\r\n", area->tag, area->desc);
}

void WriteAvailableList(const ConfigSettings* config, AmgrReply* reply, const FidoAddress* sender) {
  ReplyPrintf(reply, "\r\nList of areas available to you:\r\n\r\n");
  LinkEntry* link = FindLink(config, sender);
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    // Areas the sender is already connected to are listed too; only WriteUnlinkedList leaves them
    // out.
    if (MayConnect(link, area)) WriteAreaLine(reply, area);
  }
  ReplyPrintf(reply, "\r\nEnd of area list\r\n\r\n");
}

void WriteSubscribedList(const ConfigSettings* config, AmgrReply* reply, const FidoAddress* sender) {
  ReplyPrintf(reply, "\r\nList of subscribed areas:\r\n\r\n");
  // This goes by node entries and not by groups, so an area that the link's groups no longer allow
  // still shows, and so does a paused one. Two entries of the address in one area would give two
  // lines.
  ForEachNodeOf(config, sender, [&](AreaEntry* area, AreaLink*) { WriteAreaLine(reply, area); });
  ReplyPrintf(reply, "\r\nEnd of subscription list\r\n\r\n");
}

void WriteUnlinkedList(const ConfigSettings* config, AmgrReply* reply, const FidoAddress* sender) {
  ReplyPrintf(reply, "\r\nList of areas available to you and not linked:\r\n\r\n");
  LinkEntry* link = FindLink(config, sender);
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    // The groups are tested first, so node lists are searched only for areas the sender may have.
    if (MayConnect(link, area) && FirstNodeOf(area, sender) == nullptr) WriteAreaLine(reply, area);
  }
  ReplyPrintf(reply, "\r\nEnd of area list\r\n\r\n");
}

void WriteHelpText(const ConfigSettings* config, AmgrReply* reply) {
  ReplyPrintf(reply, "\r\nZovek area manager quick help:\r\n\r\n");
  ReplyPrintf(reply, "Write a netmail message addressed to Zovek (or RAID or TICK),\r\n");
  ReplyPrintf(reply, "your password in the subject line. In the message body, list the\r\n");
  ReplyPrintf(reply, "file areas you want to connect to.\r\n");
  ReplyPrintf(reply, "If you want to disconnect from a file area,\r\nlist it with a leading dash ('-')\r\n");
  ReplyPrintf(reply, "+* connects you to every area you may have, -* disconnects them all.\r\n\r\n");
  // The text is itself the format string, so a percent sign to be shown must be doubled.
  ReplyPrintf(reply, "Sending %%HELP on a line alone sends this help,\r\n");
  ReplyPrintf(reply, "%%LIST     to get a list of available file areas,\r\n");
  ReplyPrintf(reply, "%%QUERY    to get a list of file areas you are connected to,\r\n");
  ReplyPrintf(reply, "%%UNLINKED to get a list of available areas you are not connected to,\r\n");
  // Without uplinks %AVAIL is only left out of the help; ParseRequestBody still accepts the
  // command.
  if (!config->uplinks.empty()) {
    ReplyPrintf(reply, "%%AVAIL    to get a list of the areas our uplinks carry that you may\r\n");
    ReplyPrintf(reply, "          connect to (we request them from the uplink for you),\r\n");
  }
  ReplyPrintf(reply, "%%PAUSE    to get no files for a while (you stay connected),\r\n");
  ReplyPrintf(reply, "%%RESUME   to get files again after a %%PAUSE,\r\n");
  ReplyPrintf(reply, "%%RESEND <file> <area>  to get a file of an area sent once more,\r\n");
  ReplyPrintf(reply, "%%RESCAN <area> [<days>]  to get the files of an area of the last <days>\r\n");
  ReplyPrintf(reply, "          days (%ld when none are given) sent once more\r\n", kRescanDays);
  // One limit serves both commands because ParseRequestBody hands them the same counter.
  ReplyPrintf(reply, "          (at most %d files in one message for both),\r\n",
              static_cast<int>(config->resendLimit));
  ReplyPrintf(reply, "%%STATUS   to get a list of the files waiting here to be sent to you.\r\n\r\n");
  ReplyPrintf(reply, "If you think something went wrong please feel free to contact your SysOp\r\n\r\n");
  ReplyPrintf(reply, "End of program help\r\n\r\n");
}
