// The rewrite of zovek.cfg: only the lines the run's changes need, every
// other byte as the sysop wrote it, a sysop's edit made during the run kept,
// the replacement of zovek.cfg, and the passthrough areas that TIC files from
// "@" links create.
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
#include "processor/areamgr.h"
#include "processor/autocreate.h"
#include "processor/run.h"
#include "tests/support/config_fixture.h"

namespace {

// A configuration kept by hand: comments, blank lines, LF line ends, two
// REPORT lines, no MAIL or WILDCAT line, a comment after a node line.
const std::string kHandKept =
    "; Zovek at 2:240/1, kept by hand\n"
    "MAINADDRESS 2:240/1\n"
    "SYSOP Jane Doe\n"
    "INFILES /bbs/in\n"
    "OUTFILES /bbs/out\n"
    "REPORT one.rpt\n"
    "\n"
    "; links\n"
    "LINK 2:240/5 Secret A\n"
    "LINK 2:240/6 pw6 A\n"
    "LINK 2:240/7 pw7 @A\n"
    "\n"
    "AREA /bbs/files/news NEWS 12 A\n"
    "DESC News of the net\n"
    "  2:240/6 pw6 *\n"
    "; 2:240/9 pw9 (left out for now)\n"
    "\n"
    "AREA /bbs/files/open OPEN 13 A\n"
    "REPORT two.rpt\n"
    "\t2:240/6 pw6\n"
    "\t2:240/7 pw7 H   ; hub of region 24\n"
    "; end of areas\n";

class ConfigWriteTest : public ConfigTest {
 protected:
  RunState run;
  std::string Written() { return ReadFile(dir / "zovek.cfg"); }
  void ReadHandKept(const std::string& text = kHandKept) {
    WriteFile(dir / "zovek.cfg", text);
    ASSERT_EQ(ReadPath("zovek.cfg"), 1);
  }
  // What a run does: 2:240/5 connects NEWS, 2:240/6 leaves OPEN, 2:240/7 is
  // paused in OPEN, and 2:240/7 sends a file for a new area.
  void MakeTheRunsChanges(RunState* r) {
    FidoAddress five, six, seven;
    ParseAddress("2:240/5", &five);
    ParseAddress("2:240/6", &six);
    ParseAddress("2:240/7", &seven);
    ConnectArea(&config, r, "NEWS", &five, -1);
    DisconnectArea(&config, r, "OPEN", &six, -1);
    AreaEntry* open = FindAreaByTag(&config, "OPEN");
    NoteNodeEdit(&r->configEdits, open, &seven);
    for (auto* node = static_cast<AreaLink*>(ListFirst(open->nodes)); node;
         node = static_cast<AreaLink*>(ListNext(node))) {
      if (CompareAddress(&node->address, &seven) == 0) node->flags |= NODE_NO_FILES | NODE_PAUSED;
    }
    TicInfo tic{};
    tic.from = seven;
    std::strcpy(tic.pw, "pw7");
    ASSERT_NE(FindOrCreateArea(&config, r, "NEWAREA", &tic), nullptr);
  }
};

TEST_F(ConfigWriteTest, ARewriteChangesOnlyTheLinesItMust) {
  ReadHandKept();
  MakeTheRunsChanges(&run);
  ASSERT_EQ(RewriteConfig(&config, &run.configEdits), 1);
  EXPECT_EQ(Written(),
            "; Zovek at 2:240/1, kept by hand\n"
            "MAINADDRESS 2:240/1\n"
            "SYSOP Jane Doe\n"
            "INFILES /bbs/in\n"
            "OUTFILES /bbs/out\n"
            "REPORT one.rpt\n"
            "\n"
            "; links\n"
            "LINK 2:240/5 Secret A\n"
            "LINK 2:240/6 pw6 A\n"
            "LINK 2:240/7 pw7 @A\n"
            "\n"
            "AREA /bbs/files/news NEWS 12 A\n"
            "DESC News of the net\n"
            "  2:240/6 pw6 *\n"
            "  2:240/5.0 Secret H\n"
            "; 2:240/9 pw9 (left out for now)\n"
            "\n"
            "AREA /bbs/files/open OPEN 13 A\n"
            "REPORT two.rpt\n"
            "\t2:240/7 pw7 &HP   ; hub of region 24\n"
            "; end of areas\n"
            "\n"
            "AREA C:\\NOT\\IMPORT.ANT NEWAREA P\n"
            "\t2:240/7.0 pw7 *&\n"
            "\n");
  EXPECT_FALSE(FileExists(dir / "zovek.gfc"));
  // It reads back to the run's model; a second rewrite of the same changes
  // (a run killed before its requests were deleted) changes nothing.
  // (The area created takes the REPORT line above the areas when read, as
  // every area does.)
  ASSERT_EQ(SetAreaText(&FindAreaByTag(&config, "NEWAREA")->report, "one.rpt"), 1);
  std::string model = DescribeModel(&config);
  std::string written = Written();
  ConfigSettings again{};
  ConfigRead againRead;
  ASSERT_EQ(ReadConfig("zovek.cfg", &again, &againRead), 1);
  EXPECT_EQ(DescribeModel(&again), model);
  FreeConfigLists(&again);
  ASSERT_EQ(RewriteConfig(&config, &run.configEdits), 1);
  EXPECT_EQ(Written(), written);
}

// The sysop edits zovek.cfg while the run goes on: the rewrite reads it again
// and makes the run's changes to the new text, or logs the one it cannot make.
struct SysopEdit {
  const char* name;
  std::string from, to;  // the line the sysop replaced, and its new text
  std::string expectedFrom, expectedTo;  // in the rewritten text, beside the run's changes
  const char* logged;
};

const SysopEdit kSysopEdits[] = {
    {"link_added_and_password_changed", "LINK 2:240/7 pw7 @A\n",
     "LINK 2:240/7 newpw7 @A\nLINK 2:240/8 pw8 A\n", "LINK 2:240/7 pw7 @A\n",
     "LINK 2:240/7 newpw7 @A\nLINK 2:240/8 pw8 A\n", nullptr},
    {"flags_changed_by_the_sysop_stay", "\t2:240/7 pw7 H   ;", "\t2:240/7 pw7x HC   ;",
     "\t2:240/7 pw7 &HP   ;", "\t2:240/7 pw7x &CHP   ;", nullptr},
    {"node_the_run_removes_already_gone", "\t2:240/6 pw6\n", "", "", "", nullptr},
    {"node_the_run_adds_already_there", "  2:240/6 pw6 *\n", "  2:240/6 pw6 *\n  2:240/5 Secret\n",
     "  2:240/6 pw6 *\n  2:240/5.0 Secret H\n", "  2:240/6 pw6 *\n  2:240/5 Secret\n", nullptr},
    {"area_gone", "AREA /bbs/files/news NEWS 12 A\nDESC News of the net\n  2:240/6 pw6 *\n", "",
     "AREA /bbs/files/news NEWS 12 A\nDESC News of the net\n  2:240/6 pw6 *\n  2:240/5.0 Secret H\n", "",
     "Configuration: area NEWS is no longer in zovek.cfg, node 2:240/5.0 not added"},
    {"paused_node_gone", "\t2:240/7 pw7 H   ; hub of region 24\n", "",
     "\t2:240/7 pw7 &HP   ; hub of region 24\n", "",
     "Configuration: node 2:240/7.0 is no longer in area OPEN of zovek.cfg, its flags not changed"},
};

void PrintTo(const SysopEdit& c, std::ostream* os) { *os << c.name; }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class SysopEditTest : public ConfigWriteTest, public ::testing::WithParamInterface<SysopEdit> {};

TEST_P(SysopEditTest, AnEditDuringTheRunIsKept) {
  const SysopEdit& c = GetParam();
  {
    ReadHandKept();
    RunState alone;
    MakeTheRunsChanges(&alone);
    ASSERT_EQ(RewriteConfig(&config, &alone.configEdits), 1);
  }
  std::string alone = Written();  // the run's changes to the file as it was read

  ReadHandKept();
  MakeTheRunsChanges(&run);
  WriteFile(dir / "zovek.cfg", Replaced(kHandKept, c.from, c.to));  // the sysop saves
  messages.clear();
  ASSERT_EQ(RewriteConfig(&config, &run.configEdits), 1);
  EXPECT_EQ(Written(), Replaced(alone, c.expectedFrom, c.expectedTo));
  std::vector<std::string> expected = {"Writing configuration"};
  if (c.logged) expected.push_back(c.logged);
  EXPECT_EQ(messages, expected);
}

INSTANTIATE_TEST_SUITE_P(Edits, SysopEditTest, ::testing::ValuesIn(kSysopEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// A zovek.cfg that no longer reads as a whole model (here a password too long
// for its field) is left as the sysop saved it, and the run says why.
TEST_F(ConfigWriteTest, AConfigThatCannotBeReadNowIsLeftAlone) {
  ReadHandKept();
  MakeTheRunsChanges(&run);
  std::string broken = Replaced(kHandKept, "pw6 A", std::string(200, 'p') + " A");
  WriteFile(dir / "zovek.cfg", broken);
  EXPECT_EQ(RewriteConfig(&config, &run.configEdits), 0);
  EXPECT_EQ(Written(), broken);
  EXPECT_TRUE(Logged("ERROR 'zovek.cfg' cannot be read as a whole now, the run's changes are not written"));
  EXPECT_FALSE(FileExists(dir / "zovek.gfc"));
}

// CR LF stays CR LF, a last line without a line end gets one only where a
// line follows it, and a Ctrl-Z ends the text the reader takes: what follows
// it stays behind the new lines.
TEST_F(ConfigWriteTest, LineEndsAndTheEndOfTheTextStay) {
  std::string text =
      "MAINADDRESS 2:240/1\r\nLINK 2:240/5 Secret A\r\nAREA /a NEWS 1 A\r\n\t2:240/6 pw";
  WriteFile(dir / "zovek.cfg", text + "\x1a; old notes\n");
  ASSERT_EQ(ReadPath("zovek.cfg"), 1);
  FidoAddress five;
  ParseAddress("2:240/5", &five);
  ConnectArea(&config, &run, "NEWS", &five, -1);
  ASSERT_EQ(RewriteConfig(&config, &run.configEdits), 1);
  EXPECT_EQ(Written(), text + "\r\n\t2:240/5.0 Secret H\r\n\x1a; old notes\n");
}

// A %RESUME that leaves a node line no flags drops the flag word, or writes
// "-" for it where a word follows that must not move into its place.
TEST_F(ConfigWriteTest, ANodeLineLeftWithoutFlagsKeepsTheWordsAfterThem) {
  WriteFile(dir / "zovek.cfg",
            "MAINADDRESS 2:240/1\nAREA /a NEWS 1\n  2:240/5 pw &P   ; paused in May\n"
            "  2:240/6 pw &P\n");
  ASSERT_EQ(ReadPath("zovek.cfg"), 1);
  AreaEntry* news = FindAreaByTag(&config, "NEWS");
  for (auto* node = static_cast<AreaLink*>(ListFirst(news->nodes)); node;
       node = static_cast<AreaLink*>(ListNext(node))) {
    NoteNodeEdit(&run.configEdits, news, &node->address);
    node->flags = 0;
  }
  ASSERT_EQ(RewriteConfig(&config, &run.configEdits), 1);
  EXPECT_EQ(Written(), "MAINADDRESS 2:240/1\nAREA /a NEWS 1\n  2:240/5 pw -   ; paused in May\n"
                       "  2:240/6 pw\n");
}

TEST_F(ConfigWriteTest, NewConfigFailsWhenItCannotBeCreated) {
  ReadHandKept();
  MakeTheRunsChanges(&run);
  ASSERT_EQ(mkdir((dir / "zovek.gfc").c_str(), 0755), 0);
  EXPECT_EQ(RewriteConfig(&config, &run.configEdits), 0);
  EXPECT_TRUE(Logged("ERROR while writing configuration, keeping old: File exists"));
  EXPECT_EQ(Written(), kHandKept);
}

TEST_F(ConfigWriteTest, FailedWriteKeepsTheOldConfig) {
  ReadHandKept();
  MakeTheRunsChanges(&run);
  // A full disk at the first write (after the removal of an old zovek.gfc and
  // the creation of the new one).
  {
    ScopedFault full("ZOVEK_FAIL_AT", "3");
    EXPECT_EQ(RewriteConfig(&config, &run.configEdits), 0);
  }
  EXPECT_TRUE(Logged("ERROR while writing configuration, keeping old: No space left on device"));
  EXPECT_EQ(Written(), kHandKept);
  EXPECT_FALSE(FileExists(dir / "zovek.gfc"));
}

// The rewrite keeps what the sysop made of zovek.cfg: a symbolic link stays
// one and the file it leads to gets the new text; mode, owner and group stay.
TEST_F(ConfigWriteTest, RewriteKeepsLinkModeAndOwner) {
  ReadHandKept();
  MakeTheRunsChanges(&run);
  std::string plain = dir / "zovek.cfg";
  MakeDirs(dir / "etc");
  std::string real = dir / "etc/fido.conf";
  ASSERT_EQ(rename(plain.c_str(), real.c_str()), 0);
  ASSERT_EQ(symlink("etc/fido.conf", plain.c_str()), 0);
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(RewriteConfig(&config, &run.configEdits), 1);

  struct stat link, file;
  ASSERT_EQ(lstat(plain.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_NE(ReadFile(real).find("NEWAREA"), std::string::npos);
  ASSERT_EQ(stat(real.c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(file.st_uid, 65534u);
    EXPECT_EQ(file.st_gid, 65534u);
  }
  EXPECT_EQ(ListDir(dir / "etc"), std::vector<std::string>{"fido.conf"});
}

TEST_F(ConfigWriteTest, FailedReplaceKeepsBothFiles) {
  ReadHandKept();
  MakeTheRunsChanges(&run);
  {
    // The fifth change: after the delete of an old zovek.gfc, its create,
    // write and sync.
    ScopedFault failed("ZOVEK_FAIL_AT", "5");
    EXPECT_EQ(RewriteConfig(&config, &run.configEdits), 0);
  }
  EXPECT_TRUE(Logged("ERROR renaming config - name is now ZOVEK.GFC: No space left on device"));
  EXPECT_EQ(Written(), kHandKept);
  EXPECT_NE(ReadFile(dir / "zovek.gfc").find("NEWAREA"), std::string::npos);
}

// A reader that looks at any moment finds a whole zovek.cfg: never none,
// never a partial one.
TEST_F(ConfigWriteTest, ConfigIsNeverMissingWhileReplaced) {
  ReadHandKept();
  const size_t size = Written().size();
  AreaEntry* open = FindAreaByTag(&config, "OPEN");
  FidoAddress seven;
  ParseAddress("2:240/7", &seven);
  std::atomic<bool> done{false};
  std::atomic<int> missing{0};
  std::atomic<int> partial{0};
  std::string path = dir / "zovek.cfg";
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
  // Each rewrite turns the node's H into C or back: the same length.
  for (int i = 0; i < 100; i++) {
    ConfigEdits edits;
    NoteNodeEdit(&edits, open, &seven);
    for (auto* node = static_cast<AreaLink*>(ListFirst(open->nodes)); node;
         node = static_cast<AreaLink*>(ListNext(node))) {
      if (CompareAddress(&node->address, &seven) == 0) node->flags ^= NODE_HOLD | NODE_CRASH;
    }
    ASSERT_EQ(RewriteConfig(&config, &edits), 1);
  }
  done = true;
  watcher.join();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(partial, 0);
  EXPECT_EQ(Written(), kHandKept);
}

class AutoCreateTest : public ConfigWriteTest {
 protected:
  void SetUp() override {
    ConfigWriteTest::SetUp();
    ASSERT_EQ(Read("MAINADDRESS 2:240/1\n"
                   "LINK 2:240/5 AVeryLongPassword1 @A\n"
                   "LINK 2:240/6 pw A\n"
                   "AREA /a KNOWN 1\n"),
              1);
    std::memset(&tic, 0, sizeof tic);
  }
  TicInfo tic;
};

TEST_F(AutoCreateTest, KnownTagIsFoundInAnyCase) {
  ParseAddress("9:9/9", &tic.from);
  AreaEntry* area = FindOrCreateArea(&config, &run, "known", &tic);
  ASSERT_NE(area, nullptr);
  EXPECT_STREQ(area->tag, "KNOWN");
  EXPECT_FALSE(ConfigEdited(&run.configEdits));
}

TEST_F(AutoCreateTest, OnlyALinkWithTheAtLetterCreates) {
  ParseAddress("2:240/6", &tic.from);  // a link without "@"
  EXPECT_EQ(FindOrCreateArea(&config, &run, "NEWAREA", &tic), nullptr);
  ParseAddress("2:240/7", &tic.from);  // no link at all
  EXPECT_EQ(FindOrCreateArea(&config, &run, "NEWAREA", &tic), nullptr);
  EXPECT_EQ(ListCount(config.areas), 1u);
  EXPECT_FALSE(ConfigEdited(&run.configEdits));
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
  EXPECT_FALSE(ConfigEdited(&run.configEdits));
}

TEST_F(AutoCreateTest, CreatesAPassthroughAreaOnceAndWritesItBack) {
  ParseAddress("2:240/5", &tic.from);
  std::strcpy(tic.pw, "averylongpassword1");  // any letter case
  AreaEntry* area = FindOrCreateArea(&config, &run, "newArea", &tic);
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(Logged("Auto-creating area newArea as passthrough"));
  EXPECT_TRUE(ConfigEdited(&run.configEdits));
  EXPECT_EQ(FindOrCreateArea(&config, &run, "NEWAREA", &tic), area);
  EXPECT_EQ(ListCount(config.areas), 2u);
  EXPECT_EQ(DescribeModel(&config),
            "MAINADDRESS=2:240/1\nmain=2:240/1.0\naka 2:240/1.0\n"
            "link 2:240/5.0 pw=AVeryLongPassword1 groups=@A\n"
            "link 2:240/6.0 pw=pw groups=A\n"
            "area KNOWN dir=/a number=1 flags=0 groups= aka=2:240/1.0 report= desc=\n"
            "area NEWAREA dir=C:\\NOT\\IMPORT.ANT number=0 flags=1 groups= aka=2:240/1.0 "
            "report= desc=\n"
            "  node 2:240/5.0 pw=AVeryLongPassword1 flags=*&\n");
  EXPECT_EQ(run.configEdits.areas, std::vector<std::string>{"NEWAREA"});
  std::string before = ReadFile(dir / "zovek.cfg");
  ASSERT_EQ(RewriteConfig(&config, &run.configEdits), 1);
  EXPECT_EQ(ReadFile(dir / "zovek.cfg"),
            before + "\r\nAREA C:\\NOT\\IMPORT.ANT NEWAREA P\r\n\t2:240/5.0 AVeryLongPassword1 *&\r\n\r\n");
}

}  // namespace
