// End-to-end runs of zovekhatch with everything on the command line, over a
// temporary BBS tree: the hatch TIC files line by line, the file-attach
// messages, the log and the refusals that leave nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/bbs_tree.h"
#include "tests/support/stored_message.h"
#include "tests/support/testsupport.h"
#include "toolbox/notice.h"

namespace {

// Its CRC-32, 07f6a9cf, begins with a zero, which the CRC line must keep.
const std::string kToolContent = "the contents of a tool archive 5\n";

// Nodes of every flag combination that matters; 2:240/7 gets nothing.
std::string HatchConfig() {
  // AMPONLY and EMPTY differ on purpose: the first has a node, but one flagged & that gets
  // nothing, the second has no node at all, and only the second may bring the warning about
  // missing links. OTHER has an address of its own, which must replace 2:240/1 as the sender.
  return BbsTree::BasicConfig() +
         "AREA @ROOT@/files/utils UTILS 12 A\n"
         "DESC Utilities for everyone\n"
         "2:240/5 PWFIVE *\n"
         "2:240/6.1 PWSIX CH\n"
         "2:240/7 PWSEVEN &\n"
         "2:240/8 PWEIGHT T\n"
         "3:100/1 PWTHREE H\n"
         "AREA @ROOT@/files/other OTHER 13\n"
         "AKA 2:240/100\n"
         "2:240/5 OTHERPW\n"
         "AREA @ROOT@/files/amp AMPONLY 14\n"
         "2:240/7 PW &\n"
         "AREA @ROOT@/files/empty EMPTY 15\n";
}

// The messages of mail/ in the order of their numbers.
std::vector<StoredMessage> Messages(const BbsTree& t) { return StoredMessages(t / "mail"); }

// The TIC files of out/, by their To line.
std::map<std::string, std::vector<std::string>> TicsByReceiver(const BbsTree& t) {
  // The map holds one TIC file per receiver: of two for the same node, the later name replaces the
  // earlier. Its size therefore counts receivers, not files.
  std::map<std::string, std::vector<std::string>> tics;
  for (const auto& name : t.Names("out")) {
    auto lines = DosLines(ReadFile(t / ("out/" + name)));
    // The fourth line is "To 2:240/5.0", and cutting three characters leaves the address as the
    // key. Files of up to three lines are passed over, which keeps the one-word placeholders some
    // tests put into out/ from being counted.
    if (lines.size() > 3) tics[lines[3].substr(3)] = lines;
  }
  return tics;
}

std::vector<std::string> ExpectedTic(const std::string& area, const std::string& origin, const std::string& to,
                                     const std::string& desc, const std::vector<std::string>& seenby,
                                     const std::string& pw) {
  std::vector<std::string> lines = {"Area " + area,
                                    "Origin " + origin,
                                    "From " + origin,
                                    "To " + to,
                                    "File TOOL.ZIP",
                                    "Size 33",
                                    "Desc " + desc,
                                    "CRC 07f6a9cf",
                                    "Created by Zovek V" + std::string(kVersionText) + " " + kCopyrightNotice,
                                    "Path " + origin + " Zovek V" + std::string(kVersionText) + " "};
  for (const auto& s : seenby) lines.push_back("Seenby " + s);
  lines.push_back("Pw " + pw);
  return lines;
}

// Gives each test a fresh tree with the four areas of HatchConfig and TOOL.ZIP in each of their
// directories. A test that needs other areas writes the configuration again, which replaces this
// one while the files stay.
class AutohatchTest : public ::testing::Test {
 protected:
  BbsTree t;
  void SetUp() override {
    t.WriteConfig(HatchConfig());
    t.Put("files/utils/TOOL.ZIP", kToolContent);
    t.Put("files/other/TOOL.ZIP", kToolContent);
    t.Put("files/amp/TOOL.ZIP", kToolContent);
    t.Put("files/empty/TOOL.ZIP", kToolContent);
  }
};

TEST_F(AutohatchTest, EveryNodeButTheAmpersandOneGetsItsOwnTic) {
  RunResult r = t.RunBin("zovekhatch", {"TOOL.ZIP", "utils", "New", "version"});
  EXPECT_EQ(r.status, 0);
  auto tics = TicsByReceiver(t);
  const std::vector<std::string> seenby = {"2:240/5.0", "2:240/6.1", "2:240/7.0", "2:240/8.0", "3:100/1.0"};
  ASSERT_EQ(tics.size(), 4u) << r.out;
  EXPECT_EQ(tics["2:240/5.0"], ExpectedTic("utils", "2:240/1.0", "2:240/5.0", "New version ", seenby, "PWFIVE"));
  EXPECT_EQ(tics["2:240/6.1"], ExpectedTic("utils", "2:240/1.0", "2:240/6.1", "New version ", seenby, "PWSIX"));
  EXPECT_EQ(tics["2:240/8.0"], ExpectedTic("utils", "2:240/1.0", "2:240/8.0", "New version ", seenby, "PWEIGHT"));
  EXPECT_EQ(tics["3:100/1.0"], ExpectedTic("utils", "2:240/1.0", "3:100/1.0", "New version ", seenby, "PWTHREE"));
  EXPECT_EQ(tics.count("2:240/7.0"), 0u);
  for (const auto& name : t.Names("out")) EXPECT_EQ(name.size(), 12u) << name;

  auto lines = t.LogMessages();
  EXPECT_TRUE(InOrder(lines, {"ZovekHatch " + std::string(kVersionText) + " started", "Reading configuration",
                              "AUTOHATCH: hatching file TOOL.ZIP in area utils", "Hatching 'TOOL.ZIP' in area utils",
                              "Forward from 2:240/1.0 to 2:240/5.0", "Forward from 2:240/1.0 to 2:240/6.1",
                              "Forward from 2:240/1.0 to 2:240/8.0", "Forward from 2:240/1.0 to 3:100/1.0",
                              "ZovekHatch " + std::string(kVersionText) + " stopped"}))
      << r.out;
  EXPECT_EQ(CountOf(lines, "Forward from 2:240/1.0 to 2:240/7.0"), 0);
  // Every message is on the console too, without the date.
  auto out = OutputLines(r.out);
  EXPECT_TRUE(InOrder(out, {"ZovekHatch " + std::string(kVersionText) + " started", "Reading configuration"}));
  EXPECT_TRUE(InOrder(out, {"Processing...", "Hatching 'TOOL.ZIP' in area utils", "ZovekHatch " + std::string(kVersionText) + " stopped"}));
  ASSERT_FALSE(out.empty());
}

// With --to the file goes to that one node of the area, its TIC file naming
// it in the To line; an address that is no node of the area getting files
// sends nothing, and one that is no address is a wrong command line.
TEST_F(AutohatchTest, ToSendsTheFileToOneNodeOfTheArea) {
  const std::vector<std::string> seenby = {"2:240/5.0", "2:240/6.1", "2:240/7.0", "2:240/8.0", "3:100/1.0"};
  for (const char* option : {"--to=2:240/6.1", "-t3:100/1"}) {
    SCOPED_TRACE(option);
    for (const auto& name : t.Names("out")) std::remove((t / ("out/" + name)).c_str());
    RunResult r = t.RunBin("zovekhatch", {option, "TOOL.ZIP", "utils", "New"});
    EXPECT_EQ(r.status, 0) << r.out;
    auto tics = TicsByReceiver(t);
    std::string node = option[1] == 't' ? "3:100/1.0" : "2:240/6.1";
    ASSERT_EQ(tics.size(), 1u) << r.out;
    EXPECT_EQ(tics[node], ExpectedTic("utils", "2:240/1.0", node, "New ", seenby, node[2] == '1' ? "PWTHREE" : "PWSIX"));
  }
  for (const auto& name : t.Names("out")) std::remove((t / ("out/" + name)).c_str());
  size_t messages = Messages(t).size();
  for (const char* to : {"2:240/7", "2:240/9"}) {
    RunResult r = t.RunBin("zovekhatch", {"-t", to, "TOOL.ZIP", "utils"});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_EQ(CountOf(t.LogMessages(), std::string("ERROR: ") + to +
                                           ".0 is no node of area UTILS that gets its files, nothing hatched"),
              1)
        << r.out;
  }
  RunResult bad = t.RunBin("zovekhatch", {"--to", "240/5", "TOOL.ZIP", "utils"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("option '--to' needs an address (zone:net/node[.point]), not '240/5'"), std::string::npos)
      << bad.out;
  EXPECT_TRUE(t.Names("out").empty());
  EXPECT_EQ(Messages(t).size(), messages);
}

// Forwards that fail (an outbound whose TIC file paths fit no subject) wait
// in the journal; once OUTFILES is mended, the next zovek run sends each node
// the TIC file the hatch would have written, once, and not the file again.
TEST_F(AutohatchTest, FailedForwardsWaitInTheJournalForTheNextZovekRun) {
  std::string longOut = "out-" + std::string(50, 'o');
  if ((t / (longOut + "/ZH000000.TIC")).size() <= 71) GTEST_SKIP() << "temporary directory too short";
  MakeDirs(t / longOut);
  std::string config = HatchConfig();
  config.replace(config.find("OUTFILES @ROOT@/out"), 19, "OUTFILES @ROOT@/" + longOut);
  t.WriteConfig(config);
  RunResult hatch = t.RunBin("zovekhatch", {"TOOL.ZIP", "utils", "New", "version"});
  EXPECT_NE(hatch.status, 0);
  // No TIC file without its attach, but the one of the node flagged T.
  EXPECT_EQ(t.Names(longOut).size(), 1u) << hatch.out;
  ASSERT_EQ(t.Names("zovek.jnl").size(), 1u) << hatch.out;
  EXPECT_EQ(CountOf(t.LogMessages(), "3 forwards of 'TOOL.ZIP' wait in the journal for the next zovek run"), 1)
      << ReadFile(t / "zovek.log");
  std::string journal = ReadFile(t / ("zovek.jnl/" + t.Names("zovek.jnl")[0]));
  for (const char* password : {"PWFIVE", "PWSIX", "PWTHREE"}) {
    EXPECT_EQ(journal.find(password), std::string::npos) << journal;
  }

  t.WriteConfig(HatchConfig());
  RunResult zovek = t.RunBin("zovek");
  EXPECT_EQ(zovek.status, 0) << ReadFile(t / "zovek.log");
  EXPECT_TRUE(t.Names("zovek.jnl").empty()) << ReadFile(t / "zovek.log");
  auto tics = TicsByReceiver(t);
  const std::vector<std::string> seenby = {"2:240/5.0", "2:240/6.1", "2:240/7.0", "2:240/8.0", "3:100/1.0"};
  ASSERT_EQ(tics.size(), 3u);  // 2:240/8, flagged T, had all it gets
  EXPECT_EQ(tics["2:240/5.0"], ExpectedTic("utils", "2:240/1.0", "2:240/5.0", "New version ", seenby, "PWFIVE"));
  EXPECT_EQ(tics["2:240/6.1"], ExpectedTic("utils", "2:240/1.0", "2:240/6.1", "New version ", seenby, "PWSIX"));
  EXPECT_EQ(tics["3:100/1.0"], ExpectedTic("utils", "2:240/1.0", "3:100/1.0", "New version ", seenby, "PWTHREE"));
  std::map<std::string, int> attaches;
  for (const StoredMessage& m : Messages(t)) attaches[m.dest]++;
  EXPECT_EQ(attaches, (std::map<std::string, int>{{"2:240/5.0", 2}, {"2:240/6.1", 2}, {"2:240/8.0", 1},
                                                   {"3:100/1.0", 2}}));
}

// An othernet link with its own address of ours (AKA under its LINK) gets
// the hatch from that address: Origin, From, Path, a Seenby line beside the
// area's and its attaches' origin; a FidoNet node keeps the area's. A
// failed hatch replayed by zovek makes each node's TIC file the same.
TEST_F(AutohatchTest, ALinksOwnAddressIsTheOneItGetsTheHatchFrom) {
  std::string config = BbsTree::BasicConfig() + "LINK 21:1/5 PWO\nAKA 21:1/100\n"
                       "AREA @ROOT@/files/utils UTILS 12 A\n2:240/5 PWFIVE\n21:1/5 PWO\n";
  const std::vector<std::string> seenby = {"2:240/5.0", "21:1/5.0"};
  auto expect = [&](const char* how) {
    SCOPED_TRACE(how);
    auto tics = TicsByReceiver(t);
    ASSERT_EQ(tics.size(), 2u) << ReadFile(t / "zovek.log");
    EXPECT_EQ(tics["2:240/5.0"], ExpectedTic("utils", "2:240/1.0", "2:240/5.0", "New ", seenby, "PWFIVE"));
    EXPECT_EQ(tics["21:1/5.0"], ExpectedTic("utils", "21:1/100.0", "21:1/5.0", "New ",
                                            {"2:240/5.0", "21:1/5.0", "21:1/100.0"}, "PWO"));
    std::map<std::string, std::string> origins;
    for (const StoredMessage& m : Messages(t)) origins[m.dest] += m.orig + " ";
    EXPECT_EQ(origins, (std::map<std::string, std::string>{{"2:240/5.0", "2:240/1.0 2:240/1.0 "},
                                                           {"21:1/5.0", "21:1/100.0 21:1/100.0 "}}));
  };
  t.WriteConfig(config);
  RunResult hatch = t.RunBin("zovekhatch", {"TOOL.ZIP", "utils", "New"});
  EXPECT_EQ(hatch.status, 0) << hatch.out;
  expect("hatched");

  for (const char* dir : {"out", "mail"}) {
    for (const auto& name : t.Names(dir)) std::remove((t / (std::string(dir) + "/" + name)).c_str());
  }
  std::string longOut = "out-" + std::string(50, 'o');
  if ((t / (longOut + "/ZH000000.TIC")).size() <= 71) GTEST_SKIP() << "temporary directory too short";
  MakeDirs(t / longOut);
  std::string failing = config;
  failing.replace(failing.find("OUTFILES @ROOT@/out"), 19, "OUTFILES @ROOT@/" + longOut);
  t.WriteConfig(failing);
  EXPECT_NE(t.RunBin("zovekhatch", {"TOOL.ZIP", "utils", "New"}).status, 0);
  t.WriteConfig(config);
  RunResult zovek = t.RunBin("zovek");
  EXPECT_EQ(zovek.status, 0) << ReadFile(t / "zovek.log");
  EXPECT_TRUE(t.Names("zovek.jnl").empty());
  expect("replayed");
}

TEST_F(AutohatchTest, MessagesAttachTheFileAndTheTicWithTheNodesAttribute) {
  t.RunBin("zovekhatch", {"TOOL.ZIP", "UTILS"});
  std::map<std::string, std::string> ticOf;  // receiver -> TIC path
  for (const auto& name : t.Names("out")) {
    auto lines = DosLines(ReadFile(t / ("out/" + name)));
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[6], "Desc no description");
    ticOf[lines[3].substr(3)] = t / ("out/" + name);
  }
  const std::string file = t / "files/utils/TOOL.ZIP";
  std::map<std::string, std::vector<StoredMessage>> byDest;
  for (const auto& m : Messages(t)) byDest[m.dest].push_back(m);

  struct Want {
    std::string node;
    unsigned attribute;
    bool ticAttached;
  };
  const Want wants[] = {
      {"2:240/5.0", 0x0191, true},
      {"2:240/6.1", 0x0193, true},   // crash wins over hold
      {"2:240/8.0", 0x0191, false},  // "T": the TIC stays without a message
      {"3:100/1.0", 0x0391, true},
  };
  EXPECT_EQ(byDest.size(), 4u);
  for (const Want& w : wants) {
    SCOPED_TRACE(w.node);
    const auto& ms = byDest[w.node];
    ASSERT_EQ(ms.size(), w.ticAttached ? 2u : 1u);
    EXPECT_EQ(ms[0].subject, file);
    EXPECT_EQ(ms[0].flags, "DIR");
    if (w.ticAttached) {
      EXPECT_EQ(ms[1].subject, ticOf[w.node]);
      EXPECT_EQ(ms[1].flags, "DIR KFS");
    }
    for (const auto& m : ms) {
      EXPECT_EQ(m.attribute, w.attribute);
      EXPECT_EQ(m.orig, "2:240/1.0");
    }
    EXPECT_TRUE(FileExists(ticOf[w.node]));
  }
}

TEST_F(AutohatchTest, AreaAkaIsOriginAndFrom) {
  t.RunBin("zovekhatch", {"TOOL.ZIP", "Other", "x"});
  auto tics = TicsByReceiver(t);
  ASSERT_EQ(tics.size(), 1u);
  // The address of the area stands in Origin, From and Path alike, and a node line without a point
  // is written with ".0".
  EXPECT_EQ(tics["2:240/5.0"], ExpectedTic("Other", "2:240/100.0", "2:240/5.0", "x ", {"2:240/5.0"}, "OTHERPW"));
  auto ms = Messages(t);
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0].orig, "2:240/100.0");
}

TEST_F(AutohatchTest, AreasWithoutReceiversWriteNothing) {
  RunResult amp = t.RunBin("zovekhatch", {"TOOL.ZIP", "AMPONLY"});
  EXPECT_EQ(CountOf(t.LogMessages(), "WARNING: No links defined!"), 0) << amp.out;
  RunResult empty = t.RunBin("zovekhatch", {"TOOL.ZIP", "EMPTY"});
  EXPECT_EQ(CountOf(t.LogMessages(), "WARNING: No links defined!"), 1) << empty.out;
  EXPECT_TRUE(t.Names("out").empty());
  EXPECT_TRUE(t.Names("mail").empty());
  EXPECT_EQ(CountOf(t.LogMessages(), "ZovekHatch " + std::string(kVersionText) + " stopped"), 2);
}

// Each run draws its names from a source of its own: once the mailer has
// sent a run's TIC files, the next runs do not send other files under those
// names. (Two runs draw the same first name about once in 10,000.)
TEST_F(AutohatchTest, RunsDrawOtherNamesThanEarlierRunsTook) {
  t.WriteConfig(BbsTree::BasicConfig() + "AREA @ROOT@/files/other OTHER 13\n2:240/5 PW\n2:240/6 PW\n");
  std::vector<std::string> sent;
  for (int run = 0; run < 3; run++) {
    ASSERT_EQ(t.RunBin("zovekhatch", {"TOOL.ZIP", "OTHER"}).status, 0);
    std::vector<std::string> names = t.Names("out");
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names) {
      EXPECT_EQ(std::count(sent.begin(), sent.end(), name), 0) << name << " drawn again";
      sent.push_back(name);
      std::remove((t / ("out/" + name)).c_str());  // the mailer sent it
    }
  }
}

// A hatch takes its first number from what the one before it kept, while
// nothing else changed the netmail directory; whatever else came meanwhile
// is numbered past, in any case, and replaced by none.
TEST_F(AutohatchTest, HatchesInARowNumberPastWhatOthersLeftInTheNetmail) {
  t.WriteConfig(BbsTree::BasicConfig() + "AREA @ROOT@/files/other OTHER 13\n2:240/5 PW\n");
  struct Row {
    const char* between;
    const char* put;         // a message another program left, "" none
    bool keptAfterIt;        // the kept record already holds the directory's stamp with it
    std::string wantNames;   // of the second hatch's messages
  };
  const Row rows[] = {
      {"nothing", "", false, "4.msg 5.msg"},
      {"another program's message", "9.MSG", false, "10.msg 11.msg"},
      {"one made in the tick the record was kept in", "4.MSG", true, "5.msg 6.msg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.between);
    for (const std::string& name : t.Names("mail")) std::remove((t / ("mail/" + name)).c_str());
    std::remove((t / "zovek.num").c_str());
    ASSERT_EQ(t.RunBin("zovekhatch", {"TOOL.ZIP", "OTHER"}).status, 0);
    ASSERT_EQ(t.Names("mail"), (std::vector<std::string>{"2.msg", "3.msg"}));
    if (row.put[0]) {
      t.Put(std::string("mail/") + row.put, "another program's message");
      if (row.keptAfterIt) {
        struct stat st;
        ASSERT_EQ(stat((t / "mail").c_str(), &st), 0);
        long long stamp = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        t.Put("zovek.num", "3 " + std::to_string(stamp) + "\n" + (t / "mail") + "\n");
      }
    }
    ASSERT_EQ(t.RunBin("zovekhatch", {"TOOL.ZIP", "OTHER"}).status, 0);
    std::vector<std::string> names = t.Names("mail");
    std::string added;
    for (const std::string& name : names) {
      if (name != "2.msg" && name != "3.msg" && name != row.put) added += (added.empty() ? "" : " ") + name;
    }
    EXPECT_EQ(added, row.wantNames);
    if (row.put[0]) {
      EXPECT_EQ(ReadFile(t / (std::string("mail/") + row.put)), "another program's message");
    }
  }
}

TEST_F(AutohatchTest, FreeNamesAreFoundWhenEveryDrawableOneIsTaken) {
  t.WriteConfig(BbsTree::BasicConfig() + "AREA @ROOT@/files/other OTHER 13\n2:240/5 PW\n2:240/6 PW\n");
  for (long k = 0; k < 10000; k++) {  // the generator yields only 10,000 numbers
    char name[16];
    snprintf(name, sizeof name, "ZH%06ld.TIC", 1000000L * k / 10000);  // the names without letters
    t.Put(std::string("out/") + name, "waiting");
  }
  RunResult r = t.RunBin("zovekhatch", {"TOOL.ZIP", "OTHER"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(t.Names("out").size(), 10002u);
  EXPECT_EQ(TicsByReceiver(t).size(), 2u);
  // The files waiting under the taken names are left as they were.
  EXPECT_EQ(ReadFile(t / "out/ZH000000.TIC"), "waiting");
  EXPECT_EQ(ReadFile(t / "out/ZH999900.TIC"), "waiting");
}

TEST_F(AutohatchTest, RefusedInputWritesNothingAndEndsWithoutTheStopLine) {
  const std::string longTag(40, 'T');
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string logLine;
  };
  const Row rows[] = {
      {"unknown area", {"TOOL.ZIP", "NOSUCH"}, "AUTOHATCH: file area NOSUCH does not exist"},
      {"long tag cut to 31", {"TOOL.ZIP", longTag}, "AUTOHATCH: file area " + longTag.substr(0, 31) + " does not exist"},
      {"missing file", {"NOPE.ZIP", "UTILS"}, "AUTOHATCH: file " + (t / "files/utils/NOPE.ZIP") + " does not exist"},
      {"parent directory", {"../other/TOOL.ZIP", "UTILS"}, "AUTOHATCH: file name ../other/TOOL.ZIP must not hold a path"},
      {"backslash", {"..\\x", "UTILS"}, "AUTOHATCH: file name ..\\x must not hold a path"},
      {"drive", {"C:TOOL.ZIP", "UTILS"}, "AUTOHATCH: file name C:TOOL.ZIP must not hold a path"},
      {"dot dot", {"..", "UTILS"}, "AUTOHATCH: file name .. must not hold a path"},
      {"long file name", {std::string(300, 'f'), "UTILS"}, "AUTOHATCH: file name too long (at most 255 characters)"},
      {"long description", {"TOOL.ZIP", "UTILS", std::string(72, 'd'), "more"},
       "AUTOHATCH: description too long (at most 77 characters)"},
      {"line end in the description", {"TOOL.ZIP", "UTILS", "two", "lines\nPw X"},
       "AUTOHATCH: description must not hold a line end"},
      {"line end in the file name", {"TOOL.ZIP\r", "UTILS"}, "AUTOHATCH: file name must not hold a line end"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::remove((t / "zovek.log").c_str());
    RunResult r = t.RunBin("zovekhatch", row.args);
    EXPECT_EQ(r.status, 3);
    auto lines = t.LogMessages();
    EXPECT_EQ(CountOf(lines, row.logLine), 1) << r.out;
    EXPECT_EQ(CountOf(lines, "ZovekHatch " + std::string(kVersionText) + " stopped"), 0);
    EXPECT_EQ(CountOf(OutputLines(r.out), row.logLine), 1);
    EXPECT_TRUE(t.Names("out").empty());
    EXPECT_TRUE(t.Names("mail").empty());
  }
}

TEST_F(AutohatchTest, DescriptionOfExactly77CharactersIsTaken) {
  std::string word(76, 'd');  // with its blank 77
  t.RunBin("zovekhatch", {"TOOL.ZIP", "OTHER", word});
  auto tics = TicsByReceiver(t);
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_EQ(tics.begin()->second[6], "Desc " + word + " ");
}

TEST(HatchConfig, OnlyNodeLinesOfTheCurrentAreaCount) {
  BbsTree t;
  t.WriteConfig(BbsTree::BasicConfig() +
                "AREA @ROOT@/files/utils UTILS 12\n"
                "2:240/5 PW5\n"
                ";2:240/6 PW6\n"
                "AREA @ROOT@/files/broken BROKEN\n"  // three words: no area, UTILS stays current
                "2:240/7 PW7\n"
                "2:240/8\n"                          // one word: ignored
                "0:240/9 PW9\n"                      // zone 0: no node line
                "LINK 2:240/10 LINKPW A\n"           // ends the area
                "2:240/11 PW11\n"
                "AREA @ROOT@/files/next NEXT P\n"
                "2:240/12 PW12\n");
  t.Put("files/utils/TOOL.ZIP", kToolContent);
  t.RunBin("zovekhatch", {"TOOL.ZIP", "UTILS"});
  auto tics = TicsByReceiver(t);
  ASSERT_EQ(tics.size(), 2u);
  auto lines = tics["2:240/7.0"];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.end()),
            (std::vector<std::string>{"Seenby 2:240/5.0", "Seenby 2:240/7.0", "Pw PW7"}));
  EXPECT_EQ(tics.count("2:240/5.0"), 1u);
}

TEST(HatchConfig, TakesTheProcessorsEmptyPasswordsAndWholePaths) {
  BbsTree t;
  // The processor writes an empty password as "" and a directory whole, on
  // lines far longer than a token.
  const std::string deep = "files/" + std::string(120, 'a') + "/" + std::string(120, 'b') + "/" +
                           std::string(120, 'c');
  t.WriteConfig(BbsTree::BasicConfig() +
                "LINK 2:240/5 \"\" A\n"
                "AREA @ROOT@/files/open OPEN 12\n"
                "2:240/5 \"\" H\n"
                "AREA @ROOT@/" + deep + " DEEP 13\n"
                "2:240/6 PW6\n");
  t.Put("files/open/TOOL.ZIP", kToolContent);
  t.Put(deep + "/TOOL.ZIP", kToolContent);

  RunResult open = t.RunBin("zovekhatch", {"TOOL.ZIP", "OPEN"});
  auto tics = TicsByReceiver(t);
  ASSERT_EQ(tics.size(), 1u) << open.out;
  // Nothing follows the blank: the two quotes in the configuration stand for an empty password and
  // must not be sent as the password themselves.
  EXPECT_EQ(tics["2:240/5.0"].back(), "Pw ");
  ASSERT_EQ(Messages(t).size(), 2u);
  EXPECT_EQ(Messages(t)[0].attribute, 0x0391u);

  // Only the log is checked here, not the exit status: it must show that the whole path was read
  // and the forward begun. A path this long could not be the subject of a message anyway.
  RunResult deepRun = t.RunBin("zovekhatch", {"TOOL.ZIP", "DEEP"});
  auto lines = t.LogMessages();
  EXPECT_EQ(CountOf(lines, "AUTOHATCH: file " + (t / (deep + "/TOOL.ZIP")) + " does not exist"), 0)
      << deepRun.out;
  EXPECT_EQ(CountOf(lines, "Hatching 'TOOL.ZIP' in area DEEP"), 1) << deepRun.out;
  EXPECT_EQ(CountOf(lines, "Forward from 2:240/1.0 to 2:240/6.0"), 1);
}

TEST(HatchStart, MissingConfigurationIsReportedAndNothingAsked) {
  BbsTree t;
  std::vector<std::string> before = ListDir(t.root());
  RunResult r = t.RunBin("zovekhatch", {}, "", "UTILS\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "ERROR opening [r] 'zovek.cfg': No such file or directory (looked for in '" + t.root() +
                       "'; give the directory that holds it with -C DIR)\n");
  EXPECT_EQ(ListDir(t.root()), before);  // not even a log
}

TEST(HatchStart, UnopenableLogStopsBeforeAnythingElse) {
  BbsTree t;
  t.WriteConfig(BbsTree::BasicConfig());
  // A directory makes the open fail for every user, whereas missing write permission would not
  // stop a run as root.
  MakeDirs(t / "zovek.log");  // a directory cannot be appended to
  RunResult r = t.RunBin("zovekhatch", {"TOOL.ZIP", "UTILS"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "ERROR opening [w] 'Zovek.log': Is a directory\n");
}

TEST(HatchStart, OneArgumentIsIgnoredAndTheDialogueReadsStandardInput) {
  BbsTree t;
  t.WriteConfig(BbsTree::BasicConfig() +
                "AREA @ROOT@/files/utils Utils 12\n"
                "DESC Handy tools  \n"
                "2:240/5 PW\n");
  t.Put("files/utils/TOOL.ZIP", kToolContent);
  RunResult r = t.RunBin("zovekhatch", {"IGNORED.ZIP"}, "", "UTILS\nTOOL.ZIP\nPiped words\r");
  EXPECT_EQ(r.status, 0);
  // Tag and description as every program reads them: the tag upper-cased,
  // the description without the blanks around it.
  EXPECT_NE(r.out.find("Area: UTILS\nDesc: Handy tools\n"), std::string::npos) << r.out;
  auto tics = TicsByReceiver(t);
  ASSERT_EQ(tics.size(), 1u) << r.out;
  EXPECT_EQ(tics["2:240/5.0"][0], "Area UTILS");
  EXPECT_EQ(tics["2:240/5.0"][6], "Desc Piped words");
  EXPECT_EQ(CountOf(t.LogMessages(), "AUTOHATCH: hatching file IGNORED.ZIP in area "), 0);
}

TEST(HatchStart, EndOfInputInTheDialogueHatchesNothing) {
  // The input ends at each of the three questions in turn: at the area, at
  // the file, and in the description before its Enter.
  const char* inputs[] = {"NOSUCH\n", "UTILS\nNOFILE.ZIP\n", "UTILS\nTOOL.ZIP\n", "UTILS\nTOOL.ZIP\nhalf typed"};
  for (const char* input : inputs) {
    BbsTree t;
    t.WriteConfig(BbsTree::BasicConfig() + "AREA @ROOT@/files/utils UTILS 12\n2:240/5 PW\n");
    t.Put("files/utils/TOOL.ZIP", kToolContent);
    RunResult r = t.RunBin("zovekhatch", {}, "", input);
    EXPECT_EQ(r.status, 0) << input;
    EXPECT_EQ(r.out.find("Processing..."), std::string::npos) << input << r.out;
    EXPECT_TRUE(t.Names("out").empty()) << input;
    EXPECT_TRUE(t.Names("mail").empty()) << input;
    EXPECT_EQ(CountOf(t.LogMessages(), "ZovekHatch " + std::string(kVersionText) + " stopped"), 1) << input;
  }
}

}  // namespace
