// End-to-end runs of what a file-echo hub relies on beyond placing and
// forwarding: loops held back, long descriptions listed, older files replaced,
// duplicates refused and per-area programs run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/zovek_run.h"
#include "tests/support/bbs_tree.h"

namespace {

// The outbound TIC files that forwards wrote.
std::vector<std::string> ForwardTics(const BbsTree& tree) {
  std::vector<std::string> tics;
  for (const std::string& name : tree.Names("out")) {
    if (name.rfind("ZV", 0) == 0) tics.push_back(name);
  }
  return tics;
}

class HubRun : public ZovekRun {
 protected:
  bool Logged(const std::string& message) const { return CountOf(tree.LogMessages(), message) > 0; }
  std::string LogText() const { return ReadFile(At("zovek.log")); }
};

// One area with an uplink that may send and two downlinks; another area
// gives the system a second address.
const char* kHubAreas =
    "AREA @ROOT@/areas/test TESTAREA 3\n"
    "  2:240/5 SECRET *\n"
    "  2:240/6 DOWNPW\n"
    "  2:240/7 DOWNPW\n"
    "AREA @ROOT@/areas/other OTHER 4\n"
    "AKA 2:240/100\n"
    "  2:240/5 SECRET *\n";

// ---------------------------------------------------------------- loops

TEST_F(HubRun, LoopedTicFileIsPlacedButNotForwarded) {
  const struct {
    const char* name;
    const char* settings;
    const char* pathAddress;
    bool forwarded;
  } rows[] = {
      {"main address", "", "2:240/1", false},
      {"an area's AKA", "", "2:240/100.0", false},
      {"a point of ours is another system", "", "2:240/1.5", true},
      {"check turned off", "LOOPCHECK OFF\n", "2:240/1", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BbsTree t;
    t.WriteConfig(BbsTree::BasicConfig() + row.settings + kHubAreas);
    MakeDirs(t / "areas/test");
    TicSpec spec;
    std::vector<std::string> lines = StandardTicLines(spec);
    lines.insert(lines.begin() + 8, std::string("Path ") + row.pathAddress + " 799999000 Fri Jan 06 1995");
    t.PutTic("in", "LOOP.TIC", lines);
    t.Put("in/TEST.ZIP", spec.content);
    ASSERT_EQ(t.RunBin("zovek", {}, t.InstallWcfile()).status, 0);

    EXPECT_EQ(ReadFile(t / "areas/test/TEST.ZIP"), spec.content);
    EXPECT_TRUE(t.Names("in").empty());
    EXPECT_EQ(ForwardTics(t).size(), row.forwarded ? 2u : 0u);
    std::string log = ReadFile(t / "zovek.log");
    std::string security = "SECURITY: Path of '" + (t / "in/LOOP.TIC") + "' already holds ";
    EXPECT_EQ(log.find(security) != std::string::npos, !row.forwarded) << log;
    // A looped file is still listed for the BBS.
    EXPECT_EQ(ReadFile(t / "wildcat/files.bbs"), "TEST.ZIP     A test file\r\n");
    // Nor does a later run send it from the forward journal.
    ASSERT_EQ(t.RunBin("zovek", {}, t.InstallWcfile()).status, 0);
    EXPECT_EQ(ForwardTics(t).size(), row.forwarded ? 2u : 0u);
  }
}

// ---------------------------------------------------------------- long descriptions

TEST_F(HubRun, LongDescriptionsReachFilesBbsNewFilesListAndReport) {
  tree.WriteConfig(BbsTree::BasicConfig() + "LONGDESC\nNEWFILESLIST @ROOT@/new.lst\nREPORT @ROOT@/run.rpt\n" +
                   kHubAreas);
  MakeDirs(At("areas/test"));
  TicSpec spec;
  spec.file = "NODELIST.Z51";
  spec.desc = "Weekly nodelist";
  std::vector<std::string> lines = StandardTicLines(spec);
  lines.insert(lines.begin() + 6, "LDesc Zone 2 nodelist, day 51");
  lines.insert(lines.begin() + 7, "LDesc");
  const std::string longLine = "Segments of every region and the nodediff that updates last week's list";
  lines.insert(lines.begin() + 8, "LDesc " + longLine);
  tree.PutTic("in", "T1.TIC", lines);
  tree.Put("in/NODELIST.Z51", spec.content);
  RunZovek();

  const std::string pad(13, ' ');
  EXPECT_EQ(ReadFile(At("wildcat/files.bbs")), "NODELIST.Z51 Weekly nodelist\r\n" + pad +
                                                   "| Zone 2 nodelist, day 51\r\n" + pad + "|\r\n" + pad +
                                                   "| " + longLine + "\r\n");
  EXPECT_EQ(ReadFile(At("new.lst")), At("areas/test/NODELIST.Z51") + "\r\n" + pad +
                                         "| Zone 2 nodelist, day 51\r\n" + pad + "|\r\n" + pad + "| " +
                                         longLine + "\r\n");
  // The report wraps each line to the description column on its own.
  std::vector<std::string> report = DosLines(ReadFile(At("run.rpt")));
  const std::string indent(19, ' ');
  EXPECT_TRUE(InOrder(report, {"NODELIST.Z51    18 Weekly nodelist", indent + "Zone 2 nodelist, day 51", indent,
                               indent + "Segments of every region and the nodediff that updates", indent + "last week's list"}))
      << ReadFile(At("run.rpt"));
  // Forwarded TIC files carry the LDesc lines on.
  std::vector<std::string> tics = ForwardTics(tree);
  ASSERT_EQ(tics.size(), 2u);
  EXPECT_TRUE(InOrder(DosLines(ReadFile(At("out/" + tics[0]))),
                      {"Desc Weekly nodelist", "LDesc Zone 2 nodelist, day 51", "LDesc"}));
}

// One TIC file brings at most 100 LDesc lines (4096 bytes of text) into
// files.bbs, the new-files list and the announcement, which stays within
// its part size; the rest is cut with a log line, and the forwarded TIC
// file carries every line on.
TEST_F(HubRun, LongDescriptionsAreBoundedPerTicFile) {
  tree.WriteConfig(BbsTree::BasicConfig() + "LONGDESC\nNEWFILESLIST @ROOT@/new.lst\nANNOUNCE @ROOT@/mail Sysop@2:240/1\n" +
                   kHubAreas);
  MakeDirs(At("areas/test"));
  TicSpec spec;
  std::vector<std::string> lines = StandardTicLines(spec);
  const size_t received = 110000;
  lines.insert(lines.begin() + 6, received, "LDesc a");
  tree.PutTic("in", "T1.TIC", lines);
  tree.Put("in/TEST.ZIP", spec.content);
  RunZovek();

  EXPECT_TRUE(Logged("LDesc of '" + At("in/T1.TIC") + "' cut to 100 lines or 4096 bytes: " +
                     std::to_string(received - 100) + " lines dropped or cut"))
      << LogText();
  EXPECT_EQ(DosLines(ReadFile(At("wildcat/files.bbs"))).size(), 101u);
  EXPECT_EQ(DosLines(ReadFile(At("new.lst"))).size(), 101u);
  std::vector<std::string> names = tree.Names("mail");
  std::vector<std::string> announcements;
  for (const std::string& name : names) {
    std::string text = ReadFile(At("mail/" + name));
    if (text.find("New files at") != std::string::npos) announcements.push_back(text);
  }
  ASSERT_EQ(announcements.size(), 1u);
  EXPECT_LT(announcements[0].size(), 16u * 1024);
  for (const std::string& tic : ForwardTics(tree)) {
    std::vector<std::string> sent = DosLines(ReadFile(At("out/" + tic)));
    EXPECT_EQ(static_cast<size_t>(std::count(sent.begin(), sent.end(), "LDesc a")), received) << tic;
  }
}

// Without LONGDESC files.bbs keeps one line per file; a TIC file without
// Desc is described by its first LDesc line either way.
TEST_F(HubRun, WithoutDescTheFirstLongDescriptionLineDescribesTheFile) {
  for (bool longDesc : {false, true}) {
    SCOPED_TRACE(longDesc ? "LONGDESC" : "no LONGDESC");
    tree.WriteConfig(BbsTree::BasicConfig() + (longDesc ? "LONGDESC\nLONGDESCMARK +\n" : "") + kHubAreas);
    MakeDirs(At("areas/test"));
    TicSpec spec;
    std::vector<std::string> lines = StandardTicLines(spec);
    lines.erase(lines.begin() + 5);  // the Desc line
    lines.insert(lines.begin() + 5, "LDesc First line");
    lines.insert(lines.begin() + 6, "LDesc Second line");
    tree.PutTic("in", "T1.TIC", lines);
    tree.Put("in/TEST.ZIP", spec.content);
    RunZovek();
    EXPECT_EQ(ReadFile(At("wildcat/files.bbs")),
              longDesc ? "TEST.ZIP     First line\r\n             + Second line\r\n" : "TEST.ZIP     First line\r\n");
    EXPECT_TRUE(Logged("Desc: First line")) << LogText();
  }
}

// ---------------------------------------------------------------- Replaces

const char* kNodelistArea =
    "AREA @ROOT@/areas/nodelist NODELIST 5\n"
    "REPLACE\n"
    "  2:240/5 SECRET *\n"
    "AREA @ROOT@/areas/keep KEEP 6\n"
    "  2:240/5 SECRET *\n"
    "AREA C:\\UNUSED PASSNL P\n"
    "REPLACE\n"
    "  2:240/5 SECRET *\n";

// The standard TIC file of spec into in/, with a Replaces line when mask is given.
void PutWithReplaces(const BbsTree& tree, const std::string& tic, const TicSpec& spec, const std::string& mask) {
  std::vector<std::string> lines = StandardTicLines(spec);
  if (!mask.empty()) lines.insert(lines.begin() + 6, "Replaces " + mask);
  tree.PutTic("in", tic, lines);
  tree.Put("in/" + spec.file, spec.content);
}

// The nodelist area of a hub that forwards it to the downlink 2:240/6.
const char* kForwardedNodelistArea = "AREA @ROOT@/areas/nodelist NODELIST 5\nREPLACE\n  2:240/5 SECRET *\n  2:240/6 DOWNPW\n";

// The week's nodelist for area NODELIST, replacing the earlier ones.
void PutNodelist(const BbsTree& tree, const char* week) {
  TicSpec spec;
  spec.area = "NODELIST";
  spec.file = week;
  spec.content = std::string("nodelist ") + week;
  PutWithReplaces(tree, "NL.TIC", spec, "NODELIST.Z*");
}

TEST_F(HubRun, WeeklyNodelistWithReplacesKeepsOnlyTheNewestFile) {
  tree.WriteConfig(BbsTree::BasicConfig() + kNodelistArea);
  MakeDirs(At("areas/nodelist"));
  tree.Put("areas/nodelist/README.TXT", "not a nodelist");
  for (const char* week : {"NODELIST.Z51", "NODELIST.Z58", "nodelist.z65"}) {
    PutNodelist(tree, week);
    RunZovek();
    EXPECT_TRUE(tree.Names("in").empty()) << week;
  }
  EXPECT_EQ(tree.Names("areas/nodelist"), (std::vector<std::string>{"README.TXT", "nodelist.z65"}));
  EXPECT_TRUE(InOrder(tree.LogMessages(), {"Replaces: '" + At("areas/nodelist/NODELIST.Z51") + "' deleted",
                                           "Replaces: '" + At("areas/nodelist/NODELIST.Z58") + "' deleted"}))
      << LogText();
}

TEST_F(HubRun, HostileReplacesMaskDeletesNothing) {
  const struct {
    const char* mask;
    const char* reason;
  } rows[] = {
      {"*", "it is made only of wildcards and dots"},  {"*.*", "it is made only of wildcards and dots"},
      {"?*", "it is made only of wildcards and dots"}, {"*.", "it is made only of wildcards and dots"},
      {"..", "it leaves the directory"},               {"../keep/*", "it leaves the directory"},
      {"..\\keep\\*", "it leaves the directory"},      {"/etc/*", "it names a directory or a drive"},
      {"C:*.ZIP", "it names a directory or a drive"},  {"*.ZIP/..", "it leaves the directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mask);
    BbsTree t;
    t.WriteConfig(BbsTree::BasicConfig() + kNodelistArea);
    MakeDirs(t / "areas/nodelist");
    t.Put("areas/nodelist/OLD.ZIP", "old");
    t.Put("areas/keep/OTHER.ZIP", "other");
    TicSpec spec;
    spec.area = "NODELIST";
    PutWithReplaces(t, "H.TIC", spec, row.mask);
    ASSERT_EQ(t.RunBin("zovek", {}, t.InstallWcfile()).status, 0);
    EXPECT_EQ(t.Names("areas/nodelist"), (std::vector<std::string>{"OLD.ZIP", "TEST.ZIP"}));
    EXPECT_EQ(t.Names("areas/keep"), std::vector<std::string>{"OTHER.ZIP"});
    std::string log = ReadFile(t / "zovek.log");
    EXPECT_NE(log.find("ERROR: Replaces mask '" + std::string(row.mask) + "' refused (" + row.reason +
                       "), nothing deleted"),
              std::string::npos)
        << log;
  }
}

// A mask per first letter passes the mask rule, but Replaces deletes only
// files that TIC files brought into the area, the first 16 masks of a TIC
// file count, and when they match more than four such files none goes.
TEST_F(HubRun, OneLetterMasksDeleteOnlyAFewFilesThatTicFilesBrought) {
  tree.WriteConfig(BbsTree::BasicConfig() + kNodelistArea);
  MakeDirs(At("areas/nodelist"));
  tree.Put("areas/nodelist/LOCAL.ZIP", "a local upload");
  tree.Put("areas/nodelist/BBS.TXT", "the sysop's own");
  const std::vector<std::string> brought = {"ALPHA.ZIP", "BRAVO.ZIP", "CHARLIE.ZIP", "DELTA.ZIP", "ECHO.ZIP"};
  for (const std::string& name : brought) {
    TicSpec spec;
    spec.area = "NODELIST";
    spec.file = name;
    spec.content = "brought " + name;
    PutWithReplaces(tree, "B.TIC", spec, "");
    RunZovek();
  }
  std::vector<std::string> lines = StandardTicLines([] {
    TicSpec s;
    s.area = "NODELIST";
    s.file = "HOSTILE.ZIP";
    return s;
  }());
  size_t at = 6;
  for (const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"; *letters; ++letters) {
    lines.insert(lines.begin() + static_cast<long>(at++), std::string("Replaces ") + *letters + "*");
  }
  tree.PutTic("in", "H.TIC", lines);
  tree.Put("in/HOSTILE.ZIP", TicSpec().content);
  RunZovek();
  std::vector<std::string> all = brought;
  all.insert(all.end(), {"BBS.TXT", "HOSTILE.ZIP", "LOCAL.ZIP"});
  std::sort(all.begin(), all.end());
  EXPECT_EQ(tree.Names("areas/nodelist"), all) << LogText();
  EXPECT_TRUE(Logged("ERROR: 20 Replaces masks of '" + At("in/H.TIC") + "' beyond the first 16 ignored")) << LogText();
  EXPECT_TRUE(Logged("Replaces mask 'L*': 'LOCAL.ZIP' kept, no TIC file brought it into area NODELIST")) << LogText();
  EXPECT_TRUE(Logged("ERROR: Replaces masks of '" + At("in/H.TIC") + "' match 5 files, more than 4: nothing deleted"))
      << LogText();

  // A file that names one of them and the local upload replaces the one.
  TicSpec next;
  next.area = "NODELIST";
  next.file = "ALPHA2.ZIP";
  tree.PutTic("in", "N.TIC", [&] {
    std::vector<std::string> l = StandardTicLines(next);
    l.insert(l.begin() + 6, {"Replaces ALPHA.*", "Replaces local.zip"});
    return l;
  }());
  tree.Put("in/ALPHA2.ZIP", next.content);
  RunZovek();
  EXPECT_FALSE(FileExists(At("areas/nodelist/ALPHA.ZIP")));
  EXPECT_TRUE(FileExists(At("areas/nodelist/LOCAL.ZIP")));
  EXPECT_TRUE(Logged("Replaces: '" + At("areas/nodelist/ALPHA.ZIP") + "' deleted")) << LogText();
}

// A forward that waits in the journal (its outbound TIC file could not be
// written) keeps the file it will send, though nothing is attached yet.
TEST_F(HubRun, ReplacedFileStaysWhileAForwardOfItWaits) {
  tree.WriteConfig(BbsTree::BasicConfig() + kForwardedNodelistArea);
  MakeDirs(At("areas/nodelist"));
  for (const char* week : {"NODELIST.Z51", "NODELIST.Z58"}) {
    PutNodelist(tree, week);
    RunZovekHeldOutOf("out", 4);
  }
  std::string old = At("areas/nodelist/NODELIST.Z51");
  EXPECT_TRUE(FileExists(old)) << LogText();
  EXPECT_TRUE(Logged("Replaces: '" + old + "' still to be sent, deleted by a later run")) << LogText();
  EXPECT_TRUE(tree.Names("mail").empty());
}

// A damaged line of the Replaces record or one cut by a crash costs only
// what it said; the record is written anew without it.
TEST_F(HubRun, DamagedReplacesRecordKeepsItsOtherEntries) {
  tree.WriteConfig(BbsTree::BasicConfig() + kNodelistArea);
  MakeDirs(At("areas/nodelist"));
  tree.Put("areas/nodelist/NODELIST.Z51", "brought by a TIC file");
  tree.Put("areas/nodelist/NODELIST.Z44", "named by the damaged line");
  tree.Put("areas/nodelist/NODELIST.Z37", "named by the cut line");
  tree.Put("zovek.rpl", std::string("; Zovek Replaces record: state area file\nP NODELIST NODELIST.Z51\n") +
                            std::string("\xff\0P NODELIST NODELIST.Z44\n", 26) + "P NODELIST NODELIST.Z3");
  TicSpec spec;
  spec.area = "NODELIST";
  spec.file = "NODELIST.Z58";
  PutWithReplaces(tree, "NL.TIC", spec, "NODELIST.Z*");
  RunZovek();
  EXPECT_EQ(tree.Names("areas/nodelist"), (std::vector<std::string>{"NODELIST.Z37", "NODELIST.Z44", "NODELIST.Z58"}))
      << LogText();
  EXPECT_TRUE(Logged("ERROR: Replaces record 'zovek.rpl': line 3 is no entry, dropped")) << LogText();
  EXPECT_TRUE(Logged("Replaces: '" + At("areas/nodelist/NODELIST.Z51") + "' deleted")) << LogText();
  // Written anew with its one good entry, then a line appended per change.
  EXPECT_EQ(ReadFile(At("zovek.rpl")),
            "; Zovek Replaces record: state area file\n"
            "P NODELIST NODELIST.Z51\n"
            "P NODELIST NODELIST.Z58\n"
            "D NODELIST NODELIST.Z51\n"
            "- NODELIST NODELIST.Z51\n");
}

// Replaces never takes a file that a node has still to get: it stays while
// an attach or a flow line names it, and a later run deletes it once sent.
TEST_F(HubRun, ReplacedFileStaysUntilItsAttachesAreSent) {
  for (bool bso : {false, true}) {
    SCOPED_TRACE(bso ? "flow files" : "attach messages");
    BbsTree t;
    t.WriteConfig(BbsTree::BasicConfig() + (bso ? "BSO @ROOT@/bso\n" : "") + kForwardedNodelistArea);
    MakeDirs(t / "areas/nodelist");
    MakeDirs(t / "bso");
    std::string path = t.InstallWcfile();
    for (const char* week : {"NODELIST.Z51", "NODELIST.Z58"}) {
      PutNodelist(t, week);
      ASSERT_EQ(t.RunBin("zovek", {}, path).status, 0);
    }
    std::string old = t / "areas/nodelist/NODELIST.Z51";
    EXPECT_TRUE(FileExists(old)) << ReadFile(t / "zovek.log");
    EXPECT_EQ(CountOf(t.LogMessages(), "Replaces: '" + old + "' still to be sent, deleted by a later run"), 1)
        << ReadFile(t / "zovek.log");
    // The mailer sends the first week's file and marks it so (or deletes the message).
    if (bso) {
      std::string flow = ReadFile(t / "bso/00f00006.dlo");
      ASSERT_NE(flow.find(old + "\n"), std::string::npos) << flow;
      flow.replace(flow.find(old + "\n"), 0, "~");
      WriteFile(t / "bso/00f00006.dlo", flow);
    } else {
      // The subject field follows the two names of 36 bytes.
      for (const std::string& msg : t.Names("mail")) {
        std::string bytes = ReadFile(t / ("mail/" + msg));
        if (bytes.size() > 144 && bytes.compare(72, old.size() + 1, old.c_str(), old.size() + 1) == 0) {
          std::remove((t / ("mail/" + msg)).c_str());
        }
      }
    }
    ASSERT_EQ(t.RunBin("zovek", {}, path).status, 0);
    EXPECT_EQ(t.Names("areas/nodelist"), std::vector<std::string>{"NODELIST.Z58"}) << ReadFile(t / "zovek.log");
    EXPECT_EQ(CountOf(t.LogMessages(), "Replaces: '" + old + "' deleted"), 1);
  }
}

// Only REPLACE areas that import delete: another area keeps its files, a
// passthrough area leaves its outbound to zovekclean. A file of the same
// name is overwritten in every area, and the log says so.
TEST_F(HubRun, ReplacesActsOnlyInImportedReplaceAreas) {
  tree.WriteConfig(BbsTree::BasicConfig() + kNodelistArea);
  MakeDirs(At("areas/keep"));
  MakeDirs(At("areas/nodelist"));
  tree.Put("areas/keep/NODELIST.Z51", "old");
  tree.Put("areas/keep/NODELIST.Z58", "older copy");
  tree.Put("out/NODELIST.Z51", "old");
  TicSpec keep;
  keep.area = "KEEP";
  keep.file = "NODELIST.Z58";
  PutWithReplaces(tree, "K.TIC", keep, "NODELIST.Z*");
  TicSpec pass;
  pass.area = "PASSNL";
  pass.file = "NODELIST.Z65";
  PutWithReplaces(tree, "P.TIC", pass, "NODELIST.Z*");
  RunZovek();
  EXPECT_EQ(tree.Names("areas/keep"), (std::vector<std::string>{"NODELIST.Z51", "NODELIST.Z58"}));
  EXPECT_EQ(ReadFile(At("areas/keep/NODELIST.Z58")), keep.content);
  EXPECT_EQ(tree.Names("out"), (std::vector<std::string>{"NODELIST.Z51", "NODELIST.Z65"}));
  EXPECT_TRUE(Logged("Replaces: '" + At("areas/keep/NODELIST.Z58") + "' overwritten")) << LogText();
  EXPECT_EQ(LogText().find("deleted"), std::string::npos) << LogText();
}

// ---------------------------------------------------------------- duplicates

// TESTAREA with two uplinks that may send and two downlinks.
const char* kTwoUplinks =
    "AREA @ROOT@/areas/test TESTAREA 3\n"
    "  2:240/5 SECRET *\n"
    "  2:240/8 SECRET *\n"
    "  2:240/6 DOWNPW\n"
    "  2:240/7 DOWNPW\n"
    "AREA @ROOT@/areas/other OTHER 4\n"
    "  2:240/8 SECRET *\n";

TicSpec FromUplink(const char* from, const char* area = "TESTAREA") {
  TicSpec spec;
  spec.from = from;
  spec.area = area;
  return spec;
}

// A database line as zovek writes it.
std::string DupeLine(long long seconds, const TicSpec& spec) {
  return std::to_string(seconds) + " " + CrcHex(spec.content) + " " + std::to_string(spec.content.size()) + " " +
         spec.area + " " + spec.file + "\n";
}

TEST_F(HubRun, SameFileFromTwoUplinksIsImportedAndForwardedOnce) {
  for (bool sameRun : {false, true}) {
    SCOPED_TRACE(sameRun ? "both in one run" : "one run after the other");
    BbsTree t;
    t.WriteConfig(BbsTree::BasicConfig() + "DUPEDAYS 30\n" + kTwoUplinks);
    MakeDirs(t / "areas/test");
    std::string path = t.InstallWcfile();
    t.PutTicPair("in", "A.TIC", FromUplink("2:240/5"));
    if (!sameRun) {
      ASSERT_EQ(t.RunBin("zovek", {}, path).status, 0);
    }
    // The second copy of the file comes in beside the TIC file that names it.
    t.PutTic("in", "B.TIC", StandardTicLines(FromUplink("2:240/8")));
    t.Put("in/TEST.ZI0", "second copy");
    ASSERT_EQ(t.RunBin("zovek", {}, path).status, 0);

    EXPECT_EQ(t.Names("in"), (std::vector<std::string>{"B.DUP", "TEST.ZI0"}));
    EXPECT_EQ(t.Names("areas/test"), std::vector<std::string>{"TEST.ZIP"});
    // Forwarded by the first copy to the other three nodes, never again.
    EXPECT_EQ(ForwardTics(t).size(), 3u);
    EXPECT_EQ(CountOf(DosLines(ReadFile(t / "wildcat/files.bbs")), "TEST.ZIP     A test file"), sameRun ? 1 : 0);
    std::vector<std::string> log = t.LogMessages();
    EXPECT_EQ(CountOf(log, "Duplicate file 'TEST.ZIP' in area TESTAREA from 2:240/8.0"), 1) << ReadFile(t / "zovek.log");
    EXPECT_EQ(CountOf(log, "-> Renaming to '" + (t / "in/B.DUP") + "'"), 1);
  }
}

// A duplicate is one in every kind of area, also while the outbound TIC
// files of its first copy still name the file waiting in the outbound.
TEST_F(HubRun, DuplicateInPassthroughAndCopyAreasIsRefusedAsDuplicate) {
  for (const char* kind : {"P", "7C"}) {
    SCOPED_TRACE(kind);
    BbsTree t;
    t.WriteConfig(BbsTree::BasicConfig() + "DUPEDAYS 30\n" +
                  "AREA @ROOT@/areas/test TESTAREA " + kind + "\n"
                  "  2:240/5 SECRET *\n"
                  "  2:240/8 SECRET *\n"
                  "  2:240/6 DOWNPW\n");
    MakeDirs(t / "areas/test");
    std::string path = t.InstallWcfile();
    t.PutTicPair("in", "A.TIC", FromUplink("2:240/5"));
    ASSERT_EQ(t.RunBin("zovek", {}, path).status, 0);
    ASSERT_EQ(ForwardTics(t).size(), 2u);
    t.PutTicPair("in", "B.TIC", FromUplink("2:240/8"));
    ASSERT_EQ(t.RunBin("zovek", {}, path).status, 0);
    std::string log = ReadFile(t / "zovek.log");
    EXPECT_EQ(t.Names("in"), (std::vector<std::string>{"B.DUP", "TEST.ZIP"})) << log;
    EXPECT_EQ(CountOf(t.LogMessages(), "Duplicate file 'TEST.ZIP' in area TESTAREA from 2:240/8.0"), 1) << log;
    EXPECT_EQ(log.find("waits in the outbound"), std::string::npos) << log;
    EXPECT_EQ(ForwardTics(t).size(), 2u);
  }
}

// The outbound's TIC files are read once per run, and the ones the run
// writes count from then on: a file passed on in this run is not replaced
// by a second copy of it, whether the reading came before its forward or
// after (the order of the inbound decides; the rows vary it).
TEST_F(HubRun, FilePassedOnInThisRunIsNotReplacedByASecondOfItsName) {
  for (const char* leftTic : {"A.TIC", "M.TIC", "Z.TIC", "X.TIC"}) {
    SCOPED_TRACE(leftTic);
    BbsTree t;
    t.WriteConfig(BbsTree::BasicConfig() +
                  "AREA @ROOT@/areas/test TESTAREA P\n"
                  "  2:240/5 SECRET *\n"
                  "  2:240/6 DOWNPW\n");
    // A left-over of the outbound that no TIC file names: its name makes the
    // run read the outbound.
    t.Put("out/LEFT.ZIP", "left over");
    TicSpec left;
    left.file = "LEFT.ZIP";
    t.PutTicPair("in", leftTic, left);
    TicSpec same;
    same.file = "SAME.ZIP";
    t.PutTicPair("in", "S1.TIC", same);
    t.PutTic("in", "S2.TIC", StandardTicLines(same));
    ASSERT_EQ(t.RunBin("zovek", {}, t.InstallWcfile()).status, 0);
    std::string log = ReadFile(t / "zovek.log");
    std::vector<std::string> in = t.Names("in");
    EXPECT_TRUE(in == std::vector<std::string>{"S1.BIC"} || in == std::vector<std::string>{"S2.BIC"}) << log;
    EXPECT_EQ(CountOf(t.LogMessages(),
                      "ERROR: '" + (t / "out/SAME.ZIP") + "' waits in the outbound for a TIC file there, not replaced"),
              1)
        << log;
    EXPECT_EQ(ReadFile(t / "out/LEFT.ZIP"), left.content);
    EXPECT_EQ(ForwardTics(t).size(), 2u);
  }
}

TEST_F(HubRun, DuplicateWithDeleteLosesItsFileAndKeepsItsTicFileAside) {
  tree.WriteConfig(BbsTree::BasicConfig() + "DUPEDAYS 30 DELETE\n" + kTwoUplinks);
  MakeDirs(At("areas/test"));
  TicSpec spec = FromUplink("2:240/8");
  tree.Put("zovek.dup", DupeLine(NowSeconds() - 86400, spec));
  tree.PutTicPair("in", "b.tic", spec);
  RunZovek();
  EXPECT_EQ(tree.Names("in"), std::vector<std::string>{"b.dup"});
  EXPECT_TRUE(tree.Names("areas/test").empty());
  EXPECT_TRUE(Logged("Duplicate '" + At("in/TEST.ZIP") + "' deleted")) << LogText();
  EXPECT_TRUE(ForwardTics(tree).empty());
}

// DELETE deletes only the file that was recorded, as the file itself measures:
// a late duplicate naming another TIC file's file, or a file of the recorded
// CRC-32 but another size, keeps its file.
TEST_F(HubRun, DuplicateWithDeleteKeepsAFileThatIsNotTheOneRecorded) {
  TicSpec known = FromUplink("2:240/8");
  TicSpec other = FromUplink("2:240/8", "OTHER");
  other.content = "another file of the same name\n";
  std::string otherSize = DupeLine(NowSeconds() - 3600, known);
  otherSize.replace(otherSize.find(" 18 "), 4, " 999 ");
  for (bool otherTicFile : {true, false}) {
    SCOPED_TRACE(otherTicFile ? "the file of another area's TIC file" : "the recorded CRC-32 at another size");
    BbsTree t;
    t.WriteConfig(BbsTree::BasicConfig() + "DUPEDAYS 30 DELETE\n" + kTwoUplinks);
    MakeDirs(t / "areas/test");
    MakeDirs(t / "areas/other");
    t.Put("zovek.dup", otherTicFile ? DupeLine(NowSeconds() - 3600, known) : otherSize);
    // The late duplicate comes beside a file it does not own, whose own TIC
    // file is still on its way.
    t.PutTic("in", "A.TIC", StandardTicLines(known));
    t.Put("in/TEST.ZIP", otherTicFile ? other.content : known.content);
    std::string path = t.InstallWcfile();
    ASSERT_EQ(t.RunBin("zovek", {}, path).status, 0);
    if (otherTicFile) {
      t.PutTic("in", "B.TIC", StandardTicLines(other));
      ASSERT_EQ(t.RunBin("zovek", {}, path).status, 0);
    }
    std::string log = ReadFile(t / "zovek.log");
    EXPECT_EQ(log.find("Duplicate '"), std::string::npos) << log;
    EXPECT_NE(log.find("'" + (t / "in/TEST.ZIP") + "' is not the file recorded (CRC-32 " +
                       CrcHex(otherTicFile ? other.content : known.content)),
              std::string::npos)
        << log;
    if (otherTicFile) {
      EXPECT_EQ(t.Names("in"), std::vector<std::string>{"A.DUP"}) << log;
      EXPECT_EQ(ReadFile(t / "areas/other/TEST.ZIP"), other.content);
    } else {
      EXPECT_EQ(t.Names("in"), (std::vector<std::string>{"A.DUP", "TEST.ZIP"})) << log;
    }
  }
}

// One file of the inbound that two TIC files name, a duplicate in one area
// and new in the other, stays for the other, whichever comes first.
TEST_F(HubRun, DuplicateWithDeleteKeepsAFileAnotherTicFileNames) {
  TicSpec known = FromUplink("2:240/8");
  for (const char* dupTic : {"A.TIC", "Z.TIC"}) {
    SCOPED_TRACE(dupTic);
    BbsTree t;
    t.WriteConfig(BbsTree::BasicConfig() + "DUPEDAYS 30 DELETE\n" + kTwoUplinks);
    MakeDirs(t / "areas/test");
    MakeDirs(t / "areas/other");
    t.Put("zovek.dup", DupeLine(NowSeconds() - 3600, known));
    t.PutTicPair("in", dupTic, known);
    t.PutTic("in", "M.TIC", StandardTicLines(FromUplink("2:240/8", "OTHER")));
    ASSERT_EQ(t.RunBin("zovek", {}, t.InstallWcfile()).status, 0);
    std::string log = ReadFile(t / "zovek.log");
    EXPECT_EQ(ReadFile(t / "areas/other/TEST.ZIP"), known.content) << log;
    EXPECT_EQ(t.Names("in"), std::vector<std::string>{std::string(dupTic, 1) + ".DUP"}) << log;
    EXPECT_EQ(log.find("Duplicate '"), std::string::npos) << log;
  }
}

// Only area, name and CRC-32 together, within the days kept, make a duplicate.
TEST_F(HubRun, DuplicateNeedsAreaNameAndCrcWithinTheDaysKept) {
  TicSpec known = FromUplink("2:240/8");
  const struct {
    const char* name;
    std::string database;
    TicSpec received;
    bool duplicate;
  } rows[] = {
      {"same file", DupeLine(NowSeconds() - 3600, known), known, true},
      {"name in other case", DupeLine(NowSeconds() - 3600, [&] { TicSpec s = known; s.file = "test.zip"; return s; }()),
       known, true},
      {"new content", DupeLine(NowSeconds() - 3600, known), [&] { TicSpec s = known; s.content = "new"; return s; }(),
       false},
      {"other area", DupeLine(NowSeconds() - 3600, known), FromUplink("2:240/8", "OTHER"), false},
      {"older than DUPEDAYS", DupeLine(NowSeconds() - 31LL * 86400, known), known, false},
      {"among many entries",
       [&] {
         std::string db = "; Zovek duplicate database: seconds crc size area file\n";
         for (int i = 0; i < 2000; ++i) {
           TicSpec s = known;
           s.file = "F" + std::to_string(i) + ".ZIP";
           db += DupeLine(NowSeconds() - i, s);
         }
         return db + DupeLine(NowSeconds(), known);
       }(),
       known, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BbsTree t;
    t.WriteConfig(BbsTree::BasicConfig() + "DUPEDAYS 30\n" + kTwoUplinks);
    MakeDirs(t / "areas/test");
    MakeDirs(t / "areas/other");
    t.Put("zovek.dup", row.database);
    t.PutTicPair("in", "B.TIC", row.received);
    ASSERT_EQ(t.RunBin("zovek", {}, t.InstallWcfile()).status, 0);
    if (row.duplicate) {
      EXPECT_EQ(t.Names("in"), (std::vector<std::string>{"B.DUP", "TEST.ZIP"}));
    } else {
      EXPECT_TRUE(t.Names("in").empty()) << ReadFile(t / "zovek.log");
      // The database now holds the file.
      EXPECT_NE(ReadFile(t / "zovek.dup").find(" " + CrcHex(row.received.content) + " "), std::string::npos);
    }
  }
}

// A damaged database refuses nothing: it is moved aside and started afresh.
// An entry cut off by a crash is dropped, the ones before it still count.
TEST_F(HubRun, DamagedDuplicateDatabaseIsMovedAsideAndStartedAfresh) {
  TicSpec known = FromUplink("2:240/8");
  TicSpec other = known;
  other.file = "OTHER.ZIP";
  const struct {
    const char* name;
    std::string database;
    bool movedAside;
    bool duplicate;
  } rows[] = {
      {"garbage line", DupeLine(NowSeconds(), known) + "\x01\x02 not an entry\n", true, false},
      {"bad crc", "1 zzzzzzzz 18 TESTAREA TEST.ZIP\n", true, false},
      {"entry without a name", std::to_string(NowSeconds()) + " 00000000 18 TESTAREA\n", true, false},
      {"binary without a line end", std::string("\xff\0garbage", 9), true, false},
      {"text without a line end", DupeLine(NowSeconds(), known) + "garbage", true, false},
      {"a cut entry with a bad crc", DupeLine(NowSeconds(), known) + "1 zzz", true, false},
      {"last entry cut off", DupeLine(NowSeconds(), known) + std::to_string(NowSeconds()) + " 1234", false, true},
      {"last entry cut in its name", DupeLine(NowSeconds(), known) + std::to_string(NowSeconds()) +
                                         " 12345678 1234 TESTAREA OTH", false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BbsTree t;
    t.WriteConfig(BbsTree::BasicConfig() + "DUPEDAYS 30\n" + kTwoUplinks);
    MakeDirs(t / "areas/test");
    t.Put("zovek.dup", row.database);
    t.Put("zovek.dup.bad", "an older damaged database");
    t.PutTicPair("in", "B.TIC", known);
    t.PutTicPair("in", "C.TIC", other);
    ASSERT_EQ(t.RunBin("zovek", {}, t.InstallWcfile()).status, 0);
    std::string log = ReadFile(t / "zovek.log");
    EXPECT_EQ(ReadFile(t / "zovek.dup.bad"), row.movedAside ? row.database : "an older damaged database");
    EXPECT_EQ(log.find("ERROR: Duplicate database 'zovek.dup' is damaged") != std::string::npos, row.movedAside)
        << log;
    EXPECT_EQ(t.Names("in"), row.duplicate ? (std::vector<std::string>{"B.DUP", "TEST.ZIP"}) : std::vector<std::string>{})
        << log;
    // Whatever was placed is in the database, each entry on a line of its own.
    std::string database = ReadFile(t / "zovek.dup");
    EXPECT_EQ(database.rfind("; Zovek duplicate database: seconds crc size area file\n", 0), 0u) << database;
    EXPECT_NE(database.find(" 18 TESTAREA OTHER.ZIP\n"), std::string::npos) << database;
    EXPECT_NE(database.find(" 18 TESTAREA TEST.ZIP\n"), std::string::npos) << database;
    EXPECT_EQ(database.find(" 1234"), std::string::npos) << database;
  }
}

TEST_F(HubRun, WithoutDupedaysTheSameFileIsImportedAgain) {
  tree.WriteConfig(BbsTree::BasicConfig() + kTwoUplinks);
  MakeDirs(At("areas/test"));
  tree.PutTicPair("in", "A.TIC", FromUplink("2:240/5"));
  RunZovek();
  tree.PutTicPair("in", "B.TIC", FromUplink("2:240/8"));
  RunZovek();
  EXPECT_TRUE(tree.Names("in").empty());
  EXPECT_EQ(ForwardTics(tree).size(), 6u);
  EXPECT_FALSE(FileExists(At("zovek.dup")));
}

// ---------------------------------------------------------------- EXEC

// bin/record writes each of its arguments on a line of its own to
// record.runs, a blank line after each run, and the number of outbound TIC
// files it finds to record.forwards.
void InstallRecorder(const BbsTree& tree) {
  tree.Put("bin/record", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + (tree / "record.runs") +
                             "'; done\necho >> '" + (tree / "record.runs") + "'\nls '" + (tree / "out") +
                             "' | grep -c '^ZV' >> '" + (tree / "record.forwards") + "'\n");
  chmod((tree / "bin/record").c_str(), 0755);
}

TEST_F(HubRun, ExecRunsOncePerPlacedFileWithItsValuesAsArguments) {
  InstallRecorder(tree);
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "AREA @ROOT@/areas/test TESTAREA 3\n"
                   "EXEC record -f %f %a from=%t 100%% %x\n"
                   "  2:240/5 SECRET *\n"
                   "  2:240/6 DOWNPW\n"
                   "AREA @ROOT@/areas/keep KEEP 6\n"
                   "  2:240/5 SECRET *\n");
  MakeDirs(At("areas/test"));
  MakeDirs(At("areas/keep"));
  TicSpec first;
  first.file = "A.ZIP";
  tree.PutTicPair("in", "T1.TIC", first);
  // A name that a shell would take for commands is one argument.
  TicSpec second;
  // (short enough for the subject of a file attach)
  second.file = "$(touch${IFS}P)`touch${IFS}Q`;.z";
  std::vector<std::string> lines = StandardTicLines(second);
  lines.erase(lines.begin() + 1);  // no Origin: the From address stands in
  tree.PutTic("in", "T2.TIC", lines);
  tree.Put("in/" + second.file, second.content);
  TicSpec other;
  other.area = "KEEP";
  other.file = "C.ZIP";
  tree.PutTicPair("in", "T3.TIC", other);
  RunZovek();

  // The TIC files are taken in the order the directory lists them.
  std::string runs = ReadFile(At("record.runs"));
  std::string a = "-f\n" + At("areas/test/A.ZIP") + "\nTESTAREA\nfrom=2:240/99.0\n100%\n%x\n\n";
  std::string b = "-f\n" + At("areas/test/" + second.file) + "\nTESTAREA\nfrom=2:240/5.0\n100%\n%x\n\n";
  EXPECT_TRUE(runs == a + b || runs == b + a) << runs;
  // Each file was forwarded before its program ran.
  EXPECT_EQ(ReadFile(At("record.forwards")), "1\n2\n");
  EXPECT_FALSE(FileExists(At("P")));
  EXPECT_FALSE(FileExists(At("Q")));
  EXPECT_TRUE(Logged("Exec: 'record' ended with exit status 0")) << LogText();
  EXPECT_TRUE(tree.Names("in").empty()) << LogText();
}

// The lines of the report file at path (CR LF ended) that start with the
// entry of a file named name.
long ReportEntriesNaming(const std::string& path, const std::string& name) {
  std::vector<std::string> lines = DosLines(ReadFile(path));
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(name + " ", 0) == 0; });
}

// %f, the new-files list, files.bbs and the report name the file as the BBS
// and the program find it on disk, %a the tag as zovek.cfg has it (in
// capitals), whatever the TIC file spells.
TEST_F(HubRun, PlacedFileIsNamedAsItIsOnDisk) {
  const struct {
    const char* name;
    const char* directory;  // of the area in zovek.cfg, under the run directory
    const char* existing;   // a file there before the run, "" for none
    const char* onDisk;     // the file placed, under the run directory
    bool absolute;          // the directory written as a whole path
  } rows[] = {
      {"placed over a file of another case", "@ROOT@/areas/test", "areas/test/a.zip", "areas/test/a.zip", true},
      {"DOS-form area directory", "FILES\\TEST", "", "FILES/TEST/A.ZIP", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BbsTree t;
    InstallRecorder(t);
    t.WriteConfig(BbsTree::BasicConfig() + "NEWFILESLIST @ROOT@/new.lst\nREPORT @ROOT@/new.rpt\nAREA " +
                  row.directory + " TestArea 3\nEXEC record %f %a\n  2:240/5 SECRET *\n  2:240/6 DOWNPW\n");
    MakeDirs(t / "areas/test");
    MakeDirs(t / "FILES/TEST");
    if (row.existing[0]) t.Put(row.existing, "older");
    TicSpec spec;
    spec.file = "A.ZIP";
    spec.area = "testArea";
    t.PutTicPair("in", "T1.TIC", spec);
    ASSERT_EQ(t.RunBin("zovek", {}, t.InstallWcfile()).status, 0) << ReadFile(t / "zovek.log");

    EXPECT_EQ(ReadFile(t / row.onDisk), spec.content);
    std::string onDisk = row.absolute ? t / row.onDisk : row.onDisk;
    std::string name = std::filesystem::path(row.onDisk).filename().string();
    EXPECT_EQ(ReadFile(t / "record.runs"), onDisk + "\nTESTAREA\n\n");
    EXPECT_EQ(ReadFile(t / "new.lst"), onDisk + "\r\n");
    EXPECT_EQ(ReadFile(t / "wildcat/files.bbs"), name + "        A test file\r\n");
    EXPECT_EQ(ReportEntriesNaming(t / "new.rpt", name), 1) << ReadFile(t / "new.rpt");
  }
}

// A run killed after any change it makes, then run again: what the rerun
// completes for a file placed over one of another case names it as it is on
// disk too, and the TIC file's spelling is named nowhere.
TEST_F(HubRun, RerunAfterAKillNamesThePlacedFileAsItIsOnDisk) {
  int killed = 0;
  for (int k = 1; k < 500; ++k) {
    BbsTree t;
    InstallRecorder(t);
    t.WriteConfig(BbsTree::BasicConfig() +
                  "NEWFILESLIST @ROOT@/new.lst\nREPORT @ROOT@/new.rpt\nAREA @ROOT@/areas/test TESTAREA 3\n"
                  "EXEC record %f\n  2:240/5 SECRET *\n  2:240/6 DOWNPW\n");
    t.Put("areas/test/a.zip", "older");
    // Every listing it is handed, kept: each run writes files.bbs anew.
    t.Put("bin/wcfile", "#!/bin/sh\ntr -d '\\r' < \"${1#/d:}\" >> '" + (t / "listed") + "'\n");
    chmod((t / "bin/wcfile").c_str(), 0755);
    TicSpec spec;
    spec.file = "A.ZIP";
    t.PutTicPair("in", "T1.TIC", spec);
    // Received a while ago: no run waits for the file to settle.
    for (const char* received : {"in/T1.TIC", "in/A.ZIP"}) {
      std::filesystem::last_write_time(t / received, std::filesystem::file_time_type::clock::now() -
                                                          std::chrono::minutes(1));
    }
    RunSpec run;
    run.program = "zovek";
    run.cwd = t.root();
    run.env["PATH"] = (t / "bin") + ":/usr/bin:/bin";
    run.env["WCNODEID"] = "\x01unset";
    run.env["ZOVEK_KILL_AFTER"] = std::to_string(k);
    RunResult first = ::Run(run);
    if (first.status == 0) break;  // the run ended before its k-th change
    ASSERT_EQ(first.status, 128 + 9) << "k=" << k << "\n" << first.out;
    ++killed;
    ASSERT_EQ(t.RunBin("zovek").status, 0) << "k=" << k << "\n" << ReadFile(t / "zovek.log");

    SCOPED_TRACE("killed after change " + std::to_string(k));
    std::string onDisk = t / "areas/test/a.zip";
    EXPECT_EQ(ReadFile(onDisk), spec.content);
    std::vector<std::string> listed = TextLines(ReadFile(t / "listed"));
    const char* line = "a.zip        A test file";
    EXPECT_GE(CountOf(listed, line), 1) << ReadFile(t / "listed");
    EXPECT_EQ(CountOf(listed, line), static_cast<int>(listed.size())) << ReadFile(t / "listed");
    std::vector<std::string> newFiles = DosLines(ReadFile(t / "new.lst"));
    EXPECT_GE(CountOf(newFiles, onDisk), 1);
    EXPECT_EQ(CountOf(newFiles, onDisk), static_cast<int>(newFiles.size())) << ReadFile(t / "new.lst");
    EXPECT_GE(CountOf(TextLines(ReadFile(t / "record.runs")), onDisk), 1) << ReadFile(t / "record.runs");
    EXPECT_GE(ReportEntriesNaming(t / "new.rpt", "a.zip"), 1) << ReadFile(t / "new.rpt");
    EXPECT_EQ(ReportEntriesNaming(t / "new.rpt", "A.ZIP"), 0) << ReadFile(t / "new.rpt");
    if (HasFailure()) break;
  }
  RecordProperty("killed", killed);
  // The hook reached every step of the run.
  EXPECT_GT(killed, 10);
}

// A program that fails, cannot start or hangs gives an ERROR line and the
// exit status of a run done in part; the TIC file is done all the same and
// the next one is handled. The daemon a hanging program started in a session
// of its own ends with it.
TEST_F(HubRun, FailingOrHangingExecIsLoggedAndDoesNotFailTheTicFile) {
  tree.Put("bin/fails", "#!/bin/sh\nexit 3\n");
  tree.Put("bin/hangs", "#!/bin/sh\nsetsid sleep 60 & echo $! > '" + At("daemon.pid") + "'\nsleep 60\n");
  chmod((tree / "bin/fails").c_str(), 0755);
  chmod((tree / "bin/hangs").c_str(), 0755);
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "EXECTIMEOUT 1\n"
                   "AREA @ROOT@/areas/a AREAA 3\nEXEC fails %f\n  2:240/5 SECRET *\n"
                   "AREA @ROOT@/areas/b AREAB 4\nEXEC zovek-no-such-program %f\n  2:240/5 SECRET *\n"
                   "AREA @ROOT@/areas/c AREAC 5\nEXEC hangs %f\n  2:240/5 SECRET *\n");
  const char* areas[] = {"AREAA", "AREAB", "AREAC"};
  for (int i = 0; i < 3; ++i) {
    MakeDirs(At(std::string("areas/") + static_cast<char>('a' + i)));
    TicSpec spec;
    spec.area = areas[i];
    spec.file = std::string("F") + static_cast<char>('1' + i) + ".ZIP";
    tree.PutTicPair("in", std::string("T") + static_cast<char>('1' + i) + ".TIC", spec);
  }
  result = tree.RunBin("zovek", {}, path);
  EXPECT_EQ(result.status, 4) << result.out;
  EXPECT_TRUE(tree.Names("in").empty());
  EXPECT_EQ(tree.Names("areas/a"), std::vector<std::string>{"F1.ZIP"});
  EXPECT_EQ(tree.Names("areas/b"), std::vector<std::string>{"F2.ZIP"});
  EXPECT_EQ(tree.Names("areas/c"), std::vector<std::string>{"F3.ZIP"});
  EXPECT_TRUE(Logged("ERROR: Exec 'fails' ended with exit status 3")) << LogText();
  EXPECT_TRUE(Logged("ERROR: Exec 'zovek-no-such-program' could not be started: No such file or directory"))
      << LogText();
  EXPECT_TRUE(Logged("ERROR: Exec 'hangs' killed after 1 seconds")) << LogText();
  std::string daemon = ReadFile(At("daemon.pid"));
  ASSERT_FALSE(daemon.empty());
  EXPECT_FALSE(FileExists("/proc/" + std::to_string(std::stol(daemon)))) << daemon;
}

}  // namespace

namespace {

// The sysop edits zovek.cfg while a run goes on (here an EXEC program does,
// in the middle of the run: a password changed by sed, a LINK line added);
// the run's rewrite for the area it creates keeps both edits and every other
// byte of the file.
TEST_F(HubRun, AnEditOfTheConfigurationDuringTheRunSurvivesItsRewrite) {
  tree.Put("bin/sysopedit", "#!/bin/sh\nsed -i 's/DOWNPW/NEWPW/' zovek.cfg\n"
                            "printf 'LINK 2:240/9 NINEPW A\\r\\n' >> zovek.cfg\n");
  chmod((tree / "bin/sysopedit").c_str(), 0755);
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "; links\n"
                   "LINK 2:240/5 SECRET @A\n"
                   "\n"
                   "AREA @ROOT@/areas/test TESTAREA 3\n"
                   "EXEC sysopedit %f\n"
                   "  2:240/5 SECRET *\n"
                   "  2:240/6 DOWNPW\n");
  MakeDirs(At("areas/test"));
  std::string edited = ReadFile(At("zovek.cfg"));
  edited.replace(edited.find("DOWNPW"), 6, "NEWPW");
  edited += "LINK 2:240/9 NINEPW A\r\n";
  TicSpec placed;
  placed.area = "TESTAREA";
  tree.PutTicPair("in", "T1.TIC", placed);
  TicSpec creating;
  creating.area = "NEWAREA";
  creating.file = "NEW.ZIP";
  tree.PutTicPair("in", "T2.TIC", creating);
  RunZovek();
  EXPECT_TRUE(Logged("Auto-creating area NEWAREA as passthrough")) << LogText();
  EXPECT_EQ(ReadFile(At("zovek.cfg")),
            edited + "\r\nAREA C:\\NOT\\IMPORT.ANT NEWAREA P\r\n\t2:240/5.0 SECRET *&\r\n\r\n");
}

}  // namespace
