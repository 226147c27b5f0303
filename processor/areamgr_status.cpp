// The waiting list of %STATUS, read from the forward journal.
#include "processor/areamgr_status.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/journal.h"
#include "toolbox/date.h"
#include "toolbox/text.h"

namespace {

struct WaitingFile {
  std::string area;
  std::string file;
  int64_t since;
};

// True at the first open node with the sender's address, so an entry gives one line at most. A
// done or dropped node of the same address does not end the search.
bool WaitsFor(const JournalEntry& entry, const FidoAddress* sender) {
  for (const JournalNode& node : entry.nodes) {
    if (!node.done && !node.dropped && CompareAddress(&node.address, sender) == 0) return true;
  }
  return false;
}

}  // namespace

void WriteWaitingList(AmgrReply* reply, const FidoAddress* sender) {
  // A journal of its own: reading marks nothing in the run's.
  Journal reader;
  std::vector<WaitingFile> waiting;
  bool whole = true;
  for (const std::string& path : JournalEntryPaths()) {
    std::vector<JournalEntry> entries;
    // An unreadable file adds no lines, even if some entries were parsed before the failure, and
    // the files after it are still read.
    if (!JournalRead(&reader, path.c_str(), &entries)) {
      whole = false;  // logged
      continue;
    }
    for (const JournalEntry& entry : entries) {
      if (WaitsFor(entry, sender)) waiting.push_back({entry.area, entry.fileName, entry.created});
    }
  }
  // Area tags compare without case but file names with it: FILES/b.zip sorts after files/a.zip,
  // yet B.ZIP before a.zip. The same file journalled twice in an area lists the older time first.
  std::sort(waiting.begin(), waiting.end(), [](const WaitingFile& a, const WaitingFile& b) {
    int area = CompareNoCase(a.area.c_str(), b.area.c_str());
    if (area != 0) return area < 0;
    return a.file != b.file ? a.file < b.file : a.since < b.since;
  });
  ReplyPrintf(reply, "\r\nFiles waiting here to be sent to you:\r\n\r\n");
  for (const WaitingFile& file : waiting) {
    char date[kDateTextSize];
    // The widths pad but never cut, so a longer name shifts its line.
    ReplyPrintf(reply, "%-32s  %-12s  since %s\r\n", file.area.c_str(), file.file.c_str(),
                FormatMsgDateOf(date, file.since));
  }
  if (!whole) ReplyPrintf(reply, "\r\nPart of the list could not be read; your sysop has been told.\r\n");
  ReplyPrintf(reply, "\r\nEnd of waiting list\r\n\r\n");
}
