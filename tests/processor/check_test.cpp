// zovek check: each mistake of a table of broken configurations is found at
// its line, a sound configuration and the shipped example pass.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "processor/check.h"
#include "tests/support/testsupport.h"
#include "toolbox/log.h"

namespace {

// A sound configuration: every directory it names is made by the fixture.
const std::vector<std::string> kSound = {
    "MAINADDRESS 2:240/1",      // 1
    "INFILES in",               // 2
    "OUTFILES out",             // 3
    "MAIL mail",                // 4
    "REPORT run.rpt",           // 5
    "LINK 2:240/5 PW A",        // 6
    "AREA files UTILS 3 A",     // 7
    "DESC Utilities",           // 8
    "\t2:240/5 PW *",           // 9
    "AREA unused PASS P",       // 10
    "\t2:240/5 PW",             // 11
};

// Line n of the sound configuration replaced (0: a line appended).
struct Edit {
  // Counted from 1, as in the comments beside kSound. Appended lines are numbered from 12 in the
  // order of the edits.
  int line;
  std::string text;
};

// Describes one broken configuration as edits to kSound, so that the problems listed come from the
// edits alone.
struct CheckCase {
  const char* name;
  std::vector<Edit> edits;
  std::vector<std::string> problems;  // "line: text" in line order
};
// Lets gtest show the case by its name and not as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

const CheckCase kCases[] = {
    {"Sound", {}, {}},
    {"MisspeltOutfiles", {{3, "OUTFLIES out"}},
     {"0: OUTFILES is not set", "3: unknown keyword 'OUTFLIES'"}},
    {"MisspeltMail", {{4, "MIAL mail"}}, {"0: MAIL is not set", "4: unknown keyword 'MIAL'"}},
    {"MisspeltMailWithBso", {{4, "MIAL mail"}, {0, "BSO bso"}}, {"4: unknown keyword 'MIAL'"}},
    {"ValueMissing", {{2, "INFILES"}}, {"0: INFILES is not set", "2: INFILES without its value"}},
    {"NoMainAddress", {{1, "; MAINADDRESS 2:240/1"}}, {"0: MAINADDRESS is not set"}},
    {"ByteOrderMarkBeforeTheFirstKeyword", {{1, "\xEF\xBB\xBFMAINADDRESS 2:240/1"}}, {}},
    {"ShortMainAddress", {{1, "MAINADDRESS 2:240"}},
     {"1: MAINADDRESS '2:240' is no address (zone:net/node[.point])"}},
    {"LinkAddressWithoutZone", {{6, "LINK 240/5 PW A"}},
     {"6: LINK '240/5' is no address (zone:net/node[.point])"}},
    {"NodeAddressNotANumber", {{9, "\t2:240/x PW *"}},
     {"9: Node '2:240/x' is no address (zone:net/node[.point])"}},
    {"NodeWithoutPassword", {{11, "\t2:240/6"}}, {"11: node line without a password (it is ignored)"}},
    {"LinkWithoutPasswordAndGroups", {{6, "LINK 2:240/5"}},
     {"6: LINK 2:240/5 without password and groups (a request with an empty password is taken, and no "
      "area is open to it)"}},
    {"SameLinkTwice", {{0, "LINK 2:240/6 PW6 A"}, {0, "LINK 2:240/5.0 OTHER A"}},
     {"13: LINK 2:240/5.0 already at line 6"}},
    {"UnknownNodeFlags", {{9, "\t2:240/5 PW *X!h"}},
     {"9: node 2:240/5 flag letters 'X!' unknown (the flags are * & C H T P)"}},
    {"AkaOutsideAnAreaOrLink", {{5, "AKA 2:240/9"}},
     {"5: AKA under neither an AREA nor a LINK line (it belongs under one of them)"}},
    {"FileboxNotUnderALink", {{5, "FILEBOX boxes/one"}},
     {"5: FILEBOX not under a LINK line (it belongs after a LINK line, before the next AREA line)"}},
    // The mailer may remove an empty box: only a missing folder above it is a mistake.
    {"LinkFileboxes", {{0, "LINK 2:240/7 PW A"}, {0, "FILEBOX out"}, {0, "LINK 2:240/8 PW A"},
                       {0, "FILEBOX absent/2.240.8.0"}, {0, "LINK 2:240/9 PW A"}, {0, "FILEBOX out/2.240.9.0"}},
     {"3: OUTFILES is the FILEBOX directory as well",
      "15: LINK 2:240/8.0 FILEBOX 'absent/2.240.8.0': its directory does not exist"}},
    // An AKA naming a LINK or a node: every file that passed that system would be taken for a loop.
    {"AkaOfAnotherSystem",
     {{0, "LINK 2:240/6 PW6 A"}, {0, "AKA 2:240/5"}, {0, "LINK 21:1/5 PW21 A"}, {0, "AKA 21:1/100"},
      {0, "AREA unused OTHER P"}, {0, "AKA 2:240/8"}, {0, "\t2:240/8 PW8"}},
     {"13: AKA 2:240/5.0 is the address of another system (line 6), not one of ours: the files it passed on "
      "would be taken for loops",
      "17: AKA 2:240/8.0 is the address of another system (line 18), not one of ours: the files it passed on "
      "would be taken for loops"}},
    {"FileboxesMissing", {{0, "FILEBOXES boxes"}}, {"12: FILEBOXES 'boxes' does not exist (No such file or directory)"}},
    {"AreaWithoutKind", {{7, "AREA files UTILS"}},
     {"7: AREA needs 3 values", "8: DESC outside an AREA block (it belongs under an AREA line)",
      "9: node line outside an AREA block (it belongs under an AREA line)"}},
    {"AreaKindNotANumber", {{7, "AREA files UTILS 3X A"}},
     {"7: AREA kind '3X' is neither P nor a file area number (12 or 12C)"}},
    {"AreaTagTooLong", {{10, "AREA unused PASS_PASS_PASS_PASS_PASS_PASS_PASS P"}},
     {"10: AREA tag 'PASS_PASS_PASS_PASS_PASS_PASS_PASS' longer than 31 characters"}},
    {"DuplicateTag", {{0, "AREA files utils 4"}}, {"12: area tag UTILS already at line 7"}},
    {"DuplicateNode", {{0, "\t2:240/5.0 OTHER"}}, {"12: node 2:240/5.0 already at line 11 in area PASS"}},
    {"InfilesMissing", {{2, "INFILES nothere"}},
     {"2: INFILES 'nothere' does not exist (No such file or directory)"}},
    {"OutfilesIsAFile", {{3, "OUTFILES zovek.cfg"}}, {"3: OUTFILES 'zovek.cfg' is not a directory"}},
    {"OutfilesIsInfiles", {{3, "OUTFILES ./in/"}}, {"3: OUTFILES is the INFILES directory as well"}},
    {"OutfilesIsMail", {{3, "OUTFILES MAIL"}}, {"3: OUTFILES is the MAIL directory as well"}},
    {"OutfilesIsTheBso", {{0, "BSO out"}}, {"3: OUTFILES is the BSO directory as well"}},
    {"OutfilesIsABsoZone", {{3, "OUTFILES bso.002"}, {0, "BSO bso"}},
     {"3: OUTFILES is a zone outbound of BSO"}},
    {"BsoMissing", {{0, "BSO nobso"}}, {"12: BSO 'nobso' does not exist (No such file or directory)"}},
    {"AreaDirectoryMissing", {{7, "AREA nodir UTILS 3 A"}},
     {"7: area UTILS directory 'nodir' does not exist (No such file or directory)"}},
    {"PassthroughDirectoryUnused", {{10, "AREA nodir PASS P"}}, {}},
    {"ReportDirectoryMissing", {{5, "REPORT nodir/run.rpt"}},
     {"5: REPORT 'nodir/run.rpt': its directory does not exist"}},
    {"AreaReportIsADirectory", {{0, "REPORT files"}}, {"10: area PASS REPORT 'files' is not an ordinary file"}},
    {"NewFilesListDirectoryMissing", {{0, "NEWFILESLIST nodir/new.lst"}},
     {"12: NEWFILESLIST 'nodir/new.lst': its directory does not exist"}},
    {"LogoMissing", {{5, "LOGO logo.txt"}},
     {"5: LOGO 'logo.txt' cannot be read (No such file or directory)"}},
    {"DistributionSettings",
     {{0, "DUPEDAYS 30 DELETE"}, {0, "LOOPCHECK OFF"}, {0, "LONGDESC"}, {0, "LONGDESCMARK +"},
      {0, "EXECTIMEOUT 60"}, {8, "REPLACE"}, {0, "EXEC /bin/sh -c true"}},
     {}},
    {"DistributionValuesMistyped",
     {{0, "DUPEDAYS 30d"}, {0, "DUPEDAYS 30 DELET"}, {0, "LOOPCHECK NO"}, {0, "EXECTIMEOUT -1"},
      {0, "LONGDESCMARK ---------"}},
     {"12: DUPEDAYS value '30d' is no number from 1 to 1000000",
      "13: DUPEDAYS takes DELETE after the days, not 'DELET'",
      "14: LOOPCHECK value 'NO' is neither ON nor OFF (the check stays on)",
      "15: EXECTIMEOUT value '-1' is no number from 1 to 1000000", "16: LONGDESCMARK longer than 7 characters"}},
    {"ExecProgramMissing", {{0, "EXEC zovek-no-such-program %f"}},
     {"12: area PASS EXEC program 'zovek-no-such-program' is not found on PATH"}},
    {"ReplaceOutsideAnArea", {{5, "REPLACE"}},
     {"5: REPLACE outside an AREA block (it belongs under an AREA line)"}},
    {"Announcements",
     {{0, "ANNOUNCE mail Ann_Link@2:240/5"}, {0, "ANNOUNCEGROUP A"}, {0, "ANNOUNCE mail 2:240/6.1"},
      {0, "ANNOUNCE files All FILES.NEW"}, {0, "RESENDLIMIT 5"}, {8, "HIDDEN"}},
     {}},
    {"AnnouncementMistakes",
     {{0, "ANNOUNCEGROUP A"}, {0, "ANNOUNCE nodir Sysop@2:240/5"}, {0, "ANNOUNCE mail Ann_Link"},
      {0, "ANNOUNCE mail"}, {0, "RESENDLIMIT ten"}, {5, "HIDDEN"}},
     {"5: HIDDEN outside an AREA block (it belongs under an AREA line)",
      "12: ANNOUNCEGROUP before any ANNOUNCE line (it limits the ANNOUNCE line above it)",
      "13: ANNOUNCE 'nodir' does not exist (No such file or directory)",
      "14: ANNOUNCE recipient 'Ann_Link' has no address (Name@zone:net/node, or an area tag after "
      "it for echomail)",
      "15: ANNOUNCE needs 2 values", "16: RESENDLIMIT 'ten' is not a number from 0 to 1000"}},
    // The robot's password is the uplink's secret: no note names it.
    {"UplinkMistakes",
     {{5, "UPLINK FileFix RobotPw up.na"}, {0, "LINK 2:240/7 PW7 B"}, {0, "UPLINK AllFix"},
      {0, "UPLINK AllFix " + std::string(72, 's') + " up.na"}, {0, "UPLINK AllFix RobotPw nolist.na"},
      {0, "UPLINKLEAVE"}},
     {"5: UPLINK without a LINK line above it (it belongs under the LINK line of the uplink)",
      "13: UPLINK needs 3 values",
      "14: UPLINK of LINK 2:240/7.0 ignored: its robot password is longer than 71 characters",
      "15: UPLINK list 'nolist.na' cannot be read (No such file or directory)"}},
    {"WildcatWithoutWcfile", {{5, "WILDCAT bbs"}}, {"5: WILDCAT is set but wcfile is not found on PATH"}},
    {"WildcatMissing", {{5, "WILDCAT nobbs"}},
     {"5: WILDCAT 'nobbs' does not exist (No such file or directory)",
      "5: WILDCAT is set but wcfile is not found on PATH"}},
};

// Serves the table and the single tests alike. GetParam may be called only in the TEST_P, since
// the TEST_F tests have no parameter.
class CheckTest : public ::testing::TestWithParam<CheckCase> {
 protected:
  void SetUp() override {
    // These are the directories the cases count on. Names such as nodir, nothere, nobso, boxes,
    // absent and nobbs must not be added here, because cases need them missing.
    for (const char* sub : {"in", "out", "mail", "bso", "bso.002", "files", "unused", "bbs", "bin"})
      MakeDirs(dir / sub);
    // The value is copied into a string before PATH is changed, as the pointer from getenv may not
    // outlast setenv. A PATH that is not set gives null and is kept as an empty string.
    const char* path = getenv("PATH");
    oldPath = path ? path : "";
    // No wcfile anywhere on PATH but where a case puts one.
    setenv("PATH", (dir / "bin").c_str(), 1);
  }
  // The environment belongs to the whole process, so later tests would otherwise search the
  // temporary bin directory.
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

  // Writes the text as zovek.cfg, runs the check on it and turns each problem into "line: text",
  // the form the table uses.
  std::vector<std::string> Problems(const std::string& config) {
    Log log;
    WriteFile(dir / "zovek.cfg", config);
    // Relative names such as "in" or "files" are looked up from the current directory, so it must
    // be the temporary one until the check has finished.
    InDirectory here(dir.path);
    std::vector<std::string> found;
    for (const ConfigProblem& p : FindConfigProblems(&log, "zovek.cfg"))
      found.push_back(std::to_string(p.line) + ": " + p.text);
    return found;
  }

  TempDir dir;
  std::string oldPath;
};

TEST_P(CheckTest, FindsTheMistakeAtItsLine) {
  std::vector<std::string> lines = kSound;
  for (const Edit& edit : GetParam().edits) {
    if (edit.line == 0) {
      lines.push_back(edit.text);
    } else {
      lines[static_cast<size_t>(edit.line - 1)] = edit.text;
    }
  }
  std::string config;
  for (const std::string& line : lines) config += line + "\r\n";
  // The whole lists are compared, so a problem too many fails as much as one that is missing.
  EXPECT_EQ(Problems(config), GetParam().problems);
}

INSTANTIATE_TEST_SUITE_P(Configurations, CheckTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Shows also that the four settings alone are enough, without any LINK or AREA, and that the
// domain in "2:240/1@fidonet" is accepted.
TEST_F(CheckTest, KeywordsAreKnownInAnyCaseAndCommentsAreSkipped) {
  EXPECT_EQ(Problems("; OUTFLIES is no keyword, but this is a comment\r\n"
                     "mainaddress 2:240/1@fidonet\r\nInFiles in\r\noutfiles out\r\nmail mail\r\n\r\n"),
            std::vector<std::string>{});
}

// A hub without a BBS is sound: it is told that no database is updated, as a
// note and not as a problem; with WILDCAT set the note goes.
TEST_F(CheckTest, AHubWithoutWildcatIsToldThatNoBbsDatabaseIsUpdated) {
  // A stand-alone script takes the place of wcfile. It lies in bin, the only directory on PATH,
  // and needs the execute permission set next to be found.
  WriteFile(dir / "bin/wcfile", "#!/bin/sh\nexit 0\n");
  chmod((dir / "bin/wcfile").c_str(), 0755);
  InDirectory here(dir.path);
  std::string config;
  // Plain line feeds here, where the table's test uses "\r\n", so both line ends are read.
  for (const std::string& line : kSound) config += line + "\n";
  Log log;
  for (bool wildcat : {false, true}) {
    WriteFile(dir / "zovek.cfg", config + (wildcat ? "WILDCAT bbs\n" : ""));
    std::vector<std::string> notes;
    // Notes go to a list of their own and the problems must stay empty both times.
    EXPECT_TRUE(FindConfigProblems(&log, "zovek.cfg", &notes).empty());
    EXPECT_EQ(notes.size(), wildcat ? 0u : 1u);
    // EXPECT_EQ does not stop the test, so an empty list has to be kept from notes[0].
    if (!wildcat && !notes.empty()) {
      EXPECT_NE(notes[0].find("no BBS database is updated"), std::string::npos) << notes[0];
    }
  }
}

// No zovek.cfg is written. The check must report this once and not add every unset keyword to it.
TEST_F(CheckTest, AMissingFileIsOneProblem) {
  Log log;
  InDirectory here(dir.path);
  std::vector<ConfigProblem> problems = FindConfigProblems(&log, "zovek.cfg");
  // Stops here unless there is exactly one entry, since the next line reads the first.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].text, "cannot be opened (No such file or directory)");
}

// The example as a sysop installs it: its directories made, wcfile on PATH.
TEST_F(CheckTest, ShippedExamplePasses) {
  std::string example = ReadFile(std::string(ZOVEK_SOURCE_DIR) + "/doc/zovek.cfg.example");
  // Ends the test at once if the example was not found, so that the cause is plain.
  ASSERT_FALSE(example.empty());
  std::string root = dir / "root";
  // Moves the example's absolute paths below the temporary directory: " /srv/fido/in" becomes a
  // blank, root and "/srv/fido/in". The 6 is the length of " /srv/". The loop ends because "/srv/"
  // no longer follows a blank after the change.
  for (size_t at; (at = example.find(" /srv/")) != std::string::npos;)
    example.replace(at, 6, " " + root + "/srv/");
  // Must name each directory the example uses. When the example gains one, it has to be added here
  // or the check reports it as missing.
  for (const char* sub : {"srv/fido/in", "srv/fido/out", "srv/fido/netmail", "srv/fido/outbound", "srv/fido/lists", "srv/bbs/files/utils",
                          "srv/bbs/files/nodelist"})
    MakeDirs(root + "/" + sub);
  // The logo and the uplink's list are opened for reading, so directories alone would not do.
  WriteFile(root + "/srv/bbs/logo.txt", "Welcome\r\n");
  WriteFile(root + "/srv/fido/lists/FILEBONE.NA", "NODEDIFF  Nodelist differences\r\n");
  WriteFile(dir / "bin/wcfile", "#!/bin/sh\nexit 0\n");
  chmod((dir / "bin/wcfile").c_str(), 0755);
  EXPECT_EQ(Problems(example), std::vector<std::string>{});
}

}  // namespace
