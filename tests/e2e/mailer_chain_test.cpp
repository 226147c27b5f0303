// The outbound chain a sysop runs on Linux: crashmail packs what zovek leaves
// in the netmail directory into flow files, binkd sends them over the loopback
// address to a link's binkd. The link's request comes the same way in.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "netmail/msg_read.h"
#include "tests/support/outside_programs.h"
#include "tests/support/bbs_tree.h"
#include "tests/support/netmail_fixture.h"

namespace {

constexpr int kLimit = 60;  // seconds for any one outside program

// binkd's settings for one side of the loopback pair.
void WriteBinkdConfig(const std::string& dir, const std::string& address,
                      const std::string& outbound, const std::string& rest) {
  MakeDirs(dir + "/in");
  MakeDirs(dir + "/tmp");
  WriteFile(dir + "/binkd.cfg",
            "domain fidonet " + outbound + " 2\naddress " + address + "@fidonet\n"
            "sysname \"" + address + "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n"
            "nodeinfo 115200,TCP,BINKP\nlog " + dir + "/binkd.log\n"
            "inbound " + dir + "/in\ninbound-nonsecure " + dir + "/in\n"
            "temp-inbound " + dir + "/tmp\n" + rest);
}

std::vector<std::string> Messages(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& name : ListDir(dir)) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") names.push_back(name);
  }
  return names;
}

// The hub 2:240/1 runs zovek in bbs/, crashmail in cm/ and binkd in hub/
// (its inbound is crashmail's INBOUND, its outbound crashmail's OUTBOUND);
// the link 2:240/5 answers with binkd in link/ and tosses with crashmail.
class MailerChain : public ::testing::Test {
 protected:
  void SetUp() override {
    crashmail = FindOnPath("crashmail");
    crashwrite = FindOnPath("crashwrite");
    binkd = FindOnPath("binkd");
    if (crashmail.empty() || crashwrite.empty() || binkd.empty())
      GTEST_SKIP() << "crashmail and binkd are not installed (scripts/test installs them)";
    port = FreeLoopbackPort();
    ASSERT_NE(port, 0);

    MakeDirs(bbs / "files/utils");
    MakeDirs(bbs / "files/news");
    bbs.WriteConfig(BbsTree::BasicConfig() +
                    "LINK 2:240/5 LINKPW A\n"
                    "AREA @ROOT@/files/utils UTILS 3 A\nDESC Utilities\n"
                    "\t2:240/6 PW6 *\n\t2:240/5 PW5\n"
                    "AREA @ROOT@/files/news NEWS 4 A\nDESC News of the net\n"
                    "\t2:240/6 PW6 *\n");
    hubPrefs = CrashmailPrefs(tmp / "cm", "2:240/1.0", tmp / "hub/in", tmp / "hub/out",
                              bbs / "mail");
    WriteBinkdConfig(tmp / "hub", "2:240/1", tmp / "hub/out",
                     "node 2:240/5@fidonet 127.0.0.1:" + std::to_string(port) + " SESSPW\n");
    MakeDirs(tmp / "hub/out");
    MakeDirs(tmp / "link/mail");
    MakeDirs(tmp / "link/out");
    linkPrefs = CrashmailPrefs(tmp / "lcm", "2:240/5.0", tmp / "link/in", tmp / "link/out",
                               tmp / "link/mail");
    WriteBinkdConfig(tmp / "link", "2:240/5", tmp / "link/out",
                     "iport " + std::to_string(port) + "\nbindaddr 127.0.0.1\n"
                     "node 2:240/1@fidonet - SESSPW\n");
    server = std::make_unique<BackgroundProgram>(
        binkd, std::vector<std::string>{"-s", tmp / "link/binkd.cfg"}, tmp / "link",
        tmp / "link/server.out");
    ASSERT_TRUE(WaitForListener(port, 10)) << ReadFile(tmp / "link/server.out");
  }

  RunResult Outside(const std::string& program, std::vector<std::string> args,
                    const std::string& cwd) {
    RunSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    spec.cwd = cwd;
    return RunBounded(spec, kLimit);
  }
  RunResult Zovek(std::vector<std::string> args = {}) {
    RunSpec spec;
    spec.program = "zovek";
    spec.args = std::move(args);
    spec.cwd = bbs.root();
    spec.env = {{"PATH", bbs.InstallWcfile()}, {"WCNODEID", "\x01unset"}};
    return RunBounded(spec, kLimit);
  }
  // One session: the hub calls the link, sends what its flow files list and
  // takes what the link holds for it.
  void Poll() {
    RunResult r = Outside(binkd, {"-p", "-P", "2:240/5", tmp / "hub/binkd.cfg"}, tmp / "hub");
    ASSERT_EQ(r.status, 0) << r.out << ReadFile(tmp / "hub/binkd.log");
  }
  // The area manager answers, the hub's crashmail packs its mail, binkd
  // carries it and the link's crashmail tosses it: the one message the link
  // got, its header in *header and its whole bytes in *message.
  void AmgrMailReachesTheLink(MsgHeader* header, std::string* message) {
    RunResult amgr = Zovek({"amgr"});
    ASSERT_EQ(amgr.status, 0) << amgr.out;
    Crashmail(hubPrefs, "SCAN");
    Poll();
    Crashmail(linkPrefs, "TOSS");
    std::vector<std::string> got = Messages(tmp / "link/mail");
    ASSERT_EQ(got.size(), 1u) << ReadFile(tmp / "lcm/cm.log");
    ASSERT_TRUE(ReadMsgHeader((tmp / "link/mail/" + got[0]).c_str(), header));
    *message = ReadFile(tmp / "link/mail/" + got[0]);
  }
  void Crashmail(const std::string& prefs, const std::string& command) {
    RunResult r = Outside(crashmail, {"SETTINGS", prefs, command}, tmp.path);
    ASSERT_EQ(r.status, 0) << r.out;
  }

  TempDir tmp;
  BbsTree bbs;
  std::string crashmail, crashwrite, binkd, hubPrefs, linkPrefs;
  int port = 0;
  std::unique_ptr<BackgroundProgram> server;
};

TEST_F(MailerChain, AreaManagerReplyReachesItsLink) {
  // The link writes its request and holds it for the hub, as netmail packet.
  MakeDirs(tmp / "link/pkt");
  WriteFile(tmp / "link/body.txt", "+NEWS\n%QUERY\n");
  ASSERT_EQ(Outside(crashwrite,
                    {"DIR", tmp / "link/pkt", "FROMNAME", "Ann Link", "FROMADDR", "2:240/5",
                     "TONAME", "Zovek", "TOADDR", "2:240/1", "SUBJECT", "linkpw -q", "TEXT",
                     tmp / "link/body.txt"},
                    tmp / "link")
                .status,
            0);
  std::vector<std::string> written = ListDir(tmp / "link/pkt");
  ASSERT_EQ(written.size(), 1u);
  ASSERT_EQ(rename((tmp / "link/pkt/" + written[0]).c_str(), (tmp / "link/out/00f00001.hut").c_str()),
            0);

  Poll();
  Crashmail(hubPrefs, "TOSS");
  ASSERT_EQ(Messages(bbs / "mail").size(), 1u) << ReadFile(tmp / "cm/cm.log");

  // The link tosses what it received: the reply, addressed to its sysop.
  MsgHeader header;
  std::string text;
  ASSERT_NO_FATAL_FAILURE(AmgrMailReachesTheLink(&header, &text));
  EXPECT_STREQ(header.toUserName, "Ann Link");
  EXPECT_STREQ(header.subject, "Reply to area control message");
  EXPECT_EQ(header.destNode, 5);
  EXPECT_NE(text.find("2:240/1.0 has accepted your request"), std::string::npos) << text;
  EXPECT_NE(text.find("NEWS" + std::string(28, ' ') + "  Area linked"), std::string::npos) << text;
  EXPECT_NE(text.find("List of subscribed areas:"), std::string::npos) << text;
  // The hub sent everything it had for the link, and the subscription stands.
  EXPECT_EQ(ListDir(tmp / "hub/out"), std::vector<std::string>{});
  EXPECT_NE(ReadFile(bbs / "zovek.cfg").find("\t2:240/5.0 LINKPW H\r\n"), std::string::npos);
}

// A downlink's request for an area only the uplink 2:240/5 carries: the
// request zovek leaves for the uplink's robot is exported by crashmail and
// reaches the uplink as its robot reads it.
TEST_F(MailerChain, RequestPassedOnReachesTheUplinksRobot) {
  bbs.WriteConfig(BbsTree::BasicConfig() +
                  "LINK 2:240/5 LINKPW A\nUPLINK FileFix RobotPw @ROOT@/FILEBONE.NA\n"
                  "LINK 2:240/6 PW6 A\n");
  bbs.Put("FILEBONE.NA", "NODEDIFF  Nodelist differences\r\nGAMES     Games\r\n");
  MessageSpec request;
  request.subject = "PW6";
  request.origNode = 6;
  request.text = "\x01INTL 2:240/1 2:240/6\r+NODEDIFF\r+GAMES\r";
  bbs.Put("mail/2.msg", MessageBytes(request));

  MsgHeader header;
  std::string message;
  ASSERT_NO_FATAL_FAILURE(AmgrMailReachesTheLink(&header, &message));
  EXPECT_STREQ(header.toUserName, "FileFix");
  EXPECT_STREQ(header.fromUserName, "John Doe");
  EXPECT_STREQ(header.subject, "RobotPw");
  EXPECT_EQ(header.origNode, 1);
  EXPECT_EQ(header.destNode, 5);
  std::string text = message.substr(kMsgHeaderSize);
  EXPECT_NE(text.find("\x01INTL 2:240/5 2:240/1\r"), std::string::npos) << text;
  EXPECT_NE(text.find("\r+NODEDIFF\r+GAMES\r"), std::string::npos) << text;
  EXPECT_NE(ReadFile(bbs / "zovek.cfg").find("NODEDIFF P A\r\nDESC Nodelist differences\r\n"
                                             "\t2:240/5.0 LINKPW *&\r\n\t2:240/6.0 PW6 H\r\n"),
            std::string::npos);
}

TEST_F(MailerChain, ForwardedFileReachesItsNode) {
  TicSpec spec;
  spec.area = "UTILS";
  spec.file = "TOOLS.ZIP";
  spec.from = "2:240/6";
  spec.pw = "PW6";
  spec.content = std::string(200000, 'z') + "tools\n";
  bbs.PutTicPair("in", "RECEIVED.TIC", spec);

  RunResult run = Zovek();
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_EQ(Messages(bbs / "mail").size(), 2u) << run.out;
  Crashmail(hubPrefs, "SCAN");
  Poll();

  // The link has the file as sent and the TIC file written for it.
  EXPECT_EQ(ReadFile(tmp / "link/in/TOOLS.ZIP"), spec.content);
  std::string tic;
  for (const auto& name : ListDir(tmp / "link/in")) {
    if (name.rfind("ZV", 0) == 0 && name.size() == 12 && name.substr(8) == ".TIC")
      tic = ReadFile(tmp / "link/in/" + name);
  }
  std::vector<std::string> lines = DosLines(tic);
  EXPECT_TRUE(InOrder(lines, {"Area UTILS", "File TOOLS.ZIP", "Crc " + CrcHex(spec.content)}))
      << tic;
  EXPECT_EQ(CountOf(lines, "Pw PW5"), 1) << tic;
  EXPECT_EQ(CountOf(lines, "To 2:240/5.0"), 0) << tic;  // the To line named the hub: not passed on
  // The sent copies and attaches are gone on the hub; the area keeps its file.
  EXPECT_EQ(ListDir(tmp / "hub/out"), std::vector<std::string>{});
  EXPECT_EQ(Messages(bbs / "mail"), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(bbs / "files/utils/TOOLS.ZIP"), spec.content);
}

}  // namespace
