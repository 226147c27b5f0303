// The area manager over a netmail directory: which messages it takes, the
// checks of sender and password, the reply byte by byte, and the commands'
// effect on the areas' node lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/config.h"
#include "netmail/msg.h"
#include "processor/areamgr.h"
#include "processor/areamgr_scan.h"
#include "processor/run.h"
#include "processor/runparts.h"
#include "tests/support/netmail_fixture.h"
#include "toolbox/list.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

// The text has 51 characters, more than the 40 a list line shows, so the lists in the replies must
// hold it as "News and announcements of the whole netw".
const std::string kNewsDesc = "News and announcements of the whole network, weekly";

// Fills a tag with blanks to 32 columns, "NEWS" with 28 of them. A tag of 32 characters or more
// comes back uncut, which the cases with a tag of 40 and a word of 253 characters need.
std::string Pad(const std::string& tag) {
  return tag.size() < 32 ? tag + std::string(32 - tag.size(), ' ') : tag;
}
// Two blanks follow even a tag that fills its column, so a long tag and its result stay apart. For
// "NEWS" the result begins at offset 34.
std::string Result(const std::string& tag, const std::string& result) {
  return Pad(tag) + "  " + result + "\r\n";
}
std::string AreaLine(const std::string& tag, const std::string& desc) {
  return Pad(tag) + "  " + desc.substr(0, 40) + "\r\n";
}

const std::string kHead = "\r\nResult of your file area control message:\r\n\r\n";
// The main address stands here even when the request was written to another of our addresses, as
// the test of the reply head shows with 21:3/4.
const std::string kAccepted = "2:240/1.0 has accepted your request\r\n\r\n";
// Version and notice are taken from the program's own constants, so a new version needs no change
// in the expected replies.
const std::string kClosing =
    "\r\n\r\nEnd of arealink reply\r\nZovek " + std::string(kVersionText) + " " + kCopyrightNotice + "\r\n";
// The help section as a reply holds it, framed by its first and last lines.
const std::string kHelpStart = "\r\nZovek area manager quick help:\r\n\r\n";
const std::string kHelpEnd = "End of program help\r\n\r\n";
// What a link with group A alone may see. NEWS needs A and OPEN needs no group; UTILS needs both A
// and B and is therefore left out. It is built from kNewsDesc, which has to stay defined above it.
const std::string kAvailableToFive = "\r\nList of areas available to you:\r\n\r\n" +
                                     AreaLine("NEWS", kNewsDesc) + AreaLine("OPEN", "Open to all") +
                                     "\r\nEnd of area list\r\n\r\n";

// Sets up one system with two addresses, three links and three areas. A test puts requests into
// the mail directory with PutMessage, calls RunAreaManager and then, in most tests,
// DeleteAnsweredRequests, and looks at the reply files, the log and the node lists in config.
// Nothing here writes the configuration to disk, so changes show in the model and in
// run.configEdits alone.
class AreaManagerTest : public NetmailTest {
 protected:
  // Stands before run, which PointRunAt ties to it: members are destroyed in reverse order, so the
  // parts outlive the state that uses them.
  RunParts parts;
  RunState run;
  // Carries what RunAreaManager answered over to DeleteAnsweredRequests, so both calls must be
  // given the same object.
  AreaManagerRun amgr;
  void SetUp() override {
    NetmailTest::SetUp();
    PointRunAt(&parts, &run);
    run.log = &log;
    parts.route.log = &log;
    // Keeps the message id file inside the test's own directory, so that tests do not share it.
    parts.msgIds.path = tmp / kMsgIdFileName;
    CopyBounded(config.sysop, "Charles", sizeof config.sysop);
    config.mainAddress = Addr("2:240/1.0");
    FidoAddress aka = Addr("21:3/4.0");
    // Our addresses are 2:240/1.0 and 21:3/4.0. A message to the point 2:240/1.1 is therefore not
    // for us, which one of the tests relies on.
    AddAka(&config, &config.mainAddress);
    AddAka(&config, &aka);
    AddLink("2:240/5.0", "Secret", "A");
    // A point of the node above with a password of its own: the point number is part of a link's
    // identity, so 2:240/5.3 must not be checked against "Secret".
    AddLink("2:240/5.3", "PointPw", "A");
    // The password has 17 characters, to show that a long one reaches a new node entry uncut. With
    // groups A and B this is the only one of the three links that may connect UTILS.
    AddLink("2:240/6.0", "AVeryLongPasswd17", "AB");
    AddArea("NEWS", kNewsDesc, "A", {});
    AddArea("UTILS", "Utilities", "AB", {});
    // 2:240/5.0 is entered twice on purpose: a disconnect must take away one entry, %QUERY must
    // list the area twice, and %PAUSE must reach both entries.
    AddArea("OPEN", "Open to all", "", {"2:240/7.0", "2:240/5.0", "2:240/5.0"});
  }

  // Returns void because ASSERT_NE can only be used in such a function. A failed allocation leaves
  // AddLink alone; the calling test goes on. The element belongs to config.links once it is
  // appended.
  void AddLink(const char* address, const char* password, const char* groups) {
    auto* link = static_cast<LinkEntry*>(ListAllocElement(sizeof(LinkEntry)));
    ASSERT_NE(link, nullptr);
    // Every field not set below, the flags and pointers of the entry included, starts as zero.
    memset(link, 0, sizeof *link);
    link->address = Addr(address);
    CopyBounded(link->password, password, sizeof link->password);
    link->groups = ParseGroupLetters(groups);
    ListAppend(config.links, link);
  }

  void AddArea(const char* tag, const std::string& desc, const char* groups,
               const std::vector<const char*>& nodes) {
    AreaEntry* area = NewArea(&config);
    ASSERT_NE(area, nullptr);
    CopyBounded(area->tag, tag, sizeof area->tag);
    CopyBounded(area->desc, desc.c_str(), sizeof area->desc);
    // No letters mean the value 0, an area that is open to every link, as OPEN is.
    area->groups = groups[0] ? ParseGroupLetters(groups) : 0;
    for (const char* address : nodes) {
      AreaLink* node = NewAreaLink(area);
      ASSERT_NE(node, nullptr);
      node->address = Addr(address);
      // The entries made here have a password unlike any link's, so it cannot be mistaken for one
      // that a connect command copied from the link.
      SetNodePassword(&config, node, "nodepw");
    }
  }

  // A request as a link's system stores it: header, INTL (unless left out),
  // FMPT/TOPT for points, then the text.
  void PutMessage(const std::string& name, const char* from, const char* to, const char* subject,
                  const std::string& body, const char* toName = "Zovek", bool intl = true) {
    // The header fields filled below take net and node only. The zone travels in the INTL line and
    // the point in FMPT or TOPT, so a message written with intl false carries no zone outside its
    // MSGID.
    FidoAddress orig = Addr(from);
    FidoAddress dest = Addr(to);
    MessageSpec spec;
    spec.to = toName;
    spec.subject = subject;
    spec.origNet = orig.net;
    spec.origNode = orig.node;
    spec.destNet = dest.net;
    spec.destNode = dest.node;
    // Destination first, then origin, both without their points: from 2:240/5.3 to 21:3/4 this
    // gives "INTL 21:3/4 2:240/5".
    if (intl)
      spec.text += "\x01INTL " + std::to_string(dest.zone) + ":" + std::to_string(dest.net) + "/" +
                   std::to_string(dest.node) + " " + std::to_string(orig.zone) + ":" +
                   std::to_string(orig.net) + "/" + std::to_string(orig.node) + "\r";
    if (orig.point) spec.text += "\x01" "FMPT " + std::to_string(orig.point) + "\r";
    if (dest.point) spec.text += "\x01TOPT " + std::to_string(dest.point) + "\r";
    // The serial number is the same in every message, so two requests of one sender have equal
    // MSGID lines and must still both be answered.
    spec.text += "\x01MSGID: " + std::string(from) + " 12345678\r" + body;
    WriteFile(mail + "/" + name, MessageBytes(spec));
  }

  // The reply text after the head's PID line and the line that names the request.
  std::string ReplyBody(const std::string& name) {
    std::string bytes = ReadFile(mail + "/" + name);
    const std::string pid = "\x01PID: Zovek " + std::string(kVersionText) + "\r\x01ZVREQUEST: ";
    size_t at = bytes.find(pid);
    // EXPECT and not ASSERT, since the function returns a value. Without the PID line the failure
    // is recorded and an empty string goes back to the caller.
    EXPECT_NE(at, std::string::npos) << name;
    // The search starts behind the whole of pid, because pid itself holds the carriage return that
    // ends its first line.
    size_t end = at == std::string::npos ? at : bytes.find('\r', at + pid.size());
    // The carriage return that ends the request line is kept: it is the first byte of the "\r\n"
    // with which kHead begins.
    return end == std::string::npos ? "" : bytes.substr(end);
  }

  // Gives the addresses in list order, with duplicates and with the point written out, as
  // "2:240/5.0". An unknown area and an area without nodes both give an empty result, so a
  // misspelt tag in a test looks like an area nobody is linked to.
  std::vector<std::string> NodesOf(const char* tag) {
    std::vector<std::string> out;
    AreaEntry* area = FindAreaByTag(&config, tag);
    if (area == nullptr) return out;
    for (auto* node = static_cast<AreaLink*>(ListFirst(area->nodes)); node != nullptr;
         node = static_cast<AreaLink*>(ListNext(node))) {
      char text[32];
      FormatAddress(&node->address, text);
      out.push_back(text);
    }
    return out;
  }
};

// ------------------------------------------------------------ commands

struct CommandCase {
  const char* name;
  // The message text as sent, with a carriage return after each command.
  std::string body;
  std::string results;  // everything between the accepted line and the closing lines
  // The full node lists of NEWS and OPEN after the run, in order.
  std::vector<std::string> news, open;
  // What ConfigEdited must return: 1 as soon as one command changed an area, 0 when every command
  // was refused or had nothing to do.
  int changed;
  // Lines that must be in the log, though others may be there too. An empty list means the log is
  // not looked at.
  std::vector<std::string> logLines;
};

// Must match the nodes that SetUp gives OPEN, order included. Cases that leave OPEN alone expect
// exactly this.
const std::vector<std::string> kOpenBefore = {"2:240/7.0", "2:240/5.0", "2:240/5.0"};

// Some cases turn on small differences. "+ NEWS" connects NEWS, since blanks after the plus are
// skipped, but "- OPEN" asks for an empty tag. A line of 253 x's and "NEWS" is answered as two
// words, and the second one links the area. A line that begins with "---" ends the commands even
// with text behind it, so the NOSUCH and -OPEN below it get no answer. A lone "+", blank lines and
// lines that begin with byte 1 give no result line, yet the request is still accepted and
// answered.
const CommandCase kCommandCases[] = {
    {"connect", "NEWS\r", Result("NEWS", "Area linked"), {"2:240/5.0"}, kOpenBefore, 1,
     {"AMGR: Linked area NEWS"}},
    {"connect_in_other_case_with_plus", "+news\r", Result("news", "Area linked"), {"2:240/5.0"},
     kOpenBefore, 1, {"AMGR: Linked area news"}},
    {"connect_with_plus_and_blank", "+ NEWS\r\n", Result("NEWS", "Area linked"), {"2:240/5.0"},
     kOpenBefore, 1, {}},
    {"disconnect_removes_the_first_entry_only", "-open\r", Result("open", "Area disconnected"), {},
     {"2:240/7.0", "2:240/5.0"}, 1, {"AMGR: Area open disconnected"}},
    {"already_linked", "OPEN\r", Result("OPEN", "Already linked"), {}, kOpenBefore, 0,
     {"AMGR: Area OPEN already linked"}},
    {"unknown_area", "NOSUCH\r", Result("NOSUCH", "No access or area not known"), {}, kOpenBefore, 0,
     {"AMGR: Unknown area NOSUCH"}},
    {"no_access_by_groups", "UTILS\r", Result("UTILS", "No access or area not known"), {},
     kOpenBefore, 0, {"AMGR: No access to area UTILS"}},
    {"disconnect_not_linked", "-NEWS\r", Result("NEWS", "Area not linked previously"), {},
     kOpenBefore, 0, {"AMGR: Area NEWS not linked previously"}},
    {"lone_dash_asks_for_an_empty_tag", "- OPEN\r", Result("", "Area not linked previously"), {},
     kOpenBefore, 0, {}},
    {"long_tag_is_not_cut", std::string(40, 'T') + "\r",
     Result(std::string(40, 'T'), "No access or area not known"), {}, kOpenBefore, 0, {}},
    {"long_line_and_binary_bytes_come_as_words", std::string(253, 'x') + "NEWS\r\xff\xfe\r",
     Result(std::string(253, 'x'), "No access or area not known") + Result("NEWS", "Area linked") +
         Result("\xff\xfe", "No access or area not known"),
     {"2:240/5.0"}, kOpenBefore, 1, {}},
    {"lines_in_order_and_nothing_after_the_tear_line",
     "+NEWS\rOPEN\r-UTILS\r%LIST\r---\rNOSUCH\r-OPEN\r",
     Result("NEWS", "Area linked") + Result("OPEN", "Already linked") +
         Result("UTILS", "Area not linked previously") + kAvailableToFive,
     {"2:240/5.0"}, kOpenBefore, 1, {"AMGR: Area list requested"}},
    {"blank_control_and_tear_lines_give_nothing", "   \r\x01NEWS\r\r\n+\r--- NEWS\rNEWS\r", "", {},
     kOpenBefore, 0, {}},
};

// gtest finds this through the namespace of CommandCase and prints the name of a failing case;
// otherwise it would print the bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class AreaCommandTest : public AreaManagerTest,
                        public ::testing::WithParamInterface<CommandCase> {};

TEST_P(AreaCommandTest, ReplyAndNodeLists) {
  const CommandCase& c = GetParam();
  PutMessage("2.msg", "2:240/5", "2:240/1", "Secret", c.body);
  RunAreaManager(&config, &run, &amgr);
  // The last argument tells whether the configuration was stored. The tests pass 1 as if it had
  // been; with 0 the request would stay in the directory.
  DeleteAnsweredRequests(&log, &amgr, 1);

  // The request is gone, and the reply has the number after the highest one in the directory, 2 +
  // 1 = 3.
  EXPECT_EQ(ListDir(mail), std::vector<std::string>{"3.msg"});
  EXPECT_EQ(ReplyBody("3.msg"), kHead + kAccepted + c.results + kClosing);
  EXPECT_EQ(NodesOf("NEWS"), c.news);
  EXPECT_EQ(NodesOf("OPEN"), c.open);
  // No case may link UTILS, because the sender 2:240/5 lacks group B.
  EXPECT_EQ(NodesOf("UTILS"), std::vector<std::string>{});
  EXPECT_EQ(ConfigEdited(&run.configEdits), c.changed);
  for (const auto& line : c.logLines) EXPECT_TRUE(Logged(line)) << line;
}

// gtest makes test names from these, so each name in the table must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Requests, AreaCommandTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Five commands ask for three sections, two of them twice and in mixed case. The reply has help,
// subscribed areas and available areas, each once, although %LIST was sent before %Query.
TEST_F(AreaManagerTest, SectionsComeOnceEachInFixedOrder) {
  PutMessage("2.msg", "2:240/5", "2:240/1", "Secret", "%help\r%LIST\r%Query\r%HELP\r%list\r");
  RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
  std::string body = ReplyBody("3.msg");
  size_t start = body.find(kHelpStart);
  size_t end = body.find(kHelpEnd);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // The help is cut out of the reply itself and put back into the expected text, so its place is
  // checked here and its wording is not. The size of kHelpEnd is added to take in the closing
  // line.
  std::string help = body.substr(start, end + kHelpEnd.size() - start);
  EXPECT_EQ(body, kHead + kAccepted + help + "\r\nList of subscribed areas:\r\n\r\n" +
                      AreaLine("OPEN", "Open to all") + AreaLine("OPEN", "Open to all") +
                      "\r\nEnd of subscription list\r\n\r\n" + kAvailableToFive + kClosing);
  for (const char* line : {"AMGR: Help requested", "AMGR: Area list requested",
                           "AMGR: List of subscribed areas requested"})
    EXPECT_TRUE(Logged(line)) << line;
}

// The help names the commands a link may send: each of them is known to the
// area manager (a name the parser lost would be answered "Unknown command"),
// and the %RESEND limit it states is the one configured.
TEST_F(AreaManagerTest, EveryCommandTheHelpNamesIsAnsweredAsKnown) {
  // A value of the test's own, so that the 3 in the help text must come from the configuration.
  config.resendLimit = 3;
  PutMessage("2.msg", "2:240/5", "2:240/1", "Secret", "%HELP\r");
  RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
  std::string help = ReplyBody("3.msg");
  EXPECT_NE(help.find(kHelpStart), std::string::npos);
  EXPECT_NE(help.find("(at most 3 files in one message"), std::string::npos);
  std::vector<std::string> named;
  // Collects each "%" that is followed by capitals, once: "%LIST," gives "%LIST". A percent sign
  // without capitals gives a word of one character and is passed over.
  for (size_t at = help.find('%'); at != std::string::npos; at = help.find('%', at + 1)) {
    size_t end = at + 1;
    while (end < help.size() && isupper(static_cast<unsigned char>(help[end]))) end++;
    std::string word = help.substr(at, end - at);
    if (word.size() > 1 && std::find(named.begin(), named.end(), word) == named.end())
      named.push_back(word);
  }
  // With nothing collected the loops below would check nothing and the test would pass, so a
  // minimum is demanded first.
  ASSERT_GE(named.size(), 5u) << help;

  std::string body;
  for (const std::string& word : named) body += word + "\r";
  body += "%NOSUCH\r";  // the check below can tell an unknown command
  logged.clear();
  // The first reply, 3.msg, is still in the directory, so this request is numbered 4 and its reply
  // 5. The old reply is addressed to a person and is not taken for a request.
  PutMessage("4.msg", "2:240/5", "2:240/1", "Secret", body);
  RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
  std::string reply = ReplyBody("5.msg");
  for (const std::string& word : named) {
    EXPECT_EQ(reply.find(Result(word, "Unknown command")), std::string::npos) << word;
    EXPECT_FALSE(Logged("AMGR: Unknown command " + word)) << word;
  }
  EXPECT_NE(reply.find(Result("%NOSUCH", "Unknown command")), std::string::npos);
}

// The subject has the password in small letters, but the new entry must hold it as the LINK has
// it, all 17 characters in their own case. A connected entry also starts with NODE_HOLD.
TEST_F(AreaManagerTest, NewNodeEntryGetsTheLinksWholePassword) {
  PutMessage("2.msg", "2:240/6", "2:240/1", "averylongpasswd17", "UTILS\r");
  RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
  EXPECT_EQ(ReplyBody("3.msg"), kHead + kAccepted + Result("UTILS", "Area linked") + kClosing);
  AreaLink* node = static_cast<AreaLink*>(ListFirst(FindAreaByTag(&config, "utils")->nodes));
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->password, "AVeryLongPasswd17");
  EXPECT_EQ(node->flags, NODE_HOLD);
  EXPECT_EQ(ConfigEdited(&run.configEdits), 1);
}

// ------------------------------------------------------------ checks

TEST_F(AreaManagerTest, ReplyHeadAnswersFromTheAddressWrittenTo) {
  // From a point to our AKA, password in other case with dash options.
  PutMessage("2.msg", "2:240/5.3", "21:3/4", "pOINTpW -q -x", "%QUERY\r");
  RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
  ASSERT_EQ(ListDir(mail), std::vector<std::string>{"3.msg"});
  std::string bytes = ReadFile(mail + "/3.msg");
  // TextAt takes offset and width: sender and recipient have 36 bytes each, the subject has 72.
  // "Ann Link" is the sender name that the fixture's MessageSpec supplies.
  EXPECT_EQ(TextAt(bytes, 0, 36), "Charles' Zovek");
  EXPECT_EQ(TextAt(bytes, 36, 36), "Ann Link");
  EXPECT_EQ(TextAt(bytes, 72, 72), "Reply to area control message");
  EXPECT_EQ(WordAt(bytes, 166), 5);    // destNode: the sender
  EXPECT_EQ(WordAt(bytes, 168), 4);    // origNode: the address written to
  EXPECT_EQ(WordAt(bytes, 172), 3);    // origNet
  EXPECT_EQ(WordAt(bytes, 174), 240);  // destNet
  // The four words joined by OR give 0 only if each of them is 0. Zone and point are found in the
  // INTL and TOPT lines checked below.
  EXPECT_EQ(WordAt(bytes, 176) | WordAt(bytes, 178) | WordAt(bytes, 180) | WordAt(bytes, 182), 0);
  EXPECT_EQ(WordAt(bytes, 186), 0x0101);
  // The text begins behind the 190 bytes of the header.
  std::string text = bytes.substr(190);
  // Everything before the MSGID is compared, so an FMPT line would fail the test: our address
  // 21:3/4.0 has no point. TOPT 3 leads the reply to the point.
  EXPECT_EQ(text.substr(0, text.find("\x01MSGID")), "\x01INTL 2:240/5 21:3/4\r\x01TOPT 3\r");
  EXPECT_NE(text.find("\x01MSGID: 21:3/4.0 "), std::string::npos);
  // The list is empty because OPEN holds 2:240/5.0 and not the point 2:240/5.3.
  EXPECT_EQ(ReplyBody("3.msg"), kHead + kAccepted +
                                    "\r\nList of subscribed areas:\r\n\r\n"
                                    "\r\nEnd of subscription list\r\n\r\n" +
                                    kClosing);
  EXPECT_TRUE(Logged("AMGR: Received areafix message from 2:240/5.3"));
  EXPECT_TRUE(Logged("AMGR: Valid control message, password correct"));
}

// The options begin at the first dash that follows a blank or tab. "my-pw   -q" therefore gives
// the password "my-pw", while "my -pw" gives only "my" and is refused.
TEST_F(AreaManagerTest, PasswordEndsAtTheFirstDashOptionOnly) {
  AddLink("2:240/8.0", "My-Pw", "A");
  struct Case {
    const char* subject;
    bool accepted;
  } cases[] = {
      {"my-pw", true},         // a dash inside the password is part of it
      {"MY-PW -q -x", true},   // options after it
      {"my-pw\t-q", true},     // a tab before the options
      {"my-pw   -q", true},    // several blanks before the options
      {"my -pw", false},       // the options begin at "-pw"
      {"my-pwx", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    // Log and directory are emptied for each subject, so a verdict or a reply left by the case
    // before cannot count for this one.
    logged.clear();
    for (const auto& name : ListDir(mail)) std::remove((mail + "/" + name).c_str());
    PutMessage("2.msg", "2:240/8", "2:240/1", c.subject, "%QUERY\r");
    RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
    EXPECT_EQ(Logged("AMGR: Valid control message, password correct"), c.accepted);
    EXPECT_EQ(Logged("AMGR: Rejected, wrong password"), !c.accepted);
  }
}

// "Secret" is the password of another link. It does not help, since the sender's address is looked
// up first, and the answer names our main address.
TEST_F(AreaManagerTest, SenderThatIsNoLinkIsRejectedWithOurMainAddress) {
  PutMessage("2.msg", "2:240/99", "2:240/1", "Secret", "NEWS\r");
  RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
  EXPECT_EQ(ListDir(mail), std::vector<std::string>{"3.msg"});
  EXPECT_EQ(ReplyBody("3.msg"),
            kHead + "Request rejected: You are not allowed to make changes at 2:240/1.0\r\n" +
                kClosing);
  EXPECT_TRUE(Logged("AMGR: Rejected, 2:240/99.0 is not in list of LINKs"));
  EXPECT_EQ(NodesOf("NEWS"), std::vector<std::string>{});
  EXPECT_EQ(ConfigEdited(&run.configEdits), 0);
}

TEST_F(AreaManagerTest, WrongPasswordIsRejectedAndNoPasswordIsShown) {
  PutMessage("2.msg", "2:240/5", "2:240/1", "Guess123", "NEWS\r");
  PutMessage("4.msg", "2:240/5", "2:240/1", "SECRET", "NEWS\r");
  RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
  // Either request may come first; the first reply is 5.msg, the second 6.msg.
  EXPECT_EQ(ListDir(mail), (std::vector<std::string>{"5.msg", "6.msg"}));
  // Both replies are joined because it is not fixed here which of them holds the rejection.
  std::string replies = ReadFile(mail + "/5.msg") + ReadFile(mail + "/6.msg");
  EXPECT_NE(replies.find("Request rejected: Password error\r\n"), std::string::npos);
  EXPECT_NE(replies.find(Result("NEWS", "Area linked")), std::string::npos);
  EXPECT_TRUE(Logged("AMGR: Rejected, wrong password"));
  // The wrong password, the one configured and the one sent are searched for separately, since the
  // search minds upper and lower case.
  for (const char* secret : {"Guess123", "Secret", "SECRET"}) {
    EXPECT_FALSE(LoggedAnywhere(secret)) << secret;
    EXPECT_EQ(replies.find(secret), std::string::npos) << secret;
  }
}

// One condition fails in each case. "Sysop" writes to our address but is no area manager name; the
// others use such a name, but their address is not ours or, without INTL, not taken as ours.
TEST_F(AreaManagerTest, MessagesNotForTheAreaManagerStayAsTheyWere) {
  struct Case {
    const char* name;
    const char* toName;
    const char* to;
    bool intl;
    const char* logLine;
  } cases[] = {
      {"to the sysop", "Sysop", "2:240/1", true, "AMGR: Message is not for areamgr"},
      {"to another node", "ALLFIX", "2:240/2", true, "AMGR: Message is not for our system"},
      {"to our point that is no aka", "filefix", "2:240/1.1", true,
       "AMGR: Message is not for our system"},
      {"without INTL line", "raid", "2:240/1", false, "AMGR: Message is not for our system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logged.clear();
    PutMessage("2.msg", "2:240/5", c.to, "Secret", "NEWS\r", c.toName, c.intl);
    // Compared byte by byte after the run, so a message that is not for the area manager may not
    // even be marked in its header.
    std::string before = ReadFile(mail + "/2.msg");
    RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
    EXPECT_EQ(ListDir(mail), std::vector<std::string>{"2.msg"});
    EXPECT_EQ(ReadFile(mail + "/2.msg"), before);
    EXPECT_TRUE(Logged(c.logLine));
    EXPECT_TRUE(Logged("AMGR: 1 messages scanned"));
    EXPECT_EQ(ConfigEdited(&run.configEdits), 0);
  }
}

// 100 bytes cannot hold the header of 190. Such a file is neither answered nor deleted, and the
// log names it as the directory spells it.
TEST_F(AreaManagerTest, ShortFileIsLoggedAndLeft) {
  WriteFile(mail + "/9.MSG", std::string(100, 'Z'));
  RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
  EXPECT_EQ(ListDir(mail), std::vector<std::string>{"9.MSG"});
  EXPECT_TRUE(Logged("AMGR: ERROR reading message header from '" + mail + "/9.MSG'"));
}

TEST_F(AreaManagerTest, EmptyDirectoryOnlyLogsTheScan) {
  RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
  // The whole log is compared, so any further line from an idle run fails.
  EXPECT_EQ(logged, (std::vector<std::string>{"AMGR: Looking for messages",
                                              "AMGR: 0 messages scanned"}));
  EXPECT_TRUE(ListDir(mail).empty());
}

// Both requests are handled in one run on the same model. The first links NEWS, so the second is
// told "Already linked" and the list keeps a single entry. The extension in capitals is accepted
// as well.
TEST_F(AreaManagerTest, SecondRequestSeesTheFirstOnesChanges) {
  PutMessage("2.MSG", "2:240/5", "2:240/1", "Secret", "NEWS\r");
  PutMessage("3.msg", "2:240/5", "2:240/1", "Secret", "+NEWS\r");
  RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
  EXPECT_EQ(ListDir(mail), (std::vector<std::string>{"4.msg", "5.msg"}));
  EXPECT_EQ(ReplyBody("4.msg"), kHead + kAccepted + Result("NEWS", "Area linked") + kClosing);
  EXPECT_EQ(ReplyBody("5.msg"), kHead + kAccepted + Result("NEWS", "Already linked") + kClosing);
  EXPECT_EQ(NodesOf("NEWS"), std::vector<std::string>{"2:240/5.0"});
}

// Requests are answered in the order of their numbers, whatever order the
// directory lists them in: each link's %RESUME, written after its %PAUSE,
// comes last. The files are made in an order unlike their numbers.
TEST_F(AreaManagerTest, RequestsAreAnsweredInTheOrderOfTheirNumbers) {
  constexpr int kLinks = 20;
  std::vector<std::string> links;
  for (int i = 1; i <= kLinks; i++) links.push_back("2:241/" + std::to_string(i) + ".0");
  // Holds pointers into the strings of links. They stay valid because links is complete by now and
  // does not grow any more.
  std::vector<const char*> nodes;
  for (const std::string& link : links) {
    AddLink(link.c_str(), "pw", "");
    nodes.push_back(link.c_str());
  }
  AddArea("TWENTY", "Twenty links", "", nodes);
  // For i = 0 the files are 10.MSG with %PAUSE and 30.msg with %RESUME, for i = 19 they are 29.MSG
  // and 49.msg. All pauses thus have lower numbers than all resumes, while the files are made from
  // the highest link down.
  for (int i = kLinks - 1; i >= 0; i--) {
    PutMessage(std::to_string(kLinks + 10 + i) + ".msg", links[i].c_str(), "2:240/1", "pw",
               "%RESUME\r");
    PutMessage(std::to_string(10 + i) + ".MSG", links[i].c_str(), "2:240/1", "pw", "%PAUSE\r");
  }
  PutMessage("any.msg", links[0].c_str(), "2:240/1", "pw", "%PAUSE\r");  // no number: last
  RunAreaManager(&config, &run, &amgr);
  AreaEntry* area = FindAreaByTag(&config, "TWENTY");
  int paused = 0;
  for (auto* node = static_cast<AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<AreaLink*>(ListNext(node))) {
    // 2:241/1 also sent any.msg, whose %PAUSE comes after its %RESUME, so it is the one link that
    // ends paused.
    if (node->address.node == 1) {
      EXPECT_EQ(node->flags, NODE_NO_FILES | NODE_PAUSED);
    } else if (node->flags != 0) {
      paused++;
    }
  }
  EXPECT_EQ(paused, 0);
}

// A run that stored the reply but ended before zovek.cfg held the change: the
// next run (a fresh model, as read from the old zovek.cfg) makes the change
// again and writes no second reply.
TEST_F(AreaManagerTest, RequestAnsweredBeforeGetsItsChangesAgainButNoSecondReply) {
  PutMessage("2.msg", "2:240/5", "2:240/1", "Secret", "+NEWS\r%PAUSE\r");
  RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 0);  // zovek.cfg could not be written: the request stays
  ASSERT_EQ(ListDir(mail), (std::vector<std::string>{"2.msg", "3.msg"}));
  // Kept to prove that the second run leaves the stored reply as it is, byte for byte.
  std::string reply = ReadFile(mail + "/3.msg");
  // The model as the old zovek.cfg reads: NEWS without the link, OPEN's entries not paused.
  AreaEntry* news = FindAreaByTag(&config, "NEWS");
  // The entry that the run just made is the only one in NEWS. It is taken out of the list before
  // it is freed.
  void* linked = ListFirst(news->nodes);
  ASSERT_NE(linked, nullptr);
  ListUnlink(news->nodes, linked);
  ListFreeElement(linked);
  AreaEntry* open = FindAreaByTag(&config, "OPEN");
  for (auto* node = static_cast<AreaLink*>(ListFirst(open->nodes)); node;
       node = static_cast<AreaLink*>(ListNext(node))) {
    node->flags = 0;
  }
  ASSERT_EQ(NodesOf("NEWS"), std::vector<std::string>{});

  // New run objects, as a new process would have them. Only the mail directory and the restored
  // model connect the two runs, so the answered request must be recognised from the files.
  RunParts againParts;
  RunState again;
  PointRunAt(&againParts, &again);
  AreaManagerRun amgrAgain;
  again.log = &log;
  againParts.route.log = &log;
  logged.clear();
  RunAreaManager(&config, &again, &amgrAgain);
  DeleteAnsweredRequests(&log, &amgrAgain, 1);
  // The request is deleted this time, and there is no 4.msg.
  EXPECT_EQ(ListDir(mail), std::vector<std::string>{"3.msg"});
  EXPECT_EQ(ReadFile(mail + "/3.msg"), reply);
  ASSERT_EQ(NodesOf("NEWS"), std::vector<std::string>{"2:240/5.0"});
  // NODE_HOLD comes from the connect and the other two flags from %PAUSE, so both commands were
  // carried out again.
  EXPECT_EQ(static_cast<AreaLink*>(ListFirst(news->nodes))->flags,
            NODE_HOLD | NODE_NO_FILES | NODE_PAUSED);
  std::vector<uint16_t> openFlags;
  for (auto* node = static_cast<AreaLink*>(ListFirst(open->nodes)); node;
       node = static_cast<AreaLink*>(ListNext(node))) {
    openFlags.push_back(node->flags);
  }
  // 2:240/7 keeps its flags; both entries of the link are paused.
  const uint16_t paused = NODE_NO_FILES | NODE_PAUSED;
  EXPECT_EQ(openFlags, (std::vector<uint16_t>{0, paused, paused}));
  // The repeated changes count as edits; otherwise they would not be written this time either.
  EXPECT_EQ(ConfigEdited(&again.configEdits), 1);
  EXPECT_TRUE(Logged("AMGR: Request 2.msg was answered before, its changes are made again"));
}

TEST_F(AreaManagerTest, RequestStaysWhenNoReplyCanBeCreated) {
  // Every temporary name is taken, so no reply file can be made.
  for (int i = 0; i < 1000; i++) MakeDirs(mail + "/.zovek" + std::to_string(i) + ".tmp");
  PutMessage("2.msg", "2:240/5", "2:240/1", "Secret", "NEWS\r");
  std::string before = ReadFile(mail + "/2.msg");
  RunAreaManager(&config, &run, &amgr);
  DeleteAnsweredRequests(&log, &amgr, 1);
  // The 1 passed above does not delete this request, because it was never answered.
  EXPECT_EQ(ReadFile(mail + "/2.msg"), before);
  EXPECT_FALSE(FileExists(mail + "/3.msg"));
  EXPECT_TRUE(Logged("AMGR: ERROR opening areafix reply message file [w] '" + mail + "/3.msg'"));
  // Without a stored reply the change does not remain in the model either, so the request can be
  // handled from the start in a later run.
  EXPECT_EQ(NodesOf("NEWS"), std::vector<std::string>{});
  EXPECT_EQ(ConfigEdited(&run.configEdits), 0);
}

// Case is ignored but the whole name must match: a blank at the end or the beginning of
// "fileserver" is not enough.
TEST_F(AreaManagerTest, AreaManagerNamesIgnoreCase) {
  for (const char* name : {"zovek", "RAID", "Tick", "filemgr", "FileFix", "filescan", "ALLFIX",
                           "fileserver"})
    EXPECT_EQ(IsAreaManagerName(name), 1) << name;
  for (const char* name : {"", "Sysop", "areafix", "zovek ", "fileserv"})
    EXPECT_EQ(IsAreaManagerName(name), 0) << name;
}

}  // namespace
