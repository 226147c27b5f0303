// The uplinks' area lists, the lines asked of them, the record of what went
// today, and the request messages to their robots.
#include "processor/uplink.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "netmail/msg_post.h"
#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

constexpr const char* kRecordNewName = "zovek.upl.new";
constexpr const char* kRecordHeader =
    "; Zovek uplink requests: \"date uplink line\" sent that day, \"waiting uplink line\" for a later day\n";
constexpr const char* kWaiting = "waiting";
// A record of one day's requests is small; a larger file is no record of ours.
constexpr size_t kRecordMax = 16 * 1024 * 1024;

std::string Today() {
  LocalDate date;
  LocalTimeOf(NowSeconds(), &date);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string AddressText(const FidoAddress* address) {
  char text[kAddressTextSize];
  FormatAddress(address, text);
  return text;
}

// One line for one uplink: "+TAG" or "-TAG".
struct UplinkLine {
  std::string uplink;  // its address text
  std::string line;
};

// "uplink TAG": a tag gets at most one line a day from us.
std::string TagKey(const UplinkLine& entry) { return entry.uplink + " " + entry.line.substr(1); }

// What the record holds: the lines sent today by their tag key, and the
// lines waiting for a later day in their order.
struct UplinkRecord {
  std::unordered_map<std::string, UplinkLine> sentToday;
  std::vector<UplinkLine> waiting;
};

// The lines of the record "first uplink line" into their parts; other
// days' sent lines are dropped. 1, or 0 when it exists and cannot be read.
int LoadRecord(Log* log, const std::string& today, UplinkRecord* record) {
  if (PathFileSize(kUplinkRecordName) < 0) return 1;
  std::string bytes;
  if (!ReadWholeFile(kUplinkRecordName, &bytes, kRecordMax)) {
    WriteLog(log, 1, "AMGR: ERROR reading '%s': %s", kUplinkRecordName, LastErrorText());
    return 0;
  }
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) break;  // cut by a crash: what it said is lost
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    size_t first = line.find(' ');
    size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos || second + 2 > line.size()) continue;
    UplinkLine entry{line.substr(first + 1, second - first - 1), line.substr(second + 1)};
    if (entry.line[0] != '+' && entry.line[0] != '-') continue;
    std::string when = line.substr(0, first);
    if (when == kWaiting) {
      record->waiting.push_back(entry);
    } else if (when == today) {
      record->sentToday[TagKey(entry)] = entry;
    }
  }
  return 1;
}

std::string RecordText(const std::string& today, const UplinkRecord* record) {
  std::string text = kRecordHeader;
  for (const auto& sent : record->sentToday) {
    text += today + " " + sent.second.uplink + " " + sent.second.line + "\n";
  }
  for (const UplinkLine& entry : record->waiting) {
    text += std::string(kWaiting) + " " + entry.uplink + " " + entry.line + "\n";
  }
  return text;
}

// What is wanted of each tag: the lines waiting from before, then those of
// this run, a later line for a tag in the place of an earlier one. A line
// waiting for an uplink that zovek.cfg no longer has is dropped (logged).
std::vector<UplinkLine> WantedLines(Log* log, const ConfigSettings* config, const UplinkRequests* requests,
                                    const UplinkRecord* record) {
  std::vector<UplinkLine> wanted;
  std::unordered_map<std::string, size_t> wantedAt;
  auto want = [&](const UplinkLine& entry) {
    auto [at, added] = wantedAt.emplace(TagKey(entry), wanted.size());
    if (added) {
      wanted.push_back(entry);
    } else {
      wanted[at->second] = entry;
    }
  };
  for (const UplinkLine& entry : record->waiting) {
    bool known = false;
    for (const UplinkEntry& uplink : config->uplinks) {
      known = known || AddressText(&uplink.address) == entry.uplink;
    }
    if (known) {
      want(entry);
    } else {
      WriteLog(log, 1, "AMGR: %s for %s dropped, no UPLINK of that LINK now", entry.line.c_str(),
               entry.uplink.c_str());
    }
  }
  for (size_t i = 0; i < requests->asked.size(); i++) {
    std::string address = AddressText(&config->uplinks[i].address);
    for (const std::string& line : requests->asked[i]) want(UplinkLine{address, line});
  }
  return wanted;
}

// The lines of wanted for uplink that may go today sent to its robot in one
// message; those that must wait put into record->waiting. 1, or 0 when the
// message could not be stored (its lines then wait too).
int SendToUplink(Log* log, const ConfigSettings* config, const UplinkEntry* uplink,
                 const std::vector<UplinkLine>& wanted, UplinkRecord* record, MsgIdSerials* serials,
                 MessageDir* messages) {
  std::string address = AddressText(&uplink->address);
  std::string text;
  std::vector<UplinkLine> lines;
  for (const UplinkLine& entry : wanted) {
    if (entry.uplink != address) continue;
    auto sent = record->sentToday.find(TagKey(entry));
    if (sent == record->sentToday.end()) {
      text += entry.line + "\r";
      lines.push_back(entry);
    } else if (sent->second.line != entry.line) {
      // Never two requests for one tag in a day: the uplink gets it tomorrow.
      WriteLog(log, 1, "AMGR: %s for uplink %s waits for tomorrow, %s went to it today", entry.line.c_str(),
               address.c_str(), sent->second.line.c_str());
      record->waiting.push_back(entry);
    } else {
      WriteLog(log, 2, "AMGR: %s went to uplink %s today already", entry.line.c_str(), address.c_str());
    }
  }
  if (lines.empty()) return 1;
  // From the address the uplink knows us by.
  const LinkEntry* link = FindLink(config, &uplink->address);
  const FidoAddress* ours = link && link->akaSet ? &link->aka : &config->mainAddress;
  PostedMessage message{config->sysop, uplink->robot, uplink->password, ours,
                        &uplink->address, nullptr, serials, messages, "uplink request"};
  if (!PostMessage(log, config->mail, &message, text)) {
    WriteLog(log, 1, "AMGR: ERROR the request to %s of uplink %s was not stored, it waits for the next run",
             uplink->robot, address.c_str());
    record->waiting.insert(record->waiting.end(), lines.begin(), lines.end());
    return 0;
  }
  WriteLog(log, 1, "AMGR: Request to %s of uplink %s: %zu lines", uplink->robot, address.c_str(), lines.size());
  for (const UplinkLine& entry : lines) record->sentToday[TagKey(entry)] = entry;
  return 1;
}

}  // namespace

const AreaListRead* UplinkList(Log* log, const ConfigSettings* config, UplinkRequests* requests, size_t i) {
  size_t count = config->uplinks.size();
  if (requests->lists.size() < count) {
    requests->lists.resize(count);
    requests->listRead.resize(count);
  }
  if (!requests->listRead[i]) {
    requests->listRead[i] = true;
    const UplinkEntry& uplink = config->uplinks[i];
    std::string address = AddressText(&uplink.address);
    AreaListRead* read = &requests->lists[i];
    if (!ReadAreaList(uplink.list, read)) {
      WriteLog(log, 1, "AMGR: ERROR reading the area list '%s' of uplink %s: %s", uplink.list,
               address.c_str(), LastErrorText());
    }
    WriteLog(log, read->junk ? 1 : 3, "AMGR: Area list '%s' of uplink %s: %zu areas, %ld junk lines skipped",
             uplink.list, address.c_str(), read->areas.size(), read->junk);
  }
  return &requests->lists[i];
}

const ListedArea* FindUplinkArea(Log* log, const ConfigSettings* config, UplinkRequests* requests,
                                 const char* tag, const FidoAddress* asker, size_t* uplink) {
  for (size_t i = *uplink; i < config->uplinks.size(); i++) {
    if (CompareAddress(&config->uplinks[i].address, asker) == 0) continue;
    for (const ListedArea& area : UplinkList(log, config, requests, i)->areas) {
      if (CompareNoCase(area.tag.c_str(), tag) != 0) continue;
      *uplink = i;
      return &area;
    }
  }
  return nullptr;
}

void AskUplink(const ConfigSettings* config, UplinkRequests* requests, size_t i, const std::string& line) {
  if (requests->asked.size() < config->uplinks.size()) requests->asked.resize(config->uplinks.size());
  std::vector<std::string>& asked = requests->asked[i];
  for (const std::string& before : asked) {
    if (before == line) return;
  }
  asked.push_back(line);
}

int SendUplinkRequests(Log* log, const ConfigSettings* config, UplinkRequests* requests, MsgIdSerials* serials,
                       MessageDir* messages) {
  bool asked = false;
  for (const std::vector<std::string>& lines : requests->asked) asked = asked || !lines.empty();
  if (!asked && PathFileSize(kUplinkRecordName) < 0) return 1;
  std::string today = Today();
  UplinkRecord record;
  if (!LoadRecord(log, today, &record)) {
    WriteLog(log, 1, "AMGR: ERROR no request sent to the uplinks: what went to them today is not known");
    requests->asked.clear();
    return 0;
  }
  std::vector<UplinkLine> wanted = WantedLines(log, config, requests, &record);
  requests->asked.clear();
  size_t sentBefore = record.sentToday.size();
  bool waitedBefore = !record.waiting.empty();
  record.waiting.clear();
  int ok = 1;
  for (const UplinkEntry& uplink : config->uplinks) {
    if (!SendToUplink(log, config, &uplink, wanted, &record, serials, messages)) ok = 0;
  }
  // Unchanged when nothing went and nothing waits, before or now.
  if (record.sentToday.size() == sentBefore && !waitedBefore && record.waiting.empty()) return ok;
  return ReplaceFileWith(log, kUplinkRecordName, kRecordNewName, RecordText(today, &record)) && ok;
}
