/*
 * Builds a small hub in a temporary tree, feeds it received files, runs programs there and reports
 * what differs from the expected result. Flags of the hub decide the text of zovek.cfg, which the
 * set-up methods write anew, so they belong before the run. Each received file carries its own
 * expectations, the places and nodes it must reach, and is remembered when it is put into in/.
 * After a run the checking methods read the tree back and compare it with that list. They return
 * one text per fault, so an empty list means that nothing was found.
 */
#include "tests/support/hub.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

#include "model/config.h"
#include "model/config_read.h"
#include "tests/support/config_fixture.h"
#include "tests/support/stored_message.h"
#include "toolbox/log.h"

namespace {

// Other code here depends on these lines: DutyFaults expects the area numbers 3 and 12,
// ReceiveForNewArea uses the password LINKPW, and the Receive methods repeat the directories and
// nodes as expectations. Change them together.
const char* kHubConfig =
    "LINK 2:240/5 LINKPW @A\n"
    "LINK 2:240/6 SIXPW A\n"
    "AREA @ROOT@/areas/one ONEAREA 3\n"
    "  2:240/5 SECRET *\n"
    "  2:240/6 SIX\n"
    "  2:240/7.1 SEVEN H\n"
    "AREA @ROOT@/areas/copy COPYAREA 12C\n"
    "  2:240/5 SECRET *\n"
    "  2:240/6 SIX C\n"
    "AREA C:\\NOT\\USED PASSAREA P\n"
    "  2:240/5 SECRET *\n"
    "  2:240/6 SIX\n";

// The sender and password stay at the TicSpec defaults, 2:240/5 and SECRET, which match the node
// lines of kHubConfig. Contents differ through the first letter and the name: A.ZIP is 40000 times
// 'A' and then "end of A.ZIP" with a line end, 40013 bytes.
Received File(const std::string& tic, const std::string& area, const std::string& file,
              const std::vector<std::string>& places, const std::vector<std::string>& nodes) {
  Received r;
  r.nodes = nodes;
  r.tic = tic;
  r.spec.area = area;
  r.spec.file = file;
  r.spec.desc = "The file " + file;
  // Large enough to take several blocks of a copy, different for every file.
  r.spec.content = std::string(40000, file[0]) + "end of " + file + "\n";
  r.places = places;
  return r;
}

bool Whole(const std::string& path, const std::string& content) {
  return FileExists(path) && ReadFile(path) == content;
}

// Reads a 16-bit value with the low byte first, so the bytes 10 00 (hex) give 0x0010. The casts to
// unsigned char keep bytes from 0x80 up from turning negative. The caller must make sure that at +
// 1 lies inside bytes.
uint16_t Word(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The size is compared first, because the subtraction would wrap around for a text shorter than
// end.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Five characters is the shortest name accepted, such as "1.MSG"; a bare ".msg" and other names
// starting with a dot are refused.
bool IsMsgName(const std::string& name) {
  if (name.size() < 5 || name[0] == '.') return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return ext == ".msg";
}

// The faults of one stored message written by a program.
void CheckMessage(const std::string& name, const std::string& bytes, std::vector<std::string>& faults) {
  // Everything read at a fixed offset below lies within the first 190 bytes, so this test must
  // come first.
  if (bytes.size() < 190) {
    faults.push_back(name + ": only " + std::to_string(bytes.size()) + " bytes");
    return;
  }
  // The field may fill all 36 bytes without a closing zero, hence the bounded length.
  std::string to(bytes.data() + 36, strnlen(bytes.data() + 36, 36));
  if (to == "Zovek") return;  // a request the test put there
  std::string text = bytes.substr(190);
  if (text.find("\x01INTL ") == std::string::npos || text.find("\x01MSGID: ") == std::string::npos ||
      text.find("\x01PID: ") == std::string::npos) {
    faults.push_back(name + ": control lines missing");
    return;
  }
  // Bit 0x0010 marks a file attach. A message without it is taken for a reply, whose closing line
  // proves that the text was written to its end.
  if (!(Word(bytes, 186) & 0x0010)) {
    if (text.find("End of arealink reply\r\n") == std::string::npos) faults.push_back(name + ": reply cut");
    return;
  }
  // The literal is split after \x01 because F is a hex digit and would otherwise be read as part
  // of the escape.
  if (!EndsWith(text, "\x01" "FLAGS DIR\r") && !EndsWith(text, "\x01" "FLAGS DIR KFS\r")) {
    faults.push_back(name + ": FLAGS line missing");
    return;
  }
  // In an attach the subject holds the path of the file to send.
  std::string subject(bytes.data() + 72, strnlen(bytes.data() + 72, 72));
  if (!FileExists(subject)) {
    faults.push_back(name + ": attaches the missing '" + subject + "'");
  } else if (EndsWith(text, "KFS\r")) {
    // An attach with KFS is taken to carry a TIC file. Its Pw line has to be the last one, so a
    // file cut off earlier is noticed.
    std::vector<std::string> lines = DosLines(ReadFile(subject));
    if (lines.empty() || lines.back().rfind("Pw ", 0) != 0) {
      faults.push_back(name + ": attaches the incomplete TIC file '" + subject + "'");
    }
  }
}

}  // namespace

// All members have their initial values when the body runs, so this first zovek.cfg has none of
// the boxes, dupes or duties lines.
Hub::Hub(bool bso) : bso(bso) {
  WriteHubConfig();
  if (bso) MakeDirs(tree / "bso");  // the mailer's outbound, made by its sysop
  MakeDirs(tree / "areas/one");
  MakeDirs(tree / "areas/copy");
}

// Writes the whole file from the current flags, so the methods that set them can be combined in
// any order. Areas that a program has added to zovek.cfg are lost by it.
void Hub::WriteHubConfig() const {
  std::string areas = kHubConfig;
  if (duties) {
    // The search goes on from the inserted line, after the end of the AREA line. That matters
    // because tags such as "ONEAREA " also contain "AREA " and would otherwise get a second EXEC
    // line.
    for (size_t at = areas.find("AREA "); at != std::string::npos; at = areas.find("AREA ", at + 1)) {
      at = areas.find('\n', at) + 1;
      areas.insert(at, "EXEC @ROOT@/bin/exec-record %f %a\n");
    }
  }
  tree.WriteConfig(BbsTree::BasicConfig() + (bso ? "BSO @ROOT@/bso\n" : "") +
                   (boxes ? "FILEBOXES @ROOT@/boxes\n" : "") + (dupes ? "DUPEDAYS 30\n" : "") +
                   (duties ? "REPORT @ROOT@/hub.rpt\nNEWFILESLIST @ROOT@/newfiles.lst\n"
                             "ANNOUNCE @ROOT@/echo All FILES.NEW\n"
                           : "") +
                   areas);
}

void Hub::UseFileboxes() {
  boxes = true;
  WriteHubConfig();
  MakeDirs(tree / "boxes");  // as the mailer's brakebox, made by its sysop
}

// The wcfile written here takes the place of the one from InstallWcfile, and path still finds it.
// It strips "/d:" from its first argument to get the listing's name and puts the second argument
// before each line, giving lines that begin like "/f:3 A.ZIP ". The sed command is delimited by
// '|' because that argument contains a slash.
void Hub::OweDuties() {
  duties = true;
  WriteHubConfig();
  MakeDirs(tree / "echo");
  tree.Put("bin/exec-record", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + tree / "exec.runs" + "'\n");
  // The listing as wcfile reads it, each line after the area word.
  tree.Put("bin/wcfile", "#!/bin/sh\ntr -d '\\r' < \"${1#/d:}\" | sed \"s|^|$2 |\" >> '" +
                             tree / "wcfile.listed" + "'\n");
  // Both scripts must be executable, or the programs could not start them.
  chmod((tree / "bin/exec-record").c_str(), 0755);
  chmod((tree / "bin/wcfile").c_str(), 0755);
}

// Gathers the records left by the scripts and the programs, then counts for each received file the
// lines that belong to it. It makes sense only after OweDuties and a run.
std::vector<std::string> Hub::DutyFaults() const {
  std::vector<std::string> faults;
  std::vector<std::string> execs = TextLines(ReadFile(tree / "exec.runs"));
  std::vector<std::string> listed = TextLines(ReadFile(tree / "wcfile.listed"));
  std::vector<std::string> newFiles = TextLines(ReadFile(tree / "newfiles.lst"));
  std::vector<std::string> report = TextLines(ReadFile(tree / "hub.rpt"));
  std::vector<std::string> announced;  // the lines of every announcement, ended by CR
  for (const std::string& name : tree.Names("echo")) {
    std::string text = ReadFile(tree / ("echo/" + name));
    // Starts behind the 190-byte message header, or at the end of a shorter file, which then
    // yields no lines. Text after the last CR is not counted.
    for (size_t at = std::min(text.size(), size_t{190}), end; (end = text.find('\r', at)) != std::string::npos;
         at = end + 1) {
      announced.push_back(text.substr(at, end - at));
    }
  }
  auto count = [](const std::vector<std::string>& lines, auto match) {
    return std::count_if(lines.begin(), lines.end(), match);
  };
  for (const Received& r : received) {
    if (r.spec.area == "NEWAREA") continue;  // created without EXEC
    std::string imported = tree / r.places[0];
    std::string name = r.spec.file;
    // The blank after the name keeps a longer name that begins the same way from matching.
    auto startsWithName = [&](const std::string& line) { return line.rfind(name + " ", 0) == 0; };
    // Only a count of one passes: 0 means the duty was left out, 2 that it was done twice.
    auto counted = [&](const char* what, long got) {
      if (got != 1) faults.push_back(name + ": " + std::to_string(got) + " " + what);
    };
    counted("EXEC runs", count(execs, [&](const std::string& l) { return l == imported; }));
    counted("report entries", count(report, startsWithName));
    bool importedFile = r.spec.area != "PASSAREA";
    // A passthrough file stays out of the file areas, so only its EXEC run and report entry are
    // checked.
    if (!importedFile) continue;
    std::string areaWord = r.spec.area == "ONEAREA" ? "/f:3 " : "/f:12 ";
    counted("wcfile listings", count(listed, [&](const std::string& l) {
              return l.rfind(areaWord + name + " ", 0) == 0;
            }));
    counted("new-files lines", count(newFiles, [&](const std::string& l) { return l == imported; }));
    counted("announcements", count(announced, startsWithName));
  }
  std::vector<std::string> filesBbs = TextLines(ReadFile(tree / "wildcat/files.bbs"));
  // Sorting brings equal lines together, which adjacent_find needs to see a repetition.
  std::sort(filesBbs.begin(), filesBbs.end());
  if (std::adjacent_find(filesBbs.begin(), filesBbs.end()) != filesBbs.end()) {
    faults.push_back("files.bbs holds a line twice");
  }
  return faults;
}

void Hub::CheckDuplicates() {
  dupes = true;
  WriteHubConfig();
  std::string database;
  // Even numbers get 4000000000 and odd ones 1000, so ten lasting and ten expired entries
  // alternate and a rewrite has to drop lines from between those it keeps.
  for (int i = 0; i < 20; ++i) {
    database += (i % 2 ? "1000 " : "4000000000 ") + std::string("0000abcd 5 ONEAREA OLD") +
                std::to_string(i) + ".ZIP\n";
  }
  tree.Put("zovek.dup", database);
}

// The added line end lets the first entry match like the others. Without it, entry 0 at the very
// start of the file would be missed and a full database would count as 9.
int Hub::LastingDuplicateEntries() const {
  std::string database = "\n" + ReadFile(tree / "zovek.dup");
  int n = 0;
  for (size_t at = database.find("\n4000000000 "); at != std::string::npos;
       at = database.find("\n4000000000 ", at + 1)) {
    n++;
  }
  return n;
}

// The list grows over several calls, so later checks cover all files received so far.
void Hub::Receive(const std::vector<Received>& files) {
  for (const Received& r : files) {
    tree.PutTicPair("in", r.tic, r.spec);
    received.push_back(r);
  }
}

// Node 2:240/5 is the sender and so is not among the nodes to forward to. The addresses are
// written with their point, even ".0", because ForwardFaults compares them as text with what
// FlowNode and BoxNode produce.
void Hub::ReceiveOneOfEachKind() {
  Receive({File("T1.TIC", "ONEAREA", "A.ZIP", {"areas/one/A.ZIP"}, {"2:240/6.0", "2:240/7.1"}),
           File("T2.TIC", "COPYAREA", "C.ZIP", {"areas/copy/C.ZIP", "out/C.ZIP"}, {"2:240/6.0"}),
           File("T3.TIC", "PASSAREA", "P.ZIP", {"out/P.ZIP"}, {"2:240/6.0"})});
}

// NEWAREA does not appear in kHubConfig. The empty node list means that ForwardFaults expects no
// attach for this file.
void Hub::ReceiveForNewArea() {
  Received r = File("T4.TIC", "NEWAREA", "N.ZIP", {"out/N.ZIP"}, {});
  r.spec.pw = "LINKPW";  // a created area takes the password of the LINK
  Receive({r});
}

// The hub's own path replaces a PATH given in env, while a WCNODEID given there is kept.
RunResult Hub::RunWith(const std::string& program, const std::map<std::string, std::string>& env,
                       const std::vector<std::string>& args) const {
  RunSpec spec;
  spec.program = program;
  spec.args = args;
  spec.cwd = tree.root();
  spec.env = env;
  spec.env["PATH"] = path;
  if (!env.count("WCNODEID")) spec.env["WCNODEID"] = "\x01unset";
  return Run(spec);
}

// A file counts as placed only when every one of its places holds the full content. C.ZIP in
// areas/copy but not in out/ is therefore a fault unless it still waits in in/.
std::vector<std::string> Hub::FileFaults(bool waitingAllowed) const {
  std::vector<std::string> faults;
  for (const Received& r : received) {
    bool placed = std::all_of(r.places.begin(), r.places.end(),
                              [&](const std::string& p) { return Whole(tree / p, r.spec.content); });
    // Swaps the last three letters, so T1.TIC becomes T1.BIC; either name beside the file counts
    // as waiting.
    std::string bic = r.tic.substr(0, r.tic.size() - 3) + "BIC";
    bool waiting = Whole(tree / ("in/" + r.spec.file), r.spec.content) &&
                   (FileExists(tree / ("in/" + r.tic)) || FileExists(tree / ("in/" + bic)));
    if (!placed && !(waitingAllowed && waiting)) {
      faults.push_back(r.spec.file + (waiting ? " waits in in/ but should be placed" : " is lost"));
    }
  }
  return faults;
}

std::vector<std::string> Hub::Messages() const {
  std::vector<std::string> names;
  for (const std::string& name : tree.Names("mail")) {
    if (IsMsgName(name)) names.push_back(name);
  }
  return names;
}

std::vector<std::string> Hub::MessageFaults() const {
  std::vector<std::string> faults;
  for (const std::string& name : Messages()) CheckMessage(name, ReadFile(tree / ("mail/" + name)), faults);
  return faults;
}

namespace {

// The node of a flow file's path below the outbound (zone 2 only):
// "NNNNnnnn.?lo" or "NNNNnnnn.pnt/0000pppp.?lo".
std::string FlowNode(const std::string& relative) {
  unsigned net = 0, node = 0, point = 0;
  // Net and node are four hex digits each: "00f00006.flo" gives 2:240/6.0 and
  // "00f00007.pnt/00000001.flo" gives 2:240/7.1. When the first pattern fails on a plain name,
  // point is still 0. A path that fits neither gets a '?' and so matches no node.
  if (std::sscanf(relative.c_str(), "%4x%4x.pnt/0000%4x.", &net, &node, &point) == 3 ||
      std::sscanf(relative.c_str(), "%4x%4x.", &net, &node) == 2) {
    return "2:" + std::to_string(net) + "/" + std::to_string(node) + "." + std::to_string(point);
  }
  return "?" + relative;
}

// The node of a file in a box "zone.net.node.point[.h]/NAME".
std::string BoxNode(const std::string& relative) {
  int zone = 0, net = 0, node = 0, point = 0;
  // Reading stops after the fourth number, so an ending such as ".h" makes no difference:
  // "2.240.7.1.h/A.ZIP" gives 2:240/7.1.
  if (std::sscanf(relative.c_str(), "%d.%d.%d.%d", &zone, &net, &node, &point) != 4) return "?" + relative;
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." + std::to_string(point);
}

// 1 when the attach sends the file at sent: it is that file, or a box's own
// copy of it under its name.
bool Sends(const Attach& a, const std::string& sent) {
  if (a.path == sent) return true;
  size_t slash = a.path.rfind('/');
  // The compared name includes its slash, so "/A.ZIP" does not match a file called "BA.ZIP". The
  // contents must be equal too, since a box holds a copy and not the path of the original.
  return a.path.find("/boxes/") != std::string::npos && slash != std::string::npos &&
         EndsWith(sent, a.path.substr(slash)) && ReadFile(a.path) == ReadFile(sent);
}

}  // namespace

// Collects from all three ways of sending at once. A tree without bso/ or boxes/ adds nothing for
// them, because FilesBelow returns an empty list for a missing directory.
std::vector<Attach> Hub::Attaches() const {
  std::vector<Attach> attaches;
  for (const std::string& name : Messages()) {
    StoredMessage m = ReadStoredMessage(tree / ("mail/" + name));
    if (m.attribute & 0x0010) attaches.push_back({m.dest, m.subject});
  }
  for (const std::string& relative : FilesBelow(tree / "bso")) {
    if (!EndsWith(relative, "lo")) continue;
    std::string text = ReadFile(tree / ("bso/" + relative));
    // Only lines closed by a line end count; an unfinished last line is passed over.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = text.substr(at, end - at);
      // A leading '^' or '#' tells the mailer what to do with the file after sending and is not
      // part of the path.
      if (!line.empty() && (line[0] == '^' || line[0] == '#')) line.erase(0, 1);
      if (!line.empty()) attaches.push_back({FlowNode(relative), line});
    }
  }
  for (const std::string& relative : FilesBelow(tree / "boxes")) {
    if (relative.find("/.") == std::string::npos) attaches.push_back({BoxNode(relative), tree / ("boxes/" + relative)});
  }
  return attaches;
}

// Counts, for each file and node, the attaches of the file and of a TIC file naming it, and keeps
// a total of the attaches that are accounted for. Repeats are added to what twice points to, so
// the caller must set it to a start value.
std::vector<std::string> Hub::ForwardFaults(int* twice) const {
  std::vector<std::string> faults;
  std::vector<Attach> attaches = Attaches();
  size_t expected = 0;
  for (const Received& r : received) {
    std::string sent = tree / r.places.back();
    for (const std::string& node : r.nodes) {
      int files = 0, tics = 0;
      for (const Attach& a : attaches) {
        if (a.dest != node) continue;
        if (Sends(a, sent)) files++;
        std::vector<std::string> lines = DosLines(ReadFile(a.path));
        // A TIC file is recognised by its upper-case ending and its File line, since its own name
        // is not known beforehand.
        if (EndsWith(a.path, ".TIC") &&
            std::find(lines.begin(), lines.end(), "File " + r.spec.file) != lines.end()) {
          tics++;
        }
      }
      // Each forward makes two attaches, the file and its TIC file. The standard set has four
      // forwards, so 8 are expected.
      expected += 2;
      // Repeats are accepted only as complete pairs. Two files with two TIC files add 1 to the
      // count and 2 more to expected, while two files with one TIC file are a fault.
      if (twice && files > 1 && files == tics) {
        *twice += files - 1;
        expected += 2 * static_cast<size_t>(files - 1);
      } else if (files != 1 || tics != 1) {
        faults.push_back(r.spec.file + " to " + node + ": file attached " + std::to_string(files) +
                         " times, its TIC file " + std::to_string(tics) + " times");
      }
    }
  }
  // Comparing the totals finds attaches that the loops above never ask for, such as one to a node
  // that should get nothing.
  if (attaches.size() != expected) {
    faults.push_back(std::to_string(attaches.size()) + " attaches, " + std::to_string(expected) + " wanted");
  }
  for (const std::string& entry : tree.Names("zovek.jnl")) faults.push_back("still in the journal: " + entry);
  return faults;
}

// Uses its own log and settings, apart from those of any fixture. The lists are freed whether or
// not the reading succeeded.
std::string Hub::ConfigModel() const {
  Log log;
  ConfigSettings config{};
  ConfigRead read;
  std::string model =
      ReadConfig(&log, (tree / "zovek.cfg").c_str(), &config, &read) ? DescribeModel(&config) : "";
  FreeConfigLists(&config);
  // The same for every tree: the root as written in BbsTree::WriteConfig.
  for (size_t at = model.find(tree.root()); at != std::string::npos; at = model.find(tree.root(), at)) {
    // The search resumes at the replacement itself. It still comes to an end, because a root path
    // with a slash cannot occur in "@ROOT@".
    model.replace(at, tree.root().size(), "@ROOT@");
  }
  return model;
}

// Several models may be acceptable, for instance those before and after an area was created. An
// unreadable file gives the model "", which is a fault unless that is listed.
std::vector<std::string> Hub::ConfigFaults(const std::vector<std::string>& models) const {
  std::string model = ConfigModel();
  if (std::find(models.begin(), models.end(), model) != models.end()) return {};
  return {"zovek.cfg reads as:\n" + model};
}

// Forwards and duties are not covered here; tests that need them call ForwardFaults and DutyFaults
// as well.
std::vector<std::string> Faults(const Hub& hub, bool waitingAllowed, const std::vector<std::string>& models) {
  std::vector<std::string> all = hub.FileFaults(waitingAllowed);
  for (auto& f : hub.MessageFaults()) all.push_back(f);
  for (auto& f : hub.ConfigFaults(models)) all.push_back(f);
  return all;
}

std::vector<std::string> FilesBelow(const std::string& dir) {
  std::vector<std::string> files;
  // With an error code, a directory that cannot be opened gives an iterator already at its end
  // instead of an exception.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(std::filesystem::relative(it->path(), dir).string());
  }
  // The file system promises no order, so sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}
