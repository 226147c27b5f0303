// Requests passed on to an uplink, run as cron runs zovek: a downlink's
// request for an area only the uplink's list holds makes one request to the
// uplink's robot and the area, the uplink's files then reach the downlink,
// the last downlink's leave gives the area back, and a tag never gets two
// requests in one day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bbs_tree.h"
#include "tests/support/netmail_fixture.h"
#include "tests/support/stored_message.h"

namespace {

const std::string kConfig = BbsTree::BasicConfig() +
                            "LINK 2:240/2 UPPW A\n"
                            "UPLINK FileFix RobotSecret @ROOT@/FILEBONE.NA\n"
                            "UPLINKLEAVE\n"
                            "LINK 2:240/5 LINKPW A\n"
                            "LINK 2:240/6 PW6 B\n"
                            "AREA @ROOT@/files/local LOCAL 3 A\nDESC Our own\n"
                            "\t2:240/5 LINKPW\n";

const std::string kList =
    "; the areas of our uplink\r\n"
    "NODEDIFF  Nodelist differences\r\n"
    "GAMES     Games for DOS\r\n"
    "LOCAL     We carry it already\r\n"
    "OTHER     Not asked for yet\r\n"
    "BAD\x07TAG  A control byte\r\n"
    "nodediff  Listed twice\r\n";

std::string Pad(const std::string& tag) { return tag + std::string(32 - tag.size(), ' ') + "  "; }

// The lines of a message text that are no control lines.
std::vector<std::string> TextLinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\r', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line[0] != '\x01') lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

class UplinkRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(bbs / "files/local");
    bbs.WriteConfig(kConfig);
    bbs.Put("FILEBONE.NA", kList);
  }

  // A request of a downlink as its system stores it in our netmail directory.
  void Request(const std::string& name, const char* from, const char* password, const std::string& body) {
    FidoAddress orig = Addr(from);
    MessageSpec spec;
    spec.subject = password;
    spec.origNode = orig.node;
    spec.text = "\x01INTL 2:240/1 " + std::string(from) + "\r" + body;
    bbs.Put("mail/" + name, MessageBytes(spec));
  }

  // zovek (amgr or a whole run) as cron starts it.
  void RunZovek(const std::vector<std::string>& args) {
    RunResult r = bbs.RunBin("zovek", args);
    ASSERT_EQ(r.status, 0) << r.out;
  }

  // The messages of mail/ to the uplink's robot, and the replies to name.
  std::vector<StoredMessage> To(const std::string& name) {
    std::vector<StoredMessage> found;
    for (const StoredMessage& m : StoredMessages(bbs / "mail")) {
      if (m.to == name) found.push_back(m);
    }
    return found;
  }

  std::string Config() { return ReadFile(bbs / "zovek.cfg"); }

  // The record as a run of the next day finds it: what went today went on an earlier day.
  void DayPasses() {
    std::string record = ReadFile(bbs / "zovek.upl");
    std::vector<std::string> lines = TextLines(record);
    std::string before;
    for (std::string& line : lines) {
      if (line[0] >= '0' && line[0] <= '9') line.replace(0, 10, "2000-01-01");
      before += line + "\n";
    }
    bbs.Put("zovek.upl", before);
  }

  BbsTree bbs;
};

TEST_F(UplinkRequest, OneRequestPerRunAnAreaMadeAndTheUplinksFilesReachTheDownlink) {
  Request("2.msg", "2:240/5", "LINKPW", "+NODEDIFF\r+games\r+NOSUCH\rLOCAL\r%AVAIL\r");
  Request("3.msg", "2:240/6", "PW6", "+OTHER\r%AVAIL\r");
  RunZovek({"amgr"});

  std::vector<StoredMessage> requests = To("FileFix");
  ASSERT_EQ(requests.size(), 1u);
  const StoredMessage& request = requests[0];
  EXPECT_EQ(request.from, "John Doe");
  EXPECT_EQ(request.subject, "RobotSecret");
  EXPECT_EQ(request.orig, "2:240/1.0");
  EXPECT_EQ(request.dest, "2:240/2.0");
  EXPECT_EQ(request.attribute, 0x0101u);  // Private, Local: the tosser exports it
  EXPECT_NE(request.text.find("\x01INTL 2:240/2 2:240/1\r"), std::string::npos);
  EXPECT_EQ(TextLinesOf(request.text), (std::vector<std::string>{"+NODEDIFF", "+GAMES"}));

  std::vector<StoredMessage> replies = To("Ann Link");
  ASSERT_EQ(replies.size(), 2u);
  const std::string& five = replies[0].text;
  for (const std::string& line :
       {Pad("NODEDIFF") + "Area requested from uplink", Pad("games") + "Area requested from uplink",
        Pad("NOSUCH") + "No access or area not known", Pad("LOCAL") + "Already linked",
        "List of areas you may request from our uplinks:\r\n\r\n" + Pad("OTHER") +
            "Not asked for yet\r\n\r\nEnd of area list"}) {
    EXPECT_NE(five.find(line), std::string::npos) << line << "\n" << five;
  }
  // The groups of the uplink's areas are not 2:240/6's: nothing to ask for.
  const std::string& six = replies[1].text;
  EXPECT_NE(six.find(Pad("OTHER") + "No access or area not known"), std::string::npos) << six;
  EXPECT_NE(six.find("List of areas you may request from our uplinks:\r\n\r\n\r\nEnd of area list"),
            std::string::npos)
      << six;

  std::string config = Config();
  EXPECT_NE(config.find("AREA C:\\NOT\\IMPORT.ANT NODEDIFF P A\r\nDESC Nodelist differences\r\n"
                        "\t2:240/2.0 UPPW *&\r\n\t2:240/5.0 LINKPW H\r\n"),
            std::string::npos)
      << config;
  EXPECT_NE(config.find("AREA C:\\NOT\\IMPORT.ANT GAMES P A\r\nDESC Games for DOS\r\n"), std::string::npos);
  EXPECT_EQ(config.find(" OTHER "), std::string::npos);
  std::vector<std::string> log = bbs.LogMessages();
  EXPECT_EQ(CountOf(log, "AMGR: Area list '" + bbs.root() +
                             "/FILEBONE.NA' of uplink 2:240/2.0: 4 areas, 2 junk lines skipped"),
            1);
  EXPECT_EQ(CountOf(log, "AMGR: Request to FileFix of uplink 2:240/2.0: 2 lines"), 1);
  // The robot's password is the uplink's secret.
  EXPECT_EQ(ReadFile(bbs / "zovek.log").find("RobotSecret"), std::string::npos);
  EXPECT_EQ(five.find("RobotSecret"), std::string::npos);

  // The uplink's file in the new area goes on to the downlink, not back.
  TicSpec spec;
  spec.area = "NODEDIFF";
  spec.file = "NODEDIFF.A05";
  spec.from = "2:240/2";
  spec.pw = "UPPW";
  bbs.PutTicPair("in", "UPLINK.TIC", spec);
  RunZovek({});
  std::vector<std::string> attached;
  for (const StoredMessage& m : StoredMessages(bbs / "mail")) {
    if (m.attribute & 0x10) attached.push_back(m.dest);
  }
  EXPECT_EQ(attached, (std::vector<std::string>{"2:240/5.0", "2:240/5.0"}));  // the file and its TIC file
}

// An uplink that knows us by another of our addresses gets its request from it.
TEST_F(UplinkRequest, TheRequestComesFromTheAddressTheUplinkKnowsUsBy) {
  std::string config = kConfig;
  config.replace(config.find("UPLINK "), 0, "AKA 2:240/100\n");
  bbs.WriteConfig(config);
  Request("2.msg", "2:240/5", "LINKPW", "+NODEDIFF\r");
  RunZovek({"amgr"});
  std::vector<StoredMessage> requests = To("FileFix");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].orig, "2:240/100.0");
  EXPECT_NE(requests[0].text.find("\x01INTL 2:240/2 2:240/100\r"), std::string::npos);
}

// A run that stored its reply and request but ended before zovek.cfg held
// the area: the next run makes the area again and asks nothing twice.
TEST_F(UplinkRequest, ARequestAnsweredBeforeMakesTheAreaAgainAndAsksNothingTwice) {
  Request("2.msg", "2:240/5", "LINKPW", "+NODEDIFF\r");
  std::string request = ReadFile(bbs / "mail/2.msg");
  RunZovek({"amgr"});
  ASSERT_EQ(To("FileFix").size(), 1u);
  bbs.WriteConfig(kConfig);
  bbs.Put("mail/2.msg", request);
  RunZovek({"amgr"});
  EXPECT_EQ(To("FileFix").size(), 1u);
  EXPECT_EQ(To("Ann Link").size(), 1u);
  EXPECT_NE(Config().find("NODEDIFF P A\r\nDESC Nodelist differences\r\n\t2:240/2.0 UPPW *&\r\n"
                          "\t2:240/5.0 LINKPW H\r\n"),
            std::string::npos)
      << Config();
  EXPECT_EQ(CountOf(bbs.LogMessages(), "AMGR: +NODEDIFF went to uplink 2:240/2.0 today already"), 1);
  EXPECT_FALSE(FileExists(bbs / "mail/2.msg"));
}

TEST_F(UplinkRequest, TheLastDownlinkLeavingGivesTheAreaBackAndATagGetsOneRequestADay) {
  Request("2.msg", "2:240/5", "LINKPW", "+GAMES\r");
  RunZovek({"amgr"});
  ASSERT_EQ(To("FileFix").size(), 1u);
  DayPasses();

  Request("20.msg", "2:240/5", "LINKPW", "-GAMES\r");
  RunZovek({"amgr"});
  std::vector<StoredMessage> requests = To("FileFix");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(TextLinesOf(requests[1].text), std::vector<std::string>{"-GAMES"});
  EXPECT_EQ(requests[1].subject, "RobotSecret");
  // The block stays, without node lines, for the files it listed.
  EXPECT_NE(Config().find("AREA C:\\NOT\\IMPORT.ANT GAMES P A\r\nDESC Games for DOS\r\n\r\n"), std::string::npos)
      << Config();

  // Asked again the same day: the area is taken again at once, the request
  // waits for the next day.
  Request("30.msg", "2:240/5", "LINKPW", "+GAMES\r");
  RunZovek({"amgr"});
  EXPECT_EQ(To("FileFix").size(), 2u);
  EXPECT_NE(Config().find("DESC Games for DOS\r\n\t2:240/2.0 UPPW *&\r\n\t2:240/5.0 LINKPW H\r\n"),
            std::string::npos)
      << Config();
  EXPECT_EQ(CountOf(bbs.LogMessages(), "AMGR: +GAMES for uplink 2:240/2.0 waits for tomorrow, -GAMES went to it today"),
            1);
  std::string record = ReadFile(bbs / "zovek.upl");
  EXPECT_NE(record.find("\nwaiting 2:240/2.0 +GAMES\n"), std::string::npos) << record;

  // A run of the next day sends it, with nothing else asked.
  DayPasses();
  RunZovek({"amgr"});
  requests = To("FileFix");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(TextLinesOf(requests[2].text), std::vector<std::string>{"+GAMES"});
  EXPECT_EQ(ReadFile(bbs / "zovek.upl").find("\nwaiting"), std::string::npos);
}



// Two uplinks listing the same tag: a downlink asks for it through the first
// uplink whose groups it has, and %AVAIL offers it from there.
TEST_F(UplinkRequest, ATagOfTwoUplinksListsIsAskedOfTheOneTheDownlinkMayAsk) {
  std::string config = kConfig;
  config.insert(config.find("LINK 2:240/5"), "LINK 2:240/3 UP3PW B\nUPLINK AllFix Robot3 @ROOT@/OTHER.NA\n");
  bbs.WriteConfig(config);
  bbs.Put("OTHER.NA", "GAMES     Games from the other uplink\r\nMUSIC     Its own area\r\n");
  Request("3.msg", "2:240/6", "PW6", "%AVAIL\r");
  RunZovek({"amgr"});
  std::vector<StoredMessage> replies = To("Ann Link");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_NE(replies[0].text.find("List of areas you may request from our uplinks:\r\n\r\n" + Pad("GAMES") +
                                 "Games from the other uplink\r\n" + Pad("MUSIC") +
                                 "Its own area\r\n\r\nEnd of area list"),
            std::string::npos)
      << replies[0].text;

  Request("20.msg", "2:240/6", "PW6", "+GAMES\r");
  RunZovek({"amgr"});
  EXPECT_EQ(To("FileFix").size(), 0u);
  std::vector<StoredMessage> requests = To("AllFix");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].dest, "2:240/3.0");
  EXPECT_EQ(TextLinesOf(requests[0].text), std::vector<std::string>{"+GAMES"});
  replies = To("Ann Link");
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_NE(replies[1].text.find(Pad("GAMES") + "Area requested from uplink"), std::string::npos)
      << replies[1].text;
  EXPECT_NE(Config().find("GAMES P B\r\nDESC Games from the other uplink\r\n\t2:240/3.0 UP3PW *&\r\n"
                          "\t2:240/6.0 PW6 H\r\n"),
            std::string::npos)
      << Config();
}
}  // namespace
