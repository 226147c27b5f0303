// How zovek.cfg reads: the keyword table, its conditions and the bad input
// that a hand-edited or damaged file brings.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "model/config.h"
#include "model/config_read.h"
#include "tests/support/config_fixture.h"
#include "tests/support/fault_env.h"

namespace {

// Checks the reading of zovek.cfg by comparing text with text. Each table case pairs the bytes of
// a configuration with the description of the model they must give, and one parameterized test
// runs them all. The tests after the table look at what a model cannot show: the return value,
// whether the file was opened, and the messages logged. The reading state, the model and the
// messages come from the ConfigTest fixture.
struct ReadCase {
  const char* name;
  // A std::string and not a C string, because a case may hold a zero byte: BinaryBytes passes the
  // length 12 by hand so that the text after the zero in "WIL\0DCAT /x\n" is kept.
  std::string config;
  // The description has an order of its own, not that of the file: settings, our addresses,
  // announcements, links, uplinks, then areas with their nodes. A LINK line that follows an AREA
  // line is therefore still expected before it. Settings left at their defaults are not printed.
  std::string model;  // DescribeModel(&config) after reading
};
// ctest shows a case by its name, not by a dump of its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Has to stay above the table, as does kMainModel: strings at namespace scope are constructed in
// the order of their definitions, and the table copies from both while it is built.
const std::string kMain = "MAINADDRESS 2:240/1\n";
// One MAINADDRESS line shows up three times: as the text written, as the parsed address with point
// 0 added, and as the first of our own addresses.
const std::string kMainModel = "MAINADDRESS=2:240/1\nmain=2:240/1.0\naka 2:240/1.0\n";

// Area flags are printed as a sum of bits: P gives 1, a REPORT line of the area's own 2, a C after
// the number 4, REPLACE 8 and HIDDEN 16. So "12C" reads as number 12 with flags 4, while "12p"
// keeps the number and gets no flag. An area takes the main address known at its AREA line,
// 0:0/0.0 when there is none yet, and an AKA line below replaces it. An AREA line with too few
// words is ignored, so in the AreaWithThreeTokens case node 2:240/6 joins TAGA.
const ReadCase kReadCases[] = {
    {"LinkCommentAndExtraTokens",
     ";LINK 1:2/3 pw A\nLINK 2:240/5 Secret BA extra words\n",
     "link 2:240/5.0 pw=Secret groups=AB\n"},
    {"LinkWithoutPasswordOrLetters", "LINK 2:240/5\n", "link 2:240/5.0 pw= groups=\n"},
    {"AreaWithThreeTokensKeepsTheAreaBefore",
     kMain + "AREA /a TAGA 1\n\t2:240/5 pw\nAREA /b TAGB\n\t2:240/6 pw *\n",
     kMainModel +
         "area TAGA dir=/a number=1 flags=0 groups= aka=2:240/1.0 report= desc=\n"
         "  node 2:240/5.0 pw=pw flags=\n"
         "  node 2:240/6.0 pw=pw flags=*\n"},
    {"GroupLetters",
     "AREA /a T1 1 ABA\nAREA /b T2 2 ab\nAREA /c T3 3 1A\nAREA /d T4 4 @_~\n",
     "area T1 dir=/a number=1 flags=0 groups=AB aka=0:0/0.0 report= desc=\n"
     "area T2 dir=/b number=2 flags=0 groups=AB aka=0:0/0.0 report= desc=\n"
     "area T3 dir=/c number=3 flags=0 groups=A aka=0:0/0.0 report= desc=\n"
     "area T4 dir=/d number=4 flags=0 groups=@_ aka=0:0/0.0 report= desc=\n"},
    {"AreaKinds",
     "AREA /a K1 P\nAREA /b K2 12C\nAREA /c K3 12\nAREA /d K4 PC\nAREA /e K5 12p\nAREA /f K6 x\n",
     "area K1 dir=/a number=0 flags=1 groups= aka=0:0/0.0 report= desc=\n"
     "area K2 dir=/b number=12 flags=4 groups= aka=0:0/0.0 report= desc=\n"
     "area K3 dir=/c number=12 flags=0 groups= aka=0:0/0.0 report= desc=\n"
     "area K4 dir=/d number=0 flags=1 groups= aka=0:0/0.0 report= desc=\n"
     "area K5 dir=/e number=12 flags=0 groups= aka=0:0/0.0 report= desc=\n"
     "area K6 dir=/f number=0 flags=0 groups= aka=0:0/0.0 report= desc=\n"},
    {"LowerCaseTagIsUpperCased", "AREA /a my_Tag 5\n",
     "area MY_TAG dir=/a number=5 flags=0 groups= aka=0:0/0.0 report= desc=\n"},
    {"NodeLines",
     "AREA /a T 1\n\t2:240/5 pw\n\t2:240/6\n2:240/7\n\t0:240/8 pw *\n\t2:240/9.1 pw *&chTx\n"
     "  3:1/1 \"\" C\n",
     "area T dir=/a number=1 flags=0 groups= aka=0:0/0.0 report= desc=\n"
     "  node 2:240/5.0 pw=pw flags=\n"
     "  node 2:240/9.1 pw=pw flags=*&CHT\n"
     "  node 3:1/1.0 pw= flags=C\n"},
    {"AreaBeforeMainAddress",
     "AREA /a T 1\nMAINADDRESS 2:240/1\nAREA /b U 2\nAREA /c V 3\nAKA 2:240/9\n",
     "MAINADDRESS=2:240/1\nmain=2:240/1.0\naka 2:240/1.0\naka 2:240/9.0\n"
     "area T dir=/a number=1 flags=0 groups= aka=0:0/0.0 report= desc=\n"
     "area U dir=/b number=2 flags=0 groups= aka=2:240/1.0 report= desc=\n"
     "area V dir=/c number=3 flags=0 groups= aka=2:240/9.0 report= desc=\n"},
    {"SysopKeepsBothBlanks", "SYSOP John  Doe\n", "SYSOP=John  Doe\n"},
    {"AkaEqualToMainAddsNothing",
     kMain + "AREA /a T 1\nAKA 2:240/1.0\nAREA /b U 2\nAKA 2:240/2\n",
     kMainModel + "aka 2:240/2.0\n" +
         "area T dir=/a number=1 flags=0 groups= aka=2:240/1.0 report= desc=\n"
         "area U dir=/b number=2 flags=0 groups= aka=2:240/2.0 report= desc=\n"},
    {"KeywordsAreWholeTokens", "MAILER /x\nMAIL\nMAILx /y\nmail /m\nwc3x\n", "MAIL=/m\n"},
    {"GlobalsAnywhereAndBso",
     "AREA /a T 1\nWILDCAT /wc\nWC3\nINFILES /in\nOUTFILES /out\nNEWFILESLIST /n.lst\n"
     "LOGO /logo\nBSO /bso\nDESC  two  blanks \n",
     "WILDCAT=/wc\nWC3\nINFILES=/in\nOUTFILES=/out\nNEWFILESLIST=/n.lst\nLOGO=/logo\nBSO=/bso\n"
     "area T dir=/a number=1 flags=0 groups= aka=0:0/0.0 report= desc= two  blanks\n"},
    {"ReportDefaultAndOwn",
     "REPORT a.rpt\nAREA /a T 1\nREPORT own.rpt\nLINK 1:2/3\nREPORT def.rpt\nAREA /b U 2\n",
     "REPORT=def.rpt\nlink 1:2/3.0 pw= groups=\n"
     "area T dir=/a number=1 flags=2 groups= aka=0:0/0.0 report=own.rpt desc=\n"
     "area U dir=/b number=2 flags=0 groups= aka=0:0/0.0 report=def.rpt desc=\n"},
    {"AreaLinesAfterLinkBelongToNoArea",
     "AREA /a T 1\nLINK 2:240/5 pw\nDESC lost\n\t2:240/6 pw *\n",
     "link 2:240/5.0 pw=pw groups=\n"
     "area T dir=/a number=1 flags=0 groups= aka=0:0/0.0 report= desc=\n"},
    // AKA under a LINK is our address for that link, and one of ours; AKA
    // and FILEBOX belong to the LINK above until the next AREA line.
    {"LinkAkaAndFilebox",
     kMain + "FILEBOXES /boxes\nLINK 21:1/5 pw\nAKA 21:1/100\nFILEBOX /box/21.1.5.0\n"
             "LINK 2:240/6 pw\nAREA /a T 1\nFILEBOX /lost\nAKA 2:240/9\nLINK 2:240/7\n"
             "FILEBOX /box/one\nFILEBOX /box/two\n",
     "MAINADDRESS=2:240/1\nmain=2:240/1.0\nFILEBOXES=/boxes\naka 2:240/1.0\n"
     "aka 21:1/100.0\naka 2:240/9.0\n"
         "link 21:1/5.0 pw=pw groups= aka=21:1/100.0 filebox=/box/21.1.5.0\n"
         "link 2:240/6.0 pw=pw groups=\n"
         "link 2:240/7.0 pw= groups= filebox=/box/two\n"
         "area T dir=/a number=1 flags=0 groups= aka=2:240/9.0 report= desc=\n"},
    {"TextsCutToTheirFieldsPasswordsKeptWhole",
     "LINK 1:1/1 " + std::string(40, 'p') + "\nAREA /a " + std::string(40, 't') + " 1\n\t1:1/2 " +
         std::string(127, 'q') + "\nDESC " + std::string(100, 'd') + "\n",
     "link 1:1/1.0 pw=" + std::string(40, 'p') + " groups=\n" + "area " + std::string(31, 'T') +
         " dir=/a number=1 flags=0 groups= aka=0:0/0.0 report= desc=" + std::string(78, 'd') +
         "\n  node 1:1/2.0 pw=" + std::string(127, 'q') + " flags=\n"},
    {"PathsAreNeverCut", "INFILES /" + std::string(600, 'i') + " x\n",
     "INFILES=/" + std::string(600, 'i') + "\n"},
    {"TailOfALongLineIsNoLine",
     // The first 8192 bytes of the line are its first piece; what follows
     // them looks like an AREA line but belongs to the SYSOP line.
     "DESC x\nSYSOP " + std::string(8186, 's') + "AREA /a T 1\nWILDCAT /w\n",
     "WILDCAT=/w\nSYSOP=" + std::string(62, 's') + "\n"},
    {"BinaryBytes",
     std::string("\x01\xff\x80 garbage\n\x1b[2J\n") + std::string("WIL\0DCAT /x\n", 12) +
         "WILDCAT /w\x01\nAREA /a T \xfe\n",
     "WILDCAT=/w\x01\narea T dir=/a number=0 flags=0 groups= aka=0:0/0.0 report= desc=\n"},
    {"DistributionSettings",
     "DUPEDAYS 14 delete\nLOOPCHECK off\nLONGDESC\nLONGDESCMARK +\nEXECTIMEOUT 60\n",
     "DUPEDAYS=14 DELETE\nLOOPCHECK=OFF\nLONGDESC\nLONGDESCMARK=+\nEXECTIMEOUT=60\n"},
    // Bad values keep the safe default: no duplicate check, loops checked,
    // the default time limit.
    {"DistributionSettingsWithBadValues",
     "DUPEDAYS -3 DELETE\nLOOPCHECK of\nEXECTIMEOUT 0\nEXECTIMEOUT 5\nEXECTIMEOUT soon\n"
     "LONGDESCMARK\nDUPEDAYS\n",
     ""},
    {"ReplaceAndExecBelongToTheirArea",
     "REPLACE\nEXEC /bin/lost\nAREA /a T 1\nREPLACE\nEXEC  /usr/bin/nl-compile  -z %f  %a\n"
     "EXEC /bin/true %f\nAREA /b U 2\nLINK 1:2/3\nREPLACE\nEXEC /bin/x\n",
     "link 1:2/3.0 pw= groups=\n"
     "area T dir=/a number=1 flags=8 groups= aka=0:0/0.0 report= desc=\n"
     "  exec /bin/true %f\n"
     "area U dir=/b number=2 flags=0 groups= aka=0:0/0.0 report= desc=\n"},
    {"AnnouncementsResendLimitAndHiddenAreas",
     "ANNOUNCEGROUP A\nANNOUNCE /n Ann_Link@2:240/5\nANNOUNCEGROUP bA\n"
     "ANNOUNCE /e/files All files.new\nANNOUNCE /x\nRESENDLIMIT 3\n"
     "AREA /a T 1\nHIDDEN\nAREA /b U 2\nLINK 1:2/3\nHIDDEN\n",
     "RESENDLIMIT=3\n"
     "announce dir=/n to=Ann_Link@2:240/5 area= groups=AB\n"
     "announce dir=/e/files to=All area=FILES.NEW groups=\n"
     "link 1:2/3.0 pw= groups=\n"
     "area T dir=/a number=1 flags=16 groups= aka=0:0/0.0 report= desc=\n"
     "area U dir=/b number=2 flags=0 groups= aka=0:0/0.0 report= desc=\n"},
    {"ResendLimitOutOfRangeKeepsTheDefault", "RESENDLIMIT -1\nRESENDLIMIT 0\nRESENDLIMIT 5000\n",
     ""},
    {"PausedNodeKeepsItsNoFilesFlag", "AREA /a T 1\n\t2:240/5 pw &p\n\t2:240/6 pw P\n",
     "area T dir=/a number=1 flags=0 groups= aka=0:0/0.0 report= desc=\n"
     "  node 2:240/5.0 pw=pw flags=&P\n"
     "  node 2:240/6.0 pw=pw flags=P\n"},
    // An UPLINK line marks the LINK above it; elsewhere, twice, or with a
    // value that would reach another robot cut, it marks none.
    {"UplinksBelongToTheLinkAboveThem",
     "UPLINK Orphan pw /l/orphan.na\nLINK 2:240/1 linkpw A\nMAIL /m\nUPLINK FileFix Secret up/UP.NA\n"
     "UPLINKLEAVE\nLINK 2:240/2 pw B\nUPLINK AllFix pw2 /l/two.na CbX\nUPLINK Second pw3 /l/3.na\n"
     "AREA /a T 1\nUPLINK Late pw /l/late.na\nUPLINKLEAVE\n"
     "LINK 2:240/3 pw\nUPLINK " + std::string(36, 'r') + " pw /l\nUPLINK Robot \"\" /l\n"
     "UPLINK Robot " + std::string(72, 'p') + " /l\nUPLINKLEAVE\nUPLINK Robot pw\n"
     "LINK 2:240/4 pw\nUPLINK " + std::string(35, 'r') + " " + std::string(71, 'p') + " /l/4.na\n",
     "MAIL=/m\n"
     "link 2:240/1.0 pw=linkpw groups=A\nlink 2:240/2.0 pw=pw groups=B\n"
     "link 2:240/3.0 pw=pw groups=\nlink 2:240/4.0 pw=pw groups=\n"
     "uplink 2:240/1.0 robot=FileFix pw=Secret list=up/UP.NA groups=A leave\n"
     "uplink 2:240/2.0 robot=AllFix pw=pw2 list=/l/two.na groups=BCX\n"
     "uplink 2:240/4.0 robot=" + std::string(35, 'r') + " pw=" + std::string(71, 'p') + " list=/l/4.na groups=\n"
     "area T dir=/a number=1 flags=0 groups= aka=0:0/0.0 report= desc=\n"},
    {"CtrlZEndsTheFile", "WILDCAT /w\n\x1aINFILES /in\n", "WILDCAT=/w\n"},
    {"WaitfileAndRetryDays", "WAITFILE 0\nRETRYDAYS 30\n", "WAITFILE=0\nRETRYDAYS=30\n"},
    {"WaitfileAndRetryDaysThatAreNoNumbersKeepTheDefaults",
     "WAITFILE soon\nRETRYDAYS -1\nWAITFILE 12h\nRETRYDAYS 9999999\n", ""},
};

// WithParamInterface adds only the parameter, since ConfigTest already brings the test base class.
// Every case gets a fixture object of its own, so no lists or messages pass from one case to the
// next.
class ReadConfigTable : public ConfigTest, public ::testing::WithParamInterface<ReadCase> {};

// To cover another line form, add a case to the table; this body needs no change. When a limit
// moves, both sides of it are in the table: an UPLINK robot name of 35 characters is taken and one
// of 36 refused, a password of 71 taken and one of 72 refused.
TEST_P(ReadConfigTable, ReadsAsTheModel) {
  // Bad lines do not fail the reading: the table holds only input that returns 1, however damaged.
  // Input that must return 0 needs a test of its own below.
  EXPECT_EQ(Read(GetParam().config), 1);
  EXPECT_EQ(DescribeModel(&config), GetParam().model);
}

// The case name becomes the end of the test name, so it must be unique in the table and made of
// letters, digits and underscores only, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Lines, ReadConfigTable, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ReadConfigFile = ConfigTest;

// The reader tells a file it cannot open; each program says so in its own words.
TEST_F(ReadConfigFile, MissingFileIsAnErrorTheCallerTells) {
  // The return value 0 is the same as for a file that fails halfway; only opened tells the two
  // apart, and here no message is logged.
  EXPECT_EQ(ReadPath("absent.cfg"), 0);
  EXPECT_EQ(read.opened, 0);
  EXPECT_TRUE(messages.empty());
}

// A read that fails in the middle of the file is no short configuration: the
// part read is no model to work on or to write back.
TEST_F(ReadConfigFile, ReadErrorInTheMiddleFailsTheReading) {
  // The text has to outgrow one buffer, otherwise the reader might never make the second read that
  // is set to fail. Comment lines serve as padding because they add nothing to the model.
  std::string text = "MAINADDRESS 2:240/1\n";
  while (text.size() < 100000) text += "; padding beyond the first buffer of the reader\n";
  // Lies behind more than 100000 bytes of text, so a reader that took the error for the end of the
  // file would lose this area without a word.
  text += "AREA /a LATE 1\n";
  // Set only once the text is complete, and in force until the end of the test.
  ScopedFault fault("ZOVEK_FAIL_CALL", "read:2");  // the second buffer of the file
  EXPECT_EQ(Read(text), 0);
  EXPECT_EQ(read.opened, 1);
  EXPECT_TRUE(Logged("ERROR reading 'zovek.cfg': Input/output error"));
}

// A password too long for its field is never cut (a cut one is another
// password, and a rewrite would keep only the cut one): the reading fails.
TEST_F(ReadConfigFile, PasswordTooLongFailsTheReading) {
  // One byte of the field is left for the closing zero. The message checked below names 127
  // characters as the limit, the length of this password.
  const std::string longest(kPasswordSize - 1, 'p');
  // The longest password must pass in both places that hold one, the LINK line and the node line,
  // before one more character is shown to fail.
  ASSERT_EQ(Read("LINK 2:240/5 " + longest + "\nAREA /a T 1\n\t2:240/5 " + longest + "\n"), 1);
  // The added q makes 128 characters, one too many, first on a LINK line and then on a node line.
  for (const std::string& text : {"LINK 2:240/5 " + longest + "q\n", "AREA /a T 1\n\t2:240/6 " + longest + "q *\n"}) {
    // Both rounds share the fixture's messages; without this the second would count the message of
    // the first as well.
    messages.clear();
    EXPECT_EQ(Read(text), 0) << text;
    EXPECT_EQ(messages.size(), 1u);
    // EXPECT_EQ does not stop the test, so the list may be empty here; the condition then yields
    // npos, which fails the check instead of reading past the end.
    EXPECT_NE(messages.empty() ? std::string::npos : messages[0].find("longer than 127 characters"),
              std::string::npos);
  }
}

// Both readings fill the same config of the fixture, with no clearing between them in the test.
TEST_F(ReadConfigFile, ReadingAgainStartsFromEmptyLists) {
  ASSERT_EQ(Read("LINK 1:1/1\nAREA /a T 1\n"), 1);
  ASSERT_EQ(Read("LINK 1:1/2\n"), 1);
  // Neither link 1:1/1 nor area T of the first reading may remain; a reader that appended to the
  // old lists would show both.
  EXPECT_EQ(DescribeModel(&config), "link 1:1/2.0 pw= groups=\n");
}

}  // namespace
