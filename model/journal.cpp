// The forward journal's file form: a text file of entries and marks. An
// entry's head ("Zovek forward journal", Entry, Created, Kind, Area, File,
// Name, Received, Line, Node, Owes and Reserved lines, closed by "Recorded")
// is written in one write and synced; a mark is one line "<entry> <word>[
// address][ extra]" (Tic, Attached, Done, Failed, Dropped, Consumed, Did, End)
// appended in one write. A last line without its line end was cut by a crash and counts as
// not written, and so does a head without its "Recorded" line, unless it is
// the first of its file, which is whole before the file has a name (and all
// a file held before files took more than one entry; their marks carry no
// entry number).
#include "model/journal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "platform/platform.h"
#include "model/tic.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

constexpr const char* kMagic = "Zovek forward journal";
constexpr const char* kRecorded = "Recorded";
// A journal file holds the TIC lines of its entries: one grown past this is
// left for a new one, so that a forward waiting for days keeps little
// behind, and the largest one read is still small.
constexpr long kFileBytes = 256L * 1024;
constexpr long kFileMax = 16L * 1024 * 1024;

std::string AddressText(const FidoAddress* address) {
  char text[32];
  FormatAddress(address, text);
  return text;
}

// The words of the duties, in the order of their bits.
constexpr const char* kDutyWords[] = {"exec", "newfiles", "report", "announce", "list"};

// The words of duties, each after a blank.
std::string DutyWords(unsigned duties) {
  std::string text;
  for (size_t bit = 0; bit < std::size(kDutyWords); bit++) {
    if (duties & (1u << bit)) text += std::string(" ") + kDutyWords[bit];
  }
  return text;
}

// The duties of the words of text (blank-separated); unknown words count for none.
unsigned DutiesOf(const char* text) {
  unsigned duties = 0;
  for (const char* at = text; *at;) {
    while (*at == ' ') at++;
    size_t n = strcspn(at, " ");
    for (size_t bit = 0; bit < std::size(kDutyWords); bit++) {
      if (n > 0 && strlen(kDutyWords[bit]) == n && strncmp(at, kDutyWords[bit], n) == 0) duties |= 1u << bit;
    }
    at += n;
  }
  return duties;
}

// The marks "<entry> Did <duty>" of duties, one line each.
std::string DidText(const JournalEntry* entry, unsigned duties) {
  std::string text;
  for (size_t bit = 0; bit < std::size(kDutyWords); bit++) {
    if (duties & entry->owed & (1u << bit)) {
      text += std::to_string(entry->index) + " Did " + kDutyWords[bit] + "\r\n";
    }
  }
  return text;
}

std::string DosText(const std::string& text) {
  std::string dos;
  dos.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  return dos;
}

// The head as DOS text, as the marks are.
std::string HeadText(const JournalEntry* entry) {
  std::string text = std::string(kMagic) + "\n";
  text += "Entry " + std::to_string(entry->index) + "\n";
  text += "Created " + std::to_string(static_cast<long long>(entry->created)) + "\n";
  text += entry->kind == JOURNAL_HATCH ? "Kind hatch\n" : "Kind forward\n";
  text += "Area " + entry->area + "\n";
  text += "File " + entry->filePath + "\n";
  text += "Name " + entry->fileName + "\n";
  if (!entry->received.empty()) {
    text += "Received " + entry->received + "\n";
    text += "Source " + entry->source + "\n";
  }
  // The journal holds no password: a forward writes each node's own from
  // zovek.cfg in place of the Pw line, so its value is never needed.
  for (const std::string& line : entry->lines) {
    text += IsTicKeyword(line.c_str(), "Pw") ? std::string("Line Pw\n") : "Line " + line + "\n";
  }
  for (const JournalNode& node : entry->nodes) text += "Node " + AddressText(&node.address) + "\n";
  if (entry->owed) text += "Owes" + DutyWords(entry->owed) + "\n";
  // A hatch entry starts with what its run already did for each node, a
  // forward entry with the names reserved for its outbound TIC files.
  for (const JournalNode& node : entry->nodes) {
    std::string address = AddressText(&node.address);
    if (!node.ticPath.empty()) text += (node.ticReserved ? "Reserved " : "Tic ") + address + " " + node.ticPath + "\n";
    if (node.fileAttached) text += "Attached " + address + "\n";
  }
  text += std::string(kRecorded) + "\n";
  return DosText(text);
}

// The name of a new journal file: time, process and a count, so that files
// sort by age and two programs writing at once pick different names.
std::string FileName(Journal* journal, int64_t created) {
  char name[64];
  snprintf(name, sizeof name, "%010lld-%ld-%d.fwd", static_cast<long long>(created), ProcessId(),
           journal->filesMade++);
  return name;
}

// Closes the append handle; 0 when the close failed (logged).
int CloseHandle(Journal* journal) {
  if (journal->handle.h == -1) return 1;
  int closed = FileClose(journal->handle.h);
  if (!closed) WriteLog(journal->log, 1, "ERROR writing '%s': %s", journal->handle.path.c_str(), LastErrorText());
  journal->handle = JournalHandle{};
  return closed;
}

// Appends text to the journal file at path in one write, after a line end
// when the file ends inside a line. 1, or 0 with an ERROR line.
int Append(Journal* journal, const std::string& path, const std::string& text) {
  JournalFileState& state = journal->files[path];
  std::string line = state.cutEnd ? "\r\n" : "";
  line += text;
  if (journal->handle.path != path) {
    CloseHandle(journal);
    journal->handle.h = FileOpen(path.c_str(), FILE_APPEND);
    if (journal->handle.h != -1) journal->handle.path = path;
  }
  long written = journal->handle.h == -1 ? -1 : FileWrite(journal->handle.h, line.data(), line.size());
  if (written != static_cast<long>(line.size())) {
    WriteLog(journal->log, 1, "ERROR writing '%s': %s", path.c_str(), LastErrorText());
    state.cutEnd = written != 0;  // what part of it is there is unknown
    CloseHandle(journal);
    return 0;
  }
  state.cutEnd = false;
  state.bytes += written;
  return 1;
}

// Appends the marks "<entry> word[ address][ extra]" (no address for i ==
// npos), or, when claim is set, keeps them for JournalSettle.
int AppendMarks(Journal* journal, const JournalEntry* entry, std::initializer_list<const char*> words, size_t i,
                const std::string& extra, bool claim = false) {
  std::string text;
  for (const char* word : words) {
    text += std::to_string(entry->index) + " " + word;
    if (i != std::string::npos) text += " " + AddressText(&entry->nodes[i].address);
    if (!extra.empty()) text += " " + extra;
    text += "\r\n";
  }
  if (!claim) return Append(journal, entry->path, text);
  journal->claims[entry->path] += text;
  return 1;
}

// All nodes served or dropped and the TIC file deleted: nothing of it is left to do.
bool Finished(const JournalEntry* entry) {
  return JournalWaiting(entry) == 0 && entry->received.empty() && entry->owed == 0;
}

int DeleteFile(Journal* journal, const std::string& path) {
  journal->claims.erase(path);
  journal->endedFiles.erase(path);
  if (journal->handle.path == path) CloseHandle(journal);
  journal->files.erase(path);
  if (PathDelete(path.c_str())) return 1;
  WriteLog(journal->log, 1, "ERROR deleting '%s': %s", path.c_str(), LastErrorText());
  return 0;
}

// New entries go to a new file from here on; the one written so far stays
// while an entry of it is open.
void LeaveWritingFile(Journal* journal) {
  if (journal->writing.empty()) return;
  if (!journal->files[journal->writing].unsynced.empty()) JournalSync(journal);
  if (journal->writing.empty()) return;  // left by a failed sync
  std::string path = journal->writing;
  journal->writing.clear();
  if (journal->handle.path == path) CloseHandle(journal);
  if (journal->files[path].open == 0) journal->endedFiles.insert(path);
}

// Makes a new journal file holding entry (number 0) alone, written unnamed
// where the file system allows, so that a killed run leaves nothing, else
// under a temporary name no listing shows; synced, then linked to a name no
// journal file has, and the directory synced. The directory is mostly there:
// it is made (and the directory holding it synced) when the first try fails.
// 1/0 (logged).
int NewFile(Journal* journal, JournalEntry* entry) {
  entry->index = 0;
  char temp[kPathMax] = "";
  int h = FileOpenUnnamed(kJournalDir);
  if (h == -1) {
    // Its name lasts once the directory that holds it is synced.
    if (!PathMakeDir(kJournalDir) || !SyncDirectory(".")) {
      WriteLog(journal->log, 1, "ERROR creating '%s': %s", kJournalDir, LastErrorText());
      return 0;
    }
    h = FileOpenUnnamed(kJournalDir);
  }
  if (h == -1) {
    snprintf(temp, sizeof temp, "%s/.new-%ld.tmp", kJournalDir, ProcessId());
    PathDelete(temp);  // left by a killed run of the same id
    h = FileOpen(temp, FILE_WRITE_EXCL);
  }
  std::string head = HeadText(entry);
  int ok = h != -1 && FileWrite(h, head.data(), head.size()) == static_cast<long>(head.size());
  ok = ok && FileSync(h);
  if (temp[0] && h != -1) ok &= FileClose(h);
  std::string path;
  int stored = 0;
  for (int tries = 0; ok && !stored && tries < 100; tries++) {
    path = std::string(kJournalDir) + "/" + FileName(journal, entry->created);
    // A name of this run's own making: linked as written, looked up in other
    // case only when that fails.
    stored = temp[0] ? PathLink(temp, path.c_str())
                     : ExactFileLinkUnnamed(h, path.c_str()) || FileLinkUnnamed(h, path.c_str());
    if (!stored && PathFileSize(path.c_str()) < 0) break;  // a failure other than a taken name
  }
  if (temp[0]) PathDelete(temp);
  // Some file systems keep a new name only once its directory is synced: the
  // entry counts from then on.
  if (stored && !SyncDirectory(kJournalDir)) {
    int cause = SavedLastError();
    PathDelete(path.c_str());
    RestoreLastError(cause);
    stored = 0;
  }
  if (!temp[0] && h != -1 && !stored) FileClose(h);
  if (!stored) {
    WriteLog(journal->log, 1, "ERROR writing '%s': %s", kJournalDir, LastErrorText());
    return 0;
  }
  // The synced unnamed file takes the appends that follow.
  CloseHandle(journal);
  if (!temp[0]) journal->handle = JournalHandle{path, h};
  JournalFileState& state = journal->files[path];
  state = JournalFileState{};
  state.entries = state.open = 1;
  state.bytes = static_cast<long>(head.size());
  journal->writing = path;
  entry->path = path;
  return 1;
}

// The node whose address is written exactly so: a mark cut short never
// passes for another node's.
JournalNode* NodeOf(JournalEntry* entry, const std::string& addressText) {
  for (JournalNode& node : entry->nodes) {
    if (AddressText(&node.address) == addressText) return &node;
  }
  return nullptr;
}

// The text after "word " when line starts with it, else none.
const char* ValueOf(const std::string& line, const char* word) {
  size_t n = strlen(word);
  if (line.compare(0, n, word) != 0 || line.size() < n + 1 || line[n] != ' ') return nullptr;
  return line.c_str() + n + 1;
}

// Applies one mark line; 0 when it names no node of the entry.
int ApplyMark(JournalEntry* entry, const std::string& line) {
  if (line == "Consumed") {
    entry->received.clear();
    return 1;
  }
  if (const char* value = ValueOf(line, "Did")) {
    entry->owed &= ~DutiesOf(value);
    return 1;
  }
  if (const char* value = ValueOf(line, "From")) {
    const char* bytes = strchr(value, ' ');
    unsigned duty = bytes ? DutiesOf(std::string(value, bytes).c_str()) : 0;
    if (duty == DUTY_REPORT) entry->reportFrom = std::strtoll(bytes + 1, nullptr, 10);
    if (duty == DUTY_NEWFILES) entry->newfilesFrom = std::strtoll(bytes + 1, nullptr, 10);
    return duty == DUTY_REPORT || duty == DUTY_NEWFILES;
  }
  static const char* const kMarks[] = {"Tic", "Reserved", "Attached", "Done", "Failed", "Dropped"};
  for (const char* word : kMarks) {
    const char* value = ValueOf(line, word);
    if (!value) continue;
    std::string address(value, strcspn(value, " "));
    JournalNode* node = NodeOf(entry, address);
    if (!node) return 0;
    const char* rest = value + address.size();
    if (word[0] == 'T' || word[0] == 'R') {
      node->ticPath = *rest ? rest + 1 : "";
      node->ticReserved = word[0] == 'R';
      node->unsure = true;
    } else if (word[0] == 'A') {
      node->fileAttached = true;
      node->unsure = true;
    } else if (word[0] == 'D' && word[1] == 'o') {
      node->done = true;
    } else if (word[0] == 'F') {
      node->ticPath.clear();
      node->ticReserved = false;
      node->unsure = false;
    } else {
      node->dropped = true;
    }
    return 1;
  }
  return 0;
}

// Applies one line of the head; 0 for a line no head holds.
int ApplyHeadLine(JournalEntry* entry, const std::string& line) {
  if (const char* v = ValueOf(line, "Line")) {
    entry->lines.emplace_back(v);
  } else if (const char* v = ValueOf(line, "Node")) {
    JournalNode node;
    ParseAddress(v, &node.address);
    entry->nodes.push_back(node);
  } else if (const char* v = ValueOf(line, "Entry")) {
    entry->index = static_cast<int>(DecimalLong(v));
  } else if (const char* v = ValueOf(line, "Created")) {
    entry->created = DecimalLong(v);
  } else if (const char* v = ValueOf(line, "Kind")) {
    entry->kind = strcmp(v, "hatch") == 0 ? JOURNAL_HATCH : JOURNAL_FORWARD;
  } else if (const char* v = ValueOf(line, "Area")) {
    entry->area = v;
  } else if (const char* v = ValueOf(line, "File")) {
    entry->filePath = v;
  } else if (const char* v = ValueOf(line, "Name")) {
    entry->fileName = v;
  } else if (const char* v = ValueOf(line, "Received")) {
    entry->received = v;
  } else if (const char* v = ValueOf(line, "Source")) {
    entry->source = v;
  } else if (const char* v = ValueOf(line, "Owes")) {
    entry->owed = DutiesOf(v);
  } else {
    return 0;
  }
  return 1;
}

// An entry as read, with what its file tells of it.
struct ReadEntry {
  JournalEntry entry;
  bool recorded = false;
  bool ended = false;
};

// The entry a mark line belongs to, the line then without its number: the
// entry it names, or the last head's for a line without a number.
ReadEntry* MarkTarget(std::vector<ReadEntry>* read, std::string* line) {
  size_t digits = 0;
  while (digits < line->size() && (*line)[digits] >= '0' && (*line)[digits] <= '9') digits++;
  if (digits == 0 || digits >= line->size() || (*line)[digits] != ' ') return &read->back();
  int index = static_cast<int>(DecimalLong(line->c_str()));
  line->erase(0, digits + 1);
  for (ReadEntry& r : *read) {
    if (r.entry.index == index) return &r;
  }
  return nullptr;
}

// Syncs the file systems of what the forwards wrote; 1, or 0 with an ERROR line.
int SyncForwards(Journal* journal) {
  if (journal->forwardDirs.empty() || SyncFileSystems(journal->forwardDirs)) return 1;
  WriteLog(journal->log, 1, "ERROR syncing the forwards in '%s': %s", journal->forwardDirs[0].c_str(), LastErrorText());
  return 0;
}

}  // namespace

int JournalAppend(Journal* journal, JournalEntry* entry) {
  // A hatch's head tells of the attaches made already: they last first.
  bool claimsAttach = std::any_of(entry->nodes.begin(), entry->nodes.end(),
                                  [](const JournalNode& node) { return node.fileAttached; });
  if (claimsAttach && !SyncForwards(journal)) return 0;
  if (!journal->writing.empty() && journal->files[journal->writing].bytes >= kFileBytes) LeaveWritingFile(journal);
  if (journal->writing.empty()) return NewFile(journal, entry);
  JournalFileState& state = journal->files[journal->writing];
  entry->path = journal->writing;
  entry->index = state.entries++;
  if (state.unsynced.empty()) state.unsyncedFrom = state.bytes;
  if (Append(journal, journal->writing, HeadText(entry))) {
    state.open++;
    state.unsynced.push_back(*entry);
    return 1;
  }
  // Whatever reached the file counts as not recorded; later entries go to a
  // file whose state is known.
  AppendMarks(journal, entry, {"End"}, std::string::npos, "");
  LeaveWritingFile(journal);
  return 0;
}

int JournalSync(Journal* journal) {
  if (journal->writing.empty() || journal->files[journal->writing].unsynced.empty()) return 1;
  JournalFileState& state = journal->files[journal->writing];
  if (journal->handle.path == journal->writing && FileSync(journal->handle.h)) {
    state.unsynced.clear();
    return 1;
  }
  WriteLog(journal->log, 1, "ERROR writing '%s': %s", journal->writing.c_str(), LastErrorText());
  // The entries since the last sync are taken back: cut off, or else ended.
  std::vector<JournalEntry> lost = std::move(state.unsynced);
  state.unsynced.clear();
  if (journal->handle.path == journal->writing && FileTruncate(journal->handle.h, state.unsyncedFrom)) {
    state.bytes = state.unsyncedFrom;
    state.open -= static_cast<int>(lost.size());
    state.cutEnd = false;
  } else {
    for (const JournalEntry& entry : lost) JournalEnd(journal, &entry);
  }
  LeaveWritingFile(journal);
  return 0;
}

int JournalWrite(Journal* journal, JournalEntry* entry) {
  return JournalAppend(journal, entry) && JournalSync(journal);
}

void JournalMarkConsumed(Journal* journal, JournalEntry* entry) {
  AppendMarks(journal, entry, {"Consumed"}, std::string::npos, "");
  entry->received.clear();
}

void JournalMarkTic(Journal* journal, JournalEntry* entry, size_t i, const std::string& ticPath) {
  AppendMarks(journal, entry, {"Tic"}, i, ticPath);
  entry->nodes[i].ticPath = ticPath;
}

void JournalMarkFile(Journal* journal, JournalEntry* entry, size_t i) {
  AppendMarks(journal, entry, {"Attached"}, i, "", true);
  entry->nodes[i].fileAttached = true;
}

void JournalMarkDone(Journal* journal, JournalEntry* entry, size_t i) {
  AppendMarks(journal, entry, {"Done"}, i, "", true);
  entry->nodes[i].done = true;
}

void JournalMarkAttachedDone(Journal* journal, JournalEntry* entry, size_t i) {
  AppendMarks(journal, entry, {"Attached", "Done"}, i, "", true);
  entry->nodes[i].fileAttached = true;
  entry->nodes[i].done = true;
}

void JournalMarkFailed(Journal* journal, JournalEntry* entry, size_t i) {
  AppendMarks(journal, entry, {"Failed"}, i, "");
  entry->nodes[i].ticPath.clear();
  entry->nodes[i].ticReserved = false;
  entry->nodes[i].unsure = false;
}

void JournalMarkDropped(Journal* journal, JournalEntry* entry, size_t i) {
  AppendMarks(journal, entry, {"Dropped"}, i, "");
  entry->nodes[i].dropped = true;
}

void JournalOpen(Journal* journal, const JournalEntry* entry) {
  if (journal->handle.path == entry->path) return;
  CloseHandle(journal);
  journal->handle.h = FileOpen(entry->path.c_str(), FILE_APPEND);
  if (journal->handle.h != -1) journal->handle.path = entry->path;
}

void JournalMarkFrom(Journal* journal, const std::vector<JournalEntry*>& entries, unsigned duty,
                     const std::vector<int64_t>& sizes) {
  std::map<std::string, std::string> byFile;
  for (size_t i = 0; i < entries.size(); i++) {
    JournalEntry* entry = entries[i];
    byFile[entry->path] += std::to_string(entry->index) + " From" + DutyWords(duty) + " " +
                           std::to_string(static_cast<long long>(sizes[i])) + "\r\n";
    (duty == DUTY_REPORT ? entry->reportFrom : entry->newfilesFrom) = sizes[i];
  }
  for (const auto& [path, text] : byFile) Append(journal, path, text);
}

void JournalMarkDid(Journal* journal, JournalEntry* entry, unsigned duties) {
  std::string text = DidText(entry, duties);
  if (!text.empty()) Append(journal, entry->path, text);
  entry->owed &= ~duties;
}

void JournalMarkDid(Journal* journal, const std::vector<JournalEntry*>& entries, unsigned duties) {
  std::map<std::string, std::string> byFile;
  for (JournalEntry* entry : entries) {
    byFile[entry->path] += DidText(entry, duties);
    entry->owed &= ~duties;
  }
  for (const auto& [path, text] : byFile) {
    if (!text.empty()) Append(journal, path, text);
  }
}

int JournalRead(Journal* journal, const char* path, std::vector<JournalEntry>* entries) {
  entries->clear();
  std::string text;
  if (!ReadWholeFile(path, &text, kFileMax)) {
    WriteLog(journal->log, 1, "ERROR reading '%s': %s", path, LastErrorText());
    return 0;
  }
  std::vector<ReadEntry> read;
  bool head = false;
  bool cutEnd = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      cutEnd = true;  // a cut mark: not written
      break;
    }
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    if (line == kMagic) {
      read.emplace_back();
      read.back().entry.path = path;
      read.back().entry.index = static_cast<int>(read.size()) - 1;
      read.back().recorded = read.size() == 1;  // whole before its file had a name
      head = true;
      continue;
    }
    if (read.empty()) break;  // no journal file
    if (line.empty()) continue;
    if (head && ApplyHeadLine(&read.back().entry, line)) continue;
    head = false;
    ReadEntry* target = MarkTarget(&read, &line);
    if (target && line == kRecorded) {
      target->recorded = true;
    } else if (target && line == "End") {
      target->ended = true;
    } else if (!target || !ApplyMark(&target->entry, line)) {
      WriteLog(journal->log, 1, "WARNING: '%s': unknown line '%s'", path, line.c_str());
    }
  }
  // An entry without nodes is one: a file that goes to none still has its
  // TIC file to be settled.
  bool damaged = read.empty();
  for (const ReadEntry& r : read) damaged = damaged || (r.recorded && r.entry.filePath.empty());
  if (damaged) {
    WriteLog(journal->log, 1, "ERROR: '%s' is no forward journal file", path);
    return 0;
  }
  JournalFileState& state = journal->files[path];
  state.cutEnd = cutEnd;
  state.entries = 0;
  for (ReadEntry& r : read) {
    state.entries = std::max(state.entries, r.entry.index + 1);
    if (r.recorded && !r.ended && !Finished(&r.entry)) entries->push_back(std::move(r.entry));
  }
  state.open = static_cast<int>(entries->size());
  return 1;
}

int JournalWaiting(const JournalEntry* entry) {
  int waiting = 0;
  for (const JournalNode& node : entry->nodes) waiting += !node.done && !node.dropped;
  return waiting;
}

int JournalEnd(Journal* journal, const JournalEntry* entry) {
  // A finished entry is ended by its marks.
  int ended = Finished(entry) || AppendMarks(journal, entry, {"End"}, std::string::npos, "");
  auto it = journal->files.find(entry->path);
  if (it != journal->files.end() && --it->second.open <= 0 && entry->path != journal->writing) {
    journal->endedFiles.insert(entry->path);
  }
  return ended;
}

int JournalDeleteFile(Journal* journal, const char* path) { return DeleteFile(journal, path); }

void JournalForwardDirs(Journal* journal, std::vector<std::string> dirs) { journal->forwardDirs = std::move(dirs); }

int JournalSettle(Journal* journal) {
  if (journal->claims.empty() && journal->endedFiles.empty()) return 1;
  if (!SyncForwards(journal)) return 0;  // both wait for a sync that works
  std::set<std::string> gone;
  for (const std::string& path : journal->endedFiles) {
    auto it = journal->files.find(path);
    if (it != journal->files.end() && it->second.open <= 0 && path != journal->writing) gone.insert(path);
  }
  journal->endedFiles.clear();
  std::map<std::string, std::string> marks = std::move(journal->claims);
  journal->claims.clear();
  for (const auto& [path, text] : marks) {
    if (!gone.count(path)) Append(journal, path, text);
  }
  int deleted = 1;
  for (const std::string& path : gone) deleted &= DeleteFile(journal, path);
  return deleted;
}

void JournalClose(Journal* journal) {
  LeaveWritingFile(journal);
  JournalSettle(journal);
  CloseHandle(journal);
}

std::vector<std::string> JournalEntryPaths() {
  std::vector<std::string> paths;
  char pattern[kPathMax];
  snprintf(pattern, sizeof pattern, "%s/*.fwd", kJournalDir);
  if (DirScan* scan = DirOpen(pattern)) {
    FoundFile found;
    while (DirNext(scan, &found)) paths.push_back(std::string(kJournalDir) + "/" + found.name);
    DirClose(scan);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}
