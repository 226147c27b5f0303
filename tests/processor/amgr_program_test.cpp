// "zovek amgr" as a sysop runs it: a netmail directory of requests, the
// replies and the rewritten zovek.cfg; and a request that a real FidoNet
// tosser stored, answered by a reply that the same tosser exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/netmail_fixture.h"
#include "tests/support/stored_message.h"
#include "tests/support/testsupport.h"
#include "toolbox/notice.h"

namespace {

// Cuts blanks and tabs from both ends, so that NodeLinesOf can test the first character of a line
// whatever its indentation. A line of nothing but blanks has no first position to cut from and
// gives "".
std::string Trimmed(std::string s) {
  size_t start = s.find_first_not_of(" \t");
  size_t end = s.find_last_not_of(" \t");
  return start == std::string::npos ? "" : s.substr(start, end - start + 1);
}

// "zovek amgr" run in dir, as a sysop starts it there.
RunResult RunAmgrIn(const std::string& dir) {
  // The directory is the one that holds zovek.cfg, and the callers read zovek.log from it after
  // the run. The args carry no path, so the working directory is what ties a run to its own
  // temporary tree.
  RunSpec spec;
  spec.program = "zovek";
  spec.args = {"amgr"};
  spec.cwd = dir;
  return Run(spec);
}

// The node lines of the block of area tag in a configuration text.
std::vector<std::string> NodeLinesOf(const std::string& config, const std::string& tag) {
  std::vector<std::string> nodes;
  bool inBlock = false;
  for (const auto& raw : DosLines(config)) {
    std::string line = Trimmed(raw);
    // An AREA or LINK line closes the block before it, so node lines further down are not counted
    // for the wrong area.
    if (line.rfind("AREA ", 0) == 0 || line.rfind("LINK ", 0) == 0) {
      // The tag must have a blank on both sides. In "AREA /x/files/news NEWS 1 A" the search for "
      // NEWS " hits the tag and not the directory. The match is in exact case and needs something
      // after the tag on its line.
      inBlock = line.rfind("AREA ", 0) == 0 && line.find(" " + tag + " ") != std::string::npos;
      continue;
    }
    // Node lines are told by their first digit, which leaves out DESC lines and empty ones. The
    // order of the file is kept, since the tests compare whole vectors.
    if (inBlock && !line.empty() && line[0] >= '1' && line[0] <= '9') nodes.push_back(line);
  }
  return nodes;
}

// A stored request as a link's system writes it, with its INTL line.
std::string Request(const char* toName, const char* subject, uint16_t origNode, uint16_t destNode,
                    const std::string& body) {
  // The subject is where a request carries its password, so callers pass the password, with any
  // switches, as the subject.
  MessageSpec spec;
  spec.to = toName;
  spec.subject = subject;
  spec.origNode = origNode;
  spec.destNode = destNode;
  spec.text = "\x01INTL 2:240/" + std::to_string(destNode) + " 2:240/" +
              std::to_string(origNode) + "\r" + body;
  return MessageBytes(spec);
}

// A small system in a directory of its own. Node 5 has group A and is on UTILS, node 6 has groups
// AB and is on nothing, and node 7 is on NEWS without a LINK line. The area passwords differ from
// the LINK passwords, so a test can tell which of the two was used.
struct Sysop {
  TempDir tmp;
  // Built from tmp, so it has to be declared after it: members are initialised in the order of
  // their declaration.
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
  RunResult Amgr() { return RunAmgrIn(tmp.path); }
};

// The reply among the message files whose header goes to that node.
std::string ReplyTo(const std::string& mail, uint16_t node) {
  // Gives the first match in the order of the listing. When several replies to one node lie in the
  // directory, a test has to read the one it means by its file name.
  for (const auto& name : ListDir(mail)) {
    std::string bytes = ReadFile(mail + "/" + name);
    // The header of a stored message takes 190 bytes, with the subject at offset 72 and the
    // destination node at 166. The size is tested first, so that the two reads stay inside the
    // bytes of a short or foreign file.
    if (bytes.size() > 190 && TextAt(bytes, 72, 72) == "Reply to area control message" &&
        WordAt(bytes, 166) == node)
      return bytes;
  }
  // No reply gives an empty text, in which the callers' searches find nothing, so a missing reply
  // shows as a failed expectation.
  return "";
}

// Five messages cover the choices of one run: an accepted request, one from a node without a LINK,
// mail to another name, mail to another node, and a wrong password. The three requests to this
// node are answered and removed, and the other two must stay byte for byte.
TEST(ZovekAmgr, AnswersRequestsLeavesOtherMailAndRewritesTheConfiguration) {
  Sysop s;
  // The password is given in other case than the configured "Secret" and is followed by a switch.
  // The request must be accepted all the same.
  WriteFile(s.mail + "/2.msg", Request("FileFix", "secret -q", 5, 1, "+NEWS\r\n-UTILS\r\n%LIST\r\n"));
  WriteFile(s.mail + "/3.msg", Request("zovek", "Secret", 99, 1, "NEWS\r"));
  WriteFile(s.mail + "/4.msg", Request("Sysop", "Hello", 5, 1, "Hi!\r"));
  // The name is that of a request, but the destination is node 2 and this system is 2:240/1, so it
  // is someone else's mail.
  WriteFile(s.mail + "/5.MSG", Request("ALLFIX", "Secret", 5, 2, "NEWS\r"));
  WriteFile(s.mail + "/6.msg", Request("raid", "Guess123", 6, 1, "UTILS\r"));
  // Read before the run, since these bytes are what the files are compared with afterwards.
  std::string keep4 = ReadFile(s.mail + "/4.msg");
  std::string keep5 = ReadFile(s.mail + "/5.MSG");

  RunResult r = s.Amgr();
  // Two of the requests are rejected, yet the run ends with 0: a rejection is an answer and not a
  // failure.
  ASSERT_EQ(r.status, 0) << r.out;

  std::vector<std::string> names = ListDir(s.mail);
  // The replies are numbered on from the highest number present, 6, though 2, 3 and 6 are removed
  // in the same run.
  EXPECT_EQ(names, (std::vector<std::string>{"4.msg", "5.MSG", "7.msg", "8.msg", "9.msg"}));
  EXPECT_EQ(ReadFile(s.mail + "/4.msg"), keep4);
  EXPECT_EQ(ReadFile(s.mail + "/5.MSG"), keep5);

  std::string to5 = ReplyTo(s.mail, 5);
  // A tag fills a column of 32 and two blanks follow: NEWS takes 28 blanks, UTILS 27. The area
  // list comes after the changes and leaves out UTILS, because that area asks for groups A and B
  // and the link has A alone.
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
    EXPECT_NE(log.find(std::string("  ") + line + "\n"), std::string::npos) << line;
  // Neither the password that was tried nor the one that was expected may reach the log.
  EXPECT_EQ(log.find("Guess123"), std::string::npos);
  EXPECT_EQ(log.find("Other6"), std::string::npos);

  std::string config = ReadFile(s.tmp / "zovek.cfg");
  // The new entry takes the password of the LINK line and the flag H, and its address is written
  // with the point. The line of node 7 keeps the short form it had.
  EXPECT_EQ(NodeLinesOf(config, "NEWS"),
            (std::vector<std::string>{"2:240/7 pw7 *", "2:240/5.0 Secret H"}))
      << config;
  EXPECT_EQ(NodeLinesOf(config, "UTILS"), std::vector<std::string>{}) << config;
}

// A reply that confirmed a connect must not outlive the change it reports: when
// zovek.cfg cannot be rewritten, the request stays and is answered again.
TEST(ZovekAmgr, RequestsStayWhenTheirChangesCannotBeStored) {
  // Two runs over the same directories: the first cannot store its change, the second can. The
  // request file is what carries the work from one to the other, so it may go only once the
  // configuration is written.
  Sysop s;
  WriteFile(s.mail + "/2.msg", Request("FileFix", "Secret", 5, 1, "+NEWS\r\n"));
  MakeDirs(s.tmp / "zovek.gfc");  // the new configuration cannot be created
  std::string config = ReadFile(s.tmp / "zovek.cfg");

  RunResult r = s.Amgr();
  // The run still ends with 0. What went wrong shows in the log lines checked below and in the
  // request that stays.
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(FileExists(s.mail + "/2.msg"));
  // The reply is written even though the change was not stored, which is why the request must be
  // answered again.
  EXPECT_NE(ReplyTo(s.mail, 5).find("Area linked"), std::string::npos);
  EXPECT_EQ(ReadFile(s.tmp / "zovek.cfg"), config);
  std::string log = ReadFile(s.tmp / "zovek.log");
  EXPECT_NE(log.find("ERROR while writing configuration, keeping old"), std::string::npos);
  EXPECT_NE(log.find("AMGR: Configuration not written, requests kept for the next run"),
            std::string::npos);

  std::filesystem::remove(s.tmp / "zovek.gfc");  // the disk is fixed: the next run stores it
  // The reply of the first run still lies in the directory, so a search for a reply would prove
  // nothing here. The removed request and the new node line show that the second run did the work.
  r = s.Amgr();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(FileExists(s.mail + "/2.msg"));
  EXPECT_EQ(NodeLinesOf(ReadFile(s.tmp / "zovek.cfg"), "NEWS"),
            (std::vector<std::string>{"2:240/7 pw7 *", "2:240/5.0 Secret H"}));
}

// ------------------------------------------------------------ the commands

// A hub whose LINK 2:240/5 (groups A) is on UTILS (groups AB, put there by the
// sysop), GAMES (its & set by the sysop), OPEN (no groups) and the
// passthrough PASS; LINK 2:240/6 (groups AB) is on nothing.
struct Hub {
  // Declared before mail, whose initialiser uses it.
  TempDir tmp;
  std::string mail = tmp / "netmail";
  Hub() {
    MakeDirs(mail);
    // OUTFILES has a directory to itself, so an empty listing of it proves that nothing was sent.
    MakeDirs(tmp / "out");
    // The directory of PASS is named in the configuration but not created here.
    for (const char* dir : {"news", "utils", "games", "open"}) MakeDirs(tmp / (std::string("files/") + dir));
    // Eight bytes. The hatch test expects "Size 8" and a fixed CRC in the TIC file, so a change of
    // this text has to be carried over to both.
    WriteFile(tmp / "files/open/new.zip", "the file");
    WriteFile(tmp / "zovek.cfg",
              "SYSOP Charles\r\nMAINADDRESS 2:240/1\r\nMAIL " + mail + "\r\nINFILES " +
                  tmp.path + "\r\nOUTFILES " + (tmp / "out") +
                  "\r\nLINK 2:240/5 Secret A\r\nLINK 2:240/6 Other6 AB\r\n"
                  "AREA " + (tmp / "files/news") + " NEWS 1 A\r\nDESC News of the net\r\n"
                  "2:240/7 pw7 *\r\n"
                  "AREA " + (tmp / "files/utils") + " UTILS 2 AB\r\nDESC Utilities\r\n"
                  "2:240/5 pw5 H\r\n"
                  "AREA " + (tmp / "files/games") + " GAMES 3 A\r\nDESC Games\r\n"
                  "2:240/5 pw5 &\r\n"
                  "AREA " + (tmp / "files/open") + " OPEN 4\r\nDESC Open to all\r\n"
                  "2:240/5 pw5\r\n"
                  "AREA " + (tmp / "files/pass") + " PASS P A\r\nDESC Passed on\r\n"
                  "2:240/5 pw5 *\r\n");
  }
  RunResult Amgr() { return RunAmgrIn(tmp.path); }
};

// Builds a reply line as the program lays it out: the first column padded to 32, two blanks, the
// result. "%PAUSE" gets 26 blanks. A text of 32 or more gets none; without that test the unsigned
// subtraction would wrap round to a huge count.
std::string Line(const std::string& first, const std::string& result) {
  return first + std::string(first.size() < 32 ? 32 - first.size() : 0, ' ') + "  " + result +
         "\r\n";
}

// The node lines of the five areas after a run, area by area.
using NodeTable = std::vector<std::vector<std::string>>;
// The index joins the tables: entry i here names the area of row i in a NodeTable. It has the
// order of the AREA lines in Hub, and a new area needs a place in both tables.
const char* const kTags[] = {"NEWS", "UTILS", "GAMES", "OPEN", "PASS"};
// The nodes as Hub sets them up, in the form WrittenForm gives. The table test also compares a
// case with this value to decide whether nothing may have been sent, so a case without a lasting
// change should use it as it is.
const NodeTable kNodesBefore = {{"2:240/7.0 pw7 *"},
                                {"2:240/5.0 pw5 H"},
                                {"2:240/5.0 pw5 &"},
                                {"2:240/5.0 pw5"},
                                {"2:240/5.0 pw5 *"}};
// Node lines with the address as the writer writes it (zone:net/node.point).
std::vector<std::string> WrittenForm(std::vector<std::string> lines) {
  // A line the program left alone may still have the short address, while one it wrote has the
  // point. Bringing both to one form lets a single table serve for either.
  for (std::string& line : lines) {
    size_t blank = line.find(' ');
    // The point is looked for before the first blank only, since a password may hold a dot too.
    // "2:240/7 pw7 *" becomes "2:240/7.0 pw7 *". The insert needs that blank: each line must have
    // something after its address.
    if (line.substr(0, blank).find('.') == std::string::npos) line.insert(blank, ".0");
  }
  return lines;
}
// The table comes by value, so kNodesBefore itself stays as it was. The area is an index into
// kTags: With(kNodesBefore, 0, ...) replaces the nodes of NEWS.
NodeTable With(NodeTable table, size_t area, std::vector<std::string> nodes) {
  table[area] = std::move(nodes);
  return table;
}

struct RequestCase {
  // Becomes part of the test's name, so it has to be unique and made of letters and digits,
  // without blanks.
  const char* name;
  uint16_t fromNode;
  const char* password;
  std::string body;
  std::string results;  // the reply between the accepted line and the closing lines
  // One row for each entry of kTags, in that order; an empty row means that no node is left on the
  // area.
  NodeTable nodes;
};
// GoogleTest finds this by the argument's type and prints the name for a parameter. Otherwise it
// would show the raw bytes of the struct.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// Node 5 is on the four other areas, so NEWS is the one that is left. This has to stand before
// kRequestCases, because the objects of one source file are initialised from top to bottom and the
// table copies this text.
const std::string kUnlinkedOfFive = "\r\nList of areas available to you and not linked:\r\n\r\n" +
                                    Line("NEWS", "News of the net") + "\r\nEnd of area list\r\n\r\n";

// Pausing adds & and P to an entry, and P marks what the pause did. GAMES already has the sysop's
// own &, so %PAUSE counts 3 of the 4 areas of node 5, and %RESUME takes back just those marked P.
// The groups bind +* and -*: node 5 with group A neither gains nor loses UTILS, which asks for AB.
// In the rescan refusals 0 and 3651 lie just outside the accepted 1 to 3650.
const RequestCase kRequestCases[] = {
    {"PauseMarksOnlyTheEntriesItStops", 5, "Secret", "%PAUSE\r",
     Line("%PAUSE", "Paused, no files from 3 areas"),
     {{"2:240/7.0 pw7 *"}, {"2:240/5.0 pw5 &HP"}, {"2:240/5.0 pw5 &"}, {"2:240/5.0 pw5 &P"},
      {"2:240/5.0 pw5 *&P"}}},
    {"ResumeUndoesThePauseAndKeepsTheSysopsNoFiles", 5, "secret", "%pause\r%Resume\r",
     Line("%PAUSE", "Paused, no files from 3 areas") +
         Line("%RESUME", "Resumed, files again from 3 areas"),
     kNodesBefore},
    {"ResumeWithoutPause", 5, "Secret", "%RESUME\r", Line("%RESUME", "Nothing paused to resume"),
     kNodesBefore},
    {"PauseTwiceChangesNothingMore", 5, "Secret", "%PAUSE\r-GAMES\r%PAUSE\r",
     Line("%PAUSE", "Paused, no files from 3 areas") + Line("GAMES", "Area disconnected") +
         Line("%PAUSE", "Nothing to pause"),
     {{"2:240/7.0 pw7 *"}, {"2:240/5.0 pw5 &HP"}, {}, {"2:240/5.0 pw5 &P"}, {"2:240/5.0 pw5 *&P"}}},
    {"ByteOrderMarkBeforeTheFirstLineIsIgnored", 5, "Secret", "\xEF\xBB\xBFNEWS\r",
     Line("NEWS", "Area linked"), With(kNodesBefore, 0, {"2:240/7.0 pw7 *", "2:240/5.0 Secret H"})},
    {"ConnectAllTakesOnlyWhatTheGroupsAllow", 5, "Secret", "+*\r",
     Line("NEWS", "Area linked"), With(kNodesBefore, 0, {"2:240/7.0 pw7 *", "2:240/5.0 Secret H"})},
    {"ConnectAllForALinkOfMoreGroups", 6, "Other6", "+*\r+*\r",
     Line("NEWS", "Area linked") + Line("UTILS", "Area linked") + Line("GAMES", "Area linked") +
         Line("OPEN", "Area linked") + Line("PASS", "Area linked") + Line("+*", "No more areas to link"),
     {{"2:240/7.0 pw7 *", "2:240/6.0 Other6 H"},
      {"2:240/5.0 pw5 H", "2:240/6.0 Other6 H"},
      {"2:240/5.0 pw5 &", "2:240/6.0 Other6 H"},
      {"2:240/5.0 pw5", "2:240/6.0 Other6 H"},
      {"2:240/5.0 pw5 *", "2:240/6.0 Other6 H"}}},
    {"AreasLinkedWhilePausedArePausedToo", 5, "Secret", "%PAUSE\r+*\r",
     Line("%PAUSE", "Paused, no files from 3 areas") + Line("NEWS", "Area linked"),
     {{"2:240/7.0 pw7 *", "2:240/5.0 Secret &HP"}, {"2:240/5.0 pw5 &HP"}, {"2:240/5.0 pw5 &"},
      {"2:240/5.0 pw5 &P"}, {"2:240/5.0 pw5 *&P"}}},
    {"DisconnectAllLeavesWhatTheGroupsDoNotAllow", 5, "Secret", "-*\r-*\r",
     Line("GAMES", "Area disconnected") + Line("OPEN", "Area disconnected") +
         Line("PASS", "Area disconnected") + Line("-*", "No area to unlink"),
     {{"2:240/7.0 pw7 *"}, {"2:240/5.0 pw5 H"}, {}, {}, {}}},
    {"UnlinkedListsTheAllowedAreasNotLinked", 5, "Secret", "%UNLINKED\r", kUnlinkedOfFive,
     kNodesBefore},
    {"UnknownCommandsChangeNothing", 5, "Secret", "%FOO\r%PAUSED\r%\r",
     Line("%FOO", "Unknown command") + Line("%PAUSED", "Unknown command") +
         Line("%", "Unknown command"),
     kNodesBefore},
    {"ResendRefusals", 5, "Secret",
     "%RESEND\r%RESEND new.zip\r%RESEND new.zip NEWS\r%RESEND new.zip NOSUCH\r"
     "%RESEND x.zip PASS\r%RESEND gone.zip OPEN\r%RESEND ../zovek.cfg OPEN\r"
     "%RESEND *.zip OPEN\r%RESEND .. OPEN\r",
     Line("%RESEND", "Give a file name and an area tag") +
         Line("%RESEND", "Give a file name and an area tag") +
         Line("new.zip", "Not sent, you are not linked to NEWS") +
         Line("new.zip", "Not sent, you are not linked to NOSUCH") +
         Line("x.zip", "Not sent, PASS is a passthrough area") +
         Line("gone.zip", "Not sent, no such file in OPEN") +
         Line("../zovek.cfg", "Refused, not a plain file name") +
         Line("*.zip", "Refused, not a plain file name") +
         Line("..", "Refused, not a plain file name"),
     kNodesBefore},
    {"StatusWithNothingWaiting", 5, "Secret", "%STATUS\r",
     "\r\nFiles waiting here to be sent to you:\r\n\r\n\r\nEnd of waiting list\r\n\r\n",
     kNodesBefore},
    {"RescanRefusals", 5, "Secret",
     "%RESCAN\r%RESCAN NEWS\r%RESCAN NOSUCH\r%RESCAN PASS\r%RESCAN OPEN 0\r%RESCAN OPEN -3\r"
     "%RESCAN OPEN 3651\r%RESCAN OPEN 99999999999999999999\r%RESCAN OPEN 7x\r",
     Line("%RESCAN", "Give an area tag") + Line("NEWS", "Not rescanned, you are not linked to it") +
         Line("NOSUCH", "Not rescanned, you are not linked to it") +
         Line("PASS", "Not rescanned, a passthrough area keeps no files") +
         Line("0", "Refused, not a number of days from 1 to 3650") +
         Line("-3", "Refused, not a number of days from 1 to 3650") +
         Line("3651", "Refused, not a number of days from 1 to 3650") +
         Line("99999999999999999999", "Refused, not a number of days from 1 to 3650") +
         Line("7x", "Refused, not a number of days from 1 to 3650"),
     kNodesBefore},
};

class AmgrRequestTable : public ::testing::TestWithParam<RequestCase> {};

// Sends one request to a fresh Hub and compares two things exactly: the reply between its fixed
// opening and closing, and the node lines of the five areas. An extra or missing line fails the
// case as much as a wrong one.
TEST_P(AmgrRequestTable, ReplyLinesAndTheWrittenConfiguration) {
  const RequestCase& c = GetParam();
  Hub hub;
  WriteFile(hub.mail + "/2.msg", Request("FileFix", c.password, c.fromNode, 1, c.body));
  RunResult r = hub.Amgr();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(FileExists(hub.mail + "/2.msg"));
  std::string reply = ReplyTo(hub.mail, c.fromNode);
  const std::string accepted = "2:240/1.0 has accepted your request\r\n\r\n";
  size_t from = reply.find(accepted);
  // The results end with a line end of their own, which stays in the compared part. An area list
  // ends with an empty line more, and that stays too, because the match takes just the two line
  // ends right before the closing text.
  size_t to = reply.find("\r\n\r\nEnd of arealink reply");
  // Both positions must be valid before the arithmetic below: substr throws when it is given a
  // start beyond the text.
  ASSERT_NE(from, std::string::npos) << reply;
  ASSERT_NE(to, std::string::npos) << reply;
  // Moves from the start of the accepted line to the first character after it.
  from += accepted.size();
  EXPECT_EQ(reply.substr(from, to - from), c.results);
  std::string config = ReadFile(hub.tmp / "zovek.cfg");
  for (size_t i = 0; i < c.nodes.size(); i++) {
    EXPECT_EQ(WrittenForm(NodeLinesOf(config, kTags[i])), c.nodes[i]) << kTags[i] << "\n" << config;
  }
  // Nothing of a refused or unknown command reaches the outbound.
  if (c.nodes == kNodesBefore) {
    // This also covers the pause that was resumed: its nodes end as they began, and marking
    // entries sends no file.
    EXPECT_TRUE(ListDir(hub.tmp / "out").empty());
    EXPECT_EQ(ListDir(hub.mail).size(), 1u);  // the reply, no file attach
  }
}

// The third argument names each instance after its case instead of its index, so a single case can
// be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Requests, AmgrRequestTable, ::testing::ValuesIn(kRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The body holds commands that would change nodes, send a file and list areas, so one run shows
// that a rejected sender gets none of them.
TEST(ZovekAmgr, WrongPasswordOrNoLinkChangesNothing) {
  struct Case {
    uint16_t fromNode;
    const char* password;
    const char* rejection;
  } cases[] = {
      {5, "Guess", "Request rejected: Password error\r\n"},
      {99, "Secret", "Request rejected: You are not allowed to make changes at 2:240/1.0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fromNode);
    // A new Hub for each sender, so that the second case does not find the first one's reply or
    // log.
    Hub hub;
    std::string before = ReadFile(hub.tmp / "zovek.cfg");
    WriteFile(hub.mail + "/2.msg",
              Request("FileFix", c.password, c.fromNode, 1,
                      "%PAUSE\r+*\r-*\r%RESEND new.zip OPEN\r%UNLINKED\r"));
    ASSERT_EQ(hub.Amgr().status, 0);
    std::string reply = ReplyTo(hub.mail, c.fromNode);
    EXPECT_NE(reply.find(c.rejection), std::string::npos) << reply;
    // The rejection must not carry an area list either, which would tell a stranger what there is.
    EXPECT_EQ(reply.find("List of areas"), std::string::npos) << reply;
    // The whole file is compared, not just the node lines: a rejected request must not change a
    // byte.
    EXPECT_EQ(ReadFile(hub.tmp / "zovek.cfg"), before);
    EXPECT_TRUE(ListDir(hub.tmp / "out").empty());
  }
}

// %RESEND sends as zovekhatch does: a hatch TIC file in OUTFILES and the
// attaches of the file and of that TIC file, as messages or as flow-file lines.
TEST(ZovekAmgr, ResendSendsTheFileAgainAsAHatch) {
  // The same request is sent with and without a BSO outbound. The reply and the TIC file must be
  // alike, and only the way the two attaches are queued differs.
  for (bool bso : {false, true}) {
    SCOPED_TRACE(bso ? "BSO" : "messages");
    Hub hub;
    // The limit of 1 lets the first of the two commands through and refuses the second, which
    // names the same file.
    std::string config = ReadFile(hub.tmp / "zovek.cfg") + "RESENDLIMIT 1\r\n";
    if (bso) config += "BSO " + (hub.tmp / "bso") + "\r\n";
    if (bso) MakeDirs(hub.tmp / "bso");
    WriteFile(hub.tmp / "zovek.cfg", config);
    // The first command has the file name and the tag in other case than the disk and the
    // configuration.
    WriteFile(hub.mail + "/2.msg", Request("FileFix", "Secret", 5, 1,
                                           "%RESEND NEW.ZIP open\r%RESEND new.zip OPEN\r"));
    RunResult r = hub.Amgr();
    ASSERT_EQ(r.status, 0) << r.out;
    std::string reply = ReplyTo(hub.mail, 5);
    // The reply repeats the name as the link wrote it, while the TIC file checked below has the
    // name on disk, new.zip.
    EXPECT_NE(reply.find(Line("NEW.ZIP", "Sent again from OPEN") +
                         Line("new.zip", "Not sent, at most 1 files per request")),
              std::string::npos)
        << reply;

    std::vector<std::string> tics = ListDir(hub.tmp / "out");
    // Stops here when the count is wrong, since the lines below read the first entry.
    ASSERT_EQ(tics.size(), 1u);
    EXPECT_EQ(tics[0].rfind("ZH", 0), 0u) << tics[0];
    const std::string ticPath = hub.tmp / ("out/" + tics[0]);
    std::vector<std::string> lines = DosLines(ReadFile(ticPath));
    // The password is pw5 from the area's node line, not Secret from the LINK line. The lines are
    // looked up one by one, so neither their order nor further lines matter.
    for (const char* expected : {"Area OPEN", "Origin 2:240/1.0", "To 2:240/5.0", "File new.zip",
                                 "Size 8", "Desc no description", "CRC c1421a60", "Seenby 2:240/5.0",
                                 "Pw pw5"}) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
    const std::string filePath = hub.tmp / "files/open/new.zip";
    if (bso) {
      std::vector<std::string> flow = ListDir(hub.tmp / "bso");
      // The flow file is named after the destination, net and node as four hex digits each: 240 is
      // 00f0 and 5 is 0005.
      ASSERT_EQ(flow, std::vector<std::string>{"00f00005.dlo"});
      // The ^ tells the mailer to delete a file once it is sent. The TIC file was made for this
      // link alone and has it; the area's own file must stay and has none.
      EXPECT_EQ(ReadFile(hub.tmp / "bso/00f00005.dlo"), filePath + "\n^" + ticPath + "\n");
    } else {
      std::vector<std::string> subjects;
      for (const StoredMessage& m : StoredMessages(hub.mail)) {
        // The reply goes to the same node and lies in the same directory, but is no file attach.
        if (m.subject == "Reply to area control message") continue;
        EXPECT_EQ(m.dest, "2:240/5.0");
        EXPECT_EQ(m.orig, "2:240/1.0");
        subjects.push_back(m.subject);
      }
      // The subject of an attach is the path of its file. The order counts: the file first, then
      // its TIC file.
      EXPECT_EQ(subjects, (std::vector<std::string>{filePath, ticPath}));
    }
    std::string log = ReadFile(hub.tmp / "zovek.log");
    EXPECT_NE(log.find("AMGR: Sending NEW.ZIP of OPEN again"), std::string::npos) << log;
    EXPECT_NE(log.find("AMGR: %RESEND of new.zip refused, over the limit of 1"), std::string::npos);
  }
}

// %RESCAN sends the area's files of the last days (30 unless given), oldest
// first, as %RESEND sends each, and lists those the limit left out.
TEST(ZovekAmgr, RescanSendsTheFilesOfTheLastDaysOldestFirstWithinTheLimit) {
  // Each case gives the body, the limit, the exact result lines and the files sent. In the first
  // one new.zip counts among the 3 files found but falls to the limit of 2, being the newest. In
  // the last one %RESEND uses up one of the two places, so the rescan has a single one left.
  struct Case {
    const char* name;
    const char* body;
    int limit;
    std::string reply;
    std::vector<std::string> sent;
  } cases[] = {
      {"seven days, limit two", "%RESCAN open 7\r", 2,
       Line("OPEN", "3 files of the last 7 days") + Line("week.zip", "Sent again from OPEN") +
           Line("two.zip", "Sent again from OPEN") +
           Line("new.zip", "Not sent, at most 2 files per request"),
       {"week.zip", "two.zip"}},
      {"thirty days by default", "%RESCAN OPEN\r", 10,
       Line("OPEN", "4 files of the last 30 days") + Line("month.zip", "Sent again from OPEN") +
           Line("week.zip", "Sent again from OPEN") + Line("two.zip", "Sent again from OPEN") +
           Line("new.zip", "Sent again from OPEN"),
       {"month.zip", "week.zip", "two.zip", "new.zip"}},
      {"the limit shared with %RESEND", "%RESEND new.zip OPEN\r%RESCAN OPEN 3\r", 2,
       Line("new.zip", "Sent again from OPEN") + Line("OPEN", "2 files of the last 3 days") +
           Line("two.zip", "Sent again from OPEN") +
           Line("new.zip", "Not sent, at most 2 files per request"),
       {"new.zip", "two.zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hub hub;
    WriteFile(hub.tmp / "zovek.cfg",
              ReadFile(hub.tmp / "zovek.cfg") + "RESENDLIMIT " + std::to_string(c.limit) + "\r\n");
    // Taken once, so that the ages of all files are counted from the same moment.
    auto now = std::filesystem::file_time_type::clock::now();
    // Hub has just written new.zip, which makes it the youngest. 40 days lies outside the default
    // of 30 and 29 just inside it; 6 lies within the seven days of the first case and 2 within the
    // three of the last.
    for (const auto& [name, days] : std::vector<std::pair<const char*, int>>{
             {"old.zip", 40}, {"month.zip", 29}, {"week.zip", 6}, {"two.zip", 2}}) {
      const std::string path = hub.tmp / (std::string("files/open/") + name);
      WriteFile(path, name);
      // Set after the file is written, because writing would bring the time back to now.
      std::filesystem::last_write_time(path, now - std::chrono::hours(24 * days));
    }
    WriteFile(hub.mail + "/2.msg", Request("FileFix", "Secret", 5, 1, c.body));
    RunResult r = hub.Amgr();
    ASSERT_EQ(r.status, 0) << r.out;
    std::string reply = ReplyTo(hub.mail, 5);
    // The results are tied to the text before and after them, so this checks the order of the
    // lines and that there are no others.
    EXPECT_NE(reply.find("accepted your request\r\n\r\n" + c.reply + "\r\n\r\nEnd of arealink"),
              std::string::npos)
        << reply;
    std::vector<std::string> sent;
    for (const std::string& tic : ListDir(hub.tmp / "out")) {
      // The names are taken from the TIC files, which shows what was really queued and not just
      // what the reply claims.
      for (const std::string& line : DosLines(ReadFile(hub.tmp / ("out/" + tic)))) {
        if (line.rfind("File ", 0) == 0) sent.push_back(line.substr(5));
      }
    }
    std::vector<std::string> expected = c.sent;
    // The listing goes by TIC file name, which need not follow the order of sending. Both sides
    // are sorted, and the oldest-first order is left to the comparison of the reply.
    std::sort(sent.begin(), sent.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
  }
}

// A file attach whose path does not fit a message subject cannot be written:
// the %RESEND waits in the forward journal for the next run and says so.
TEST(ZovekAmgr, ResendThatCannotBeWrittenWaitsInTheJournal) {
  Hub hub;
  // The subject field has 72 bytes and this directory name alone has 80 characters, so the path
  // cannot fit wherever the temporary directory lies.
  const std::string deep = hub.tmp / ("files/" + std::string(80, 'o'));
  MakeDirs(deep);
  WriteFile(deep + "/new.zip", "the file");
  std::string config = ReadFile(hub.tmp / "zovek.cfg");
  const std::string open = hub.tmp / "files/open";
  // The search includes the tag so that it hits the AREA line, but the replacement covers the path
  // alone and " OPEN" stays.
  config.replace(config.find(open + " OPEN"), open.size(), deep);
  WriteFile(hub.tmp / "zovek.cfg", config);
  WriteFile(hub.mail + "/2.msg", Request("FileFix", "Secret", 5, 1, "%RESEND new.zip OPEN\r"));
  RunResult r = hub.Amgr();
  EXPECT_EQ(r.status, 4) << r.out;  // part of the work failed
  std::string reply = ReplyTo(hub.mail, 5);
  EXPECT_NE(reply.find(Line("new.zip", "Not sent yet, tried again by the next run")),
            std::string::npos)
      << reply;
  // The one forward that could not be written is kept as one entry.
  EXPECT_EQ(ListDir(hub.tmp / "zovek.jnl").size(), 1u);
  EXPECT_TRUE(ListDir(hub.tmp / "out").empty());  // no outbound TIC file without its attaches
  std::string log = ReadFile(hub.tmp / "zovek.log");
  EXPECT_NE(log.find("1 forwards of 'new.zip' wait in the journal for the next zovek run"),
            std::string::npos)
      << log;
}

// %STATUS lists the forwards to the link that wait in the journal, by area
// and file, and none that wait for another link.
TEST(ZovekAmgr, StatusListsTheForwardsWaitingForTheLink) {
  // Two runs: the first fills the journal with two forwards for node 5 and one for node 6, the
  // second asks for the list as node 5.
  Hub hub;
  const std::string deep = hub.tmp / ("files/" + std::string(80, 'o'));
  MakeDirs(deep);
  WriteFile(deep + "/new.zip", "the file");
  WriteFile(deep + "/two.zip", "the second file");
  std::string config = ReadFile(hub.tmp / "zovek.cfg");
  const std::string open = hub.tmp / "files/open";
  config.replace(config.find(open + " OPEN"), open.size(), deep);
  // The text is 13 characters long with its CR LF, and it matches just the node line of OPEN: the
  // other lines of node 5 have a flag after the password. Node 6 is put on the area so that it may
  // ask for the file too.
  config.replace(config.find("2:240/5 pw5\r\n"), 13, "2:240/5 pw5\r\n2:240/6 pw6\r\n");
  WriteFile(hub.tmp / "zovek.cfg", config);
  // The attaches of the deep path cannot be written: the three forwards wait.
  WriteFile(hub.mail + "/2.msg",
            Request("FileFix", "Secret", 5, 1, "%RESEND two.zip OPEN\r%RESEND new.zip OPEN\r"));
  WriteFile(hub.mail + "/3.msg", Request("FileFix", "Other6", 6, 1, "%RESEND new.zip OPEN\r"));
  ASSERT_EQ(hub.Amgr().status, 4);
  // Without waiting entries the second run would have nothing to list, so the test stops here.
  ASSERT_FALSE(ListDir(hub.tmp / "zovek.jnl").empty());

  // Number 20 lies above everything the first run left, so the new reply becomes 21.msg. It is
  // read by that name because an older reply to node 5 is still there, and ReplyTo could return
  // that one.
  WriteFile(hub.mail + "/20.msg", Request("FileFix", "Secret", 5, 1, "%STATUS\r"));
  RunResult r = hub.Amgr();
  // Forwards that are merely listed as waiting do not make this run end with 4.
  ASSERT_EQ(r.status, 0) << r.out;
  std::string reply = ReadFile(hub.mail + "/21.msg");
  const std::string head = "\r\nFiles waiting here to be sent to you:\r\n\r\n";
  const std::string end = "\r\nEnd of waiting list\r\n\r\n";
  size_t from = reply.find(head);
  size_t to = reply.find(end);
  ASSERT_NE(from, std::string::npos) << reply;
  ASSERT_NE(to, std::string::npos) << reply;
  std::string lines = reply.substr(from + head.size(), to - from - head.size());
  // The time depends on when the first run took place, so only its form is checked, such as "04
  // Jan 27  12:00:00".
  const std::string since = "  since \\d\\d [A-Z][a-z][a-z] \\d\\d  \\d\\d:\\d\\d:\\d\\d\r\n";
  // The expression must match the whole text, so a third line, such as the forward for node 6,
  // would fail it. new.zip comes first although two.zip was asked for first: the list goes by
  // name.
  EXPECT_TRUE(std::regex_match(lines, std::regex("OPEN {28}  new\\.zip {5}" + since +
                                                  "OPEN {28}  two\\.zip {5}" + since)))
      << lines;
  EXPECT_NE(ReadFile(hub.tmp / "zovek.log").find("AMGR: List of waiting files requested"),
            std::string::npos);
}

// "zovek notify" as cron runs it: one netmail message per LINK, from our
// address in its zone, with its areas as %QUERY and %LIST list them.
TEST(ZovekNotify, EachLinkGetsItsAreasAsQueryAndListAnswerThem) {
  Hub hub;
  // Adds a second zone, with an address of ours and a link in it, to show that the sender's
  // address is chosen by the zone of the link.
  WriteFile(hub.tmp / "zovek.cfg",
            ReadFile(hub.tmp / "zovek.cfg") + "AKA 21:3/4\r\nLINK 21:3/9 Zone21 B\r\n");
  RunSpec spec;
  spec.program = "zovek";
  spec.args = {"notify"};
  spec.cwd = hub.tmp.path;
  // The run gets no environment and its standard output is dropped. Standard error is kept apart,
  // so r.err holds nothing but what cron would mail to the sysop.
  spec.emptyEnv = true;
  spec.stdoutNull = true;
  spec.stderrApart = true;
  // The :: is needed inside a test body: testing::Test has a member named Run, which would be
  // found before the function of the test support.
  RunResult r = ::Run(spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  auto Intro = [](const std::string& ours) {
    return "Your file areas at " + ours + ", as %QUERY and %LIST answer them.\r\n"
           "To change them write to Zovek at " + ours + ", your password in the subject;\r\n"
           "%HELP on a line alone sends the help.\r\n";
  };
  // Made from the program's own constants, so a new version number does not break the comparison.
  const std::string closing =
      "Zovek " + std::string(kVersionText) + " " + kCopyrightNotice + "\r\n";
  // In the order of the LINK lines, because the messages are compared by index. Node 5 is
  // subscribed to UTILS but does not see it as available, lacking group B. The link in zone 21 has
  // B alone, which is not enough for an area of A or AB, so it sees just OPEN, which has no
  // groups.
  struct Expected {
    const char* dest;
    const char* orig;
    std::string lists;
  } expected[] = {
      {"2:240/5.0", "2:240/1.0",
       "\r\nList of subscribed areas:\r\n\r\n" + Line("UTILS", "Utilities") +
           Line("GAMES", "Games") + Line("OPEN", "Open to all") + Line("PASS", "Passed on") +
           "\r\nEnd of subscription list\r\n\r\n"
           "\r\nList of areas available to you:\r\n\r\n" +
           Line("NEWS", "News of the net") + Line("GAMES", "Games") + Line("OPEN", "Open to all") +
           Line("PASS", "Passed on") + "\r\nEnd of area list\r\n\r\n"},
      {"2:240/6.0", "2:240/1.0",
       "\r\nList of subscribed areas:\r\n\r\n\r\nEnd of subscription list\r\n\r\n"
       "\r\nList of areas available to you:\r\n\r\n" +
           Line("NEWS", "News of the net") + Line("UTILS", "Utilities") + Line("GAMES", "Games") +
           Line("OPEN", "Open to all") + Line("PASS", "Passed on") + "\r\nEnd of area list\r\n\r\n"},
      {"21:3/9.0", "21:3/4.0",
       "\r\nList of subscribed areas:\r\n\r\n\r\nEnd of subscription list\r\n\r\n"
       "\r\nList of areas available to you:\r\n\r\n" +
           Line("OPEN", "Open to all") + "\r\nEnd of area list\r\n\r\n"},
  };
  std::vector<StoredMessage> messages = StoredMessages(hub.mail);
  // Guards the index of the loop below.
  ASSERT_EQ(messages.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    const StoredMessage& m = messages[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.dest);
    EXPECT_EQ(m.from, "Zovek");
    EXPECT_EQ(m.to, "Sysop");
    EXPECT_EQ(m.subject, "Your file area subscriptions");
    EXPECT_EQ(m.dest, e.dest);
    EXPECT_EQ(m.orig, e.orig);
    EXPECT_EQ(m.attribute, 0x0101u);  // Private and Local
    EXPECT_TRUE(m.textEnded);
    const std::string pidLine = "\x01PID: Zovek " + std::string(kVersionText) + "\r";
    // The control lines before and including PID are skipped. Everything after them is compared as
    // a whole, so an extra line in the notice would fail.
    size_t pid = m.text.find(pidLine);
    ASSERT_NE(pid, std::string::npos) << m.text;
    std::string body = m.text.substr(pid + pidLine.size());
    EXPECT_EQ(body, Intro(e.orig) + e.lists + closing);
    EXPECT_EQ(m.text.find("Secret"), std::string::npos);  // no password goes into a notice
  }
  std::string log = ReadFile(hub.tmp / "zovek.log");
  for (const Expected& e : expected)
    EXPECT_NE(log.find(std::string("AMGR: Notice of its areas sent to ") + e.dest), std::string::npos)
        << e.dest;
}

// Tells the exit codes apart: 3 for a well-formed address that has no LINK, 2 for a command line
// that cannot be used. In both cases no message may be written.
TEST(ZovekNotify, OneNodeOnlyAndTheMistakesOfItsCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> dests;
  } cases[] = {
      {{"notify", "2:240/6"}, 0, {"2:240/6.0"}},
      {{"NOTIFY", "2:240/6.0"}, 0, {"2:240/6.0"}},
      {{"notify", "2:240/99"}, 3, {}},     // no LINK: nothing sent
      {{"notify", "240/6"}, 2, {}},        // no address
      {{"notify", "2:240/6", "x"}, 2, {}},
  };
  for (const Case& c : cases) {
    // The second argument marks the case in a failure, so each row needs at least two.
    SCOPED_TRACE(c.args[1]);
    Hub hub;
    RunSpec spec;
    spec.program = "zovek";
    spec.args = c.args;
    spec.cwd = hub.tmp.path;
    RunResult r = ::Run(spec);
    EXPECT_EQ(r.status, c.status) << r.out;
    std::vector<std::string> dests;
    for (const StoredMessage& m : StoredMessages(hub.mail)) dests.push_back(m.dest);
    EXPECT_EQ(dests, c.dests);
    if (c.status == 3) {
      // The message has the full address 2:240/99.0, though the command line gave it without the
      // point.
      EXPECT_NE(r.out.find("AMGR: ERROR 2:240/99.0 is not in list of LINKs, no notice sent"),
                std::string::npos)
          << r.out;
    }
  }
}

TEST(ZovekAmgr, HostileResendNamesAreRefusedAndLogged) {
  Hub hub;
  // "../../secret.txt" seen from files/open is exactly this file. It exists, so the refusal must
  // come from the form of the name and not from a failed search.
  WriteFile(hub.tmp / "secret.txt", "not for links");
  WriteFile(hub.mail + "/2.msg",
            Request("FileFix", "Secret", 5, 1,
                    "%RESEND ../../secret.txt OPEN\r%RESEND /etc/passwd OPEN\r"
                    "%RESEND new.* OPEN\r%RESEND new.zi? OPEN\r%RESEND C:new.zip OPEN\r"
                    "%RESEND ..\\secret.txt OPEN\r"));
  // Refused names are answered and do not count as failed work.
  ASSERT_EQ(hub.Amgr().status, 0);
  std::string reply = ReplyTo(hub.mail, 5);
  std::string log = ReadFile(hub.tmp / "zovek.log");
  for (const char* name :
       {"../../secret.txt", "/etc/passwd", "new.*", "new.zi?", "C:new.zip", "..\\secret.txt"}) {
    // The patterns new.* and new.zi? would fit the existing new.zip, so the reply shows that they
    // are refused and not expanded.
    EXPECT_NE(reply.find(Line(name, "Refused, not a plain file name")), std::string::npos) << name;
    EXPECT_NE(log.find(std::string("AMGR: %RESEND of '") + name + "' refused, not a plain file name"),
              std::string::npos)
        << name;
  }
  EXPECT_TRUE(ListDir(hub.tmp / "out").empty());
  // The reply alone: the request is gone and no attach was written.
  EXPECT_EQ(ListDir(hub.mail).size(), 1u);
}

// The full way of a request: crashwrite makes a message, crashmail tosses it into the netmail
// directory, zovek answers it, and crashmail exports the answer. Each step reads what the one
// before it left, so a step that fails ends the test.
TEST(ZovekAmgr, AnswersARequestTossedByCrashmail) {
  const std::string crashmail = FindOnPath("crashmail");
  const std::string crashwrite = FindOnPath("crashwrite");
  // Both programs are needed. GTEST_SKIP returns from the test, which then counts as skipped and
  // not as failed.
  if (crashmail.empty() || crashwrite.empty()) GTEST_SKIP() << "crashmail is not installed";
  Sysop s;
  const std::string cm = s.tmp / "cm";
  for (const char* dir : {"in", "out", "tmp", "create", "pkt", "bad", "toss"})
    MakeDirs(cm + "/" + dir);
  // The NETMAIL area points at the directory that zovek.cfg names in MAIL, so both programs work
  // on the same message files.
  WriteFile(cm + "/cm.prefs",
            "SYSOP \"Charles\"\nLOGFILE \"" + cm + "/cm.log\"\nINBOUND \"" + cm + "/in\"\n"
            "OUTBOUND \"" + cm + "/out\"\nTEMPDIR \"" + cm + "/tmp\"\n"
            "CREATEPKTDIR \"" + cm + "/create\"\nPACKETDIR \"" + cm + "/pkt\"\n"
            "STATSFILE \"" + cm + "/cm.stats\"\nDUPEFILE \"" + cm + "/cm.dupes\" 200\n"
            "DUPEMODE BAD\nDEFAULTZONE 2\nAKA 2:240/1.0\nDOMAIN \"fidonet\"\n"
            "ROUTE \"*:*/*.*\" \"*:*/*.*\" 2:240/1.0\n"
            "NETMAIL \"NETMAIL\" 2:240/1.0 MSG \"" + s.mail + "\"\n"
            "AREA \"BAD\" 2:240/1.0 MSG \"" + cm + "/bad\"\n");
  // The %QUERY after the tag has to list the area that the line before it has just linked.
  WriteFile(cm + "/body.txt", "NEWS\n%QUERY\n");

  RunSpec write;
  write.program = crashwrite;
  write.cwd = cm;
  // The arguments are pairs of a keyword and its value. The subject is the link's password in
  // other case.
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
  // Just one message may have arrived. Its name is the tosser's choice, so it is read from the
  // directory.
  ASSERT_EQ(ListDir(s.mail).size(), 1u) << tossed.out;
  std::string request = ListDir(s.mail)[0];

  RunResult r = s.Amgr();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(FileExists(s.mail + "/" + request));
  std::string reply = ReplyTo(s.mail, 5);
  EXPECT_NE(reply.find("NEWS" + std::string(28, ' ') + "  Area linked\r\n"), std::string::npos)
      << reply;
  // NEWS stands first in the list, which shows that the query saw the change made earlier in the
  // same request.
  EXPECT_NE(reply.find("\r\nList of subscribed areas:\r\n\r\nNEWS"), std::string::npos) << reply;
  EXPECT_EQ(NodeLinesOf(ReadFile(s.tmp / "zovek.cfg"), "NEWS"),
            (std::vector<std::string>{"2:240/7 pw7 *", "2:240/5.0 Secret H"}));

  // The tosser takes the reply for the link: a packet for 2:240/5 (net 0xf0, node 5).
  RunSpec scan = toss;
  // Runs with the same settings file as the toss, so the scan covers the directory where the reply
  // now lies.
  scan.args = {"SETTINGS", cm + "/cm.prefs", "SCAN"};
  RunResult scanned = ::Run(scan);
  ASSERT_EQ(scanned.status, 0) << scanned.out;
  EXPECT_NE(scanned.out.find("1 message exported"), std::string::npos) << scanned.out;
  // The packet is named after net 240 and node 5 in hex, which shows that the tosser read the
  // destination out of the reply.
  EXPECT_TRUE(FileExists(cm + "/out/00f00005.out")) << scanned.out;
}

}  // namespace
