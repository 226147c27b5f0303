// The announcements: the listing of a run's new files cut into parts, the
// recipient of each ANNOUNCE target, and the messages posted for it.
#include "processor/announce.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "netmail/msg.h"
#include "netmail/msg_post.h"
#include "netmail/route.h"
#include "toolbox/address.h"
#include "toolbox/fileops.h"
#include "toolbox/list.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// Groups are bit masks and one shared bit is enough: a target with 6 takes an area with 4. A
// target with 0 takes every area, while an area with 0 reaches only such targets.
bool Announces(const AnnounceTarget* target, const AreaEntry* area) {
  return target->groups == 0 || (area->groups & target->groups) != 0;
}

std::string Heading(const AreaEntry* area, bool continued) {
  std::string text = std::string("[") + area->tag + "] " + area->desc;
  if (continued) text += " (continued)";
  return text + "\r\r";
}

// A report entry as message text: its lines end in CR.
std::string MessageLines(std::string entry) {
  for (char& c : entry) {
    if (c == '\n') c = '\r';
  }
  return entry;
}

// 1 when every part was stored, through the run's serials and message numbers.
int PostTo(const ConfigSettings* config, RunState* run, const AnnounceTarget* target,
           const std::vector<std::string>& parts) {
  std::string name;
  FidoAddress dest = {0, 0, 0, 0};
  if (!AnnounceRecipient(target, &name, &dest)) {
    WriteLog(run->log, 1, "ERROR ANNOUNCE '%s': no address to send the netmail to", target->to);
    return 0;
  }
  char mainText[kAddressTextSize];
  FormatAddress(&config->mainAddress, mainText);
  WriteLog(run->log, 1, "Announcing new files in %s%s", target->areaTag[0] ? "echomail area " : "netmail to ",
           target->areaTag[0] ? target->areaTag : target->to);
  for (size_t i = 0; i < parts.size(); i++) {
    // Cut to the header's field when stored; a subject never gets that long.
    char subject[128];
    char partLine[64] = "";
    if (parts.size() > 1) {
      snprintf(subject, sizeof subject, "New files at %s (Part %zu of %zu)", mainText, i + 1,
               parts.size());
      snprintf(partLine, sizeof partLine, "Part %zu of %zu\r\r", i + 1, parts.size());
    } else {
      snprintf(subject, sizeof subject, "New files at %s", mainText);
    }
    PostedMessage message = {"Zovek", name.c_str(), subject, &config->mainAddress, &dest,
                             target->areaTag[0] ? "Zovek file announcements" : nullptr, run->route->serials,
                             run->route->messages};
    if (!PostMessage(run->log, target->directory, &message, partLine + parts[i])) {
      WriteLog(run->log, 1, "ERROR announcing new files in '%s'", target->directory);
      return 0;  // later parts without the first would make no sense
    }
  }
  return 1;
}

// heading and entry, longer than maxBytes, into parts of maxBytes at most:
// cut after a line end (inside a line only when one line is longer), each
// part after the first headed "(continued)". The tail, which fits, goes into
// *part for the entries after it.
void SplitEntry(const AreaEntry* area, std::string text, size_t headingSize, size_t maxBytes,
                std::vector<std::string>* parts, std::string* part) {
  size_t keep = headingSize;  // a heading never makes a part alone
  while (text.size() > maxBytes) {
    size_t end = text.rfind('\r', maxBytes - 1);
    size_t cut = end != std::string::npos && end >= keep ? end + 1 : std::max(maxBytes, keep + 1);
    parts->push_back(text.substr(0, cut));
    std::string heading = Heading(area, true);
    keep = heading.size();
    text = heading + text.substr(cut);
  }
  *part = text;
}

}  // namespace

// Splits at the last '@': netmail to "New_Files@1:2/3" gives the name "New Files" and the address
// text "1:2/3". Without '@' the whole text is the address for netmail, but the name for echomail.
// On 0 the name has been set all the same, and address is untouched.
int AnnounceRecipient(const AnnounceTarget* target, std::string* name, FidoAddress* address) {
  std::string to = target->to;
  size_t at = to.rfind('@');
  bool echomail = target->areaTag[0] != '\0';
  std::string addressText = echomail ? "" : at == std::string::npos ? to : to.substr(at + 1);
  *name = echomail || at != std::string::npos ? to.substr(0, at) : "Sysop";
  for (char& c : *name) {
    if (c == '_') c = ' ';
  }
  if (name->empty()) *name = echomail ? "All" : "Sysop";
  if (echomail) return 1;
  if (!IsAddressText(addressText.c_str())) return 0;
  ParseAddress(addressText.c_str(), address);
  return 1;
}

namespace {

// 1 when a message of dir from Zovek, changed at or after since, holds text.
bool MessageHolds(const char* dir, const std::string& text, int64_t since) {
  char pattern[kPathMax];
  if (!JoinPathInto(pattern, sizeof pattern, dir, "*.msg")) return false;
  DirScan* scan = DirOpen(pattern);
  if (!scan) return false;
  bool found = false;
  FoundFile file;
  while (!found && DirNext(scan, &file)) {
    char path[kPathMax];
    std::string bytes;
    if (file.modified < since || !JoinPathInto(path, sizeof path, dir, file.name) ||
        !ReadWholeFile(path, &bytes, 1024 * 1024) || bytes.size() < kMsgHeaderSize) {
      continue;
    }
    found = bytes.compare(0, 6, std::string("Zovek\0", 6)) == 0 &&
            bytes.find(text, kMsgHeaderSize) != std::string::npos;
  }
  DirClose(scan);
  return found;
}

}  // namespace

bool AnnouncedSince(const ConfigSettings* config, const TicInfo* tic, const char* name, const AreaEntry* area,
                    int64_t since) {
  std::string text = MessageLines(ReportEntryText(tic, name, config->longDesc));
  for (const AnnounceTarget& target : config->announces) {
    if (Announces(&target, area) && !MessageHolds(target.directory, text, since)) return false;
  }
  return true;
}

bool AnnouncesFilesOf(const ConfigSettings* config, const AreaEntry* area) {
  return !config->announces.empty() && !(area->flags & (AREA_PASSTHROUGH | AREA_HIDDEN));
}

void AddAnnounceEntry(const ConfigSettings* config, ReportEntries* announced, const TicInfo* tic,
                      const char* name, const AreaEntry* area) {
  if (!AnnouncesFilesOf(config, area)) return;
  announced->byArea[area].push_back(MessageLines(ReportEntryText(tic, name, config->longDesc)));
}

std::vector<std::string> AnnouncementParts(const ConfigSettings* config,
                                           const ReportEntries* entries,
                                           const AnnounceTarget* target, size_t maxBytes) {
  std::vector<std::string> parts;
  std::string part;
  for (auto* area = static_cast<const AreaEntry*>(ListFirst(config->areas)); area;
       area = static_cast<const AreaEntry*>(ListNext(area))) {
    auto found = entries->byArea.find(area);
    if (found == entries->byArea.end() || found->second.empty() || !Announces(target, area)) {
      continue;
    }
    std::vector<std::string> sorted = found->second;
    SortReportEntries(&sorted);
    bool started = false;
    for (const std::string& entry : sorted) {
      std::string heading = started ? "" : Heading(area, false);
      if (!part.empty() && part.size() + heading.size() + entry.size() > maxBytes) {
        parts.push_back(part);
        part.clear();
        if (started) heading = Heading(area, true);
      }
      if (part.empty() && heading.size() + entry.size() > maxBytes) {
        SplitEntry(area, heading + entry, heading.size(), maxBytes, &parts, &part);
      } else {
        part += heading + entry;
      }
      started = true;
    }
    part += "\r";
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

void PostAnnouncements(const ConfigSettings* config, RunState* run, const ReportEntries* announced) {
  for (const AnnounceTarget& target : config->announces) {
    std::vector<std::string> parts = AnnouncementParts(config, announced, &target, kAnnouncePartBytes);
    if (!parts.empty() && !PostTo(config, run, &target, parts)) run->announcesFailed++;
  }
}
