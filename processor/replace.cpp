// Replaces and its record: masks checked before any path is built, the area
// directory read once per TIC file, files doomed by a line appended to the
// record and deleted at the end of the run, once nothing names them.
#include "processor/replace.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "model/journal.h"
#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

constexpr const char* kRecordNewName = "zovek.rpl.new";
constexpr const char* kRecordHeader = "; Zovek Replaces record: state area file\n";
// The record is written anew once its ended entries outnumber the live ones
// by this much.
constexpr size_t kRecordSlack = 64;

// The states of a record line: brought by a TIC file, doomed, gone.
constexpr char kPlaced = 'P';
constexpr char kDoomed = 'D';
constexpr char kGone = '-';

// Appends "state tag name" to the record: one write, so that a crash cuts off
// at most this line. A failed write ends the appending for the run (logged).
void AppendLine(ReplacesRecord* record, char state, const char* tag, const char* name) {
  if (record->handle < 0) return;
  std::string line = std::string(1, state) + " " + tag + " " + name + "\n";
  AppendWhole(record->log, &record->handle, kReplacesRecordName, line.data(), line.size());
}

// One line "state tag name" (without its line end) into its parts; false
// when it is no entry.
bool ParseLine(const std::string& line, char* state, std::string* tag, std::string* name) {
  if (line.size() < 5 || line[1] != ' ' || (line[0] != kPlaced && line[0] != kDoomed && line[0] != kGone)) {
    return false;
  }
  size_t blank = line.find(' ', 2);
  if (blank == std::string::npos || blank == 2 || blank + 1 >= line.size()) return false;
  *state = line[0];
  *tag = line.substr(2, blank - 2);
  *name = line.substr(blank + 1);
  return tag->size() < kTagSize && name->size() < kNameMax;
}

void Apply(ReplacesRecord* record, char state, const std::string& tag, const std::string& name) {
  std::string areaKey = UpperName(tag.c_str());
  std::string nameKey = UpperName(name.c_str());
  if (state == kGone) {
    auto area = record->areas.find(areaKey);
    if (area != record->areas.end()) area->second.erase(nameKey);
    return;
  }
  RecordedFile& file = record->areas[areaKey][nameKey];
  file.tag = tag;
  file.name = name;
  file.doomed = state == kDoomed;
}

// The live entries as lines.
std::string LiveLines(const ReplacesRecord* record) {
  std::string text = kRecordHeader;
  for (const auto& area : record->areas) {
    for (const auto& file : area.second) {
      text += std::string(1, file.second.doomed ? kDoomed : kPlaced) + " " + file.second.tag + " " +
              file.second.name + "\n";
    }
  }
  return text;
}

// Writes text as the new record. 1/0 (with an ERROR line; the old file stays).
int WriteRecord(Log* log, const std::string& text) {
  return ReplaceFileWith(log, kReplacesRecordName, kRecordNewName, text);
}

// Reads the record into record->areas; *rewrite when it should be written
// anew. 0 when it cannot be read.
int LoadRecord(ReplacesRecord* record, bool* rewrite) {
  std::string bytes;
  if (PathFileSize(kReplacesRecordName) < 0) {
    *rewrite = true;  // a new record starts with its header
    return 1;
  }
  if (!ReadWholeFile(kReplacesRecordName, &bytes, SIZE_MAX)) {
    WriteLog(record->log, 1, "ERROR reading '%s': %s", kReplacesRecordName, LastErrorText());
    return 0;
  }
  size_t lines = 0;
  EntryLines walk;
  while (NextEntryLine(bytes, &walk)) {
    char state;
    std::string tag, name;
    // A line cut by a crash or damaged only loses what it said: a file that
    // may be replaced is kept, a doomed one stays on disk.
    if (walk.cut) {
      WriteLog(record->log, 2, "Replaces record: an unfinished last entry dropped");
      *rewrite = true;
      break;
    }
    if (!ParseLine(walk.line, &state, &tag, &name)) {
      WriteLog(record->log, 1, "ERROR: Replaces record '%s': line %ld is no entry, dropped", kReplacesRecordName, walk.number);
      *rewrite = true;
      continue;
    }
    lines++;
    Apply(record, state, tag, name);
  }
  size_t live = 0;
  for (const auto& area : record->areas) live += area.second.size();
  if (lines > 2 * live + kRecordSlack) *rewrite = true;
  return 1;
}

// The files of area->directory that one of masks matches, but keep, each
// with the first mask that matched it: one reading of the directory for all
// masks.
std::vector<std::pair<std::string, const char*>> MatchingNames(const char* dir,
                                                               const std::vector<const char*>& masks,
                                                               const char* keep) {
  std::vector<std::pair<std::string, const char*>> names;
  char pattern[kPathMax];
  if (!JoinPathInto(pattern, sizeof pattern, dir, "*.*")) return names;
  if (DirScan* scan = DirOpen(pattern)) {
    FoundFile found;
    while (DirNext(scan, &found)) {
      if (CompareNoCase(found.name, keep) == 0) continue;
      for (const char* mask : masks) {
        if (MatchDosPattern(mask, found.name)) {
          names.emplace_back(found.name, mask);
          break;
        }
      }
    }
    DirClose(scan);
  }
  return names;
}

// The safe masks of tic, at most kReplacesMasksMax; the refused ones
// logged, as many by name, the rest counted.
std::vector<const char*> UsableMasks(Log* log, const TicInfo* tic) {
  std::vector<const char*> masks;
  size_t ignored = 0;
  size_t refused = 0;
  for (auto* mask = static_cast<const char*>(ListFirst(tic->replaces)); mask;
       mask = static_cast<const char*>(ListNext(mask))) {
    if (const char* fault = ReplacesMaskFault(mask)) {
      if (++refused <= kReplacesMasksMax) {
        WriteLog(log, 1, "ERROR: Replaces mask '%s' refused (%s), nothing deleted", mask, fault);
      }
    } else if (masks.size() < kReplacesMasksMax) {
      masks.push_back(mask);
    } else {
      ignored++;
    }
  }
  if (refused > kReplacesMasksMax) {
    WriteLog(log, 1, "ERROR: %zu more Replaces masks of '%s' refused, nothing deleted", refused - kReplacesMasksMax,
             tic->ticPath);
  }
  if (ignored > 0) {
    WriteLog(log, 1, "ERROR: %zu Replaces masks of '%s' beyond the first %zu ignored", ignored, tic->ticPath,
             kReplacesMasksMax);
  }
  return masks;
}

// Every file that something may still send: the attaches of route to the
// LINKs and to the nodes of the areas in tags, and the files of the
// journal's waiting forwards, as absolute paths on disk. 0 when one of them
// could not be read: then nothing may be deleted.
int NamedFiles(const ConfigSettings* config, const NetmailRoute* route, Journal* journal,
               const std::unordered_set<std::string>& tags, std::unordered_set<std::string>* named) {
  std::vector<FidoAddress> nodes;
  for (auto* link = static_cast<const LinkEntry*>(ListFirst(config->links)); link;
       link = static_cast<const LinkEntry*>(ListNext(link))) {
    nodes.push_back(link->address);
  }
  for (const std::string& tag : tags) {
    const AreaEntry* area = FindAreaByTag(config, tag.c_str());
    for (auto* node = static_cast<const AreaLink*>(area ? ListFirst(area->nodes) : nullptr); node;
         node = static_cast<const AreaLink*>(ListNext(node))) {
      nodes.push_back(node->address);
    }
  }
  int whole = PendingAttaches(route, nodes, named);
  for (const std::string& path : JournalEntryPaths()) {
    std::vector<JournalEntry> entries;
    if (!JournalRead(journal, path.c_str(), &entries)) {
      whole = 0;
      continue;
    }
    for (const JournalEntry& entry : entries) {
      char host[kPathMax];
      if (JournalWaiting(&entry) == 0) continue;
      if (AbsoluteHostPath(entry.filePath.c_str(), host)) {
        named->insert(host);
      } else {
        whole = 0;
      }
    }
  }
  return whole;
}

}  // namespace

const char* ReplacesMaskFault(const char* mask) {
  if (std::strstr(mask, "..")) return "it leaves the directory";
  int anchored = 0;
  for (const char* p = mask; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c == ':') return "it names a directory or a drive";
    if (c <= ' ') return "it holds a blank";
    if (c != '*' && c != '?' && c != '.') anchored = 1;
  }
  return anchored ? nullptr : "it is made only of wildcards and dots";
}

bool HasReplaceArea(const ConfigSettings* config) {
  for (auto* area = static_cast<const AreaEntry*>(ListFirst(config->areas)); area;
       area = static_cast<const AreaEntry*>(ListNext(area))) {
    if (area->flags & AREA_REPLACE) return true;
  }
  return false;
}

int OpenReplacesRecord(ReplacesRecord* record, Log* log) {
  record->log = log;
  bool rewrite = false;
  if (LoadRecord(record, &rewrite) && (!rewrite || WriteRecord(record->log, LiveLines(record)))) {
    record->handle = OpenForAppend(record->log, kReplacesRecordName);
  }
  if (record->handle < 0) {
    WriteLog(record->log, 1, "ERROR: Replaces deletes nothing in this run");
    record->areas.clear();
    return 0;
  }
  record->open = true;
  return 1;
}

void RecordPlacedFile(ReplacesRecord* record, const AreaEntry* area, const char* name) {
  if (!record->open || !(area->flags & AREA_REPLACE) || (area->flags & AREA_PASSTHROUGH)) return;
  Apply(record, kPlaced, area->tag, name);
  AppendLine(record, kPlaced, area->tag, name);
}

void ReplaceOlderFiles(ReplacesRecord* record, const TicInfo* tic, const AreaEntry* area) {
  if (!(area->flags & AREA_REPLACE) || (area->flags & AREA_PASSTHROUGH) || !ListFirst(tic->replaces)) return;
  std::vector<const char*> masks = UsableMasks(record->log, tic);
  if (masks.empty() || !record->open) return;
  auto& recorded = record->areas[UpperName(area->tag)];
  std::vector<RecordedFile*> doomed;
  size_t kept = 0;
  for (const auto& match : MatchingNames(area->directory, masks, tic->file)) {
    auto file = recorded.find(UpperName(match.first.c_str()));
    if (file != recorded.end()) {
      if (!file->second.doomed) doomed.push_back(&file->second);
    } else if (++kept <= kReplacesFilesMax) {
      // A few by name; a mask that matches a whole directory must not flood the log.
      WriteLog(record->log, 1, "Replaces mask '%s': '%s' kept, no TIC file brought it into area %s", match.second,
               match.first.c_str(), area->tag);
    }
  }
  if (kept > kReplacesFilesMax) {
    WriteLog(record->log, 1, "Replaces: %zu more files kept, no TIC file brought them into area %s", kept - kReplacesFilesMax,
             area->tag);
  }
  if (doomed.size() > kReplacesFilesMax) {
    WriteLog(record->log, 1, "ERROR: Replaces masks of '%s' match %zu files, more than %zu: nothing deleted", tic->ticPath,
             doomed.size(), kReplacesFilesMax);
    return;
  }
  for (RecordedFile* file : doomed) {
    file->doomed = true;
    AppendLine(record, kDoomed, area->tag, file->name.c_str());
  }
}

void DeleteReplacedFiles(const ConfigSettings* config, const NetmailRoute* route, Journal* journal,
                         ReplacesRecord* record) {
  if (!record->open) return;
  std::unordered_set<std::string> tags;
  for (const auto& area : record->areas) {
    for (const auto& file : area.second) {
      if (file.second.doomed) tags.insert(area.first);
    }
  }
  if (tags.empty()) return;
  // Read once for all doomed files, after every forward of the run.
  std::unordered_set<std::string> named;
  if (!NamedFiles(config, route, journal, tags, &named)) {
    WriteLog(journal->log, 1, "ERROR: what the mailer has still to send is unknown, no replaced file deleted in this run");
    return;
  }
  for (const std::string& tag : tags) {
    const AreaEntry* area = FindAreaByTag(config, tag.c_str());
    auto& files = record->areas[tag];
    for (auto file = files.begin(); file != files.end();) {
      char path[kPathMax];
      char host[kPathMax];
      if (!file->second.doomed || !area ||
          !JoinPathInto(path, sizeof path, area->directory, file->second.name.c_str()) ||
          !AbsoluteHostPath(path, host)) {
        ++file;
        continue;
      }
      if (named.count(host)) {
        WriteLog(journal->log, 2, "Replaces: '%s' still to be sent, deleted by a later run", path);
        ++file;
        continue;
      }
      // One deleted by hand meanwhile only leaves the record.
      bool there = PathKindOf(host) != PATH_MISSING;
      if (there && !PathDelete(host)) {
        WriteLog(journal->log, 1, "ERROR deleting '%s': %s", path, LastErrorText());
        ++file;
        continue;
      }
      if (there) WriteLog(journal->log, 1, "Replaces: '%s' deleted", path);
      AppendLine(record, kGone, file->second.tag.c_str(), file->second.name.c_str());
      file = files.erase(file);
    }
  }
}

void CloseReplacesRecord(ReplacesRecord* record) {
  CloseAppended(record->log, &record->handle, kReplacesRecordName);
  record->open = false;
  record->areas.clear();
}
