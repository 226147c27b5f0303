// The duplicate database: read whole once, kept as a hash of keys, extended
// by appended lines, compacted by writing a new file and renaming it over the
// old one, so that there is never a moment without a complete database.
#include "processor/dupes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

constexpr const char* kDupeBaseNewName = "zovek.dup.new";
constexpr const char* kHeaderLine = "; Zovek duplicate database: seconds crc size area file\n";
constexpr int64_t kSecondsPerDay = 86400;

std::string KeyOf(const char* tag, const char* file, uint32_t crc) {
  std::string key = tag;
  key += '\n';
  key += file;
  UpperCase(key.data());
  char crcText[12];
  std::snprintf(crcText, sizeof crcText, "\n%08lx", static_cast<unsigned long>(crc));
  return key + crcText;
}

bool IsDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsHex8(const std::string& text) {
  return text.size() == 8 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// A last line without its line end is an append cut off by a crash only when
// it could be the start of an entry: printable, each field whole so far as an
// entry has it, the last one maybe cut. Anything else is damage.
bool CouldStartEntry(const std::string& tail) {
  for (unsigned char c : tail) {
    if (c < ' ' || c == 0x7f) return false;
  }
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    size_t blank = tail.find(' ', at);
    bool whole = blank != std::string::npos;
    std::string field = tail.substr(at, whole ? blank - at : std::string::npos);
    bool fits = true;
    if (i == 0 || i == 2) fits = field.find_first_not_of("0123456789") == std::string::npos && field.size() <= 18;
    if (i == 1) fits = whole ? IsHex8(field) : field.size() <= 8 && IsHex8(field + std::string(8 - field.size(), '0'));
    if (!fits || (whole && field.empty())) return false;
    if (!whole) return true;
    at = blank + 1;
  }
  return true;  // in the file name, which may hold anything printable
}

// One entry line "seconds crc size area file" (without its line end; the file
// name is the rest of the line) into *seconds, *size and *key; false when it
// is no entry.
bool ParseEntry(const std::string& line, int64_t* seconds, long* size, std::string* key) {
  std::string fields[5];
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    size_t blank = line.find(' ', at);
    if (blank == std::string::npos) return false;
    fields[i] = line.substr(at, blank - at);
    at = blank + 1;
  }
  fields[4] = line.substr(at);
  if (!IsDigits(fields[0]) || fields[0].size() > 18 || !IsHex8(fields[1]) || !IsDigits(fields[2]) ||
      fields[2].size() > 18 ||
      fields[3].empty() || fields[4].empty()) {
    return false;
  }
  *seconds = std::strtoll(fields[0].c_str(), nullptr, 10);
  *size = std::strtol(fields[2].c_str(), nullptr, 10);
  uint32_t crc = static_cast<uint32_t>(std::strtoul(fields[1].c_str(), nullptr, 16));
  *key = KeyOf(fields[3].c_str(), fields[4].c_str(), crc);
  return true;
}

// Writes the header and lines as the new database. 1/0 (with an ERROR line;
// the old file stays).
int WriteDupeBase(Log* log, const std::vector<std::string>& lines) {
  std::string text = kHeaderLine;
  for (const std::string& line : lines) text += line + "\n";
  return ReplaceFileWith(log, kDupeBaseName, kDupeBaseNewName, text);
}

// A damaged database goes aside, for the sysop to look at; it must not
// refuse any TIC file.
int MoveAside(Log* log, long lineNumber) {
  WriteLog(log, 1, "ERROR: Duplicate database '%s' is damaged (line %ld), moved to '%s' and started afresh",
           kDupeBaseName, lineNumber, kDupeBaseDamagedName);
  PathDelete(kDupeBaseDamagedName);
  if (PathRename(kDupeBaseName, kDupeBaseDamagedName)) return 1;
  WriteLog(log, 1, "ERROR renaming '%s': %s", kDupeBaseName, LastErrorText());
  return 0;
}

// Reads the entries of the database younger than `days` into base->keys and
// their lines into *kept; *compact when the file should be written anew.
// 0 when it is damaged or cannot be read.
int LoadEntries(DupeBase* base, int days, std::vector<std::string>* kept, bool* compact) {
  std::string bytes;
  // A missing database is an empty one.
  if (PathFileSize(kDupeBaseName) >= 0 && !ReadWholeFile(kDupeBaseName, &bytes, SIZE_MAX)) {
    WriteLog(base->log, 1, "ERROR reading '%s': %s", kDupeBaseName, LastErrorText());
    return 0;
  }
  int64_t oldest = NowSeconds() - static_cast<int64_t>(days) * kSecondsPerDay;
  size_t expired = 0;
  EntryLines walk;
  while (NextEntryLine(bytes, &walk)) {
    if (walk.cut && CouldStartEntry(walk.line)) {
      // An append cut off by a crash: the entry is lost, nothing else.
      WriteLog(base->log, 2, "Duplicate database: an unfinished last entry dropped");
      *compact = true;
      break;
    }
    int64_t seconds;
    long size;
    std::string key;
    if (walk.cut || !ParseEntry(walk.line, &seconds, &size, &key)) {
      base->keys.clear();
      kept->clear();
      return MoveAside(base->log, walk.number) ? -1 : 0;
    }
    if (seconds < oldest) {
      expired++;
      continue;
    }
    base->keys[std::move(key)] = size;
    kept->push_back(std::move(walk.line));
  }
  // Expired entries only cost reading time: the file is written anew once
  // they are a fifth of it.
  if (expired > 0 && expired * 4 >= kept->size()) *compact = true;
  return 1;
}

}  // namespace

int OpenDupeBase(DupeBase* base, int days, Log* log) {
  base->log = log;
  std::vector<std::string> kept;
  bool compact = false;
  int loaded = LoadEntries(base, days, &kept, &compact);
  if (loaded != 0) {
    // A fresh database (none, or the damaged one moved aside) starts with its header.
    if (loaded < 0 || PathFileSize(kDupeBaseName) < 0) compact = true;
    if (!compact || WriteDupeBase(base->log, kept)) base->handle = OpenForAppend(base->log, kDupeBaseName);
  }
  if (base->handle < 0) {
    WriteLog(base->log, 1, "ERROR: no duplicate check in this run");
    base->keys.clear();
    return 0;
  }
  base->open = 1;
  return 1;
}

int IsDuplicate(const DupeBase* base, const AreaEntry* area, const TicInfo* tic) {
  if (!base->open) return 0;
  return base->keys.count(KeyOf(area->tag, tic->file, tic->crc)) > 0;
}

int IsRecordedFile(const DupeBase* base, const AreaEntry* area, const char* file, uint32_t crc, long size) {
  if (!base->open) return 0;
  auto found = base->keys.find(KeyOf(area->tag, file, crc));
  return found != base->keys.end() && found->second == size;
}

void RememberFile(DupeBase* base, const AreaEntry* area, const TicInfo* tic) {
  if (!base->open) return;
  base->keys[KeyOf(area->tag, tic->file, tic->crc)] = tic->size;
  if (base->handle < 0) return;
  char line[kNameMax + kTagSize + 64];
  int n = std::snprintf(line, sizeof line, "%lld %08lx %ld %s %s\n",
                        static_cast<long long>(NowSeconds()), static_cast<unsigned long>(tic->crc),
                        tic->size, area->tag, tic->file);
  if (n < 0 || static_cast<size_t>(n) >= sizeof line) return;
  AppendWhole(base->log, &base->handle, kDupeBaseName, line, static_cast<size_t>(n));
}

void CloseDupeBase(DupeBase* base) {
  CloseAppended(base->log, &base->handle, kDupeBaseName);
  base->open = 0;
  base->keys.clear();
}
