// "zovek amgr" as a sysop runs it: a netmail directory of requests, the
// replies and the rewritten zovek.cfg; and a request that a real FidoNet
// tosser stored, answered by a reply that the same tosser exports.
#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/netmail/netmail_fixture.h"
#include "tests/support/testsupport.h"

namespace {

std::string Trimmed(std::string s) {
  size_t start = s.find_first_not_of(" \t");
  size_t end = s.find_last_not_of(" \t");
  return start == std::string::npos ? "" : s.substr(start, end - start + 1);
}

// The node lines of the block of area tag in a configuration text.
std::vector<std::string> NodeLinesOf(const std::string& config, const std::string& tag) {
  std::vector<std::string> nodes;
  bool inBlock = false;
  for (const auto& raw : DosLines(config)) {
    std::string line = Trimmed(raw);
    if (line.rfind("AREA ", 0) == 0 || line.rfind("LINK ", 0) == 0) {
      inBlock = line.rfind("AREA ", 0) == 0 && line.find(" " + tag + " ") != std::string::npos;
      continue;
    }
    if (inBlock && !line.empty() && line[0] >= '1' && line[0] <= '9') nodes.push_back(line);
  }
  return nodes;
}

// A stored request as a link's system writes it, with its INTL line.
std::string Request(const char* toName, const char* subject, uint16_t origNode, uint16_t destNode,
                    const std::string& body) {
  MessageSpec spec;
  spec.to = toName;
  spec.subject = subject;
  spec.origNode = origNode;
  spec.destNode = destNode;
  spec.text = "\x01INTL 2:240/" + std::to_string(destNode) + " 2:240/" +
              std::to_string(origNode) + "\r" + body;
  return MessageBytes(spec);
}

struct Sysop {
  TempDir tmp;
  std::string mail = tmp / "netmail";
  Sysop() {
    MakeDirs(mail);
    MakeDirs(tmp / "files/news");
    MakeDirs(tmp / "files/utils");
    WriteFile(tmp / "zovek.cfg",
              "SYSOP Charles\r\nMAINADDRESS 2:240/1\r\nMAIL " + mail +
                  "\r\nINFILES " + tmp.path + "\r\nOUTFILES " + tmp.path +
                  "\r\nLINK 2:240/5 Secret A\r\nLINK 2:240/6 Other6 AB\r\n"
                  "AREA " + tmp.path + "/files/news NEWS 1 A\r\nDESC News of the net\r\n"
                  "2:240/7 pw7 *\r\n"
                  "AREA " + tmp.path + "/files/utils UTILS 2 AB\r\nDESC Utilities\r\n"
                  "2:240/5 pw5 H\r\n");
  }
  RunResult Amgr() {
    RunSpec spec;
    spec.program = "zovek";
    spec.args = {"amgr"};
    spec.cwd = tmp.path;
    return Run(spec);
  }
};

// The reply among the message files whose header goes to that node.
std::string ReplyTo(const std::string& mail, uint16_t node) {
  for (const auto& name : ListDir(mail)) {
    std::string bytes = ReadFile(mail + "/" + name);
    if (bytes.size() > 190 && TextAt(bytes, 72, 72) == "Reply to area control message" &&
        WordAt(bytes, 166) == node)
      return bytes;
  }
  return "";
}

TEST(ZovekAmgr, AnswersRequestsLeavesOtherMailAndRewritesTheConfiguration) {
  Sysop s;
  WriteFile(s.mail + "/2.msg", Request("FileFix", "secret -q", 5, 1, "+NEWS\r\n-UTILS\r\n%LIST\r\n"));
  WriteFile(s.mail + "/3.msg", Request("zovek", "Secret", 99, 1, "NEWS\r"));
  WriteFile(s.mail + "/4.msg", Request("Sysop", "Hello", 5, 1, "Hi!\r"));
  WriteFile(s.mail + "/5.MSG", Request("ALLFIX", "Secret", 5, 2, "NEWS\r"));
  WriteFile(s.mail + "/6.msg", Request("raid", "Guess123", 6, 1, "UTILS\r"));
  std::string keep4 = ReadFile(s.mail + "/4.msg");
  std::string keep5 = ReadFile(s.mail + "/5.MSG");

  RunResult r = s.Amgr();
  ASSERT_EQ(r.status, 0) << r.out;

  std::vector<std::string> names = ListDir(s.mail);
  EXPECT_EQ(names, (std::vector<std::string>{"4.msg", "5.MSG", "7.msg", "8.msg", "9.msg"}));
  EXPECT_EQ(ReadFile(s.mail + "/4.msg"), keep4);
  EXPECT_EQ(ReadFile(s.mail + "/5.MSG"), keep5);

  std::string to5 = ReplyTo(s.mail, 5);
  EXPECT_NE(to5.find("2:240/1.0 has accepted your request\r\n\r\n" +
                     std::string("NEWS") + std::string(28, ' ') + "  Area linked\r\n" +
                     "UTILS" + std::string(27, ' ') + "  Area disconnected\r\n" +
                     "\r\nList of areas available to you:\r\n\r\n" + "NEWS" +
                     std::string(28, ' ') + "  News of the net\r\n\r\nEnd of area list\r\n"),
            std::string::npos)
      << to5;
  EXPECT_NE(ReplyTo(s.mail, 99).find("Request rejected: You are not allowed to make changes at "
                                     "2:240/1.0\r\n"),
            std::string::npos);
  EXPECT_NE(ReplyTo(s.mail, 6).find("Request rejected: Password error\r\n"), std::string::npos);

  std::string log = ReadFile(s.tmp / "zovek.log");
  for (const char* line :
       {"AMGR: Looking for messages", "AMGR: Received areafix message from 2:240/5.0",
        "AMGR: Linked area NEWS", "AMGR: Area UTILS disconnected",
        "AMGR: Rejected, 2:240/99.0 is not in list of LINKs", "AMGR: Rejected, wrong password",
        "AMGR: Area list requested"})
    EXPECT_NE(log.find(std::string("  ") + line + "\r\n"), std::string::npos) << line;
  EXPECT_EQ(log.find("Guess123"), std::string::npos);
  EXPECT_EQ(log.find("Other6"), std::string::npos);

  std::string config = ReadFile(s.tmp / "zovek.cfg");
  EXPECT_EQ(NodeLinesOf(config, "NEWS"),
            (std::vector<std::string>{"2:240/7.0 pw7 *", "2:240/5.0 Secret H"}))
      << config;
  EXPECT_EQ(NodeLinesOf(config, "UTILS"), std::vector<std::string>{}) << config;
}

// A reply that confirmed a connect must not outlive the change it reports: when
// zovek.cfg cannot be rewritten, the request stays and is answered again.
TEST(ZovekAmgr, RequestsStayWhenTheirChangesCannotBeStored) {
  Sysop s;
  WriteFile(s.mail + "/2.msg", Request("FileFix", "Secret", 5, 1, "+NEWS\r\n"));
  MakeDirs(s.tmp / "zovek.gfc");  // the new configuration cannot be created
  std::string config = ReadFile(s.tmp / "zovek.cfg");

  RunResult r = s.Amgr();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(FileExists(s.mail + "/2.msg"));
  EXPECT_NE(ReplyTo(s.mail, 5).find("Area linked"), std::string::npos);
  EXPECT_EQ(ReadFile(s.tmp / "zovek.cfg"), config);
  std::string log = ReadFile(s.tmp / "zovek.log");
  EXPECT_NE(log.find("ERROR while writing configuration, keeping old"), std::string::npos);
  EXPECT_NE(log.find("AMGR: Configuration not written, requests kept for the next run"),
            std::string::npos);

  std::filesystem::remove(s.tmp / "zovek.gfc");  // the disk is fixed: the next run stores it
  r = s.Amgr();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(FileExists(s.mail + "/2.msg"));
  EXPECT_EQ(NodeLinesOf(ReadFile(s.tmp / "zovek.cfg"), "NEWS"),
            (std::vector<std::string>{"2:240/7.0 pw7 *", "2:240/5.0 Secret H"}));
}

TEST(ZovekAmgr, AnswersARequestTossedByCrashmail) {
  const std::string crashmail = FindOnPath("crashmail");
  const std::string crashwrite = FindOnPath("crashwrite");
  if (crashmail.empty() || crashwrite.empty()) GTEST_SKIP() << "crashmail is not installed";
  Sysop s;
  const std::string cm = s.tmp / "cm";
  for (const char* dir : {"in", "out", "tmp", "create", "pkt", "bad", "toss"})
    MakeDirs(cm + "/" + dir);
  WriteFile(cm + "/cm.prefs",
            "SYSOP \"Charles\"\nLOGFILE \"" + cm + "/cm.log\"\nINBOUND \"" + cm + "/in\"\n"
            "OUTBOUND \"" + cm + "/out\"\nTEMPDIR \"" + cm + "/tmp\"\n"
            "CREATEPKTDIR \"" + cm + "/create\"\nPACKETDIR \"" + cm + "/pkt\"\n"
            "STATSFILE \"" + cm + "/cm.stats\"\nDUPEFILE \"" + cm + "/cm.dupes\" 200\n"
            "DUPEMODE BAD\nDEFAULTZONE 2\nAKA 2:240/1.0\nDOMAIN \"fidonet\"\n"
            "ROUTE \"*:*/*.*\" \"*:*/*.*\" 2:240/1.0\n"
            "NETMAIL \"NETMAIL\" 2:240/1.0 MSG \"" + s.mail + "\"\n"
            "AREA \"BAD\" 2:240/1.0 MSG \"" + cm + "/bad\"\n");
  WriteFile(cm + "/body.txt", "NEWS\n%QUERY\n");

  RunSpec write;
  write.program = crashwrite;
  write.cwd = cm;
  write.args = {"DIR",    cm + "/toss", "FROMNAME", "Ann Link", "FROMADDR", "2:240/5",
                "TONAME", "Zovek",      "TOADDR",   "2:240/1",  "SUBJECT",  "secret",
                "TEXT",   cm + "/body.txt"};
  ASSERT_EQ(::Run(write).status, 0);
  RunSpec toss;
  toss.program = crashmail;
  toss.cwd = cm;
  toss.args = {"SETTINGS", cm + "/cm.prefs", "TOSSDIR", cm + "/toss", "NOSECURITY"};
  RunResult tossed = ::Run(toss);
  ASSERT_EQ(tossed.status, 0) << tossed.out;
  ASSERT_EQ(ListDir(s.mail).size(), 1u) << tossed.out;
  std::string request = ListDir(s.mail)[0];

  RunResult r = s.Amgr();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(FileExists(s.mail + "/" + request));
  std::string reply = ReplyTo(s.mail, 5);
  EXPECT_NE(reply.find("NEWS" + std::string(28, ' ') + "  Area linked\r\n"), std::string::npos)
      << reply;
  EXPECT_NE(reply.find("\r\nList of subscribed areas:\r\n\r\nNEWS"), std::string::npos) << reply;
  EXPECT_EQ(NodeLinesOf(ReadFile(s.tmp / "zovek.cfg"), "NEWS"),
            (std::vector<std::string>{"2:240/7.0 pw7 *", "2:240/5.0 Secret H"}));

  // The tosser takes the reply for the link: a packet for 2:240/5 (net 0xf0, node 5).
  RunSpec scan = toss;
  scan.args = {"SETTINGS", cm + "/cm.prefs", "SCAN"};
  RunResult scanned = ::Run(scan);
  ASSERT_EQ(scanned.status, 0) << scanned.out;
  EXPECT_NE(scanned.out.find("1 message exported"), std::string::npos) << scanned.out;
  EXPECT_TRUE(FileExists(cm + "/out/00f00005.out")) << scanned.out;
}

}  // namespace
