// End-to-end runs of zovek that forward a received file: the outbound TIC
// files line by line, the file-attach messages for each node, and the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/bbs_tree.h"
#include "tests/support/stored_message.h"
#include "tests/support/tic_lines.h"
#include "tests/support/zovek_run.h"
#include "toolbox/notice.h"

namespace {

// The messages of a netmail directory in number order, by destination "net/node.point".
std::map<std::string, std::vector<StoredMessage>> ReadAttaches(const BbsTree& tree, const std::string& rel) {
  std::map<std::string, std::vector<StoredMessage>> byNode;
  for (const StoredMessage& m : StoredMessages(tree / rel)) {
    if (m.dest.empty()) continue;  // shorter than a header
    byNode[m.dest.substr(m.dest.find(':') + 1)].push_back(m);
  }
  return byNode;
}

// text against a mask in which '9' is a decimal digit, 'X' an upper-case hex
// digit, 'A' an upper-case and 'a' a lower-case letter; other bytes stand for themselves.
bool MatchesMask(const std::string& text, const std::string& mask) {
  if (text.size() != mask.size()) return false;
  for (size_t i = 0; i < mask.size(); ++i) {
    char c = text[i];
    bool ok = mask[i] == '9'   ? (c >= '0' && c <= '9')
              : mask[i] == 'X' ? ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))
              : mask[i] == 'A' ? (c >= 'A' && c <= 'Z')
              : mask[i] == 'a' ? (c >= 'a' && c <= 'z')
                               : c == mask[i];
    if (!ok) return false;
  }
  return true;
}

bool IsOutboundTicName(const std::string& name) { return MatchesMask(name, "ZVXXXXXX.TIC"); }

// "prefix" + an outbound TIC path in dir + "suffix"
bool IsLineAboutOutboundTic(const std::string& line, const std::string& prefix, const std::string& dir,
                            const std::string& suffix) {
  std::string head = prefix + dir + "/";
  return line.size() == head.size() + 12 + suffix.size() && line.rfind(head, 0) == 0 &&
         IsOutboundTicName(line.substr(head.size(), 12)) && line.substr(head.size() + 12) == suffix;
}

// The system's Path line: own address, seconds since 1970, date text, version.
bool IsOwnPathLine(const std::string& line) {
  for (const char* aka : {"Path 2:240/1.0 ", "Path 2:240/100.0 "}) {
    std::string head = aka;
    if (line.rfind(head, 0) != 0) continue;
    size_t at = head.size();
    size_t digits = at;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    return digits > at && MatchesMask(line.substr(digits), " 99 Aaa 99  99:99:99 Zovek " + std::string(kVersionText));
  }
  return false;
}

// The outbound TIC files still in out/ by the node the log says each was
// written for ("Forward from A to NODE (PATH)"): a To line naming us is not
// passed on, so the files themselves need not name their node.
std::map<std::string, std::string> OutboundTicsByNode(const BbsTree& tree) {
  std::map<std::string, std::string> byNode;
  const std::string dir = tree / "out/";
  for (const auto& line : tree.LogMessages()) {
    size_t to = line.find(" to ");
    size_t open = line.find(" (" + dir);
    if (line.rfind("Forward from ", 0) != 0 || to == std::string::npos || open == std::string::npos) continue;
    std::string name = line.substr(open + 2 + dir.size());
    name.pop_back();  // the closing parenthesis
    if (IsOutboundTicName(name) && FileExists(dir + name)) byNode[line.substr(to + 4, open - to - 4)] = name;
  }
  return byNode;
}

class ForwardRun : public ZovekRun {
 protected:
  // One standard TIC file and its file for FWDAREA, then the run.
  void ReceiveOneFile(int status = 0) {
    TicSpec spec;
    spec.area = "FWDAREA";
    tree.PutTicPair("in", "T1.TIC", spec);
    RunZovek(status);
  }
  // The same with line `index` of the TIC file made `line`; its spec.
  TicSpec ReceiveOneFileWith(size_t index, const std::string& line) {
    TicSpec spec;
    spec.area = "FWDAREA";
    auto lines = StandardTicLines(spec);
    lines[index] = line;
    tree.PutTic("in", "T1.TIC", lines);
    tree.Put("in/" + spec.file, spec.content);
    RunZovek();
    return spec;
  }
  // The same with the directory `closed` not writable for the run, whose
  // forward then fails.
  void ReceiveOneFileHeldOutOf(const std::string& closed) {
    TicSpec spec;
    spec.area = "FWDAREA";
    tree.PutTicPair("in", "T1.TIC", spec);
    RunZovekHeldOutOf(closed, 4);
    EXPECT_NE(result.out.find("TIC files processed: 1\nTIC files failed: 0\nForwards failed: 1\n"),
              std::string::npos)
        << result.out;
  }
};

TEST_F(ForwardRun, EveryNodeGetsItsTicFileAndMessagesByItsFlags) {
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "LINK 2:240/5 LINKPW\n"
                   "AREA @ROOT@/areas/fwd FWDAREA 7\n"
                   "AKA 2:240/100\n"
                   "  2:240/5 SECRET *\n"
                   "  2:240/6 PW6\n"
                   "  2:240/7 PW7 C\n"
                   "  2:240/8 PW8 H\n"
                   "  2:240/9 PW9 CH\n"
                   "  2:240/10 PW10 T\n"
                   "  2:240/11 PW11 &\n"
                   "  2:240/12.3 PW12 *CT\n");
  MakeDirs(tree / "areas/fwd");
  // The Seenby line names a receiver, which still gets the file.
  TicSpec spec = ReceiveOneFileWith(10, "Seenby 2:240/6");

  const std::string finalPath = At("areas/fwd/TEST.ZIP");
  EXPECT_EQ(ReadFile(finalPath), spec.content);
  EXPECT_EQ(tree.Names("in"), std::vector<std::string>{});

  auto tics = OutboundTicsByNode(tree);
  const std::vector<std::string> receivers = {"2:240/6.0", "2:240/7.0", "2:240/8.0",
                                              "2:240/9.0", "2:240/10.0", "2:240/12.3"};
  ASSERT_EQ(tics.size(), receivers.size()) << ::testing::PrintToString(tree.Names("out"));
  EXPECT_EQ(tree.Names("out").size(), receivers.size());  // one name per node, nothing else

  const std::map<std::string, std::string> passwords = {{"2:240/6.0", "PW6"},  {"2:240/7.0", "PW7"},
                                                        {"2:240/8.0", "PW8"},  {"2:240/9.0", "PW9"},
                                                        {"2:240/10.0", "PW10"}, {"2:240/12.3", "PW12"}};
  auto log = tree.LogMessages();
  for (const auto& node : receivers) {
    SCOPED_TRACE(node);
    ASSERT_TRUE(tics.count(node));
    std::string ticPath = At("out/" + tics[node]);
    ExpectTicLines(DosLines(ReadFile(ticPath)),
                   // The To line named us: it is not passed on.
                   {"Area FWDAREA", "Origin 2:240/99", "From 2:240/100.0", "File TEST.ZIP",
                    "Desc A test file", "Crc " + CrcHex(spec.content),
                    "Created by Zovek " + std::string(kVersionText) + " " + kCopyrightNotice,
                    "Path 2:240/99 800000000 Sat Jan 07 1995", "Path 2:240/5 800000100 Sat Jan 07 1995",
                    kOwnPathMark, "Seenby 2:240/6", "Seenby 2:240/5",
                    // every node of the area, the sender and the & node included
                    "Seenby 2:240/5.0", "Seenby 2:240/6.0", "Seenby 2:240/7.0", "Seenby 2:240/8.0",
                    "Seenby 2:240/9.0", "Seenby 2:240/10.0", "Seenby 2:240/11.0", "Seenby 2:240/12.3",
                    "Pw " + passwords.at(node)},
                   IsOwnPathLine);
    EXPECT_EQ(CountOf(log, "Forward from 2:240/100.0 to " + node + " (" + ticPath + ")"), 1);
  }

  auto attaches = ReadAttaches(tree, "mail");
  struct Want {
    const char* node;
    uint16_t attribute;
    bool withTic;
  };
  const Want wants[] = {{"240/6.0", 0x0191, true},  {"240/7.0", 0x0193, true},  {"240/8.0", 0x0391, true},
                        {"240/9.0", 0x0193, true},  {"240/10.0", 0x0191, false}, {"240/12.3", 0x0193, false}};
  EXPECT_EQ(attaches.size(), std::size(wants));
  for (const Want& want : wants) {
    SCOPED_TRACE(want.node);
    const auto& got = attaches[want.node];
    ASSERT_EQ(got.size(), want.withTic ? 2u : 1u);
    EXPECT_EQ(got[0].subject, finalPath);
    EXPECT_EQ(got[0].flags, "DIR");
    EXPECT_EQ(got[0].attribute, want.attribute);
    if (want.withTic) {
      EXPECT_EQ(got[1].subject, At("out/" + tics["2:" + std::string(want.node)]));
      EXPECT_EQ(got[1].flags, "DIR KFS");
      EXPECT_EQ(got[1].attribute, want.attribute);
    }
  }
  // The sender is skipped with a trace line that reaches only the screen;
  // the log tells each node passed over once, with its reason, and nothing more of it.
  EXPECT_EQ(CountOf(OutputLines(result.out), "DEBUG: Linked node 2:240/5.0 has already seen this file"), 1)
      << result.out;
  const std::string passedOver[] = {"Not forwarded to 2:240/5.0: the sender", "Not forwarded to 2:240/11.0: flagged &"};
  for (const auto& line : passedOver) EXPECT_EQ(CountOf(log, line), 1) << line;
  for (const auto& line : log) {
    if (line == passedOver[0] || line == passedOver[1]) continue;
    EXPECT_EQ(line.find("2:240/11.0"), std::string::npos) << line;
    EXPECT_EQ(line.find("to 2:240/5.0"), std::string::npos) << line;
  }
}

// A sender that writes its address fully qualified is the link it names: its
// password is checked, it is not sent the file back, the others are.
TEST_F(ForwardRun, AFullyQualifiedFromIsTheLinkItNames) {
  tree.WriteConfig(BbsTree::BasicConfig() + "AREA @ROOT@/areas/fwd FWDAREA 7\n  2:240/5 SECRET *\n  2:240/6 PW6\n");
  MakeDirs(tree / "areas/fwd");
  TicSpec spec;
  spec.area = "FWDAREA";
  spec.from = "fidonet#2:240/5.0";
  tree.PutTicPair("in", "T1.TIC", spec);
  RunZovek();
  EXPECT_EQ(ReadFile(At("areas/fwd/TEST.ZIP")), spec.content);
  auto tics = OutboundTicsByNode(tree);
  EXPECT_EQ(tics.size(), 1u) << ReadFile(At("zovek.log"));
  EXPECT_EQ(tics.count("2:240/6.0"), 1u);
}

// Copy and passthrough areas forward the copy in the outbound directory.
TEST_F(ForwardRun, OutboundCopiesAreTheAttachedFiles) {
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "AREA @ROOT@/areas/copy COPYAREA 12C\n  2:240/5 SECRET *\n  2:240/6 PW6\n"
                   "AREA C:\\NOT\\USED PASSAREA P\n  2:240/5 SECRET *\n  2:240/6 PW6\n");
  MakeDirs(tree / "areas/copy");
  TicSpec copy;
  copy.area = "COPYAREA";
  copy.file = "C.ZIP";
  TicSpec pass;
  pass.area = "PASSAREA";
  pass.file = "P.ZIP";
  tree.PutTicPair("in", "T1.TIC", copy);
  tree.PutTicPair("in", "T2.TIC", pass);
  RunZovek();
  std::vector<std::string> subjects;
  auto attaches = ReadAttaches(tree, "mail");
  for (const auto& attach : attaches["240/6.0"]) {
    if (attach.flags == "DIR") subjects.push_back(attach.subject);
  }
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{At("out/C.ZIP"), At("out/P.ZIP")}));
}

// An outbound TIC file holds the node's password: others get no rights to it.
TEST_F(ForwardRun, OutboundTicFilesAreClosedToOthers) {
  tree.WriteConfig(BbsTree::BasicConfig() + "AREA @ROOT@/areas/fwd FWDAREA 7\n  2:240/5 SECRET *\n  2:240/6 PW6\n");
  MakeDirs(tree / "areas/fwd");
  mode_t mask = umask(0);
  umask(mask);
  ReceiveOneFile();
  std::vector<std::string> names = tree.Names("out");
  ASSERT_EQ(names.size(), 1u) << ReadFile(At("zovek.log"));
  struct stat st;
  ASSERT_EQ(stat(At("out/" + names[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u & ~mask);
}

// The To line of a received TIC file: one naming any of our addresses (the
// main one, an area's AKA, a link's AKA) is not passed on; one naming a node
// of the area sends the file to that node alone; one naming another system
// is refused, the TIC file kept as .BIC with its file in the inbound.
struct ToCase {
  const char* name;
  const char* to;                       // the received To line
  std::map<std::string, bool> toLines;  // receiving node -> its TIC file has "To <node>"
  const char* refused = "";             // when no node gets it: the address the refusal names
};
void PrintTo(const ToCase& c, std::ostream* os) { *os << c.name; }

class ToTable : public ForwardRun, public ::testing::WithParamInterface<ToCase> {};

TEST_P(ToTable, ToLineDecidesWhoGetsTheFile) {
  const ToCase& c = GetParam();
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "LINK 21:1/5 PW21\nAKA 21:1/100\n"
                   "AREA @ROOT@/areas/fwd FWDAREA 7\nAKA 2:240/100\n"
                   "  2:240/5 SECRET *\n  2:240/6 PW6\n  2:240/7 PW7\n  21:1/5 PW21\n");
  MakeDirs(tree / "areas/fwd");
  ReceiveOneFileWith(3, c.to);

  std::string log = ReadFile(At("zovek.log"));
  auto tics = OutboundTicsByNode(tree);
  EXPECT_EQ(tics.size(), c.toLines.size()) << log;
  for (const auto& [node, hasTo] : c.toLines) {
    SCOPED_TRACE(node);
    ASSERT_TRUE(tics.count(node)) << log;
    auto sent = DosLines(ReadFile(At("out/" + tics[node])));
    std::vector<std::string> toLines;
    for (const auto& line : sent) {
      if (line.rfind("To ", 0) == 0) toLines.push_back(line);
    }
    EXPECT_EQ(toLines, hasTo ? std::vector<std::string>{"To " + node} : std::vector<std::string>{});
  }
  if (c.toLines.empty()) {
    EXPECT_EQ(tree.Names("in"), (std::vector<std::string>{"T1.BIC", "TEST.ZIP"}));
    EXPECT_TRUE(InOrder(tree.LogMessages(),
                        {std::string("ERROR: TIC file is for ") + c.refused +
                             ", neither this system nor a node of area FWDAREA",
                         "-> Renaming to '" + At("in/T1.BIC") + "'"}))
        << log;
    EXPECT_EQ(tree.Names("areas/fwd"), std::vector<std::string>{});
  } else {
    EXPECT_EQ(tree.Names("areas/fwd"), std::vector<std::string>{"TEST.ZIP"});
  }
}

const std::map<std::string, bool> kEveryReceiverWithoutTo = {
    {"2:240/6.0", false}, {"2:240/7.0", false}, {"21:1/5.0", false}};

INSTANTIATE_TEST_SUITE_P(
    Lines, ToTable,
    ::testing::Values(ToCase{"NamesTheMainAddress", "To Somebody, 2:240/1", kEveryReceiverWithoutTo},
                      ToCase{"NamesTheAreasAka", "TO 2:240/100.0", kEveryReceiverWithoutTo},
                      ToCase{"NamesALinksAka", "To Hub,21:1/100@othernet", kEveryReceiverWithoutTo},
                      ToCase{"NamesANodeOfTheArea", "To Joe Sysop, 2:240/7", {{"2:240/7.0", true}}},
                      ToCase{"NamesANodeWithItsDomain", "To Joe Sysop, 2:240/7@fidonet", {{"2:240/7.0", true}}},
                      ToCase{"NamesAnotherSystem", "To 2:240/9", {}, "2:240/9.0"},
                      // A point is a system of its own, neither its boss node nor us.
                      ToCase{"NamesAPointOfANode", "To 2:240/7.1", {}, "2:240/7.1"},
                      ToCase{"NamesAPointOfOurs", "To 2:240/1.3@fidonet", {}, "2:240/1.3"},
                      // Names no address: no destination to check, every node gets the file.
                      ToCase{"NamesNoAddress", "To Somebody",
                             {{"2:240/6.0", true}, {"2:240/7.0", true}, {"21:1/5.0", true}}}),
    [](const ::testing::TestParamInfo<ToCase>& info) { return std::string(info.param.name); });

// A hub between two networks: the othernet link 21:1/5 knows us by the AKA
// under its LINK, and gets it in the From line, our Path line, a Seenby line
// beside the area's and as the origin of its attaches; the FidoNet nodes
// keep the area's AKA.
TEST_F(ForwardRun, ALinksOwnAddressIsTheOneItGetsFilesFrom) {
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "LINK 21:1/5 PW21\nAKA 21:1/100\n"
                   "AREA @ROOT@/areas/fwd FWDAREA 7\nAKA 2:240/100\n"
                   "  2:240/5 SECRET *\n  2:240/6 PW6\n  21:1/5 PW21\n");
  MakeDirs(tree / "areas/fwd");
  ReceiveOneFile();

  auto tics = OutboundTicsByNode(tree);
  ASSERT_EQ(tics.size(), 2u) << ReadFile(At("zovek.log"));
  const std::vector<std::string> areaSeenby = {"Seenby 2:240/5.0", "Seenby 2:240/6.0", "Seenby 21:1/5.0"};
  struct Want {
    std::string node, aka;
    std::vector<std::string> seenby;
  };
  std::vector<std::string> withOwn = areaSeenby;
  withOwn.push_back("Seenby 21:1/100.0");
  const Want wants[] = {{"2:240/6.0", "2:240/100.0", areaSeenby}, {"21:1/5.0", "21:1/100.0", withOwn}};
  auto attaches = ReadAttaches(tree, "mail");
  for (const Want& want : wants) {
    SCOPED_TRACE(want.node);
    auto lines = DosLines(ReadFile(At("out/" + tics[want.node])));
    EXPECT_EQ(CountOf(lines, "From " + want.aka), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind("Path " + want.aka + " ", 0) == 0; }),
              1);
    std::vector<std::string> seenby;
    for (const auto& line : lines) {
      if (line.rfind("Seenby ", 0) == 0 && line != "Seenby 2:240/99" && line != "Seenby 2:240/5") {
        seenby.push_back(line);
      }
    }
    EXPECT_EQ(seenby, want.seenby);
    EXPECT_EQ(CountOf(tree.LogMessages(),
                      "Forward from " + want.aka + " to " + want.node + " (" + At("out/" + tics[want.node]) + ")"),
              1);
    const auto& sent = attaches[want.node.substr(want.node.find(':') + 1)];
    ASSERT_EQ(sent.size(), 2u);
    for (const StoredMessage& m : sent) EXPECT_EQ(m.orig, want.aka) << m.subject;
  }
}

const char* kOneReceiver = "AREA @ROOT@/areas/fwd FWDAREA 7\n  2:240/5 SECRET *\n  2:240/6 PW6\n";

// A failed forward leaves no outbound TIC file and does not fail the TIC file.
void ExpectTicStillDone(const BbsTree& tree) {
  EXPECT_EQ(tree.Names("in"), std::vector<std::string>{});
  EXPECT_EQ(tree.Names("areas/fwd"), std::vector<std::string>{"TEST.ZIP"});
  EXPECT_EQ(ReadFile(tree / "wildcat/files.bbs"), "TEST.ZIP     A test file\r\n");
}

TEST_F(ForwardRun, MessageForTheFileFailsAndTheOutboundTicIsDeleted) {
  tree.WriteConfig(BbsTree::BasicConfig() + kOneReceiver);
  MakeDirs(tree / "areas/fwd");
  ReceiveOneFileHeldOutOf("mail");
  EXPECT_EQ(CountOf(tree.LogMessages(), "ERROR: Forward failed - cannot send file '" + At("areas/fwd/TEST.ZIP") + "'"),
            1)
      << ReadFile(At("zovek.log"));
  EXPECT_TRUE(tree.Names("out").empty());
  ExpectTicStillDone(tree);
}

TEST_F(ForwardRun, OutboundTicThatCannotBeCreatedSendsNothing) {
  tree.WriteConfig(BbsTree::BasicConfig() + kOneReceiver);
  MakeDirs(tree / "areas/fwd");
  ReceiveOneFileHeldOutOf("out");
  auto log = tree.LogMessages();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [&](const std::string& l) {
                            return IsLineAboutOutboundTic(l, "ERROR: Forward failed - cannot open [w] '", At("out"),
                                                          "': Permission denied");
                          }),
            1)
      << ReadFile(At("zovek.log"));
  EXPECT_TRUE(tree.Names("mail").empty());
  ExpectTicStillDone(tree);
}

TEST_F(ForwardRun, MessageForTheTicFileFailsTheFilesMessageStays) {
  // An outbound path too long for the 72-byte subject: the attach of the TIC
  // file fails while the file's own attach fits.
  const std::string outDir = "out-" + std::string(50, 'o');
  tree.WriteConfig(BbsTree::BasicConfig() + "OUTFILES @ROOT@/" + outDir + "\n" + kOneReceiver);
  MakeDirs(tree / "areas/fwd");
  MakeDirs(tree / outDir);
  if (At("areas/fwd/TEST.ZIP").size() > 71) GTEST_SKIP() << "temporary directory too long";
  ReceiveOneFile(4);
  auto log = tree.LogMessages();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [&](const std::string& l) {
                            return IsLineAboutOutboundTic(l, "ERROR: Forward failed - cannot send file '", At(outDir),
                                                          "'");
                          }),
            1)
      << ReadFile(At("zovek.log"));
  EXPECT_TRUE(tree.Names(outDir).empty());
  auto attaches = ReadAttaches(tree, "mail");
  ASSERT_EQ(attaches["240/6.0"].size(), 1u);
  EXPECT_EQ(attaches["240/6.0"][0].flags, "DIR");
  ExpectTicStillDone(tree);
}

// A forward that failed waits in the journal and is made by a later run once
// its cause is gone: the node gets the file and its TIC file once, no more.
// A run stops before its work when a directory is missing, so the failures
// that come during a forward are made by the fault hook (the first change
// that, failing, gives the ERROR line), or by a path that fits no subject.
struct RetryCase {
  const char* name;
  std::string outfiles;  // "" for out/
  const char* failure;   // the ERROR line's start, "@ROOT@" for the root; none: no fault
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class RetryTable : public ::testing::TestWithParam<RetryCase> {
 protected:
  std::unique_ptr<BbsTree> tree;
  std::string path;

  std::string At(const std::string& rel) const { return *tree / rel; }
  RunResult Run(const char* failAt) const {
    RunSpec spec;
    spec.program = "zovek";
    spec.cwd = tree->root();
    spec.env["PATH"] = path;
    spec.env["WCNODEID"] = "\x01unset";
    if (failAt) spec.env["ZOVEK_FAIL_AT"] = failAt;
    return ::Run(spec);
  }
  void Prepare(const std::string& outfiles) {
    tree = std::make_unique<BbsTree>();
    path = tree->InstallWcfile();
    std::string config = BbsTree::BasicConfig() + kOneReceiver;
    if (!outfiles.empty()) config.replace(config.find("OUTFILES @ROOT@/out"), 19, "OUTFILES " + outfiles);
    tree->WriteConfig(config);
    MakeDirs(*tree / "areas/fwd");
    MakeDirs(*tree / "out-" + std::string(50, 'o'));
    TicSpec spec;
    spec.area = "FWDAREA";
    tree->PutTicPair("in", "T1.TIC", spec);
  }
  bool Logged(const std::string& start) const {
    for (const std::string& line : tree->LogMessages()) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
};

TEST_P(RetryTable, FailedForwardIsJournaledAndDeliveredOnceByALaterRun) {
  const RetryCase& c = GetParam();
  RunResult broken;
  for (int k = 1; k < 400; ++k) {
    Prepare(c.outfiles);
    if (At("areas/fwd/TEST.ZIP").size() > 71) GTEST_SKIP() << "temporary directory too long";
    std::string at = std::to_string(k);
    broken = Run(c.failure ? at.c_str() : nullptr);
    if (!c.failure) break;
    std::string failure = c.failure;
    if (size_t root = failure.find("@ROOT@"); root != std::string::npos) failure.replace(root, 6, tree->root());
    if (Logged(failure)) break;
    ASSERT_LT(k, 399) << "no change gives " << failure;
  }
  EXPECT_NE(broken.out.find("Forwards waiting: 1"), std::string::npos) << broken.out;
  ASSERT_EQ(tree->Names("zovek.jnl").size(), 1u) << ReadFile(At("zovek.log"));
  EXPECT_EQ(tree->Names("in"), std::vector<std::string>{});
  EXPECT_EQ(tree->Names("areas/fwd"), std::vector<std::string>{"TEST.ZIP"});
  // Every local user may read the journal: it keeps the received Pw line
  // without the sender's password, and the forward writes the node's own.
  std::string journal = ReadFile(At("zovek.jnl/" + tree->Names("zovek.jnl")[0]));
  EXPECT_EQ(journal.find("SECRET"), std::string::npos) << journal;
  EXPECT_NE(journal.find("\r\nLine Pw\r\n"), std::string::npos) << journal;

  if (!c.failure) {
    // Not mended yet: tried again, still waiting.
    ASSERT_EQ(Run(nullptr).status, 4);
    EXPECT_EQ(CountOf(tree->LogMessages(), "Retrying forward of 'TEST.ZIP' to 2:240/6.0"), 1);
    EXPECT_EQ(tree->Names("zovek.jnl").size(), 1u);
    tree->WriteConfig(BbsTree::BasicConfig() + kOneReceiver);
  }
  ASSERT_EQ(Run(nullptr).status, 0) << ReadFile(At("zovek.log"));
  ASSERT_EQ(Run(nullptr).status, 0);  // nothing left to do
  EXPECT_EQ(CountOf(tree->LogMessages(), "Forward of 'TEST.ZIP' to 2:240/6.0 done on retry"), 1)
      << ReadFile(At("zovek.log"));
  EXPECT_EQ(tree->Names("zovek.jnl"), std::vector<std::string>{});
  auto attaches = ReadAttaches(*tree, "mail");
  ASSERT_EQ(attaches["240/6.0"].size(), 2u) << ReadFile(At("zovek.log"));
  EXPECT_EQ(attaches["240/6.0"][0].subject, At("areas/fwd/TEST.ZIP"));
  EXPECT_EQ(attaches["240/6.0"][0].flags, "DIR");
  EXPECT_EQ(attaches["240/6.0"][1].flags, "DIR KFS");
  EXPECT_EQ(attaches.size(), 1u);  // the sender gets nothing
  std::map<std::string, std::string> tics = OutboundTicsByNode(*tree);
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_EQ(attaches["240/6.0"][1].subject, At("out/" + tics["2:240/6.0"]));
  EXPECT_NE(ReadFile(At("out/" + tics["2:240/6.0"])).find("File TEST.ZIP\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(At("out/" + tics["2:240/6.0"])).find("\r\nPw PW6\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RetryTable,
    ::testing::Values(
        RetryCase{"OutboundTicNotWritten", "", "ERROR: Forward failed - cannot open [w] '@ROOT@/out/"},
        RetryCase{"FileAttachNotWritten", "", "ERROR: Forward failed - cannot send file '@ROOT@/areas/fwd/"},
        // The file is attached already: only the TIC file's attach is made later.
        RetryCase{"TicAttachNotWritten", "", "ERROR: Forward failed - cannot send file '@ROOT@/out/"},
        // The TIC file's path does not fit a subject until OUTFILES is mended.
        RetryCase{"SubjectTooLong", "@ROOT@/out-" + std::string(50, 'o'), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A forward that can never be made (its file's path fits no subject) is
// dropped at once with an ERROR line, never retried; another file to the
// same node, whose forward failed once, is made by the next run all the same.
TEST_F(ForwardRun, AForwardThatCanNeverBeMadeIsDroppedAndHoldsBackNoOther) {
  tree.WriteConfig(BbsTree::BasicConfig() + kOneReceiver);
  MakeDirs(tree / "areas/fwd");
  std::string dir = At("areas/fwd/");
  if (dir.size() + 12 > 71) GTEST_SKIP() << "temporary directory too long";
  const std::string longName = std::string(72 - dir.size(), 'L') + ".ZIP";
  for (const std::string& name : {longName, std::string("TWO.ZIP")}) {
    TicSpec spec;
    spec.area = "FWDAREA";
    spec.file = name;
    tree.PutTicPair("in", name.substr(0, 1) + ".TIC", spec);
  }
  RunZovekHeldOutOf("mail", 4);
  const std::string dropped = "ERROR: Forward of '" + longName +
                              "' to 2:240/6.0 dropped, it can never be made: file path too long for a file "
                              "attach '" + dir + longName + "'";
  EXPECT_EQ(CountOf(tree.LogMessages(), dropped), 1) << ReadFile(At("zovek.log"));
  EXPECT_NE(result.out.find("Forwards waiting: 1\n"), std::string::npos) << result.out;
  EXPECT_EQ(tree.Names("out"), std::vector<std::string>{});  // no outbound TIC file for it

  RunZovek();
  auto log = tree.LogMessages();
  EXPECT_EQ(CountOf(log, "Forward of 'TWO.ZIP' to 2:240/6.0 done on retry"), 1) << ReadFile(At("zovek.log"));
  EXPECT_EQ(CountOf(log, dropped), 1);  // the first run's line only
  EXPECT_EQ(CountOf(log, "Retrying forward of '" + longName + "' to 2:240/6.0"), 0);
  EXPECT_EQ(tree.Names("zovek.jnl"), std::vector<std::string>{});
  auto attaches = ReadAttaches(tree, "mail");
  ASSERT_EQ(attaches["240/6.0"].size(), 2u);
  EXPECT_EQ(attaches["240/6.0"][0].subject, dir + "TWO.ZIP");
}

// Waiting forwards to a busy node are each tried, and cost the run one wait
// for its flag together; the next run makes them all.
TEST_F(ForwardRun, WaitingForwardsToABusyNodeCostOneWait) {
  tree.WriteConfig(BbsTree::BasicConfig() + "BSO @ROOT@/bso\n" + kOneReceiver);
  MakeDirs(tree / "areas/fwd");
  MakeDirs(tree / "bso");
  for (const char* name : {"ONE", "TWO"}) {
    TicSpec spec;
    spec.area = "FWDAREA";
    spec.file = std::string(name) + ".ZIP";
    tree.PutTicPair("in", std::string(name) + ".TIC", spec);
  }
  RunZovekHeldOutOf("out", 4);  // no outbound TIC file: both forwards wait
  ASSERT_NE(result.out.find("Forwards waiting: 2"), std::string::npos) << result.out;

  tree.Put("bso/00f00006.bsy", "");  // the mailer at work on the node
  RunResult again = tree.RunBin("zovek", {}, path);
  EXPECT_EQ(again.status, 4);
  auto log = tree.LogMessages();
  EXPECT_EQ(CountOf(log, "Retrying forward of 'ONE.ZIP' to 2:240/6.0") +
                CountOf(log, "Retrying forward of 'TWO.ZIP' to 2:240/6.0"),
            2)
      << ReadFile(At("zovek.log"));
  const std::string flag = At("bso/00f00006.bsy");
  EXPECT_EQ(CountOf(log, "ERROR node busy - '" + flag + "' still held after 10 seconds"), 1);
  EXPECT_EQ(CountOf(log, "ERROR node busy - '" + flag + "' still held, not waited for again in this run"), 1);
  EXPECT_NE(again.out.find("Forwards waiting: 2"), std::string::npos) << again.out;

  std::remove(flag.c_str());
  RunZovek();
  EXPECT_EQ(tree.Names("zovek.jnl"), std::vector<std::string>{});
  std::string flow = ReadFile(At("bso/00f00006.dlo"));
  EXPECT_EQ(std::count(flow.begin(), flow.end(), '\n'), 2 + 2) << flow;  // each file and its TIC file
}

// A waiting forward that can no longer be made is dropped with its reason,
// and its entry leaves the journal.
struct DropCase {
  const char* name;
  void (*cause)(const BbsTree& tree);
  std::string line;  // @ROOT@ for the root
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class DropTable : public ForwardRun, public ::testing::WithParamInterface<DropCase> {};

// The outbound TIC file's path fits no subject: the forward waits.
std::string LongOutfiles(const std::string& areas) {
  std::string config = BbsTree::BasicConfig() + areas;
  return config.replace(config.find("OUTFILES @ROOT@/out"), 19, "OUTFILES @ROOT@/out-" + std::string(50, 'o'));
}

TEST_P(DropTable, WaitingForwardIsDroppedWithALogLine) {
  tree.WriteConfig(LongOutfiles(kOneReceiver));
  MakeDirs(tree / "areas/fwd");
  MakeDirs(tree / "out-" + std::string(50, 'o'));
  if (At("areas/fwd/TEST.ZIP").size() > 71) GTEST_SKIP() << "temporary directory too long";
  TicSpec spec;
  spec.area = "FWDAREA";
  tree.PutTicPair("in", "T1.TIC", spec);
  EXPECT_EQ(tree.RunBin("zovek", {}, path).status, 4);
  ASSERT_EQ(tree.Names("zovek.jnl").size(), 1u) << ReadFile(At("zovek.log"));
  GetParam().cause(tree);
  RunZovek();
  auto log = tree.LogMessages();
  std::string line = GetParam().line;
  if (size_t at = line.find("@ROOT@"); at != std::string::npos) line.replace(at, 6, tree.root());
  EXPECT_EQ(CountOf(log, line), 1) << ReadFile(At("zovek.log"));
  EXPECT_EQ(CountOf(log, "Retrying forward of 'TEST.ZIP' to 2:240/6.0"), 0);
  EXPECT_EQ(tree.Names("zovek.jnl"), std::vector<std::string>{});
  EXPECT_EQ(result.out.find("Forwards waiting"), std::string::npos) << result.out;
  EXPECT_TRUE(tree.Names("out").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, DropTable,
    ::testing::Values(
        DropCase{"NodeNoLongerLinked",
                 [](const BbsTree& t) {
                   t.WriteConfig(LongOutfiles("AREA @ROOT@/areas/fwd FWDAREA 7\n  2:240/5 SECRET *\n"));
                 },
                 "Forward of 'TEST.ZIP' to 2:240/6.0 dropped: no longer linked to area FWDAREA"},
        DropCase{"NodeNowGetsNoFiles",
                 [](const BbsTree& t) {
                   t.WriteConfig(
                       LongOutfiles("AREA @ROOT@/areas/fwd FWDAREA 7\n  2:240/5 SECRET *\n  2:240/6 PW6 &\n"));
                 },
                 "Forward of 'TEST.ZIP' to 2:240/6.0 dropped: no longer linked to area FWDAREA"},
        DropCase{"FileGone", [](const BbsTree& t) { std::remove((t / "areas/fwd/TEST.ZIP").c_str()); },
                 "Forward of 'TEST.ZIP' dropped: the file is gone from '@ROOT@/areas/fwd/TEST.ZIP'"},
        DropCase{"OlderThanRetryDays",
                 [](const BbsTree& t) {
                   std::string entry = t / ("zovek.jnl/" + t.Names("zovek.jnl")[0]);
                   std::string text = ReadFile(entry);
                   size_t at = text.find("Created ") + 8;
                   text.replace(at, text.find('\r', at) - at, std::to_string(time(nullptr) - 8 * 86400));
                   WriteFile(entry, text);
                 },
                 "Forward of 'TEST.ZIP' dropped: waiting longer than 7 days"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A passthrough TIC file that names two files: the file placed (the last File
// value) is the one the outbound TIC file names alone, and the cleanup that
// runs next keeps it for the mailer.
TEST_F(ForwardRun, TwoFileLinesSendOneFileThatTheCleanupKeeps) {
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "AREA C:\\NOT\\USED PASSAREA P\n  2:240/5 SECRET *\n  2:240/6 PW6\n");
  TicSpec spec;
  spec.area = "PASSAREA";
  spec.file = "SECOND.ZIP";
  std::vector<std::string> lines = StandardTicLines(spec);
  lines.insert(lines.begin() + 1, "File FIRST.ZIP");
  tree.PutTic("in", "T1.TIC", lines);
  tree.Put("in/SECOND.ZIP", spec.content);
  tree.Put("in/FIRST.ZIP", "another file");
  RunZovek();
  ASSERT_TRUE(FileExists(At("out/SECOND.ZIP"))) << ReadFile(At("zovek.log"));
  std::vector<std::string> tics;
  for (const std::string& name : tree.Names("out")) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".TIC") tics.push_back(name);
  }
  ASSERT_EQ(tics.size(), 1u);
  std::vector<std::string> fileLines;
  for (const std::string& line : DosLines(ReadFile(At("out/" + tics[0])))) {
    if (line.rfind("File ", 0) == 0) fileLines.push_back(line);
  }
  EXPECT_EQ(fileLines, (std::vector<std::string>{"File SECOND.ZIP"}));

  tree.RunBin("zovekclean");
  EXPECT_TRUE(FileExists(At("out/SECOND.ZIP")));
  EXPECT_TRUE(FileExists(At("out/" + tics[0])));
}

namespace {

// Message ids stay unique across runs and programs: two runs of 40 files a
// moment apart, each writing four attaches per file (more than a message per
// second ahead of the clock), and a zovekhatch between them.
TEST_F(ForwardRun, MessageIdsOfBackToBackRunsAndAHatchAreAllDistinct) {
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "AREA @ROOT@/areas/fwd FWDAREA 7\n  2:240/5 SECRET *\n  2:240/6 PW6\n  2:240/7 PW7\n");
  MakeDirs(tree / "areas/fwd");
  auto receive = [&](int first) {
    for (int i = first; i < first + 40; i++) {
      TicSpec spec;
      spec.area = "FWDAREA";
      spec.file = "F" + std::to_string(i) + ".ZIP";
      spec.content = "file " + std::to_string(i) + "\n";
      tree.PutTicPair("in", "T" + std::to_string(i) + ".TIC", spec);
    }
    RunZovek();
  };
  receive(0);
  ASSERT_EQ(tree.RunBin("zovekhatch", {"F0.ZIP", "FWDAREA"}).status, 0);
  receive(40);
  std::vector<std::string> ids;
  for (const StoredMessage& m : StoredMessages(tree / "mail")) {
    size_t at = m.text.find("\x01MSGID: ");
    ASSERT_NE(at, std::string::npos) << m.subject;
    ids.push_back(m.text.substr(at, m.text.find('\r', at) - at));
  }
  // 80 files to two nodes and one to three, each a file and a TIC attach.
  ASSERT_EQ(ids.size(), 80u * 2 * 2 + 3 * 2);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a MSGID repeats";
}

}  // namespace
