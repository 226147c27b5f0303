// The forward journal's file form: a text file of keyword lines, the head
// ("Zovek forward journal", Created, Kind, Area, File, Name, Received, Line
// and Node lines) written whole, then one mark per line (Tic, Attached, Done,
// Failed, Dropped with the node's address). Marks are appended in one write
// each; a last line without its line end is a mark cut by a crash and counts
// as not written.
#include "model/journal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

constexpr const char* kMagic = "Zovek forward journal";
// An entry holds a TIC file's lines: it is never larger than a few of them.
constexpr long kEntryMax = 16L * 1024 * 1024;

int entriesMade = 0;  // of this process, for names no other entry has

std::string AddressText(const FidoAddress* address) {
  char text[32];
  FormatAddress(address, text);
  return text;
}

// The head as DOS text, as the marks are.
std::string HeadText(const JournalEntry* entry) {
  std::string text = std::string(kMagic) + "\n";
  text += "Created " + std::to_string(static_cast<long long>(entry->created)) + "\n";
  text += entry->kind == JOURNAL_HATCH ? "Kind hatch\n" : "Kind forward\n";
  text += "Area " + entry->area + "\n";
  text += "File " + entry->filePath + "\n";
  text += "Name " + entry->fileName + "\n";
  if (!entry->received.empty()) {
    text += "Received " + entry->received + "\n";
    text += "Source " + entry->source + "\n";
  }
  for (const std::string& line : entry->lines) text += "Line " + line + "\n";
  for (const JournalNode& node : entry->nodes) text += "Node " + AddressText(&node.address) + "\n";
  // A hatch entry starts with what its run already did for each node.
  for (const JournalNode& node : entry->nodes) {
    std::string address = AddressText(&node.address);
    if (!node.ticPath.empty()) text += "Tic " + address + " " + node.ticPath + "\n";
    if (node.fileAttached) text += "Attached " + address + "\n";
  }
  std::string dos;
  for (char c : text) dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return dos;
}

// The name of a new entry: time, process and a count, so that entries sort
// by age and two programs writing at once pick different names.
std::string EntryName(int64_t created) {
  char name[64];
  snprintf(name, sizeof name, "%010lld-%ld-%d.fwd", static_cast<long long>(created), ProcessId(),
           entriesMade++);
  return name;
}

// The entry file the marks go to, open from its first mark until its
// deletion or the next entry's mark: each mark is still one write of its
// own, straight to the file, so a kill loses none that was made.
struct MarkFile {
  std::string path;
  int h = -1;
};
MarkFile markFile;

// Closes the entry file held open for marks; 0 when the close failed (logged).
int CloseMarkFile() {
  if (markFile.h == -1) return 1;
  int closed = FileClose(markFile.h);
  if (!closed) WriteLog(1, "ERROR writing '%s': %s", markFile.path.c_str(), LastErrorText());
  markFile = MarkFile{};
  return closed;
}

// Appends the mark "word[ address][ extra]" (no address for i == npos).
void AppendMark(JournalEntry* entry, const char* word, size_t i, const std::string& extra) {
  std::string line = entry->cutEnd ? "\r\n" : "";
  line += word;
  if (i != std::string::npos) line += " " + AddressText(&entry->nodes[i].address);
  if (!extra.empty()) line += " " + extra;
  line += "\r\n";
  if (markFile.path != entry->path) {
    CloseMarkFile();
    markFile.h = FileOpen(entry->path.c_str(), FILE_APPEND);
    if (markFile.h != -1) markFile.path = entry->path;
  }
  long written = markFile.h == -1 ? -1 : FileWrite(markFile.h, line.data(), line.size());
  if (written != static_cast<long>(line.size())) {
    WriteLog(1, "ERROR writing '%s': %s", entry->path.c_str(), LastErrorText());
    CloseMarkFile();
    return;
  }
  entry->cutEnd = false;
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
  static const char* const kMarks[] = {"Tic", "Attached", "Done", "Failed", "Dropped"};
  for (const char* word : kMarks) {
    const char* value = ValueOf(line, word);
    if (!value) continue;
    std::string address(value, strcspn(value, " "));
    JournalNode* node = NodeOf(entry, address);
    if (!node) return 0;
    const char* rest = value + address.size();
    if (word[0] == 'T') {
      node->ticPath = *rest ? rest + 1 : "";
      node->unsure = true;
    } else if (word[0] == 'A') {
      node->fileAttached = true;
      node->unsure = true;
    } else if (word[0] == 'D' && word[1] == 'o') {
      node->done = true;
    } else if (word[0] == 'F') {
      node->ticPath.clear();
      node->unsure = false;
    } else {
      node->dropped = true;
    }
    return 1;
  }
  return 0;
}

// Applies one line of the head; 0 for a line no entry holds.
int ApplyHeadLine(JournalEntry* entry, const std::string& line) {
  if (const char* v = ValueOf(line, "Line")) {
    entry->lines.emplace_back(v);
  } else if (const char* v = ValueOf(line, "Node")) {
    JournalNode node;
    ParseAddress(v, &node.address);
    entry->nodes.push_back(node);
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
  } else {
    return 0;
  }
  return 1;
}

}  // namespace

int JournalWrite(JournalEntry* entry) {
  // Written unnamed where the file system allows, so that a killed run
  // leaves nothing; else under a temporary name no listing shows. The
  // directory is mostly there: it is made when the first try fails.
  char temp[kPathMax] = "";
  int h = FileOpenUnnamed(kJournalDir);
  if (h == -1) {
    if (!PathMakeDir(kJournalDir)) {
      WriteLog(1, "ERROR creating '%s': %s", kJournalDir, LastErrorText());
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
  int stored = 0;
  for (int tries = 0; ok && !stored && tries < 100; tries++) {
    std::string path = std::string(kJournalDir) + "/" + EntryName(entry->created);
    // A name of this run's own making: linked as written, looked up in other
    // case only when that fails.
    stored = temp[0] ? PathLink(temp, path.c_str())
                     : ExactFileLinkUnnamed(h, path.c_str()) || FileLinkUnnamed(h, path.c_str());
    if (stored) entry->path = path;
    if (!stored && PathFileSize(path.c_str()) < 0) break;  // a failure other than a taken name
  }
  if (!temp[0] && h != -1 && !FileClose(h) && stored) {
    PathDelete(entry->path.c_str());  // a failed close can mean lost writes
    stored = 0;
  }
  if (!stored) WriteLog(1, "ERROR writing '%s': %s", kJournalDir, LastErrorText());
  if (temp[0]) PathDelete(temp);
  return stored;
}

void JournalMarkConsumed(JournalEntry* entry) {
  AppendMark(entry, "Consumed", std::string::npos, "");
  entry->received.clear();
}

void JournalMarkTic(JournalEntry* entry, size_t i, const std::string& ticPath) {
  AppendMark(entry, "Tic", i, ticPath);
  entry->nodes[i].ticPath = ticPath;
}

void JournalMarkFile(JournalEntry* entry, size_t i) {
  AppendMark(entry, "Attached", i, "");
  entry->nodes[i].fileAttached = true;
}

void JournalMarkDone(JournalEntry* entry, size_t i) {
  AppendMark(entry, "Done", i, "");
  entry->nodes[i].done = true;
}

void JournalMarkFailed(JournalEntry* entry, size_t i) {
  AppendMark(entry, "Failed", i, "");
  entry->nodes[i].ticPath.clear();
  entry->nodes[i].unsure = false;
}

void JournalMarkDropped(JournalEntry* entry, size_t i) {
  AppendMark(entry, "Dropped", i, "");
  entry->nodes[i].dropped = true;
}

int JournalRead(const char* path, JournalEntry* entry) {
  *entry = JournalEntry{};
  entry->path = path;
  std::string text;
  if (!ReadWholeFile(path, &text, kEntryMax)) {
    WriteLog(1, "ERROR reading '%s': %s", path, LastErrorText());
    return 0;
  }
  size_t at = 0;
  bool head = true;
  int lineNumber = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      entry->cutEnd = true;  // a cut mark: not written
      break;
    }
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    if (lineNumber++ == 0) {
      if (line != kMagic) break;
      continue;
    }
    if (head && ApplyHeadLine(entry, line)) continue;
    head = false;
    if (!ApplyMark(entry, line)) WriteLog(1, "WARNING: '%s': unknown line '%s'", path, line.c_str());
  }
  // An entry without nodes is one: a file that goes to none still has its
  // TIC file to be settled.
  if (lineNumber == 0 || entry->filePath.empty()) {
    WriteLog(1, "ERROR: '%s' is no forward journal entry", path);
    return 0;
  }
  return 1;
}

int JournalWaiting(const JournalEntry* entry) {
  int waiting = 0;
  for (const JournalNode& node : entry->nodes) waiting += !node.done && !node.dropped;
  return waiting;
}

int JournalDelete(const JournalEntry* entry) {
  if (markFile.path == entry->path) CloseMarkFile();
  if (PathDelete(entry->path.c_str())) return 1;
  WriteLog(1, "ERROR deleting '%s': %s", entry->path.c_str(), LastErrorText());
  return 0;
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
