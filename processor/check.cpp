// zovek check: the reader's own notes, then the model's duplicates, then each
// directory and file as the run would use it.
#include "processor/check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "model/config.h"
#include "platform/platform.h"
#include "processor/announce.h"
#include "processor/exec.h"
#include "toolbox/address.h"
#include "toolbox/text.h"

namespace {

// Builds one sorted list of everything wrong with a configuration. FindConfigProblems reads the
// file through ReadConfig, starts from the problems the reader noted, and lets the Check functions
// append what they find when they try directories, files and programs against the system. They
// share one Checker, which owns nothing: it points at the model, the reader's line notes and the
// growing list, all locals of FindConfigProblems. The notes name areas and nodes by pointer, so
// line lookups work only until FreeConfigLists.
struct Checker {
  const ConfigSettings* config;
  const ConfigCheck* read;
  std::vector<ConfigProblem>* problems;
};

void Add(Checker* c, long line, const std::string& text) {
  c->problems->push_back(ConfigProblem{line, text});
}

// The line of the last row with this keyword in the block of area.
long AreaKeywordLine(const Checker* c, const AreaEntry* area, const char* keyword) {
  // Stays 0, the line that stands for the file as a whole, when no note pairs this area with the
  // keyword.
  long line = 0;
  for (const ConfigLineNote& note : c->read->lines)
    if (note.area == area && std::strcmp(note.keyword, keyword) == 0) line = note.line;
  return line;
}

// Notes are matched by the entry's pointer and not by its tag, so two areas with the same tag
// still give their own lines.
long AreaLine(const Checker* c, const AreaEntry* area) { return AreaKeywordLine(c, area, "AREA"); }

// The program of an EXEC line is found as the run would start it.
void CheckExec(Checker* c, const AreaEntry* area) {
  if (!area->exec) return;
  std::vector<std::string> words = ExecWords(area->exec);
  // Only the first word is looked up; the arguments after it are not checked. A command without
  // words gives no problem.
  if (words.empty() || ProgramOnPath(words[0].c_str())) return;
  Add(c, AreaKeywordLine(c, area, "EXEC"),
      std::string("area ") + area->tag + " EXEC program '" + words[0] + "' is not found on PATH");
}

long NodeLine(const Checker* c, const AreaLink* node) {
  for (const ConfigLineNote& note : c->read->lines)
    if (note.node == node) return note.line;
  return 0;
}

std::string Quoted(const char* path) { return std::string("'") + path + "'"; }

// A directory the run writes into: there, a directory, writable.
void CheckDirectory(Checker* c, long line, const std::string& what, const char* path) {
  // At most one problem per directory: whether it is writable is asked only once it is known to be
  // a directory.
  switch (PathKindOf(path)) {
    case PATH_MISSING:
      Add(c, line, what + " " + Quoted(path) + " does not exist (" + LastErrorText() + ")");
      return;
    case PATH_DIRECTORY:
      if (!PathWritable(path)) {
        Add(c, line, what + " " + Quoted(path) + " is not writable (" + LastErrorText() + ")");
      }
      return;
    default:
      Add(c, line, what + " " + Quoted(path) + " is not a directory");
  }
}

void CheckSetting(Checker* c, const char* keyword, const char* path, bool needed) {
  if (!path[0]) {
    if (needed) Add(c, 0, std::string(keyword) + " is not set");
    return;
  }
  CheckDirectory(c, ConfigKeywordLine(c->read, keyword), keyword, path);
}

// A file the run appends to or creates: writable where it is, else its
// directory must take it.
void CheckWritableFile(Checker* c, long line, const std::string& what, const char* path) {
  PathKind kind = PathKindOf(path);
  if (kind == PATH_FILE) {
    if (!PathWritable(path)) {
      Add(c, line, what + " " + Quoted(path) + " is not writable (" + LastErrorText() + ")");
    }
    return;
  }
  if (kind != PATH_MISSING) {
    Add(c, line, what + " " + Quoted(path) + " is not an ordinary file");
    return;
  }
  // A missing file is no problem in itself, as the run may create it; that takes an existing,
  // writable directory, so the directory is tested in its place.
  std::string dir = DirectoryOf(path);
  if (PathKindOf(dir.c_str()) != PATH_DIRECTORY) {
    Add(c, line, what + " " + Quoted(path) + ": its directory does not exist");
  } else if (!PathWritable(dir.c_str())) {
    Add(c, line, what + " " + Quoted(path) + " cannot be created (" + LastErrorText() + ")");
  }
}

void CheckFiles(Checker* c) {
  const ConfigSettings* config = c->config;
  if (config->report[0]) {
    CheckWritableFile(c, ConfigKeywordLine(c->read, "REPORT"), "REPORT", config->report);
  }
  if (config->newfileslist[0]) {
    CheckWritableFile(c, ConfigKeywordLine(c->read, "NEWFILESLIST"), "NEWFILESLIST",
                      config->newfileslist);
  }
  if (config->logo[0] && (PathKindOf(config->logo) != PATH_FILE || !PathReadable(config->logo))) {
    Add(c, ConfigKeywordLine(c->read, "LOGO"),
        std::string("LOGO ") + Quoted(config->logo) + " cannot be read (" + LastErrorText() + ")");
  }
  if (config->wildcat[0] && !ProgramOnPath("wcfile")) {
    Add(c, ConfigKeywordLine(c->read, "WILDCAT"), "WILDCAT is set but wcfile is not found on PATH");
  }
}

void CheckDirectories(Checker* c) {
  const ConfigSettings* config = c->config;
  // One that does not parse is noted at its line by the reader.
  if (!config->mainAddressText[0]) Add(c, 0, "MAINADDRESS is not set");
  CheckSetting(c, "INFILES", config->infiles, true);
  CheckSetting(c, "OUTFILES", config->outfiles, true);
  CheckSetting(c, "MAIL", config->mail, !config->bso[0]);
  CheckSetting(c, "BSO", config->bso, false);
  CheckSetting(c, "FILEBOXES", config->fileboxes, false);
  CheckSetting(c, "WILDCAT", config->wildcat, false);
  if (const char* shared = OutfilesSharedWith(config)) {
    Add(c, ConfigKeywordLine(c->read, "OUTFILES"),
        std::strcmp(shared, "BSO zone") == 0
            ? "OUTFILES is a zone outbound of BSO"
            : std::string("OUTFILES is the ") + shared + " directory as well");
  }
}

// Each ANNOUNCE line: its directory, and the address of a netmail recipient.
void CheckAnnouncements(Checker* c) {
  std::vector<long> lines;
  for (const ConfigLineNote& note : c->read->lines) {
    if (std::strcmp(note.keyword, "ANNOUNCE") == 0) lines.push_back(note.line);
  }
  const std::vector<AnnounceTarget>& targets = c->config->announces;
  for (size_t i = 0; i < targets.size(); i++) {
    // A line whose directory was refused made no target: the lines then no longer pair.
    long line = lines.size() == targets.size() ? lines[i] : 0;
    CheckDirectory(c, line, "ANNOUNCE", targets[i].directory);
    std::string name;
    FidoAddress address;
    // The name and address are thrown away; only whether the recipient can be taken apart matters
    // here.
    if (!AnnounceRecipient(&targets[i], &name, &address)) {
      Add(c, line, std::string("ANNOUNCE recipient '") + targets[i].to +
                       "' has no address (Name@zone:net/node, or an area tag after it for echomail)");
    }
  }
}

// The lines of the LINK lines, in the order of the links they made (a
// reading that could not make one stopped there).
std::vector<long> LinkLines(const Checker* c) {
  std::vector<long> lines;
  for (const ConfigLineNote& note : c->read->lines) {
    if (std::strcmp(note.keyword, "LINK") == 0) lines.push_back(note.line);
  }
  return lines;
}

// The line of the row with keyword under the LINK line at linkLine (before
// the next AREA or LINK line); that LINK line when there is none.
long LinkKeywordLine(const Checker* c, long linkLine, const char* keyword) {
  for (const ConfigLineNote& note : c->read->lines) {
    if (note.line <= linkLine) continue;
    if (std::strcmp(note.keyword, "LINK") == 0 || std::strcmp(note.keyword, "AREA") == 0) break;
    if (std::strcmp(note.keyword, keyword) == 0) return note.line;
  }
  return linkLine;
}

// An AKA is one of our addresses: one that a LINK or a node line names is
// another system's, and every TIC file that passed it would be taken for a
// loop and not sent on.
void CheckAka(Checker* c, long line, const FidoAddress* aka, const std::vector<long>& linkLines) {
  long other = 0;
  size_t index = 0;
  for (auto* link = static_cast<const LinkEntry*>(ListFirst(c->config->links)); link && !other;
       link = static_cast<const LinkEntry*>(ListNext(link)), ++index) {
    if (CompareAddress(&link->address, aka) == 0) other = index < linkLines.size() ? linkLines[index] : 0;
  }
  for (const ConfigLineNote& note : c->read->lines) {
    if (!other && note.node && CompareAddress(&note.node->address, aka) == 0) other = note.line;
  }
  if (!other) return;
  char address[32];
  FormatAddress(aka, address);
  Add(c, line, std::string("AKA ") + address + " is the address of another system (line " +
                   std::to_string(other) + "), not one of ours: the files it passed on would be taken for loops");
}

// A LINK's FILEBOX: there and writable, or, as the mailer may remove an empty
// box, in a directory that is (the forward makes it again).
void CheckFilebox(Checker* c, long line, const LinkEntry* link) {
  if (!link->filebox) return;
  char address[32];
  FormatAddress(&link->address, address);
  std::string what = std::string("LINK ") + address + " FILEBOX";
  if (PathKindOf(link->filebox) != PATH_MISSING) {
    CheckDirectory(c, line, what, link->filebox);
    return;
  }
  std::string above = DirectoryOf(link->filebox);
  if (PathKindOf(above.c_str()) != PATH_DIRECTORY) {
    Add(c, line, what + " " + Quoted(link->filebox) + ": its directory does not exist");
  } else if (!PathWritable(above.c_str())) {
    Add(c, line, what + " " + Quoted(link->filebox) + " cannot be made (" + LastErrorText() + ")");
  }
}

// The same link on two LINK lines: the area manager would take the first
// alone, the rewrite keep both.
void CheckLinks(Checker* c) {
  std::vector<long> lines = LinkLines(c);
  std::vector<const LinkEntry*> seen;
  size_t index = 0;
  for (auto* link = static_cast<const LinkEntry*>(ListFirst(c->config->links)); link;
       link = static_cast<const LinkEntry*>(ListNext(link)), ++index) {
    long line = index < lines.size() ? lines[index] : 0;
    for (size_t before = 0; before < seen.size(); ++before) {
      if (CompareAddress(&seen[before]->address, &link->address) != 0) continue;
      char address[32];
      FormatAddress(&link->address, address);
      Add(c, line, std::string("LINK ") + address + " already at line " +
                       std::to_string(before < lines.size() ? lines[before] : 0));
      break;
    }
    CheckFilebox(c, LinkKeywordLine(c, line, "FILEBOX"), link);
    if (link->akaSet) CheckAka(c, LinkKeywordLine(c, line, "AKA"), &link->aka, lines);
    seen.push_back(link);
  }
}

// Duplicate tags, duplicate node lines, the AKA, and the directory and report of each area.
void CheckAreas(Checker* c) {
  std::map<std::string, long> tags;
  std::vector<long> linkLines = LinkLines(c);
  for (auto* area = static_cast<const AreaEntry*>(ListFirst(c->config->areas)); area;
       area = static_cast<const AreaEntry*>(ListNext(area))) {
    long line = AreaLine(c, area);
    auto [seen, added] = tags.emplace(area->tag, line);
    if (!added) {
      Add(c, line, std::string("area tag ") + area->tag + " already at line " +
                       std::to_string(seen->second));
    }
    std::vector<const AreaLink*> nodes;
    for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
         node = static_cast<const AreaLink*>(ListNext(node))) {
      for (const AreaLink* before : nodes) {
        if (CompareAddress(&before->address, &node->address) != 0) continue;
        char address[32];
        FormatAddress(&node->address, address);
        Add(c, NodeLine(c, node), std::string("node ") + address + " already at line " +
                                      std::to_string(NodeLine(c, before)) + " in area " +
                                      area->tag);
        break;
      }
      nodes.push_back(node);
    }
    if (long akaLine = AreaKeywordLine(c, area, "AKA")) CheckAka(c, akaLine, &area->aka, linkLines);
    // A passthrough area's directory is never used.
    if (!(area->flags & AREA_PASSTHROUGH)) {
      CheckDirectory(c, line, std::string("area ") + area->tag + " directory", area->directory);
    }
    if ((area->flags & AREA_OWN_REPORT) && area->report[0]) {
      CheckWritableFile(c, line, std::string("area ") + area->tag + " REPORT", area->report);
    }
    CheckExec(c, area);
  }
}

bool ByLine(const ConfigProblem& a, const ConfigProblem& b) { return a.line < b.line; }

}  // namespace

std::vector<ConfigProblem> FindConfigProblems(Log* log, const char* path, std::vector<std::string>* notes) {
  std::vector<ConfigProblem> problems;
  ConfigSettings config{};
  ConfigRead read;
  ConfigCheck check;
  int whole = ReadConfig(log, path, &config, &read, &check);
  if (!read.opened) {
    problems.push_back(ConfigProblem{0, std::string("cannot be opened (") + LastErrorText() + ")"});
    FreeConfigLists(&config);
    return problems;
  }
  problems = check.problems;
  if (!whole) problems.push_back(ConfigProblem{0, "could not be read whole"});
  Checker checker{&config, &check, &problems};
  CheckDirectories(&checker);
  CheckAnnouncements(&checker);
  CheckLinks(&checker);
  CheckAreas(&checker);
  CheckFiles(&checker);
  std::stable_sort(problems.begin(), problems.end(), ByLine);
  if (notes && !config.wildcat[0]) {
    notes->push_back("WILDCAT is not set: no BBS database is updated (files.bbs is written to the "
                     "run directory)");
  }
  FreeConfigLists(&config);
  return problems;
}
