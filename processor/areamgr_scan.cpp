// The scan of the netmail directory for requests and for the stored replies
// that name theirs.
#include "processor/areamgr_scan.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "netmail/msg.h"
#include "netmail/msg_read.h"
#include "netmail/msg_reply.h"
#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// A reply's control lines come first: the one naming its request is among these.
constexpr int kKludgeLinesRead = 16;

// Kept in lower case only for looks: IsAreaManagerName ignores case.
constexpr const char* kAreaManagerNames[] = {"zovek",    "raid",    "tick",   "filemgr",
                                             "filefix",  "filescan", "allfix", "fileserver"};

// Notes the request that the stored reply at path names.
void NoteAnsweredRequest(AreaManagerRun* amgr, const char* path) {
  auto text = std::make_unique<LineReader>();
  // A reply that cannot be opened notes nothing.
  if (!OpenMsgText(path, text.get())) return;
  size_t kludgeLength = strlen(kAnswersKludge);
  char line[kMsgLineSize];
  int atEnd = 0;
  // Stopping after these lines keeps the same words further down in the message text from being
  // taken for the control line.
  for (int i = 0; i < kKludgeLinesRead && !atEnd; i++) {
    ReadMsgTextLine(text.get(), line, &atEnd);
    if (strncmp(line, kAnswersKludge, kludgeLength) == 0) {
      amgr->answeredBefore.insert(line + kludgeLength);
      break;
    }
  }
  CloseMsgText(text.get());
}

}  // namespace

// Sorts each message of one directory pass into stored reply, request or neither. With candidates
// null only the replies are noted. Returns the number of messages found, or -1 when the directory
// cannot be read, and then answeredScanned is left as it was.
long ScanNetmail(Log* log, const ConfigSettings* config, AreaManagerRun* amgr,
                 std::vector<std::string>* candidates) {
  char pattern[kPathMax];
  DirScan* scan = JoinPathInto(pattern, sizeof pattern, config->mail, "*.MSG") ? DirOpen(pattern)
                                                                               : nullptr;
  if (scan == nullptr) return -1;
  long count = 0;
  FoundFile found;
  while (DirNext(scan, &found)) {
    count++;
    char path[kPathMax];
    MsgHeader header;
    if (!JoinPathInto(path, sizeof path, config->mail, found.name) ||
        !ReadMsgHeader(path, &header)) {
      // Without a header nobody can tell whom the message is for, so it is passed on as a
      // candidate instead of being dropped.
      if (candidates) candidates->emplace_back(found.name);
    } else if (strcmp(header.subject, kReplySubject) == 0) {
      // The subject is tested before the addressee, so a stored reply never becomes a candidate,
      // even when addressed to one of the names above.
      NoteAnsweredRequest(amgr, path);
    } else if (!candidates) {
      continue;
    } else if (IsAreaManagerName(header.toUserName)) {
      candidates->emplace_back(found.name);
    } else {
      WriteLog(log, 3, "AMGR: Scanning %s", path);
      WriteLog(log, 3, "AMGR: Message is not for areamgr");
    }
  }
  DirClose(scan);
  // Set after an empty directory too: the walk was made and there was nothing to note.
  amgr->answeredScanned = true;
  return count;
}

// The CRC is part of the key so that a different message under a reused file name gets another
// key. The 16 extra bytes hold the space, eight hex digits and the end of the string.
std::string RequestKey(const char* fileName, const char* path) {
  char key[kNameMax + 16];
  snprintf(key, sizeof key, "%s %08lx", fileName, static_cast<unsigned long>(FileCrc32(path)));
  return key;
}

void SortByMessageNumber(std::vector<std::string>* names) {
  auto number = [](const std::string& name) {
    long value = DecimalLong(name.c_str());
    // Names without a positive number go last, ordered by name among themselves.
    return value > 0 ? value : LONG_MAX;
  };
  std::stable_sort(names->begin(), names->end(), [&](const std::string& a, const std::string& b) {
    long x = number(a), y = number(b);
    // Numbers are compared as values, so 2 comes before 10, which text order would reverse. Equal
    // numbers fall back to the name.
    return x != y ? x < y : a < b;
  });
}

int IsAreaManagerName(const char* name) {
  for (const char* known : kAreaManagerNames) {
    if (CompareNoCase(name, known) == 0) return 1;
  }
  return 0;
}
