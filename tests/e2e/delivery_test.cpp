// End-to-end runs with a BinkleyTerm-style outbound: zovek and zovekhatch put
// their attaches into flow files, and Debian's mailer delivers a forwarded
// file over the loopback address to a second mailer for every node.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/outside_programs.h"
#include "tests/support/bbs_tree.h"
#include "tests/support/testsupport.h"

namespace {

constexpr const char* kMailer = "/usr/sbin/binkd";
// Bounds of the waits on the mailers; a delivery over the loopback takes a second or two.
constexpr int kListenSeconds = 15;
constexpr int kCallSeconds = 90;

std::string MailerConfig(const std::string& dir, const std::string& outbound, int zone,
                         const std::string& address, const std::string& extra) {
  MakeDirs(dir + "/in");
  MakeDirs(dir + "/insecure");
  MakeDirs(dir + "/tmp");
  return "domain fidonet " + outbound + " " + std::to_string(zone) + "\n" +
         "address " + address + "@fidonet\n"
         "sysname \"Test " + address + "\"\n"
         "sysop \"Test Sysop\"\n"
         "location \"Loopback\"\n"
         "nodeinfo 115200,TCP,BINKP\n"
         "log " + dir + "/binkd.log\n"
         "inbound " + dir + "/in\n"
         "inbound-nonsecure " + dir + "/insecure\n"
         "temp-inbound " + dir + "/tmp\n" + extra;
}

struct Receiver {
  const char* address;   // as zovek.cfg and the mailer write it
  const char* password;
  const char* flags;     // the node's letters in zovek.cfg
  int zone;
  std::string dir;
  int port = -1;
};

// The names in dir that match pattern.
std::vector<std::string> Matching(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> found;
  for (const auto& name : ListDir(dir))
    if (std::regex_match(name, std::regex(pattern))) found.push_back(name);
  return found;
}

// The lines of a flow file (each ends in LF).
std::vector<std::string> FlowLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = ReadFile(path);
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

class DeliveryTest : public ::testing::Test {
 protected:
  BbsTree tree;
  std::vector<Receiver> receivers = {
      {"2:240/6", "PW6", "", 2, "", -1},    // normal: a direct flow file
      {"2:240/7.1", "PW7", "C", 2, "", -1},  // a point, crash
      {"3:100/1", "PW3", "H", 3, "", -1},    // another zone, hold: sent when polled
  };
  // The receivers' mailers, stopped before the tree goes.
  std::vector<std::unique_ptr<BackgroundProgram>> servers;

  // Starts a mailer for every receiver and waits until each listens; the
  // caller's node lines for them, each with its obox when oboxes names one.
  std::string StartReceivers(const std::map<std::string, std::string>& oboxes = {}) {
    std::string callerNodes;
    for (auto& r : receivers) {
      r.dir = tree / ("mailer/" + std::string(r.address).substr(2).replace(3, 1, "-"));
      r.port = FreeLoopbackPort();
      EXPECT_GT(r.port, 0);
      WriteFile(r.dir + "/binkd.cfg",
                MailerConfig(r.dir, r.dir + "/outbound", r.zone, r.address,
                             "iport " + std::to_string(r.port) + "\nbindaddr 127.0.0.1\n"
                             "node 2:240/1@fidonet - " + r.password + "\n"));
      auto obox = oboxes.find(r.address);
      callerNodes += std::string("node ") + r.address + "@fidonet 127.0.0.1:" + std::to_string(r.port) + " " +
                     r.password + (obox != oboxes.end() ? " - " + obox->second : "") + "\n";
      servers.push_back(std::make_unique<BackgroundProgram>(kMailer, std::vector<std::string>{"-s", "binkd.cfg"},
                                                            r.dir, r.dir + "/server.out"));
      EXPECT_GT(servers.back()->pid, 0);
    }
    for (const auto& r : receivers) {
      EXPECT_TRUE(WaitForListener(r.port, kListenSeconds)) << r.address << ": " << ReadFile(r.dir + "/server.out");
    }
    return callerNodes;
  }

  // Every receiver got the file and one TIC file of its own, with its
  // password; mailerLog (the receiver's own when "") is shown when the file
  // is not there.
  void ExpectEveryReceiverGot(const TicSpec& spec, const std::string& mailerLog) {
    for (const auto& r : receivers) {
      SCOPED_TRACE(r.address);
      std::string in = r.dir + "/in";
      EXPECT_EQ(ReadFile(in + "/TEST.ZIP"), spec.content)
          << ReadFile(mailerLog.empty() ? r.dir + "/binkd.log" : mailerLog);
      auto got = Matching(in, "ZV[0-9A-F]{6}\\.TIC");
      ASSERT_EQ(got.size(), 1u) << ::testing::PrintToString(ListDir(in));
      std::vector<std::string> lines = DosLines(ReadFile(in + "/" + got[0]));
      EXPECT_TRUE(InOrder(lines, {"Area PASSAREA", "File TEST.ZIP", "Pw " + std::string(r.password)}))
          << ::testing::PrintToString(lines);
    }
  }
};

TEST_F(DeliveryTest, MailerDeliversTheForwardedFileAndTicToEveryNode) {
  if (access(kMailer, X_OK) != 0) GTEST_SKIP() << "binkd is not installed";

  std::string area = "AREA C:\\NOT\\USED PASSAREA P\n  2:240/5 SECRET *\n";
  for (const auto& r : receivers) area += std::string("  ") + r.address + " " + r.password + " " + r.flags + "\n";
  tree.WriteConfig(BbsTree::BasicConfig() + "BSO @ROOT@/bso\nLINK 2:240/5 LINKPW\n" + area);
  MakeDirs(tree / "bso");  // the mailer's outbound, made by its sysop
  TicSpec spec;
  spec.area = "PASSAREA";
  tree.PutTicPair("in", "T1.TIC", spec);
  RunResult run = tree.RunBin("zovek", {}, tree.InstallWcfile());
  ASSERT_EQ(run.status, 0) << run.out;

  // What zovek left for the mailer: flow files only, no message.
  EXPECT_EQ(tree.Names("mail"), std::vector<std::string>{});
  const std::string file = tree / "out/TEST.ZIP";
  auto tics = Matching(tree / "out", "ZV[0-9A-F]{6}\\.TIC");
  ASSERT_EQ(tics.size(), 3u) << run.out;
  const std::string flows[] = {"bso/00f00006.dlo", "bso/00f00007.pnt/00000001.clo", "bso.003/00640001.hlo"};
  for (const auto& flow : flows) {
    std::vector<std::string> lines = FlowLines(tree / flow);
    ASSERT_EQ(lines.size(), 2u) << flow;
    EXPECT_EQ(lines[0], file);
    EXPECT_EQ(lines[1].substr(0, 1), "^");
    EXPECT_TRUE(FileExists(lines[1].substr(1))) << lines[1];
  }

  std::string callerNodes = StartReceivers();
  ASSERT_FALSE(HasFailure());

  const std::string caller = tree / "mailer/caller";
  WriteFile(caller + "/binkd.cfg",
            MailerConfig(caller, tree / "bso", 2, "2:240/1", "rescan-delay 1\n" + callerNodes));
  // Hold mail goes out only when the node is polled.
  RunSpec call;
  call.program = kMailer;
  call.args = {"-p", "-P", "3:100/1", "binkd.cfg"};
  call.cwd = caller;
  RunResult called = RunBounded(call, kCallSeconds);
  EXPECT_EQ(called.status, 0) << called.out << ReadFile(caller + "/binkd.log");

  ASSERT_NO_FATAL_FAILURE(ExpectEveryReceiverGot(spec, ""));
  // The TIC files went with '^' and are gone; the file stays for the cleanup.
  EXPECT_EQ(Matching(tree / "out", "ZV[0-9A-F]{6}\\.TIC"), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(file), spec.content);
  for (const auto& flow : flows) EXPECT_FALSE(FileExists(tree / flow)) << flow;
}

// Fileboxes delivered by the real mailer: the hub's binkd sends the boxes of
// its filebox directory (FILEBOXES: a normal box and a hold box, sent when
// the node is polled) and the obox of a node line (a LINK's FILEBOX), and
// deletes what it sent; every node gets the file and its own TIC file, and
// the area's file stays.
TEST_F(DeliveryTest, MailerDeliversTheFileboxesOfEveryNode) {
  if (access(kMailer, X_OK) != 0) GTEST_SKIP() << "binkd is not installed";
  receivers = {{"2:240/6", "PW6", "", 2, "", -1}, {"2:240/7", "PW7", "H", 2, "", -1}, {"2:240/8", "PW8", "", 2, "", -1}};
  std::string area = "AREA C:\\NOT\\USED PASSAREA P\n  2:240/5 SECRET *\n";
  for (const auto& r : receivers) area += std::string("  ") + r.address + " " + r.password + " " + r.flags + "\n";
  tree.WriteConfig(BbsTree::BasicConfig() + "BSO @ROOT@/bso\nFILEBOXES @ROOT@/boxes\nLINK 2:240/5 LINKPW\n" +
                   "LINK 2:240/8 LINKPW8\nFILEBOX @ROOT@/obox8\n" + area);
  MakeDirs(tree / "bso");
  MakeDirs(tree / "boxes");
  TicSpec spec;
  spec.area = "PASSAREA";
  tree.PutTicPair("in", "T1.TIC", spec);
  RunResult run = tree.RunBin("zovek", {}, tree.InstallWcfile());
  ASSERT_EQ(run.status, 0) << run.out;
  // Nothing for the mailer's flow files: the boxes hold it all.
  EXPECT_EQ(ListDir(tree / "bso"), std::vector<std::string>{});
  for (const char* box : {"boxes/2.240.6.0", "boxes/2.240.7.0.H", "obox8"}) {
    EXPECT_EQ(ListDir(tree / box).size(), 2u) << box;
  }

  std::string callerNodes = StartReceivers({{"2:240/8", tree / "obox8"}});
  ASSERT_FALSE(HasFailure());
  const std::string caller = tree / "mailer/caller";
  WriteFile(caller + "/binkd.cfg", MailerConfig(caller, tree / "bso", 2, "2:240/1",
                                                "rescan-delay 1\nfilebox " + (tree / "boxes") + "\n" + callerNodes));
  for (const auto& r : receivers) {
    RunSpec call;
    call.program = kMailer;
    call.args = {"-p", "-P", r.address, "binkd.cfg"};
    call.cwd = caller;
    RunResult called = RunBounded(call, kCallSeconds);
    EXPECT_EQ(called.status, 0) << called.out << ReadFile(caller + "/binkd.log");
  }

  ASSERT_NO_FATAL_FAILURE(ExpectEveryReceiverGot(spec, tree / "mailer/caller/binkd.log"));
  // The mailer deleted what it sent from each box; the area's file stays.
  for (const char* box : {"boxes/2.240.6.0", "boxes/2.240.7.0.H", "obox8"}) {
    EXPECT_EQ(ListDir(tree / box), std::vector<std::string>{}) << box;
  }
  EXPECT_EQ(ReadFile(tree / "out/TEST.ZIP"), spec.content);
}

// A node the mailer is busy with fails its forward with the usual lines; the
// other node is served, and the received file stays. The forward waits in
// the journal, and the run after the mailer let the node go makes it, once.
TEST_F(DeliveryTest, BusyNodeFailsOnlyItsOwnForwardWhichALaterRunMakes) {
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "BSO @ROOT@/bso\nLINK 2:240/5 LINKPW\n"
                   "AREA C:\\NOT\\USED PASSAREA P\n  2:240/5 SECRET *\n  2:240/6 PW6\n  2:240/7 PW7\n");
  MakeDirs(tree / "bso");  // the mailer's outbound, made by its sysop
  tree.Put("bso/00f00006.bsy", "");
  TicSpec spec;
  spec.area = "PASSAREA";
  tree.PutTicPair("in", "T1.TIC", spec);
  RunResult run = tree.RunBin("zovek", {}, tree.InstallWcfile());
  ASSERT_EQ(run.status, 4) << run.out;  // part of the work failed

  const std::string file = tree / "out/TEST.ZIP";
  EXPECT_EQ(ReadFile(file), spec.content);
  EXPECT_FALSE(FileExists(tree / "bso/00f00006.dlo"));
  EXPECT_TRUE(FileExists(tree / "bso/00f00006.bsy"));
  std::vector<std::string> lines = FlowLines(tree / "bso/00f00007.dlo");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], file);
  // Only the served node's TIC file is left in the outbound.
  auto tics = Matching(tree / "out", "ZV[0-9A-F]{6}\\.TIC");
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_EQ("^" + tree / ("out/" + tics[0]), lines[1]);
  EXPECT_TRUE(InOrder(tree.LogMessages(),
                      {"ERROR node busy - '" + tree / "bso/00f00006.bsy' still held after 10 seconds",
                       "ERROR: Forward failed - cannot send file '" + file + "'"}))
      << run.out;
  EXPECT_EQ(tree.Names("zovek.jnl").size(), 1u);

  std::remove((tree / "bso/00f00006.bsy").c_str());
  RunResult later = tree.RunBin("zovek", {}, tree.InstallWcfile());
  ASSERT_EQ(later.status, 0) << later.out;
  std::vector<std::string> busy = FlowLines(tree / "bso/00f00006.dlo");
  ASSERT_EQ(busy.size(), 2u);
  EXPECT_EQ(busy[0], file);
  EXPECT_EQ(FlowLines(tree / "bso/00f00007.dlo"), lines);  // the other node not again
  EXPECT_EQ(Matching(tree / "out", "ZV[0-9A-F]{6}\\.TIC").size(), 2u);
  EXPECT_EQ(tree.Names("zovek.jnl"), std::vector<std::string>{});
  EXPECT_EQ(CountOf(tree.LogMessages(), "Forward of 'TEST.ZIP' to 2:240/6.0 done on retry"), 1);
}

// A node whose flag a live process holds costs a run one wait, not one per
// file: after it, the node's forwards of the other received files go to the
// journal at once, and the other node gets every file.
TEST_F(DeliveryTest, BusyNodeCostsOneWaitPerRun) {
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "BSO @ROOT@/bso\nLINK 2:240/5 LINKPW\n"
                   "AREA C:\\NOT\\USED PASSAREA P\n  2:240/5 SECRET *\n  2:240/6 PW6\n  2:240/7 PW7\n");
  MakeDirs(tree / "bso");  // the mailer's outbound, made by its sysop
  tree.Put("bso/00f00006.bsy", std::to_string(getpid()) + "\n");
  for (int i = 1; i <= 3; ++i) {
    TicSpec spec;
    spec.area = "PASSAREA";
    spec.file = "FILE" + std::to_string(i) + ".ZIP";
    tree.PutTicPair("in", "T" + std::to_string(i) + ".TIC", spec);
  }
  RunResult run = tree.RunBin("zovek", {}, tree.InstallWcfile());
  ASSERT_EQ(run.status, 4) << run.out;

  const std::string flag = tree / "bso/00f00006.bsy";
  std::vector<std::string> log = tree.LogMessages();
  EXPECT_EQ(CountOf(log, "ERROR node busy - '" + flag + "' still held after 10 seconds"), 1) << run.out;
  EXPECT_EQ(CountOf(log, "ERROR node busy - '" + flag + "' still held, not waited for again in this run"), 2)
      << run.out;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(CountOf(log, "ERROR: Forward failed - cannot send file '" + tree / "out/FILE" + std::to_string(i) +
                               ".ZIP'"),
              1)
        << i;
  }
  EXPECT_EQ(CountOf(log, "Forwards waiting in the journal: 3"), 1) << run.out;
  EXPECT_FALSE(FileExists(tree / "bso/00f00006.dlo"));
  EXPECT_EQ(FlowLines(tree / "bso/00f00007.dlo").size(), 6u);
  EXPECT_EQ(ReadFile(flag), std::to_string(getpid()) + "\n");
}

// An area's EXEC program runs with no flag of ours held, so the mailer can
// reach every node for as long as the program takes: the program itself
// looks for flags in the outbound, and fails when it finds one.
TEST_F(DeliveryTest, NoBusyFlagIsHeldWhileAnExecProgramRuns) {
  tree.Put("bin/noflags", "#!/bin/sh\nfound=$(find '" + tree / "bso" +
                              "' -name '*.bsy')\necho \"$1: $found\" >> '" + tree / "noflags.runs" +
                              "'\n[ -z \"$found\" ]\n");
  chmod((tree / "bin/noflags").c_str(), 0755);
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "BSO @ROOT@/bso\n"
                   "AREA @ROOT@/areas/test TESTAREA 3\nEXEC noflags %f\n  2:240/5 SECRET *\n  2:240/6 PW6\n"
                   "  2:240/7.1 PW7 C\n");
  MakeDirs(tree / "bso");  // the mailer's outbound, made by its sysop
  MakeDirs(tree / "areas/test");
  for (int i = 1; i <= 2; ++i) {
    TicSpec spec;
    spec.file = "FILE" + std::to_string(i) + ".ZIP";
    tree.PutTicPair("in", "T" + std::to_string(i) + ".TIC", spec);
  }
  RunResult run = tree.RunBin("zovek", {}, tree.InstallWcfile());
  EXPECT_EQ(run.status, 0) << run.out << ReadFile(tree / "noflags.runs");

  // Both ran, after their forwards were in the flow files.
  EXPECT_EQ(FlowLines(tree / "noflags.runs").size(), 2u) << run.out;
  EXPECT_EQ(FlowLines(tree / "bso/00f00006.dlo").size(), 4u);
  EXPECT_EQ(FlowLines(tree / "bso/00f00007.pnt/00000001.clo").size(), 4u);
  EXPECT_EQ(CountOf(tree.LogMessages(), "Exec: 'noflags' ended with exit status 0"), 2) << run.out;
}

// ZovekHatch reads BSO from the same configuration and attaches the same way.
TEST_F(DeliveryTest, HatchAttachesIntoTheFlowFiles) {
  tree.WriteConfig(BbsTree::BasicConfig() +
                   "BSO @ROOT@/bso\n"
                   "AREA @ROOT@/files/utils UTILS 12\n"
                   "2:240/5 PWFIVE\n"
                   "2:240/6 PWSIX H\n");
  MakeDirs(tree / "bso");  // the mailer's outbound, made by its sysop
  tree.Put("files/utils/TOOL.ZIP", "tool");
  RunResult run = tree.RunBin("zovekhatch", {"TOOL.ZIP", "UTILS", "A", "tool"});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(tree.Names("mail"), std::vector<std::string>{});
  const std::string file = tree / "files/utils/TOOL.ZIP";
  const std::pair<std::string, std::string> flows[] = {{"bso/00f00005.dlo", "2:240/5.0"},
                                                       {"bso/00f00006.hlo", "2:240/6.0"}};
  for (const auto& [flow, node] : flows) {
    SCOPED_TRACE(flow);
    std::vector<std::string> lines = FlowLines(tree / flow);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], file);
    EXPECT_EQ(lines[1].rfind("^" + tree / "out/ZH", 0), 0u) << lines[1];
    std::vector<std::string> tic = DosLines(ReadFile(lines[1].substr(1)));
    ASSERT_GT(tic.size(), 3u);
    EXPECT_EQ(tic[3], "To " + node);
  }
}

}  // namespace
