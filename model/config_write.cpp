// RewriteConfig and the notes of a run's changes. zovek.cfg is taken as
// lines with their own line ends; the one reader tells which line holds what
// (each area's block, each node entry), and only the lines a change needs are
// touched. Empty passwords are written as kEmptyPasswordToken so that the
// letters after them keep their meaning.
#include "model/config_write.h"

#include <memory>
#include <unordered_map>

#include "model/config_read.h"
#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/list.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

constexpr const char* kConfigName = "zovek.cfg";
constexpr const char* kNewConfigName = "zovek.gfc";
// A zovek.cfg that changes under every one of this many rewrites is left alone.
constexpr int kRewriteTries = 3;
// The largest zovek.cfg read whole (a hub's is tens of megabytes).
constexpr size_t kConfigBytesMax = size_t{1} << 30;

// Without the token, the line of a link with no password and groups AB would show AB in the
// password's place. The result points at the argument or the constant; nothing is copied.
const char* WrittenPassword(const char* password) {
  return password[0] ? password : kEmptyPasswordToken;
}

std::string NodeKey(const char* tag, const FidoAddress* address) {
  char text[kAddressTextSize];
  FormatAddress(address, text);
  return std::string(tag) + " " + text;
}

// The flags of each entry of address in area, in their order.
std::vector<uint16_t> EntryFlags(const AreaEntry* area, const FidoAddress* address) {
  std::vector<uint16_t> flags;
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    if (CompareAddress(&node->address, address) == 0) flags.push_back(node->flags);
  }
  return flags;
}

// A node line without its indent and line end: address, password, flags.
std::string NodeLineText(const AreaLink* node) {
  char address[kAddressTextSize];
  char flags[kNodeFlagsTextSize];
  FormatAddress(&node->address, address);
  FormatNodeFlags(node->flags, flags);
  return std::string(address) + " " + WrittenPassword(node->password) + (flags[0] ? " " : "") + flags;
}

// The block of a created area, its lines ended by '\n', an empty line last.
std::string AreaBlockText(const ConfigSettings* config, const AreaEntry* area) {
  char letters[33];
  FormatGroupLetters(area->groups, letters);
  const char* blank = letters[0] ? " " : "";
  std::string text = std::string("AREA ") + area->directory + " " + area->tag + " ";
  if (area->flags & AREA_PASSTHROUGH) {
    text += "P";
  } else {
    text += std::to_string(area->number) + (area->flags & AREA_COPY ? "C" : "");
  }
  text += std::string(blank) + letters + "\n";
  if (CompareAddress(&area->aka, &config->mainAddress) != 0) {
    char aka[kAddressTextSize];
    FormatAddress(&area->aka, aka);
    text += std::string("AKA ") + aka + "\n";
  }
  if (area->flags & AREA_OWN_REPORT) text += std::string("REPORT ") + area->report + "\n";
  if (area->desc[0]) text += std::string("DESC ") + area->desc + "\n";
  if (area->flags & AREA_REPLACE) text += "REPLACE\n";
  if (area->exec) text += std::string("EXEC ") + area->exec + "\n";
  if (area->flags & AREA_HIDDEN) text += "HIDDEN\n";
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    text += "\t" + NodeLineText(node) + "\n";
  }
  text += "\n";
  return text;
}

// One line of zovek.cfg as it stands: its text, its line end ("\r\n", "\n",
// or "" for a last line without one), whether a change takes it out, and the
// lines a change puts after it.
struct TextLine {
  std::string body;
  std::string end;
  bool removed = false;
  std::vector<std::string> added;
};

// zovek.cfg taken apart: its lines up to a Ctrl-Z (where the reader stops),
// the bytes from there on, and the line end new lines get (the first one
// the file has; "\n" in a file without any).
struct ConfigText {
  std::vector<TextLine> lines;
  std::string tail;
  std::string eol = "\n";
};

void SplitConfigText(const std::string& raw, ConfigText* text) {
  size_t stop = raw.find('\x1a');
  if (stop == std::string::npos) stop = raw.size();
  text->tail = raw.substr(stop);
  bool eolSeen = false;
  for (size_t at = 0; at < stop;) {
    TextLine line;
    size_t newline = raw.find('\n', at);
    if (newline == std::string::npos || newline >= stop) {
      line.body = raw.substr(at, stop - at);
      at = stop;
    } else {
      line.body = raw.substr(at, newline - at);
      line.end = "\n";
      if (!line.body.empty() && line.body.back() == '\r') {
        line.body.pop_back();
        line.end = "\r\n";
      }
      at = newline + 1;
      if (!eolSeen) text->eol = line.end;
      eolSeen = true;
    }
    text->lines.push_back(std::move(line));
  }
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The spans [begin, end) of the first words of a line (at most `count`).
std::vector<std::pair<size_t, size_t>> WordSpans(const std::string& body, size_t count) {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t at = 0;
  while (spans.size() < count) {
    while (at < body.size() && IsBlankByte(body[at])) at++;
    if (at == body.size()) break;
    size_t begin = at;
    while (at < body.size() && !IsBlankByte(body[at])) at++;
    spans.emplace_back(begin, at);
  }
  return spans;
}

// A node line with the flags of `changed` set as in flags and its other
// flags as the line has them; address, password and everything after the
// flags stay as written.
std::string WithFlags(const std::string& body, uint16_t changed, uint16_t flags) {
  auto spans = WordSpans(body, 4);
  if (spans.size() < 2) return body;
  std::string old = spans.size() > 2 ? body.substr(spans[2].first, spans[2].second - spans[2].first) : "";
  uint16_t had = ParseNodeFlags(old.c_str());
  uint16_t now = static_cast<uint16_t>((had & ~changed) | (flags & changed));
  if (now == had) return body;
  char letters[kNodeFlagsTextSize];
  FormatNodeFlags(now, letters);
  if (spans.size() == 2) return body.substr(0, spans[1].second) + " " + letters + body.substr(spans[1].second);
  // A word after the flags must not move into their place: no flags are "-" then.
  std::string word = letters[0] || spans.size() < 4 ? letters : "-";
  size_t from = word.empty() ? spans[1].second : spans[2].first;
  return body.substr(0, from) + word + body.substr(spans[2].second);
}

// Where the reader found each block and entry of the text: the last line
// (index) applied to each area, the lines of each area's entries of a node,
// and the indent of each area's last node line.
struct TextIndex {
  std::unordered_map<const AreaEntry*, size_t> lastLine;
  std::unordered_map<std::string, std::vector<size_t>> nodeLines;
  std::unordered_map<const AreaEntry*, std::string> indent;
};

void IndexText(const ConfigCheck* check, const ConfigText* text, TextIndex* index) {
  for (const ConfigLineNote& note : check->lines) {
    if (!note.area || note.line < 1 || static_cast<size_t>(note.line) > text->lines.size()) continue;
    size_t at = static_cast<size_t>(note.line - 1);
    index->lastLine[note.area] = at;
    if (!note.node) continue;
    index->nodeLines[NodeKey(note.area->tag, &note.node->address)].push_back(at);
    const std::string& body = text->lines[at].body;
    size_t words = 0;
    while (words < body.size() && IsBlankByte(body[words])) words++;
    index->indent[note.area] = body.substr(0, words);
  }
}

// The edit of one node put into text (now: the model text reads as): the
// entries the run added, the first ones it removed, the flags it changed.
void ApplyNodeEdit(Log* log, const ConfigSettings* config, const ConfigSettings* now, const NodeEdit* edit,
                   const TextIndex* index, ConfigText* text) {
  const AreaEntry* wanted = FindAreaByTag(config, edit->tag.c_str());
  std::vector<uint16_t> after = wanted ? EntryFlags(wanted, &edit->address) : std::vector<uint16_t>{};
  const std::vector<uint16_t>& before = edit->flagsBefore;
  char address[kAddressTextSize];
  FormatAddress(&edit->address, address);
  std::vector<TextLine*> entries;
  auto lines = index->nodeLines.find(NodeKey(edit->tag.c_str(), &edit->address));
  if (lines != index->nodeLines.end()) {
    for (size_t at : lines->second) entries.push_back(&text->lines[at]);
  }
  if (before.empty()) {
    if (after.empty() || !entries.empty()) return;  // none made, or the sysop added it as well
    const AreaEntry* area = FindAreaByTag(now, edit->tag.c_str());
    auto last = area ? index->lastLine.find(area) : index->lastLine.end();
    if (last == index->lastLine.end()) {
      WriteLog(log, 1, "Configuration: area %s is no longer in zovek.cfg, node %s not added",
               edit->tag.c_str(), address);
      return;
    }
    auto indent = index->indent.find(area);
    for (auto* node = static_cast<const AreaLink*>(ListFirst(wanted->nodes)); node;
         node = static_cast<const AreaLink*>(ListNext(node))) {
      if (CompareAddress(&node->address, &edit->address) != 0) continue;
      text->lines[last->second].added.push_back(
          (indent != index->indent.end() ? indent->second : "\t") + NodeLineText(node));
    }
    return;
  }
  size_t removed = before.size() > after.size() ? before.size() - after.size() : 0;
  for (size_t i = 0; i < removed && i < entries.size(); i++) entries[i]->removed = true;
  for (size_t k = 0; k < after.size() && k + removed < before.size(); k++) {
    uint16_t changed = static_cast<uint16_t>(before[k + removed] ^ after[k]);
    if (!changed) continue;
    if (k + removed >= entries.size()) {
      WriteLog(log, 1, "Configuration: node %s is no longer in area %s of zovek.cfg, its flags not changed",
               address, edit->tag.c_str());
      return;
    }
    entries[k + removed]->body = WithFlags(entries[k + removed]->body, changed, after[k]);
  }
}

// The blocks of the areas edits created appended to out, whose last line is
// blank or not.
void AppendCreatedAreas(Log* log, const ConfigSettings* config, const ConfigSettings* now,
                        const ConfigEdits* edits, const std::string& eol, bool lastBlank,
                        std::string* out) {
  for (const std::string& tag : edits->areas) {
    const AreaEntry* area = FindAreaByTag(config, tag.c_str());
    if (!area) continue;
    if (FindAreaByTag(now, tag.c_str())) {
      WriteLog(log, 1, "Configuration: area %s is in zovek.cfg already, not added again", tag.c_str());
      continue;
    }
    if (!out->empty() && out->back() != '\n') *out += eol;
    // A block of its own, after an empty line; each block ends with one.
    if (!out->empty() && !lastBlank) *out += eol;
    std::string block = AreaBlockText(config, area);
    for (size_t at = 0, end; (end = block.find('\n', at)) != std::string::npos; at = end + 1) {
      *out += block.substr(at, end - at) + eol;
    }
    lastBlank = true;
  }
}

// The text of raw with the changes of edits; now is the model raw reads as,
// check where its lines stand.
std::string EditedText(Log* log, const ConfigSettings* config, const ConfigEdits* edits,
                       const ConfigSettings* now, const ConfigCheck* check, const std::string& raw) {
  ConfigText text;
  SplitConfigText(raw, &text);
  TextIndex index;
  IndexText(check, &text, &index);
  std::unordered_set<std::string> created(edits->areas.begin(), edits->areas.end());
  for (const NodeEdit& edit : edits->nodes) {
    if (!created.count(edit.tag)) ApplyNodeEdit(log, config, now, &edit, &index, &text);
  }
  std::string out;
  out.reserve(raw.size() + 256);
  bool lastBlank = false;
  for (const TextLine& line : text.lines) {
    if (!line.removed) {
      out += line.body + line.end;
      lastBlank = line.body.find_first_not_of(" \t\r") == std::string::npos;
    }
    for (const std::string& added : line.added) {
      if (!out.empty() && out.back() != '\n') out += text.eol;
      out += added + text.eol;
      lastBlank = false;
    }
  }
  AppendCreatedAreas(log, config, now, edits, text.eol, lastBlank, &out);
  return out + text.tail;
}

// Reads the file at path as it is now into raw and its changed text into
// edited. 1; 0 when it cannot be read (logged); -1 when it changed while
// it was read.
int ReadAndEdit(Log* log, const ConfigSettings* config, const ConfigEdits* edits, const char* path,
                std::string* raw, std::string* edited) {
  raw->clear();
  if (!ReadWholeFile(path, raw, kConfigBytesMax)) {
    WriteLog(log, 1, "ERROR reading '%s' for the run's changes, left as it is: %s", path, LastErrorText());
    return 0;
  }
  auto now = std::make_unique<ConfigSettings>();
  ConfigRead read;
  ConfigCheck check;
  int whole = ReadConfig(log, path, now.get(), &read, &check);
  std::string again;
  int same = ReadWholeFile(path, &again, kConfigBytesMax) && again == *raw;
  if (whole && same) *edited = EditedText(log, config, edits, now.get(), &check, *raw);
  FreeConfigLists(now.get());
  if (!same) return -1;
  if (!whole) {
    WriteLog(log, 1, "ERROR '%s' cannot be read as a whole now, the run's changes are not written", path);
    return 0;
  }
  return 1;
}

// Writes text to the new file at temp, synced; 1/0 (the file deleted).
int WriteNewConfig(const char* temp, const std::string& text) {
  // It holds the passwords: made for this user alone, until it gets the old
  // file's own rights. One left by a failed rewrite is replaced.
  PathDelete(temp);
  int h = FileOpen(temp, FILE_WRITE_EXCL, 0600);
  if (h == -1) return 0;
  // zovek.cfg is replaced only by a file that is complete on the disk.
  int ok = FileWrite(h, text.data(), text.size()) == static_cast<long>(text.size()) && FileSync(h);
  int cause = SavedLastError();
  ok &= FileClose(h);
  if (!ok) {
    PathDelete(temp);
    RestoreLastError(cause);
  }
  return ok;
}

}  // namespace

void NoteNodeEdit(ConfigEdits* edits, const AreaEntry* area, const FidoAddress* address) {
  if (!edits->noted.insert(NodeKey(area->tag, address)).second) return;
  edits->nodes.push_back(NodeEdit{area->tag, *address, EntryFlags(area, address)});
}

void NoteAreaCreated(ConfigEdits* edits, const AreaEntry* area) { edits->areas.emplace_back(area->tag); }

int ConfigEdited(const ConfigEdits* edits) { return !edits->nodes.empty() || !edits->areas.empty(); }

int RewriteConfig(Log* log, const ConfigSettings* config, const ConfigEdits* edits) {
  // A zovek.cfg that is a symbolic link is rewritten where it leads, so that
  // the file the link names stays the one in use; the new file is written
  // beside it, so that the rename stays within its file system.
  char target[kPathMax], temp[kPathMax];
  if (!PathFinalTarget(kConfigName, target, sizeof target) ||
      !JoinPathInto(temp, sizeof temp, DirectoryOf(target).c_str(), kNewConfigName)) {
    WriteLog(log, 1, "ERROR while writing configuration, keeping old: %s", LastErrorText());
    return 0;
  }
  WriteLog(log, 3, "Writing configuration");
  for (int attempt = 0; attempt < kRewriteTries; attempt++) {
    std::string raw, edited;
    int read = ReadAndEdit(log, config, edits, target, &raw, &edited);
    if (read == 0) return 0;
    if (read < 0) continue;
    if (edited == raw) return 1;
    if (!WriteNewConfig(temp, edited)) {
      WriteLog(log, 1, "ERROR while writing configuration, keeping old: %s", LastErrorText());
      return 0;
    }
    // A sysop's edit saved since the reading is never replaced: the changes
    // are made again to the new text.
    std::string now;
    if (!ReadWholeFile(target, &now, kConfigBytesMax) || now != raw) {
      WriteLog(log, 2, "Configuration changed while it was written, its changes made again");
      PathDelete(temp);
      continue;
    }
    if (!PathKeepAttributes(temp, target)) {
      WriteLog(log, 1, "Configuration written without the owner of '%s': %s", target, LastErrorText());
    }
    if (!PathReplace(temp, target)) {
      WriteLog(log, 1, "ERROR renaming config - name is now ZOVEK.GFC: %s", LastErrorText());
      return 0;
    }
    return 1;
  }
  WriteLog(log, 1, "ERROR '%s' changed during every rewrite, the run's changes are not written", target);
  return 0;
}
