// The configuration writer: the canonical layout, the round trip through the
// reader, the replacement of zovek.cfg, and the passthrough areas that TIC
// files from "@" links create.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "model/config.h"
#include "model/config_read.h"
#include "model/config_write.h"
#include "model/tic.h"
#include "tests/support/fault_env.h"
#include "processor/autocreate.h"
#include "processor/run.h"
#include "tests/processor/config_fixture.h"

namespace {

// Everything the reader knows, with empty passwords in every position.
const std::string kFullConfig =
    "; a comment that the writer drops\n"
    "MAINADDRESS 2:240/1\n"
    "SYSOP John  Doe\n"
    "INFILES /bbs/in\nOUTFILES /bbs/out\nMAIL /bbs/mail\nWILDCAT C:\\WC\\\n"
    "BSO /bbs/bso\nWC3\nNEWFILESLIST /bbs/new.lst\nREPORT daily.rpt\nLOGO /bbs/logo.txt\n"
    "DUPEDAYS 30 DELETE\nLOOPCHECK OFF\nLONGDESC\nLONGDESCMARK +\nEXECTIMEOUT 20\n"
    "RESENDLIMIT 4\nANNOUNCE /bbs/mail Sysop@2:240/1\nANNOUNCEGROUP BA\n"
    "ANNOUNCE /bbs/echo/files All FILES.NEW\n"
    "LINK 2:240/5 Secret BA\n"
    "LINK 2:240/6 \"\" @A\n"
    "LINK 2:240/7\n"
    "LINK 2:240/8 pw\n"
    "AREA /bbs/files/a ALPHA 12 B\n"
    "DESC   leading blanks stay\n"
    "\t2:240/5 Secret *\n"
    "\t2:240/6 \"\" *&\n"
    "\t2:240/7 \"\"\n"
    "\t2:240/8.3 pw CHT&p\n"
    "AREA /bbs/files/b BETA 7C\n"
    "REPLACE\n"
    "EXEC nlupdate -q %f %a %t\n"
    "HIDDEN\n"
    "AKA 2:240/100\n"
    "REPORT beta.rpt\n"
    "\t2:240/5 Secret\n"
    "AREA C:\\NOT\\IMPORT.ANT GAMMA P @\n"
    "AKA 2:240/1\n"
    "\t2:240/6 \"\" *&\n";

// Adds access to the file that WriteConfig leaves behind; the model comes from Read of the base
// fixture, which puts its input under the same name, so a write replaces the very text that was
// read.
class ConfigWriteTest : public ConfigTest {
 protected:
  std::string Written() { return ReadFile(dir / "zovek.cfg"); }
  // The written lines after the three header lines (the date changes).
  std::vector<std::string> Body() {
    // The file must hold at least three lines, because begin() + 3 is taken without a check.
    std::vector<std::string> lines = DosLines(Written());
    return std::vector<std::string>(lines.begin() + 3, lines.end());
  }
};

// Describes the model, writes it, empties it, reads the file again and compares the two
// descriptions. The second write then shows that the canonical form is stable: writing what was
// read from it changes no line after the header.
TEST_F(ConfigWriteTest, WrittenFileReadsBackToTheSameModel) {
  ASSERT_EQ(Read(kFullConfig), 1);
  std::string before = DescribeModel(&config);
  WriteConfig(&config);
  // The new text is built in zovek.gfc, which must have become zovek.cfg by the end of a good
  // write.
  EXPECT_FALSE(FileExists(dir / "zovek.gfc"));
  // The lists are freed before the assignment, which overwrites the pointers that lead to them.
  FreeConfigLists(&config);
  config = ConfigSettings{};
  ASSERT_EQ(ReadPath("zovek.cfg"), 1);
  EXPECT_EQ(DescribeModel(&config), before);
  // And once more: a written file is written the same way again.
  std::vector<std::string> first = Body();
  WriteConfig(&config);
  EXPECT_EQ(Body(), first);
}

// The values 24 and 7 count as defaults and give no line, while 0 for WAITFILE is a real setting
// and must not be mistaken for unset.
TEST_F(ConfigWriteTest, WaitfileAndRetryDaysAreWrittenWhenNotTheirDefaults) {
  ASSERT_EQ(Read("MAINADDRESS 2:240/1\nWAITFILE 0\nRETRYDAYS 30\n"), 1);
  WriteConfig(&config);
  std::vector<std::string> body = Body();
  EXPECT_NE(std::find(body.begin(), body.end(), "WAITFILE 0"), body.end());
  EXPECT_NE(std::find(body.begin(), body.end(), "RETRYDAYS 30"), body.end());
  ASSERT_EQ(Read("MAINADDRESS 2:240/1\nWAITFILE 24\nRETRYDAYS 7\n"), 1);
  WriteConfig(&config);
  body = Body();
  for (const std::string& line : body) EXPECT_EQ(line.find("WAITFILE"), std::string::npos) << line;
  for (const std::string& line : body) EXPECT_EQ(line.find("RETRYDAYS"), std::string::npos) << line;
}

// Pins the exact text, including the order of the keywords, which follows the writer and not the
// input: SYSOP stands second in the input but last among the globals.
TEST_F(ConfigWriteTest, CanonicalLayout) {
  ASSERT_EQ(Read(kFullConfig), 1);
  WriteConfig(&config);
  std::vector<std::string> lines = DosLines(Written());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "; Zovek configuration file");
  EXPECT_EQ(lines[1].rfind("; Created automagically ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "");
  // Group letters and node flags come out in a fixed order, so "BA" becomes "AB" and "CHT&p"
  // becomes "&CHTP". An empty password is written as two quotes to hold its place, and an empty
  // group list leaves a trailing blank. GAMMA loses its AKA line because 2:240/1 is the main
  // address, while BETA keeps 2:240/100.
  std::vector<std::string> expected = {
      "MAINADDRESS 2:240/1",
      "INFILES /bbs/in",
      "OUTFILES /bbs/out",
      "MAIL /bbs/mail",
      "WILDCAT C:\\WC\\",
      "BSO /bbs/bso",
      "WC3",
      "NEWFILESLIST /bbs/new.lst",
      "DUPEDAYS 30 DELETE",
      "LOOPCHECK OFF",
      "LONGDESC",
      "LONGDESCMARK +",
      "EXECTIMEOUT 20",
      "REPORT daily.rpt",
      "LOGO /bbs/logo.txt",
      "",
      "RESENDLIMIT 4",
      "ANNOUNCE /bbs/mail Sysop@2:240/1",
      "ANNOUNCEGROUP AB",
      "ANNOUNCE /bbs/echo/files All FILES.NEW",
      "SYSOP John  Doe",
      "",
      "LINK 2:240/5.0 Secret AB",
      "LINK 2:240/6.0 \"\" @A",
      "LINK 2:240/7.0 \"\" ",
      "LINK 2:240/8.0 pw ",
      "",
      "AREA /bbs/files/a ALPHA 12 B",
      "DESC   leading blanks stay",
      "\t2:240/5.0 Secret *",
      "\t2:240/6.0 \"\" *&",
      "\t2:240/7.0 \"\" ",
      "\t2:240/8.3 pw &CHTP",
      "",
      "AREA /bbs/files/b BETA 7C ",
      "AKA 2:240/100.0",
      "REPORT beta.rpt",
      "REPLACE",
      "EXEC nlupdate -q %f %a %t",
      "HIDDEN",
      "\t2:240/5.0 Secret ",
      "",
      "AREA C:\\NOT\\IMPORT.ANT GAMMA P @",
      "\t2:240/6.0 \"\" *&",
      "",
  };
  EXPECT_EQ(Body(), expected);
}

TEST_F(ConfigWriteTest, OptionalGlobalsAreLeftOut) {
  ASSERT_EQ(Read("MAINADDRESS 1:2/3\nSYSOP Sys Op\n"), 1);
  WriteConfig(&config);
  // The four paths and MAINADDRESS are written even when empty, other unset globals are not. The
  // two blank lines at the end close the globals and the link list, which has no entries here.
  std::vector<std::string> expected = {
      "MAINADDRESS 1:2/3", "INFILES ", "OUTFILES ", "MAIL ", "WILDCAT ", "SYSOP Sys Op", "", "",
  };
  EXPECT_EQ(Body(), expected);
}

TEST_F(ConfigWriteTest, NewConfigFailsWhenItCannotBeCreated) {
  ASSERT_EQ(Read(kFullConfig), 1);
  std::string old = ReadFile(dir / "zovek.cfg");
  // A directory in the place of zovek.gfc blocks the creation of the new file, even for root, whom
  // missing permissions would not stop.
  ASSERT_EQ(mkdir((dir / "zovek.gfc").c_str(), 0755), 0);
  WriteConfig(&config);
  EXPECT_TRUE(Logged("ERROR while writing configuration, keeping old: File exists"));
  EXPECT_EQ(ReadFile(dir / "zovek.cfg"), old);
}

TEST_F(ConfigWriteTest, FailedWriteKeepsTheOldConfig) {
  ASSERT_EQ(Read(kFullConfig), 1);
  std::string old = ReadFile(dir / "zovek.cfg");
  // A full disk at the first write (after the removal of an old zovek.gfc and
  // the creation of the new one).
  {
    // The fault lasts only for this block, so the checks below read the files without it.
    ScopedFault full("ZOVEK_FAIL_AT", "3");
    EXPECT_EQ(WriteConfig(&config), 0);
  }
  EXPECT_TRUE(Logged("ERROR while writing configuration, keeping old: No space left on device"));
  EXPECT_EQ(ReadFile(dir / "zovek.cfg"), old);
  EXPECT_FALSE(FileExists(dir / "zovek.gfc"));
}

// The rewrite keeps what the sysop made of zovek.cfg: a symbolic link stays
// one and the file it leads to gets the new text; mode, owner and group stay.
TEST_F(ConfigWriteTest, RewriteKeepsLinkModeAndOwner) {
  ASSERT_EQ(Read(kFullConfig), 1);
  std::string plain = dir / "zovek.cfg";
  MakeDirs(dir / "etc");
  std::string real = dir / "etc/fido.conf";
  ASSERT_EQ(rename(plain.c_str(), real.c_str()), 0);
  // The link target is relative to the directory of the link, so it leads to etc/fido.conf beside
  // zovek.cfg.
  ASSERT_EQ(symlink("etc/fido.conf", plain.c_str()), 0);
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  // Only root may give a file to another owner, so the owner and group are checked in a root run
  // alone; the mode is checked in both.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
  }
  AreaEntry* area = NewArea(&config);  // something to write back
  ASSERT_NE(area, nullptr);
  std::strcpy(area->tag, "NEWAREA");
  ASSERT_EQ(WriteConfig(&config), 1);

  struct stat link, file;
  ASSERT_EQ(lstat(plain.c_str(), &link), 0);
  // lstat looks at the link itself and would show a regular file here if the rewrite had replaced
  // the link. The stat below follows it to the real file.
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_NE(ReadFile(real).find("NEWAREA"), std::string::npos);
  ASSERT_EQ(stat(real.c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(file.st_uid, 65534u);
    EXPECT_EQ(file.st_gid, 65534u);
  }
  // No temporary file may stay behind beside the real one.
  EXPECT_EQ(ListDir(dir / "etc"), std::vector<std::string>{"fido.conf"});
}

TEST_F(ConfigWriteTest, FailedReplaceKeepsBothFiles) {
  ASSERT_EQ(Read(kFullConfig), 1);
  ASSERT_EQ(unlink((dir / "zovek.cfg").c_str()), 0);
  // A directory that is not empty takes the name, so the new file can be written but not renamed
  // over it. The finished text must then survive in zovek.gfc, where the message tells the sysop
  // to look.
  MakeDirs(dir / "zovek.cfg/inside");
  WriteConfig(&config);
  EXPECT_TRUE(Logged("ERROR renaming config - name is now ZOVEK.GFC: Is a directory"));
  EXPECT_NE(ReadFile(dir / "zovek.gfc").find("AREA /bbs/files/a ALPHA 12 B"), std::string::npos);
}

// A reader that looks at any moment finds a whole zovek.cfg: never none,
// never a partial one.
TEST_F(ConfigWriteTest, ConfigIsNeverMissingWhileReplaced) {
  ASSERT_EQ(Read(kFullConfig), 1);
  // The first write brings the file from the typed form to the canonical one, so the size taken
  // next is the one that every rewrite of the unchanged model should have.
  WriteConfig(&config);
  const size_t size = ReadFile(dir / "zovek.cfg").size();
  std::atomic<bool> done{false};
  std::atomic<int> missing{0};
  std::atomic<int> partial{0};
  std::string path = dir / "zovek.cfg";
  // The thread uses locals of this test by reference and must be joined before they go. No ASSERT
  // may stand between its start and the join, as an early return would destroy a running thread
  // and end the process.
  std::thread watcher([&] {
    while (!done) {
      struct stat st;
      if (stat(path.c_str(), &st) != 0) {
        missing++;
      } else if (static_cast<size_t>(st.st_size) != size) {
        partial++;
      }
    }
  });
  for (int i = 0; i < 100; i++) WriteConfig(&config);
  done = true;
  watcher.join();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(partial, 0);
}

// Starts with one link that may create areas (2:240/5, letter "@"), one that may not (2:240/6) and
// one known area.
class AutoCreateTest : public ConfigWriteTest {
 protected:
  void SetUp() override {
    ConfigWriteTest::SetUp();
    ASSERT_EQ(Read("MAINADDRESS 2:240/1\n"
                   "LINK 2:240/5 AVeryLongPassword1 @A\n"
                   "LINK 2:240/6 pw A\n"
                   "AREA /a KNOWN 1\n"),
              1);
    // Leaves the password and the sender of the TIC empty; each test fills in what it needs.
    std::memset(&tic, 0, sizeof tic);
  }
  TicInfo tic;
  RunState run;
};

// The sender 9:9/9 is no link at all, yet the area is found: a known tag needs neither a link nor
// a password.
TEST_F(AutoCreateTest, KnownTagIsFoundInAnyCase) {
  ParseAddress("9:9/9", &tic.from);
  AreaEntry* area = FindOrCreateArea(&config, &run, "known", &tic);
  ASSERT_NE(area, nullptr);
  EXPECT_STREQ(area->tag, "KNOWN");
  EXPECT_FALSE(run.configChanged);
}

TEST_F(AutoCreateTest, OnlyALinkWithTheAtLetterCreates) {
  ParseAddress("2:240/6", &tic.from);  // a link without "@"
  EXPECT_EQ(FindOrCreateArea(&config, &run, "NEWAREA", &tic), nullptr);
  ParseAddress("2:240/7", &tic.from);  // no link at all
  EXPECT_EQ(FindOrCreateArea(&config, &run, "NEWAREA", &tic), nullptr);
  EXPECT_EQ(ListCount(config.areas), 1u);
  EXPECT_FALSE(run.configChanged);
}

TEST_F(AutoCreateTest, ATicWithoutTheLinksPasswordCreatesNothing) {
  ParseAddress("2:240/5", &tic.from);
  // Only the whole password: none of its beginnings, nothing longer.
  for (const char* pw : {"", "wrong", "AVeryLongPasswo", "AVeryLongPassword", "AVeryLongPassword12"}) {
    std::strcpy(tic.pw, pw);
    EXPECT_EQ(FindOrCreateArea(&config, &run, "NEWAREA", &tic), nullptr) << pw;
  }
  EXPECT_FALSE(Logged("Auto-creating area NEWAREA as passthrough"));
  EXPECT_EQ(ListCount(config.areas), 1u);
  EXPECT_FALSE(run.configChanged);
}

TEST_F(AutoCreateTest, CreatesAPassthroughAreaOnceAndWritesItBack) {
  ParseAddress("2:240/5", &tic.from);
  std::strcpy(tic.pw, "averylongpassword1");  // any letter case
  AreaEntry* area = FindOrCreateArea(&config, &run, "newArea", &tic);
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(Logged("Auto-creating area newArea as passthrough"));
  EXPECT_TRUE(run.configChanged);
  // The tag is compared without regard to case, so the second call must return the same entry
  // rather than add a third area.
  EXPECT_EQ(FindOrCreateArea(&config, &run, "NEWAREA", &tic), area);
  EXPECT_EQ(ListCount(config.areas), 2u);
  // The tag is stored in upper case although the log shows it as it came. The sender becomes the
  // only node, with the password of its LINK line (not the spelling in the TIC) and the flags
  // "*&".
  EXPECT_EQ(DescribeModel(&config),
            "MAINADDRESS=2:240/1\nmain=2:240/1.0\naka 2:240/1.0\n"
            "link 2:240/5.0 pw=AVeryLongPassword1 groups=@A\n"
            "link 2:240/6.0 pw=pw groups=A\n"
            "area KNOWN dir=/a number=1 flags=0 groups= aka=2:240/1.0 report= desc=\n"
            "area NEWAREA dir=C:\\NOT\\IMPORT.ANT number=0 flags=1 groups= aka=2:240/1.0 "
            "report= desc=\n"
            "  node 2:240/5.0 pw=AVeryLongPassword1 flags=*&\n");
  WriteConfig(&config);
  std::vector<std::string> body = Body();
  // The new area is the last one, so its block is the last three lines: the AREA line with P for
  // passthrough, its node, and the closing blank line.
  std::vector<std::string> tail(body.end() - 3, body.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"AREA C:\\NOT\\IMPORT.ANT NEWAREA P ",
                                            "\t2:240/5.0 AVeryLongPassword1 *&", ""}));
}

}  // namespace
