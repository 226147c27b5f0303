// What one hostile input costs a whole run: each case runs a program over a
// fresh tree with the input and over the same tree without it, at two sizes
// (x4 four times x1 in every dimension of the case), and prints the times,
// hostile / plain at each size, and how each grew from x1 to x4. A cost that
// grows with the input alone grows about 4x; one that grows with the input
// times the tree around it (each mask against each file, each re-sent file
// against each outbound TIC file) grows about 16x. The x4 row is the size at
// which the hostile run should take at most twice the plain one.
//
//   bench_bounds [--runs N] [--cap SECONDS] [--quick] [--bin DIR] [--cases N,...]
// --runs: rounds of each case, hostile and plain in turn, median taken
// (default 3; one when a round takes more than 10 s); --cap: a run still going after this many seconds is killed
// and shown as "> cap" (default 60); --quick: one round; --bin: the programs
// of another build (default this one's), to compare two builds; --cases: only
// those (by the numbers shown: 1, 2, 3, 6). Trees are made under
// $ZOVEK_BENCH_DIR or the system's temporary directory.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/tree.h"
#include "model/journal.h"

namespace {

namespace fs = std::filesystem;

std::string bin = ZOVEK_BIN_DIR;  // where the programs measured are

// What a case's tree holds once its run is over, said in a few words; empty
// when the run did its work.
using Check = std::function<std::string(const std::string& root, bool hostile, int scale)>;

struct Case {
  int item;  // its number in the list of hostile inputs
  const char* title;
  const char* program;  // in bin
  std::vector<std::string> args;
  // The size of the hostile input at scale 1 or 4, for the table.
  std::function<std::string(int scale)> size;
  std::function<void(const std::string& root, bool hostile, int scale)> make;
  Check check;
  // What the hostile run left that is worth showing, or none.
  std::function<std::string(const std::string& root)> output = nullptr;
};

std::string Grouped(long n) {
  std::string text = std::to_string(n);
  for (int at = static_cast<int>(text.size()) - 3; at > 0; at -= 3) text.insert(static_cast<size_t>(at), ",");
  return text;
}

std::string TicText(const std::string& area, const std::string& file, const std::string& content,
                    const std::vector<std::string>& extra) {
  std::vector<std::string> lines = {"Area " + area,
                                    "Origin 2:240/99",
                                    std::string("From ") + kSenderAddress,
                                    "To Bench Sysop, 2:240/1",
                                    "File " + file,
                                    "Desc A file of the bounds benchmark",
                                    "Crc " + Crc32Text(content),
                                    "Created by SomeTicker 2.0",
                                    "Path 2:240/99 800000000 Sat Jan 07 1995",
                                    std::string("Seenby ") + kSenderAddress};
  lines.insert(lines.end(), extra.begin(), extra.end());
  lines.push_back(std::string("Pw ") + kSenderPassword);
  return DosText(lines);
}

// A received TIC file and its file in root/in, both whole for some time:
// zovek gives files changed just before it started a moment to settle,
// which would stand in every run beside the cost measured.
void Receive(const std::string& root, const std::string& tic, const std::string& area,
             const std::string& file, const std::vector<std::string>& extra = {}) {
  std::string content = "content of " + file + "\n";
  WriteTreeFile(root + "/in/" + file, content);
  WriteTreeFile(root + "/in/" + tic, TicText(area, file, content, extra));
  MakeOld(root + "/in/" + file);
  MakeOld(root + "/in/" + tic);
}

// zovek.cfg of the tree: the sender as a link, one area with the sender (and
// downlink 2:240/100 when given), more lines before the area and inside it.
void Configure(const std::string& root, const std::string& globals, const std::string& area,
               const std::string& kind, bool downlink, const std::string& inside = "") {
  std::string text = GlobalSettings(root) + globals;
  text += std::string("LINK ") + kSenderAddress + " " + kSenderPassword + " A\n";
  text += "LINK 2:240/100 PW0 A\n\n";
  text += "AREA " + root + "/files/" + area + " " + area + " " + kind + " A\n" + inside;
  text += std::string("\t") + kSenderAddress + " " + kSenderPassword + " *\n";
  if (downlink) text += "\t2:240/100 PW0\n";
  WriteConfigFile(root, text);
  fs::create_directories(root + "/files/" + area);
}

long Count(const std::string& dir, const std::string& ext) { return fs::exists(dir) ? CountNames(dir, ext) : -1; }

std::string InboundLeft(const std::string& root) {
  long tics = Count(root + "/in", ".tic"), bad = Count(root + "/in", ".bic");
  if (tics == 0 && bad == 0) return "";
  return Grouped(tics) + " TIC and " + Grouped(bad) + " BIC files left in the inbound";
}

// ---------------------------------------------------------------- the cases
// 1: zovekclean with one forward of a large TIC file waiting in the journal,
// among orphans (files of the outbound no TIC file names).
int Orphans(int scale) { return 250 * scale; }
size_t WaitingTicBytes(int scale) { return 256u * 1024 * static_cast<size_t>(scale); }

void MakeCleanup(const std::string& root, bool hostile, int scale) {
  MakeTreeDirs(root, {"in", "out", "mail", "wildcat", "bin"});
  WriteConfigFile(root, GlobalSettings(root));
  for (int i = 0; i < Orphans(scale); i++) {
    char name[16];
    std::snprintf(name, sizeof name, "F%06d.ZIP", i);
    WriteTreeFile(root + "/out/" + name, "x");
    MakeOld(root + "/out/" + name);
  }
  if (!hostile) return;
  WriteTreeFile(root + "/out/WAITING.ZIP", "w");
  MakeOld(root + "/out/WAITING.ZIP");
  JournalEntry entry;
  entry.created = static_cast<int64_t>(time(nullptr));
  entry.area = "PASS";
  entry.filePath = root + "/out/WAITING.ZIP";
  entry.fileName = "WAITING.ZIP";
  entry.lines = {"Area PASS", "File WAITING.ZIP"};
  for (size_t bytes = 0; bytes < WaitingTicBytes(scale); bytes += 48) {
    entry.lines.push_back("LDesc a line of a long description, 48 bytes ..");
  }
  JournalNode node;
  ParseAddress("2:240/100", &node.address);
  entry.nodes.push_back(node);
  // The journal lies beside zovek.cfg; its writer takes the current directory.
  std::string before = fs::current_path().string();
  fs::current_path(root);
  Journal journal;
  int written = JournalWrite(&journal, &entry);
  JournalClose(&journal);
  fs::current_path(before);
  if (!written) {
    std::fprintf(stderr, "bench: cannot write the journal in %s\n", root.c_str());
    std::exit(2);
  }
}

std::string CheckCleanup(const std::string& root, bool hostile, int) {
  long left = Count(root + "/out", "");
  long want = hostile ? 1 : 0;  // WAITING.ZIP stays
  return left == want ? "" : Grouped(left) + " files left in the outbound, not " + Grouped(want);
}

// 2: received files of a passthrough area whose names wait in the outbound
// (left-overs that no TIC file names any more, replaced), among many
// outbound TIC files; plain: the same files under new names.
int Resent(int scale) { return 100 * scale; }
int OutboundTics(int scale) { return 2500 * scale; }

void MakeResent(const std::string& root, bool hostile, int scale) {
  MakeTreeDirs(root, {"in", "out", "mail", "wildcat", "bin"});
  Configure(root, "", "PASS", "P", true);
  for (int i = 0; i < OutboundTics(scale); i++) {
    char tic[16], file[16];
    std::snprintf(tic, sizeof tic, "ZV%06X.TIC", i);
    std::snprintf(file, sizeof file, "W%06d.ZIP", i);
    WriteTreeFile(root + "/out/" + file, "w");
    WriteTreeFile(root + "/out/" + tic, DosText({"Area PASS", std::string("File ") + file,
                                                 "Desc A file waiting for the mailer", "Pw PW0"}));
  }
  for (int i = 0; i < Resent(scale); i++) {
    char tic[16], file[16];
    std::snprintf(tic, sizeof tic, "R%07d.TIC", i);
    std::snprintf(file, sizeof file, "F%07d.ZIP", i);
    if (hostile) WriteTreeFile(root + "/out/" + file, "sent before");
    Receive(root, tic, "PASS", file);
  }
}

std::string CheckResent(const std::string& root, bool, int scale) {
  std::string left = InboundLeft(root);
  if (!left.empty()) return left;
  long tics = Count(root + "/out", ".tic"), want = OutboundTics(scale) + Resent(scale);
  return tics == want ? "" : Grouped(tics) + " outbound TIC files, not " + Grouped(want);
}

// 3: one TIC file of many Replaces masks, none of which matches, in an area
// with REPLACE that holds many files; plain: the TIC file without them.
int Masks(int scale) { return 5000 * scale; }
int AreaFiles(int scale) { return 1250 * scale; }

void MakeReplaces(const std::string& root, bool hostile, int scale) {
  MakeTreeDirs(root, {"in", "out", "mail", "wildcat", "bin"});
  Configure(root, "", "REPL", "1", false, "REPLACE\n");
  for (int i = 0; i < AreaFiles(scale); i++) {
    char file[16];
    std::snprintf(file, sizeof file, "A%06d.ZIP", i);
    WriteTreeFile(root + "/files/REPL/" + file, "a");
  }
  std::vector<std::string> masks;
  for (int i = 0; hostile && i < Masks(scale); i++) {
    char mask[32];
    std::snprintf(mask, sizeof mask, "Replaces Q%05d*.Z?P", i);
    masks.push_back(mask);
  }
  Receive(root, "REPL.TIC", "REPL", "NEW.ZIP", masks);
}

std::string CheckReplaces(const std::string& root, bool, int scale) {
  std::string left = InboundLeft(root);
  if (!left.empty()) return left;
  long files = Count(root + "/files/REPL", ""), want = AreaFiles(scale) + 1;
  return files == want ? "" : Grouped(files) + " files in the area, not " + Grouped(want);
}

// 6: one TIC file of many LDesc lines with LONGDESC and an echomail
// announcement; plain: the TIC file without them.
int LdescLines(int scale) { return 27500 * scale; }

void MakeLdesc(const std::string& root, bool hostile, int scale) {
  MakeTreeDirs(root, {"in", "out", "mail", "wildcat", "bin", "echo"});
  Configure(root, "LONGDESC\nANNOUNCE " + root + "/echo All FILES.NEW\n", "LDESC", "1", false);
  // Nine bytes a line: the largest count that a TIC file of 1 MB can hold.
  std::vector<std::string> lines(hostile ? static_cast<size_t>(LdescLines(scale)) : 0, "LDesc x");
  Receive(root, "LDESC.TIC", "LDESC", "LONG.ZIP", lines);
}

// The lines of files.bbs and the size of the largest announcement message.
std::string LdescOutput(const std::string& root) {
  long lines = 0;
  for (const std::string& at : {root + "/wildcat/files.bbs", root + "/files.bbs"}) {
    std::ifstream in(at, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines++;
  }
  uintmax_t largest = 0;
  if (fs::exists(root + "/echo")) {
    for (const auto& entry : fs::directory_iterator(root + "/echo")) largest = std::max(largest, entry.file_size());
  }
  return Grouped(lines) + " files.bbs lines, largest announcement " + Grouped(static_cast<long>(largest)) + " bytes";
}

std::string CheckLdesc(const std::string& root, bool, int) { return InboundLeft(root); }

// ---------------------------------------------------------------- running
struct Sample {
  double seconds = 0;
  bool capped = false;
  std::string fault;  // what was wrong with the run's result, "" none
};

std::string base;  // the benchmark's own temporary directory
constexpr double kLongRoundSeconds = 10;
double cap = 60;

// One run of c over a fresh tree; what the hostile run left, when c shows
// it, into *output.
Sample RunOnce(const Case& c, bool hostile, int scale, std::string* output) {
  std::string root = base + "/r";
  RemoveTree(root);
  c.make(root, hostile, scale);
  sync();
  Measured m = RunMeasured(root, bin + "/" + c.program, c.args, cap);
  Sample s{m.seconds, m.cappedOff, ""};
  // A run killed at the cap shows as "> cap"; its tree says nothing.
  if (!m.cappedOff) s.fault = m.status != 0 ? "exit status " + std::to_string(m.status) : c.check(root, hostile, scale);
  if (hostile && c.output) *output = c.output(root);
  RemoveTree(root);
  return s;
}

Sample Median(std::vector<Sample> v) {
  std::sort(v.begin(), v.end(), [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
  Sample s = v[v.size() / 2];
  for (const Sample& x : v) {
    s.capped = s.capped || x.capped;
    if (s.fault.empty()) s.fault = x.fault;
  }
  return s;
}

std::string TimeText(const Sample& s) {
  char text[32];
  if (s.capped) {
    std::snprintf(text, sizeof text, "> %.0f s", cap);
  } else if (s.seconds < 10) {
    std::snprintf(text, sizeof text, "%.1f ms", s.seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f s", s.seconds);
  }
  return text;
}

std::string RatioText(const Sample& over, const Sample& under) {
  char text[32];
  if (under.seconds <= 0) return "-";
  std::snprintf(text, sizeof text, "%s%.2f", over.capped ? ">" : "", over.seconds / under.seconds);
  return text;
}

void RunCase(const Case& c, int runs) {
  std::printf("\n%s\n", c.title);
  std::printf("  %-5s %-52s %12s %12s %15s\n", "size", "hostile input", "plain", "hostile", "hostile/plain");
  Sample plain[2], hostile[2];
  std::string output[2];
  for (int k = 0; k < 2; k++) {
    int scale = k == 0 ? 1 : 4;
    std::vector<Sample> p, h;
    for (int r = 0; r < runs; r++) {
      // The order turns from round to round, so that neither always runs first.
      bool hostileFirst = r % 2 == 1;
      for (int turn = 0; turn < 2; turn++) {
        bool isHostile = (turn == 0) == hostileFirst;
        (isHostile ? h : p).push_back(RunOnce(c, isHostile, scale, &output[k]));
      }
      // A round that took seconds is measured well enough once.
      if (h.back().seconds + p.back().seconds > kLongRoundSeconds) break;
    }
    plain[k] = Median(p);
    hostile[k] = Median(h);
    std::printf("  x%-4d %-52s %12s %12s %15s\n", scale, c.size(scale).c_str(), TimeText(plain[k]).c_str(),
                TimeText(hostile[k]).c_str(), RatioText(hostile[k], plain[k]).c_str());
    for (const Sample* s : {&plain[k], &hostile[k]}) {
      if (!s->fault.empty()) std::printf("        INCOMPLETE (%s): %s\n", s == &plain[k] ? "plain" : "hostile", s->fault.c_str());
    }
    if (!output[k].empty()) std::printf("        the hostile run left %s\n", output[k].c_str());
  }
  std::printf("  growth x1 -> x4: plain %sx, hostile %sx (input alone: about 4x, input times tree: 16x)\n",
              RatioText(plain[1], plain[0]).c_str(), RatioText(hostile[1], hostile[0]).c_str());
}

std::vector<Case> Cases() {
  return {
      {1, "1. zovekclean: one waiting forward of a large TIC file among orphans", "zovekclean", {},
       [](int s) {
         long kb = static_cast<long>(WaitingTicBytes(s) / 1024);
         return Grouped(Orphans(s)) + " orphans, waiting forward of a " +
                (kb < 1024 ? Grouped(kb) + " KB" : Grouped(kb / 1024) + " MB") + " TIC file";
       },
       MakeCleanup, CheckCleanup},
      {2, "2. zovek: re-sent passthrough files among outbound TIC files", "zovek", {},
       [](int s) { return Grouped(Resent(s)) + " re-sent files, " + Grouped(OutboundTics(s)) + " outbound TIC files"; },
       MakeResent, CheckResent},
      {3, "3. zovek: Replaces masks of one TIC file against a large area", "zovek", {},
       [](int s) { return Grouped(Masks(s)) + " Replaces masks, area of " + Grouped(AreaFiles(s)) + " files"; },
       MakeReplaces, CheckReplaces},
      {6, "6. zovek: LDesc lines of one TIC file with LONGDESC", "zovek", {},
       [](int s) { return Grouped(LdescLines(s)) + " LDesc lines"; }, MakeLdesc, CheckLdesc, LdescOutput},
  };
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  std::string cases;  // ",1,3," for --cases 1,3; empty: all
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--cap" && i + 1 < argc) {
      cap = std::max(1.0, std::atof(argv[++i]));
    } else if (a == "--bin" && i + 1 < argc) {
      bin = argv[++i];
    } else if (a == "--cases" && i + 1 < argc) {
      cases = std::string(",") + argv[++i] + ",";
    } else if (a == "--quick") {
      runs = 1;
    } else {
      std::fprintf(stderr, "usage: bench_bounds [--runs N] [--cap SECONDS] [--quick] [--bin DIR] [--cases N,...]\n");
      return 2;
    }
  }
  const char* dir = std::getenv("ZOVEK_BENCH_DIR");
  std::string tmpl = (fs::path(dir && dir[0] ? dir : fs::temp_directory_path().string()) / "zovek-bounds-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  base = tmpl;
  std::printf("One hostile input per case, beside the same run without it (median of %d round%s, one where a\n"
              "round takes over %.0f s; a run over %.0f s is killed):\n",
              runs, runs == 1 ? "" : "s", kLongRoundSeconds, cap);
  for (const Case& c : Cases()) {
    if (cases.empty() || cases.find("," + std::to_string(c.item) + ",") != std::string::npos) RunCase(c, runs);
  }
  RemoveTree(base);
  return 0;
}
