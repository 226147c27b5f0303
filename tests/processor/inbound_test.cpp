// End-to-end runs of zovek over BBS trees: where each received file and its TIC
// file end up, the log lines, files.bbs, the new-files list and the WCFILE runs.
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bbs_tree.h"
#include "tests/support/zovek_run.h"
#include "toolbox/notice.h"

namespace {

class InboundRun : public ZovekRun {
 protected:
  std::string FilesBbs() const { return ReadFile(tree / "wildcat/files.bbs"); }
  std::string Real(const std::string& rel) const {
    return std::filesystem::canonical(tree / rel).string();
  }
};

// Areas of every kind; the sysop's name has two blanks.
const char* kAreas =
    "SYSOP John  Doe\n"
    "NEWFILESLIST @ROOT@/newfiles.lst\n"
    "LINK 2:240/5 LINKPW\n"
    "AREA @ROOT@/areas/three TESTAREA 3\n"
    "  2:240/5 SECRET *\n"
    "AREA @ROOT@/areas/twelve COPYAREA 12C\n"
    "  2:240/5 SECRET *\n"
    "AREA C:\\NOT\\USED PASSAREA P\n"
    "  2:240/5 SECRET *\n"
    "AREA @ROOT@/areas/big BIGAREA 2048\n"
    "  2:240/5 SECRET *\n";

void MakeAreaDirs(const BbsTree& tree) {
  for (const char* dir : {"areas/three", "areas/twelve", "areas/big"}) MakeDirs(tree / dir);
}

TEST_F(InboundRun, OrdinaryAreaImportsTheFileListsItAndRunsWcfile) {
  tree.WriteConfig(BbsTree::BasicConfig() + kAreas);
  MakeAreaDirs(tree);
  TicSpec spec;
  spec.pw = "secret";  // the password is compared ignoring case
  tree.PutTicPair("in", "T1.TIC", spec);
  RunZovek();

  EXPECT_EQ(ReadFile(At("areas/three/TEST.ZIP")), spec.content);
  EXPECT_TRUE(tree.Names("in").empty());
  EXPECT_TRUE(tree.Names("out").empty());
  EXPECT_EQ(FilesBbs(), "TEST.ZIP     A test file\r\n");
  EXPECT_EQ(ReadFile(At("newfiles.lst")), At("areas/three/TEST.ZIP") + "\r\n");
  auto log = tree.LogMessages();
  EXPECT_TRUE(InOrder(log, {"Processing '" + At("in/T1.TIC") + "'",
                            "File: TEST.ZIP (18 bytes) in area TESTAREA, from 2:240/5.0",
                            "Desc: A test file", "Rescanning area 3"}))
      << ReadFile(At("zovek.log"));
  // Trace lines reach the screen (here: standard output) but not the log file.
  auto out = OutputLines(result.out);
  EXPECT_TRUE(InOrder(out, {"Path: " + At("areas/three/TEST.ZIP") + " (WildCat! area 3)", "CRC/32 check",
                            "Moving to '" + At("areas/three/TEST.ZIP") + "'"}))
      << result.out;
  EXPECT_EQ(CountOf(log, "CRC/32 check"), 0);
  EXPECT_EQ(tree.WcfileRuns(),
            std::vector<std::string>{"/d:" + At("wildcat/files.bbs") + " /f:3 /g /t /n:John__Doe /p:1,12,14,93"});
  EXPECT_EQ(tree.WcfileDirs(), std::vector<std::string>{Real("wildcat")});
}

// A TIC file naming the file of an earlier one in the same group waits for
// it to be done, and is read and shown once all the same: one line each on
// the console (plain lines, as under cron) and in the log.
TEST_F(InboundRun, TicFileWaitingForAnEarlierOfItsNameIsShownOnce) {
  // Without the look for files still growing, which takes the two names for one.
  tree.WriteConfig(BbsTree::BasicConfig() + "WAITFILE 0\n" + kAreas);
  MakeAreaDirs(tree);
  TicSpec first;
  first.file = "A.ZIP";
  tree.PutTicPair("in", "T1.TIC", first);
  TicSpec second = first;
  second.file = "a.zip";  // another file on Linux, the same name for the area
  second.content = "the newer version";
  tree.PutTicPair("in", "T2.TIC", second);
  TicSpec third;
  third.file = "C.ZIP";
  tree.PutTicPair("in", "T3.TIC", third);
  RunZovek();

  EXPECT_TRUE(tree.Names("in").empty()) << ReadFile(At("zovek.log"));
  EXPECT_EQ(ReadFile(At("areas/three/A.ZIP")), second.content);
  auto out = OutputLines(result.out);
  auto log = tree.LogMessages();
  for (const char* tic : {"T1.TIC", "T2.TIC", "T3.TIC"}) {
    std::string processing = "Processing '" + At(std::string("in/") + tic) + "'";
    EXPECT_EQ(CountOf(out, processing), 1) << result.out;
    EXPECT_EQ(CountOf(log, processing), 1) << ReadFile(At("zovek.log"));
  }
}

TEST_F(InboundRun, EachKindOfAreaPlacesListsAndRescansItsWay) {
  tree.WriteConfig(BbsTree::BasicConfig() + kAreas);
  MakeAreaDirs(tree);
  struct Row {
    const char* tic;
    const char* area;
    const char* file;
  };
  const Row rows[] = {{"T1.TIC", "TESTAREA", "A.ZIP"},
                      {"T2.TIC", "COPYAREA", "B.ZIP"},
                      {"T3.TIC", "PASSAREA", "C.ZIP"},
                      {"T4.TIC", "BIGAREA", "D.ZIP"}};
  for (const Row& row : rows) {
    TicSpec spec;
    spec.area = row.area;
    spec.file = row.file;
    spec.desc = std::string("File ") + row.file;
    spec.content = std::string("content of ") + row.file;
    tree.PutTicPair("in", row.tic, spec);
  }
  RunZovek();

  EXPECT_TRUE(tree.Names("in").empty());
  EXPECT_EQ(tree.Names("areas/three"), std::vector<std::string>{"A.ZIP"});
  EXPECT_EQ(tree.Names("areas/twelve"), std::vector<std::string>{"B.ZIP"});
  EXPECT_EQ(tree.Names("areas/big"), std::vector<std::string>{"D.ZIP"});
  // Copy areas place a second copy, passthrough areas only one, in the outbound.
  EXPECT_EQ(tree.Names("out"), (std::vector<std::string>{"B.ZIP", "C.ZIP"}));
  EXPECT_EQ(ReadFile(At("out/B.ZIP")), "content of B.ZIP");
  EXPECT_EQ(ReadFile(At("areas/twelve/B.ZIP")), "content of B.ZIP");

  // One area file list for every imported file; passthrough files stay out.
  auto listed = DosLines(FilesBbs());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"A.ZIP        File A.ZIP", "B.ZIP        File B.ZIP",
                                              "D.ZIP        File D.ZIP"}));
  auto fresh = DosLines(ReadFile(At("newfiles.lst")));
  std::sort(fresh.begin(), fresh.end());
  EXPECT_EQ(fresh, (std::vector<std::string>{At("areas/big/D.ZIP"), At("areas/three/A.ZIP"),
                                             At("areas/twelve/B.ZIP")}));
  EXPECT_TRUE(InOrder(OutputLines(result.out), {"Copying to '" + At("areas/twelve/B.ZIP") + "'",
                                                "Moving to '" + At("out/B.ZIP") + "'"}))
      << result.out;

  // Areas 3 and 12 in ascending order; 2048 is beyond WCFILE's areas.
  std::string list = "/d:" + At("wildcat/files.bbs");
  EXPECT_EQ(tree.WcfileRuns(), (std::vector<std::string>{list + " /f:3 /g /t /n:John__Doe /p:1,12,14,93",
                                                          list + " /f:12 /g /t /n:John__Doe /p:1,12,14,93"}));
  auto log = tree.LogMessages();
  EXPECT_TRUE(InOrder(log, {"Rescanning area 3", "Rescanning area 12"}));
  EXPECT_EQ(CountOf(log, "Rescanning area 2048"), 0);
}

TEST_F(InboundRun, Wc3FormWithTrailingSlashOnTheHomeDirectory) {
  tree.WriteConfig(BbsTree::BasicConfig() + "WC3\nWILDCAT @ROOT@/wildcat/\n" + kAreas);
  MakeAreaDirs(tree);
  tree.PutTicPair("in", "T1.TIC", TicSpec{});
  RunZovek();
  EXPECT_EQ(tree.WcfileRuns(),
            std::vector<std::string>{"/d:" + At("wildcat/files.bbs") + " /a:3 /t /u:John__Doe /p:1,12,14,93"});
  EXPECT_EQ(tree.WcfileDirs(), std::vector<std::string>{Real("wildcat")});
  EXPECT_EQ(FilesBbs(), "TEST.ZIP     A test file\r\n");
}

// WCFILE runs in the home directory: a Linux home given relative to the run's own
// directory still hands it the list that was written.
TEST_F(InboundRun, RelativeHomeDirectoryGivesWcfileTheWholeListPath) {
  tree.WriteConfig(BbsTree::BasicConfig() + "WILDCAT wildcat/\n" + kAreas);
  MakeAreaDirs(tree);
  tree.PutTicPair("in", "T1.TIC", TicSpec{});
  RunZovek();
  EXPECT_EQ(FilesBbs(), "TEST.ZIP     A test file\r\n");
  EXPECT_EQ(tree.WcfileRuns(), std::vector<std::string>{"/d:" + Real("wildcat/files.bbs") +
                                                        " /f:3 /g /t /n:John__Doe /p:1,12,14,93"});
  EXPECT_EQ(tree.WcfileDirs(), std::vector<std::string>{Real("wildcat")});
}

// A wcfile that fails is named with its area and how it ended, the next area
// still gets its run, and cron is told that part of the work failed.
TEST_F(InboundRun, FailingOrMissingWcfileIsReportedWithItsAreaAndStatus) {
  struct Case {
    const char* name;
    std::string wcfile;  // the script, or "" for none on PATH
    std::string ending;  // of the ERROR line of each area
  };
  const Case cases[] = {
      {"exit status", "#!/bin/sh\nexit 7\n", "ended with status 7"},
      {"signal", "#!/bin/sh\nkill -TERM $$\n", "ended by signal 15"},
      {"missing", "", "could not be started: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(At("zovek.log").c_str());
    tree.WriteConfig(BbsTree::BasicConfig() + kAreas);
    MakeAreaDirs(tree);
    TicSpec second;
    second.area = "COPYAREA";
    second.file = "B.ZIP";
    tree.PutTicPair("in", "T1.TIC", TicSpec{});
    tree.PutTicPair("in", "T2.TIC", second);
    std::string bin = tree / c.name;
    MakeDirs(bin);
    if (!c.wcfile.empty()) {
      WriteFile(bin + "/wcfile", c.wcfile);
      chmod((bin + "/wcfile").c_str(), 0755);
    }
    path = bin + ":/usr/bin:/bin";
    RunZovek(4);
    auto log = tree.LogMessages();
    EXPECT_TRUE(InOrder(log, {"Rescanning area 3", "ERROR: wcfile for area 3 " + c.ending, "Rescanning area 12",
                              "ERROR: wcfile for area 12 " + c.ending, "<<< Zovek " + std::string(kVersionText) + " stopped"}))
        << ReadFile(At("zovek.log"));
  }
}

TEST_F(InboundRun, SenderListedThirdPassesAfterTwoSecurityLinesAndSizeIsMeasured) {
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "AREA @ROOT@/areas/three TESTAREA 3\n"
                   "  2:240/7 OTHER *\n"
                   "  2:240/5.1 POINT *\n"
                   "  2:240/5 SECRET *\n"
                   "  2:240/8 LATER *\n");
  MakeDirs(tree / "areas/three");
  TicSpec spec;
  auto lines = StandardTicLines(spec);
  lines.push_back("Size 999999");  // never compared with the file
  tree.PutTic("in", "T1.TIC", lines);
  tree.Put("in/TEST.ZIP", spec.content);
  RunZovek();
  auto log = tree.LogMessages();
  EXPECT_EQ(CountOf(log, "SECURITY: Node has already seen this file"), 2);
  EXPECT_TRUE(InOrder(log, {"SECURITY: Node has already seen this file", "SECURITY: Node has already seen this file",
                            "File: TEST.ZIP (18 bytes) in area TESTAREA, from 2:240/5.0"}))
      << ReadFile(At("zovek.log"));
  EXPECT_EQ(ReadFile(At("areas/three/TEST.ZIP")), spec.content);
}

TEST_F(InboundRun, UnlistedAreaFromALinkWithAtBecomesAPassthroughArea) {
  tree.WriteConfig(BbsTree::BasicConfig() + "LINK 2:240/5 LINKPW @A\n");
  TicSpec spec;
  spec.area = "newarea";
  spec.pw = "LINKPW";
  tree.PutTicPair("in", "T1.TIC", spec);
  RunZovek();
  EXPECT_TRUE(tree.Names("in").empty());
  EXPECT_EQ(tree.Names("out"), std::vector<std::string>{"TEST.ZIP"});  // no node gets it forwarded
  EXPECT_TRUE(tree.Names("mail").empty());
  EXPECT_EQ(FilesBbs(), "");
  EXPECT_TRUE(tree.WcfileRuns().empty());
  auto log = tree.LogMessages();
  EXPECT_TRUE(InOrder(log, {"Auto-creating area newarea as passthrough",
                            "File: TEST.ZIP (18 bytes) in area newarea, from 2:240/5.0"}))
      << ReadFile(At("zovek.log"));
  auto config = DosLines(ReadFile(At("zovek.cfg")));
  EXPECT_EQ(std::count_if(config.begin(), config.end(),
                          [](const std::string& l) { return l.rfind("AREA C:\\NOT\\IMPORT.ANT NEWAREA P", 0) == 0; }),
            1)
      << ReadFile(At("zovek.cfg"));
}

TEST_F(InboundRun, MissingHomeDirectoryRunsNoWcfile) {
  tree.WriteConfig(BbsTree::BasicConfig() + "WILDCAT @ROOT@/nowc/\n" + kAreas);
  MakeAreaDirs(tree);
  tree.PutTicPair("in", "T1.TIC", TicSpec{});
  RunZovek(3);
  auto log = tree.LogMessages();
  // Without its area file list no TIC file is handled: the run could not work.
  EXPECT_TRUE(InOrder(log, {"ERROR opening [w] '" + At("nowc/files.bbs") + "': No such file or directory",
                            "<<< Zovek " + std::string(kVersionText) + " stopped"}))
      << ReadFile(At("zovek.log"));
  EXPECT_TRUE(FileExists(At("in/T1.TIC")));
  EXPECT_TRUE(tree.WcfileRuns().empty());
}

// The failure table: the TIC file ends as .BIC, its file stays in the inbound
// (and at the import place only when the move alone failed), nothing is listed.
struct FailureCase {
  const char* name;
  std::string extraConfig;
  std::string area = "TESTAREA";
  std::string from = "2:240/5";
  std::string pw = "SECRET";
  std::string content = "test file content\n";
  bool writeFile = true;
  const char* crcLine = nullptr;  // replaces the Crc line
  const char* inTheWay = nullptr;  // a directory made where the file must go
  std::vector<std::string> lines;  // expected in this order, "@ROOT@" = root
  const char* importCopy = nullptr;  // where a copy stays, relative to root
  bool ours = false;  // our side failed: the TIC file stays .TIC for the next run, status 4
};
// ctest shows a case by its name, not by a dump of its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string Rooted(std::string text, const std::string& root) {
  for (size_t at = text.find("@ROOT@"); at != std::string::npos; at = text.find("@ROOT@")) {
    text.replace(at, 6, root);
  }
  return text;
}

class FailureTable : public InboundRun, public ::testing::WithParamInterface<FailureCase> {};

const char* kFailureAreas =
    "LINK 2:240/5 LINKPW\n"
    "AREA @ROOT@/areas/three TESTAREA 3\n"
    "  2:240/7 OTHER *\n"
    "  2:240/5 SECRET *\n"
    "AREA @ROOT@/areas/copy COPYAREA 12C\n"
    "  2:240/5 SECRET *\n"
    "AREA @ROOT@/areas/noflag NOFLAG 4\n"
    "  2:240/5 SECRET\n"
    "AREA @ROOT@/areas/missing MISSDIR 5\n"
    "  2:240/5 SECRET *\n"
    "AREA @ROOT@/in INBOUNDAREA 6\n"
    "  2:240/5 SECRET *\n";

TEST_P(FailureTable, TicBecomesBicAndTheFileStaysInTheInbound) {
  const FailureCase& c = GetParam();
  tree.WriteConfig(BbsTree::BasicConfig() + "NEWFILESLIST @ROOT@/newfiles.lst\n" + c.extraConfig +
                   kFailureAreas);
  for (const char* dir : {"areas/three", "areas/copy", "areas/noflag"}) MakeDirs(tree / dir);
  TicSpec spec;
  spec.area = c.area;
  spec.from = c.from;
  spec.pw = c.pw;
  spec.content = c.content;
  auto lines = StandardTicLines(spec);
  if (c.crcLine) lines[6] = c.crcLine;
  tree.PutTic("in", "T1.TIC", lines);
  if (c.writeFile) tree.Put("in/TEST.ZIP", c.content);
  if (c.inTheWay) MakeDirs(tree / c.inTheWay);
  RunZovek(c.ours ? 4 : 0);

  auto log = tree.LogMessages();
  std::vector<std::string> wanted;
  for (const auto& line : c.lines) wanted.push_back(Rooted(line, tree.root()));
  if (c.ours) {
    wanted.push_back("-> Left as '" + At("in/T1.TIC") + "' for the next run");
  } else {
    wanted.push_back("ERROR processing '" + At("in/T1.TIC") + "'");
    wanted.push_back("-> Renaming to '" + At("in/T1.BIC") + "'");
  }
  EXPECT_TRUE(InOrder(log, wanted)) << ReadFile(At("zovek.log"));

  std::vector<std::string> inbound{c.ours ? "T1.TIC" : "T1.BIC"};
  if (c.writeFile) inbound.push_back("TEST.ZIP");
  EXPECT_EQ(tree.Names("in"), inbound);
  if (c.writeFile) {
    EXPECT_EQ(ReadFile(At("in/TEST.ZIP")), c.content);
  }
  std::vector<std::string> copies;
  for (const char* dir : {"areas/three", "areas/copy", "areas/noflag", "out"}) {
    for (const auto& name : tree.Names(dir)) copies.push_back(std::string(dir) + "/" + name);
  }
  EXPECT_EQ(copies, c.importCopy ? std::vector<std::string>{c.importCopy} : std::vector<std::string>{});
  EXPECT_EQ(FilesBbs(), "");
  EXPECT_FALSE(FileExists(At("newfiles.lst")));
  EXPECT_TRUE(tree.WcfileRuns().empty());
  // Neither password ever reaches the log.
  std::string text = ReadFile(At("zovek.log"));
  EXPECT_EQ(text.find("SECRET"), std::string::npos);
  EXPECT_EQ(text.find("WRONG"), std::string::npos);
}

std::vector<FailureCase> FailureCases() {
  std::vector<FailureCase> cases;
  auto add = [&](FailureCase c) { cases.push_back(std::move(c)); };
  FailureCase c;

  c = {}; c.name = "AreaNotListed"; c.area = "NOSUCH";
  c.lines = {"ERROR: Area 'NOSUCH' not found"}; add(c);
  // WAITFILE 0: no waiting for a file that is not there.
  c = {}; c.name = "FileMissing"; c.writeFile = false; c.extraConfig = "WAITFILE 0\n";
  c.lines = {"ERROR: File '@ROOT@/in/TEST.ZIP' missing"}; add(c);
  c = {}; c.name = "SenderNotListed"; c.from = "2:240/8";
  c.lines = {"SECURITY: Node has already seen this file", "SECURITY: Node has already seen this file",
             "ERROR: Permission denied"}; add(c);
  c = {}; c.name = "WrongPassword"; c.pw = "WRONG";
  c.lines = {"SECURITY: Node has already seen this file", "ERROR: Password failure",
             "ERROR: Permission denied"}; add(c);
  c = {}; c.name = "SenderMayNotSend"; c.area = "NOFLAG";
  c.lines = {"ERROR: Node is NOT flagged to accept files from", "ERROR: Permission denied"}; add(c);
  c = {}; c.name = "CrcDiffers"; c.crcLine = "Crc 12345678";
  c.lines = {"ERROR: CRC error  File: " + CrcHex(c.content) + "  TIC: 12345678"}; add(c);
  c = {}; c.name = "EmptyFile"; c.content = "";
  c.lines = {"ERROR: Move to '@ROOT@/areas/three/TEST.ZIP' failed: File is empty", "ERROR moving file!"}; add(c);
  c = {}; c.name = "EmptyFileInCopyArea"; c.content = ""; c.area = "COPYAREA";
  c.lines = {"ERROR: Copy to '@ROOT@/areas/copy/TEST.ZIP' failed: File is empty", "ERROR moving file!"}; add(c);
  c = {}; c.name = "AreaDirectoryMissing"; c.area = "MISSDIR";
  c.lines = {"ERROR: Move to '@ROOT@/areas/missing/TEST.ZIP' failed: No such file or directory", "ERROR moving file!"};
  c.ours = true; add(c);
  // The file already lies at its final place: a move onto itself must not delete it.
  c = {}; c.name = "AreaDirectoryIsTheInbound"; c.area = "INBOUNDAREA";
  c.lines = {"ERROR: Move to '@ROOT@/in/TEST.ZIP' failed: Invalid argument", "ERROR moving file!"}; add(c);
  c = {}; c.name = "CopyPlacedButMoveFailed"; c.area = "COPYAREA"; c.extraConfig = "OUTFILES @ROOT@/noout\n";
  c.inTheWay = "noout/TEST.ZIP";
  c.lines = {"ERROR: Move to '@ROOT@/noout/TEST.ZIP' failed: Is a directory", "ERROR moving file!"};
  c.importCopy = "areas/copy/TEST.ZIP"; add(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureTable, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(InboundRun, TakenBicNameLeavesTheTicFileForTheNextRun) {
  tree.WriteConfig(BbsTree::BasicConfig() + kFailureAreas);
  TicSpec spec;
  spec.area = "NOSUCH";
  tree.PutTicPair("in", "T1.TIC", spec);
  tree.Put("in/T1.BIC", "an older failure");
  RunZovek();
  EXPECT_EQ(tree.Names("in"), (std::vector<std::string>{"T1.BIC", "T1.TIC", "TEST.ZIP"}));
  EXPECT_EQ(ReadFile(At("in/T1.BIC")), "an older failure");
  EXPECT_EQ(DosLines(ReadFile(At("in/T1.TIC"))), StandardTicLines(spec));
}

TEST_F(InboundRun, FileValuesThatNameADirectoryFailBeforeAnyPathIsUsed) {
  // The sender may have areas created: a File value checked too late would
  // create one and rewrite zovek.cfg.
  tree.WriteConfig(BbsTree::BasicConfig() + "NEWFILESLIST @ROOT@/newfiles.lst\nLINK 2:240/5 LINKPW @\n" +
                   "AREA @ROOT@/areas/three TESTAREA 3\n  2:240/5 SECRET *\n");
  MakeDirs(tree / "areas/three");
  std::string config = ReadFile(At("zovek.cfg"));
  const std::string content = "bait";
  tree.Put("x", content);          // reached by ../x from the inbound
  tree.Put("in/a/b", content);     // reached by a/b
  tree.Put("in/C:x", content);     // a plain name on Linux, a drive on DOS
  tree.Put("in/sub\\x", content);
  const std::vector<std::string> hostile = {"../x", "a/b", "C:x", ".", "..", "sub\\x", ""};
  for (size_t i = 0; i < hostile.size(); ++i) {
    for (const char* area : {"TESTAREA", "NEWAREA"}) {
      TicSpec spec;
      spec.area = area;
      spec.file = hostile[i];
      spec.content = content;
      auto lines = StandardTicLines(spec);
      if (hostile[i].empty()) lines.erase(lines.begin() + 4);  // no File line at all
      tree.PutTic("in", "bad" + std::to_string(i) + area + ".tic", lines);
    }
  }
  RunZovek();

  auto log = tree.LogMessages();
  for (const auto& value : hostile) {
    EXPECT_EQ(CountOf(log, "ERROR: File name '" + value + "' is not a plain file name"), 2) << value;
  }
  for (size_t i = 0; i < hostile.size(); ++i) {
    for (const char* area : {"TESTAREA", "NEWAREA"}) {
      std::string name = "bad" + std::to_string(i) + area;
      EXPECT_TRUE(FileExists(At("in/" + name + ".bic"))) << name;
      EXPECT_FALSE(FileExists(At("in/" + name + ".tic"))) << name;
    }
  }
  EXPECT_EQ(ReadFile(At("x")), content);
  EXPECT_EQ(ReadFile(At("in/a/b")), content);
  EXPECT_TRUE(tree.Names("areas/three").empty());
  EXPECT_TRUE(tree.Names("areas").size() == 1u);
  EXPECT_TRUE(tree.Names("out").empty());
  EXPECT_TRUE(tree.Names("mail").empty());
  EXPECT_EQ(ReadFile(At("zovek.cfg")), config);
  EXPECT_EQ(FilesBbs(), "");
  EXPECT_FALSE(FileExists(At("newfiles.lst")));
  EXPECT_TRUE(tree.WcfileRuns().empty());
}

TEST_F(InboundRun, DosPathsAndANameInOtherCase) {
  // DOS paths are relative to the run directory on Linux ("C:" is a name).
  tree.WriteConfig(
      "MAINADDRESS 2:240/1\n"
      "INFILES C:\\IN\n"
      "OUTFILES C:\\OUT\\\n"
      "MAIL C:\\MAIL\n"
      "WILDCAT C:\\WC\\\n"
      "NEWFILESLIST C:\\WC\\NEWFILES.LST\n"
      "SYSOP John Doe\n"
      "LINK 2:240/5 LINKPW\n"
      "AREA C:\\FILES\\UTIL UTILS 3\n"
      "  2:240/5 SECRET *\n"
      "  2:240/6 DOWNPW\n");
  for (const char* dir : {"C:/in", "C:/OUT", "C:/MAIL", "C:/WC", "C:/files/util"}) MakeDirs(tree / dir);
  TicSpec spec;
  spec.area = "utils";
  spec.file = "FILE.ZIP";
  tree.PutTic("C:/in", "FILE.TIC", StandardTicLines(spec));
  tree.Put("C:/in/file.zip", spec.content);
  RunZovek();

  EXPECT_TRUE(tree.Names("C:/in").empty());
  EXPECT_EQ(tree.Names("C:/files/util"), std::vector<std::string>{"FILE.ZIP"});
  EXPECT_EQ(ReadFile(At("C:/files/util/FILE.ZIP")), spec.content);
  EXPECT_EQ(ReadFile(At("C:/WC/files.bbs")), "FILE.ZIP     A test file\r\n");
  // The list is read on Linux: the file as it is on disk.
  EXPECT_EQ(ReadFile(At("C:/WC/NEWFILES.LST")), "C:/files/util/FILE.ZIP\r\n");
  EXPECT_TRUE(InOrder(tree.LogMessages(), {"Processing 'C:\\IN\\FILE.TIC'",
                                           "File: FILE.ZIP (18 bytes) in area utils, from 2:240/5.0"}))
      << ReadFile(At("zovek.log"));
  // The forward's lines show the paths in the configuration's form too.
  std::vector<std::string> out = tree.Names("C:/OUT");
  ASSERT_EQ(out.size(), 1u) << ReadFile(At("zovek.log"));
  std::vector<std::string> mail = tree.Names("C:/MAIL");
  ASSERT_EQ(mail.size(), 2u) << ReadFile(At("zovek.log"));
  EXPECT_TRUE(InOrder(tree.LogMessages(), {"Forward from 2:240/1.0 to 2:240/6.0 (C:\\OUT\\" + out[0] + ")",
                                           "Creating file attach message 'C:\\MAIL\\" + mail[0] + "'",
                                           "Creating file attach message 'C:\\MAIL\\" + mail[1] + "'"}))
      << ReadFile(At("zovek.log"));
  EXPECT_EQ(tree.WcfileRuns(),
            std::vector<std::string>{"/d:C:\\WC\\files.bbs /f:3 /g /t /n:John_Doe /p:1,12,14,93"});
  EXPECT_EQ(tree.WcfileDirs(), std::vector<std::string>{Real("C:/WC")});
}

}  // namespace
