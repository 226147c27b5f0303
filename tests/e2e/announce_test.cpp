// Announcements of new files as the sysop's other programs meet them: a
// netmail announcement stored for the sysop's reader, and an echomail
// announcement that crashmail exports from its *.msg area to the area's link,
// in two parts when the run brought many files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/outside_programs.h"
#include "tests/support/bbs_tree.h"
#include "tests/support/stored_message.h"
#include "toolbox/notice.h"

namespace {

// Runs zovek over a small BBS tree with received TIC files and reads back the announcement
// messages it stores. An Announcer writes the configuration, takes the files and starts the run,
// so every file has to be received before that one call. The netmail tests check the stored
// message, the log and the exit status. The echomail tests go on to let crashmail scan the area,
// then read the packets it made through its flow file.
constexpr int kLimit = 60;  // seconds for any one outside program

// NEWS and the HIDDEN area SECRET are imported, PASSED passes files on only.
const char* kAreas =
    "LINK 2:240/5 SECRET A\n"
    "AREA @ROOT@/files/news NEWS 1 A\nDESC News of the net\n\t2:240/5 SECRET *\n"
    "AREA @ROOT@/files/secret SECRET 2\nHIDDEN\n\t2:240/5 SECRET *\n"
    "AREA @ROOT@/out PASSED P\n\t2:240/5 SECRET *\n";

// The constructor puts the ANNOUNCE lines under test between the basic configuration and the
// areas. News and secret get their directories here; an echo directory is left to the tests that
// need one.
struct Announcer {
  BbsTree bbs;
  explicit Announcer(const std::string& announce) {
    MakeDirs(bbs / "files/news");
    MakeDirs(bbs / "files/secret");
    bbs.WriteConfig(BbsTree::BasicConfig() + announce + kAreas);
  }
  // Only area, file name and description are set. The content stays the default of TicSpec, which
  // the netmail test relies on when it works out the size column.
  void Receive(const std::string& area, const std::string& file, const std::string& desc) {
    TicSpec spec;
    spec.area = area;
    spec.file = file;
    spec.desc = desc;
    bbs.PutTicPair("in", file + ".tic", spec);
  }
  RunResult Zovek() const { return bbs.RunBin("zovek", {}, bbs.InstallWcfile()); }
};

TEST(Announcement, NetmailToTheSysopIsAWellFormedStoredMessage) {
  Announcer a("ANNOUNCE @ROOT@/mail Ann_Link@2:240/5.3\n");
  // b.zip is put into the inbound before a.zip, yet the listing expected below starts with a.zip.
  a.Receive("NEWS", "b.zip", "The second file");
  a.Receive("NEWS", "a.zip", "The first file");
  a.Receive("SECRET", "s.zip", "Not for the users");
  a.Receive("PASSED", "p.zip", "Passed on only");
  RunResult r = a.Zovek();
  ASSERT_EQ(r.status, 0) << r.out;

  std::vector<std::string> names = a.bbs.Names("mail");
  // One message for the whole run: four received files must not give four announcements.
  ASSERT_EQ(names, std::vector<std::string>{"2.msg"}) << ReadFile(a.bbs / "zovek.log");
  StoredMessage m = ReadStoredMessage(a.bbs / "mail/2.msg");
  EXPECT_EQ(m.from, "Zovek");
  EXPECT_EQ(m.to, "Ann Link");
  EXPECT_EQ(m.subject, "New files at 2:240/1.0");
  EXPECT_EQ(m.date.size(), 19u) << m.date;  // "22 Dec 26  11:40:00"
  EXPECT_EQ(m.attribute, 0x0101u);          // Private, Local
  EXPECT_EQ(m.orig, "2:240/1.0");
  EXPECT_EQ(m.dest, "2:240/5.3");
  ASSERT_TRUE(m.textEnded);
  // INTL names the destination before the origin, both without points. The point of 2:240/5.3
  // follows as TOPT 3; the sender has point 0 and so no point line. Searching backwards from
  // position 0 makes this a test of how the text begins.
  EXPECT_EQ(m.text.rfind("\x01INTL 2:240/5 2:240/1\r\x01TOPT 3\r\x01MSGID: 2:240/1.0 ", 0), 0u)
      << m.text;
  size_t listing = m.text.find("\x01PID: Zovek " + std::string(kVersionText) + "\r");
  ASSERT_NE(listing, std::string::npos);
  // 17 is the length of the PID line with a version of four characters: 12 up to the version, 4
  // for it and 1 for the carriage return. A version of another length needs another offset.
  std::string body = m.text.substr(listing + 17);
  // The report's columns: name in 12, size right in 5 after a blank, description.
  const std::string size = std::to_string(TicSpec().content.size());
  // a.zip and b.zip have 5 characters, so 7 blanks fill the name column. A size of two digits, for
  // example, gives a gap of 7 + 1 + 5 - 2 = 11 blanks.
  const std::string gap(7 + 1 + 5 - size.size(), ' ');
  EXPECT_EQ(body, "[NEWS] News of the net\r\r"
                  "a.zip" + gap + size + " The first file\r"
                  "b.zip" + gap + size + " The second file\r\r");
}

// The first target names a directory that does not exist, the second has no address, and only the
// third can be served.
TEST(Announcement, OneThatCannotBeStoredFailsAloneAndTellsCron) {
  Announcer a("ANNOUNCE @ROOT@/nodir Sysop@2:240/1\nANNOUNCE @ROOT@/mail Sysop\n"
              "ANNOUNCE @ROOT@/mail 2:240/1\n");
  a.Receive("NEWS", "a.zip", "The first file");
  RunResult r = a.Zovek();
  EXPECT_EQ(r.status, 4) << r.out;  // part of the work failed
  // A failed announcement does not keep the file itself from being imported.
  EXPECT_TRUE(FileExists(a.bbs / "files/news/a.zip"));
  std::string log = ReadFile(a.bbs / "zovek.log");
  EXPECT_NE(log.find("ERROR announcing new files in '" + (a.bbs / "nodir") + "'"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ERROR ANNOUNCE 'Sysop': no address to send the netmail to"),
            std::string::npos);
  // The third target is served all the same.
  std::vector<StoredMessage> posted = StoredMessages(a.bbs / "mail");
  ASSERT_EQ(posted.size(), 1u);
  // The third target gives an address without a name, and the message then goes to Sysop.
  EXPECT_EQ(posted[0].to, "Sysop");
  EXPECT_EQ(posted[0].dest, "2:240/1.0");
}

// crashmail's settings for the hub with the echomail area FILES.NEW in
// echo/, exported to 2:240/5.
std::string HubPrefs(const BbsTree& bbs) {
  const std::string cm = bbs / "cm";
  MakeDirs(cm + "/out");
  return CrashmailPrefs(cm, "2:240/1.0", cm + "/in", cm + "/out", bbs / "mail",
                        "NODE 2:240/5 \"\" \"\"\n"
                        "AREA \"FILES.NEW\" 2:240/1.0 MSG \"" + (bbs / "echo") +
                            "\"\nEXPORT 2:240/5\n");
}

// The packets crashmail made for 2:240/5, as the flow file lists them.
std::string PacketsForTheLink(const BbsTree& bbs) {
  std::string packets;
  // The flow file is named after net and node in four hexadecimal digits each: 240 is 00f0 and 5
  // is 0005.
  std::string flow = ReadFile(bbs / "cm/out/00f00005.flo");
  // Each path is taken from its first slash to the end of the line, which drops any flag character
  // before it. A last line without a newline is read to the end of the text, and the next search
  // then finds nothing.
  for (size_t at = flow.find('/'); at != std::string::npos; at = flow.find('/', at)) {
    size_t end = flow.find('\n', at);
    packets += ReadFile(flow.substr(at, end - at));
    at = end;
  }
  return packets;
}

class EchomailAnnouncement : public ::testing::Test {
 protected:
  void SetUp() override {
    crashmail = FindOnPath("crashmail");
    // A skip in SetUp keeps the test body from running, so Scan never starts with an empty program
    // path.
    if (crashmail.empty()) GTEST_SKIP() << "crashmail is not installed (scripts/test installs it)";
  }
  RunResult Scan(const BbsTree& bbs) {
    RunSpec spec;
    spec.program = crashmail;
    spec.args = {"SETTINGS", HubPrefs(bbs), "SCAN"};
    spec.cwd = bbs.root();
    return RunBounded(spec, kLimit);
  }
  std::string crashmail;
};

TEST_F(EchomailAnnouncement, CrashmailExportsItToTheAreasLink) {
  // The tag is in lower case here, while crashmail's area and the AREA line expected in the packet
  // are in upper case.
  Announcer a("ANNOUNCE @ROOT@/echo All files.new\n");
  MakeDirs(a.bbs / "echo");
  a.Receive("NEWS", "a.zip", "The first file");
  a.Receive("SECRET", "s.zip", "Not for the users");
  RunResult r = a.Zovek();
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(a.bbs.Names("echo"), std::vector<std::string>{"2.msg"});
  StoredMessage m = ReadStoredMessage(a.bbs / "echo/2.msg");
  EXPECT_EQ(m.to, "All");
  EXPECT_EQ(m.attribute, 0x0100u);  // Local: crashmail exports only local messages
  // INTL carries netmail addressing, which an echomail message has no use for.
  EXPECT_EQ(m.text.find("\x01INTL"), std::string::npos);

  RunResult scanned = Scan(a.bbs);
  ASSERT_EQ(scanned.status, 0) << scanned.out;
  EXPECT_NE(scanned.out.find("1 message exported"), std::string::npos) << scanned.out;
  std::string packets = PacketsForTheLink(a.bbs);
  for (const std::string& part :
       {std::string("New files at 2:240/1.0"), std::string("AREA:FILES.NEW\r"),
        std::string("[NEWS] News of the net\r\ra.zip"), "\r--- Zovek " + std::string(kVersionText) + "\r",
        std::string(" * Origin: Zovek file announcements (2:240/1)\r"),
        std::string("SEEN-BY: 240/1 5\r")}) {
    EXPECT_NE(packets.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(packets.find("s.zip"), std::string::npos);
}

TEST_F(EchomailAnnouncement, ManyFilesGoOutInPartsThatEachGetExported) {
  Announcer a("ANNOUNCE @ROOT@/echo All FILES.NEW\n");
  MakeDirs(a.bbs / "echo");
  const std::string desc(200, 'd');
  // Names run from f100.zip to f159.zip. The descriptions alone make 60 * 200 = 12000 bytes, and
  // the listing has to come out as exactly two parts, each below 16384 bytes.
  for (int i = 0; i < 60; i++) a.Receive("NEWS", "f" + std::to_string(100 + i) + ".zip", desc);
  RunResult r = a.Zovek();
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(a.bbs.Names("echo"), (std::vector<std::string>{"2.msg", "3.msg"}));
  std::vector<StoredMessage> parts = StoredMessages(a.bbs / "echo");
  for (size_t i = 0; i < parts.size(); i++) {
    std::string of = "Part " + std::to_string(i + 1) + " of 2";
    EXPECT_EQ(parts[i].subject, "New files at 2:240/1.0 (" + of + ")");
    // The part line must stand directly above the area heading, in the second part too, where the
    // heading is repeated with "(continued)".
    EXPECT_NE(parts[i].text.find("\r" + of + "\r\r[NEWS] News of the net"), std::string::npos);
    EXPECT_LT(parts[i].text.size(), 16u * 1024);
  }
  EXPECT_NE(parts[1].text.find("[NEWS] News of the net (continued)"), std::string::npos);
  for (int i = 0; i < 60; i++) {
    std::string name = "f" + std::to_string(100 + i) + ".zip";
    // The texts are joined because a file may be listed in either part. The carriage return before
    // the name ties the match to the start of a line.
    EXPECT_NE((parts[0].text + parts[1].text).find("\r" + name + " "), std::string::npos) << name;
  }

  RunResult scanned = Scan(a.bbs);
  ASSERT_EQ(scanned.status, 0) << scanned.out;
  EXPECT_NE(scanned.out.find("2 messages exported"), std::string::npos) << scanned.out;
  std::string packets = PacketsForTheLink(a.bbs);
  EXPECT_NE(packets.find("(Part 1 of 2)"), std::string::npos);
  EXPECT_NE(packets.find("(Part 2 of 2)"), std::string::npos);
}

}  // namespace
