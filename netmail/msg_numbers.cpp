// The numbers of a netmail directory as its record holds them, and the
// number for a new message.
#include "netmail/msg_numbers.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "toolbox/text.h"

namespace {

// From the names alone: a stat of each would make the first look of a
// program (all a hatch makes) cost a call per message waiting. A name taken
// by something other than a message counts as well; it could not be linked
// over anyway.
int32_t HighestMsgNumber(const char* dir) {
  int32_t highest = 1;
  char pattern[kPathMax];
  if (!JoinPathInto(pattern, sizeof pattern, dir, "*.MSG")) return highest;
  DirScan* scan = DirOpen(pattern);
  if (scan == nullptr) return highest;
  char name[kNameMax];
  while (DirNextName(scan, name)) {
    long value = DecimalLong(name);
    // A name at the top of the range could give no next number; it is passed over.
    if (value > highest && value < INT32_MAX) highest = static_cast<int32_t>(value);
  }
  DirClose(scan);
  return highest;
}

// The watch given up (notices lost, or of another directory): the next
// look makes a new one.
void ForgetWatch(MessageDir* numbers) {
  if (numbers->watch != -1) DirWatchClose(numbers->watch);
  numbers->watch = -1;
}

// What numbers' record kept of dir, when dir's stamp is still the one kept:
// nothing but the messages counted in it changed dir since. 1, or 0 when the
// directory is to be read.
int FromRecord(MessageDir* numbers, const char* dir) {
  MessageDir& k = *numbers;
  TextFile* f = TextOpen(k.record.c_str(), "r");
  if (!f) return 0;
  char figures[64], keptDir[kPathMax];
  long long highest = 0, stamp = 0;
  int read = TextReadLine(f, figures, sizeof figures) && TextReadLine(f, keptDir, sizeof keptDir) &&
             std::sscanf(figures, "%lld %lld", &highest, &stamp) == 2;
  TextClose(f);
  if (!read || std::strcmp(keptDir, dir) != 0 || highest < 1 || highest >= INT32_MAX || stamp == 0 ||
      DirStamp(dir) != stamp) {
    return 0;
  }
  // Another program's message made within the stamp's tick after the record
  // was kept could be missed: without the host form each name is linked only
  // once it is seen in no case in dir (a few probes, no read of it).
  k.dir = dir;
  k.host = "";
  k.own.clear();
  k.stamp = stamp;
  k.highest = static_cast<int32_t>(highest);
  k.known = true;
  return 1;
}

}  // namespace

MessageDir::~MessageDir() { ForgetWatch(this); }

bool MessageNumbersCurrent(MessageDir* numbers, const char* dir) {
  MessageDir& k = *numbers;
  if (!k.known || k.dir != dir) return false;
  if (k.watch == -1) {
    int64_t stamp = DirStamp(dir);
    k.known = stamp != 0 && stamp == k.stamp;
    return k.known;
  }
  std::vector<DirChange> changes;
  k.known = DirWatchChanges(k.watch, &changes);
  if (!k.known) ForgetWatch(numbers);
  for (size_t i = 0; k.known && i < changes.size(); i++) {
    std::string change = (changes[i].added ? "+" : "-") + changes[i].name;
    auto mine = std::find(k.own.begin(), k.own.end(), change);
    k.known = mine != k.own.end();
    if (k.known) k.own.erase(mine);
  }
  k.own.clear();  // every change of ours was told before the call that made it returned
  return k.known;
}

void NoteOwnMessageChange(MessageDir* numbers, const char* dir, int32_t number, char change, const char* name) {
  MessageDir& k = *numbers;
  if (!k.known || k.dir != dir) return;
  if (number > k.highest) k.highest = number;
  if (k.watch == -1) {
    k.stamp = DirStamp(dir);
  } else {
    k.own.push_back(change + std::string(name));
  }
}

int SaveMessageNumbers(const MessageDir* numbers) {
  const MessageDir& k = *numbers;
  if (k.record.empty() || !k.known || k.watch != -1 || k.stamp == 0) return 1;
  TextFile* f = TextOpen(k.record.c_str(), "w");
  if (!f) return 0;
  int written = TextPrintf(f, "%ld %lld\n%s\n", static_cast<long>(k.highest), static_cast<long long>(k.stamp),
                           k.dir.c_str());
  return TextClose(f) && written;
}

int32_t NextMsgNumber(MessageDir* numbers, const char* dir) {
  MessageDir& k = *numbers;
  if (MessageNumbersCurrent(numbers, dir)) return k.highest + 1;
  if (!k.record.empty() && k.dir.empty() && FromRecord(numbers, dir)) return k.highest + 1;
  // Watch and stamp are taken before the scan, so a message added during it
  // shows next time; a watch that lost notices, or of another directory, is
  // made anew.
  std::vector<DirChange> changes;
  if (k.watch != -1 && (k.dir != dir || !DirWatchChanges(k.watch, &changes))) ForgetWatch(numbers);
  char host[kPathMax];
  k.dir = dir;
  k.host = PathToHost(dir, host, sizeof host) ? host : "";
  if (k.watch == -1 && k.record.empty()) k.watch = DirWatchOpen(dir);
  k.own.clear();
  k.stamp = k.watch == -1 ? DirStamp(dir) : 0;
  k.highest = HighestMsgNumber(dir);
  k.known = k.watch != -1 || k.stamp != 0;
  return k.highest + 1;
}
