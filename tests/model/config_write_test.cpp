// The rewrite of zovek.cfg: only the lines the run's changes need, every
// other byte as the sysop wrote it, a sysop's edit made during the run kept,
// and the replacement of zovek.cfg.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "model/config.h"
#include "model/config_read.h"
#include "model/config_write.h"
#include "tests/support/config_fixture.h"
#include "tests/support/fault_env.h"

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
  ConfigEdits edits;
  std::string Written() { return ReadFile(dir / "zovek.cfg"); }
  void ReadHandKept(const std::string& text = kHandKept) {
    WriteFile(dir / "zovek.cfg", text);
    ASSERT_EQ(ReadPath("zovek.cfg"), 1);
  }
  // A held entry of the link at address added to area, as a link's request does.
  void ConnectHeld(ConfigEdits* e, const char* tag, const FidoAddress* address) {
    AreaEntry* area = FindAreaByTag(&config, tag);
    ASSERT_NE(area, nullptr);
    NoteNodeEdit(e, area, address);
    AreaLink* added = NewAreaLink(area);
    ASSERT_NE(added, nullptr);
    CopyAddress(&added->address, address);
    ASSERT_EQ(SetNodePassword(&config, added, FindLink(&config, address)->password), 1);
    added->flags = NODE_HOLD;
  }
  // What a run does, each change noted before it is made: 2:240/5 connects
  // NEWS (a held entry), 2:240/6 leaves OPEN, 2:240/7 is paused in OPEN, and
  // 2:240/7 sends a file for a new area (a passthrough area it may send to).
  void MakeTheRunsChanges(ConfigEdits* e) {
    FidoAddress five, six, seven;
    ParseAddress("2:240/5", &five);
    ParseAddress("2:240/6", &six);
    ParseAddress("2:240/7", &seven);
    ConnectHeld(e, "NEWS", &five);
    AreaEntry* open = FindAreaByTag(&config, "OPEN");
    NoteNodeEdit(e, open, &six);
    NoteNodeEdit(e, open, &seven);
    AreaLink* leaving = nullptr;
    for (auto* node = static_cast<AreaLink*>(ListFirst(open->nodes)); node;
         node = static_cast<AreaLink*>(ListNext(node))) {
      if (CompareAddress(&node->address, &six) == 0 && leaving == nullptr) leaving = node;
      if (CompareAddress(&node->address, &seven) == 0) node->flags |= NODE_NO_FILES | NODE_PAUSED;
    }
    ASSERT_NE(leaving, nullptr);
    ListUnlink(open->nodes, leaving);
    ListFreeElement(leaving);
    AreaEntry* created = NewArea(&config);
    ASSERT_NE(created, nullptr);
    AreaLink* sender = NewAreaLink(created);
    ASSERT_NE(sender, nullptr);
    std::strcpy(created->tag, "NEWAREA");
    ASSERT_EQ(SetAreaText(&created->directory, "C:\\NOT\\IMPORT.ANT"), 1);
    created->flags = AREA_PASSTHROUGH;
    CopyAddress(&created->aka, &config.mainAddress);
    CopyAddress(&sender->address, &seven);
    ASSERT_EQ(SetNodePassword(&config, sender, "pw7"), 1);
    sender->flags = NODE_MAY_SEND | NODE_NO_FILES;
    NoteAreaCreated(e, created);
  }
};

TEST_F(ConfigWriteTest, ARewriteChangesOnlyTheLinesItMust) {
  ReadHandKept();
  MakeTheRunsChanges(&edits);
  ASSERT_EQ(RewriteConfig(&log, &config, &edits), 1);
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
  ASSERT_EQ(ReadConfig(&log, "zovek.cfg", &again, &againRead), 1);
  EXPECT_EQ(DescribeModel(&again), model);
  FreeConfigLists(&again);
  ASSERT_EQ(RewriteConfig(&log, &config, &edits), 1);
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
    ConfigEdits alone;
    MakeTheRunsChanges(&alone);
    ASSERT_EQ(RewriteConfig(&log, &config, &alone), 1);
  }
  std::string alone = Written();  // the run's changes to the file as it was read

  ReadHandKept();
  MakeTheRunsChanges(&edits);
  WriteFile(dir / "zovek.cfg", Replaced(kHandKept, c.from, c.to));  // the sysop saves
  messages.clear();
  ASSERT_EQ(RewriteConfig(&log, &config, &edits), 1);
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
  MakeTheRunsChanges(&edits);
  std::string broken = Replaced(kHandKept, "pw6 A", std::string(200, 'p') + " A");
  WriteFile(dir / "zovek.cfg", broken);
  EXPECT_EQ(RewriteConfig(&log, &config, &edits), 0);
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
  ConnectHeld(&edits, "NEWS", &five);
  ASSERT_EQ(RewriteConfig(&log, &config, &edits), 1);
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
    NoteNodeEdit(&edits, news, &node->address);
    node->flags = 0;
  }
  ASSERT_EQ(RewriteConfig(&log, &config, &edits), 1);
  EXPECT_EQ(Written(), "MAINADDRESS 2:240/1\nAREA /a NEWS 1\n  2:240/5 pw -   ; paused in May\n"
                       "  2:240/6 pw\n");
}

TEST_F(ConfigWriteTest, NewConfigFailsWhenItCannotBeCreated) {
  ReadHandKept();
  MakeTheRunsChanges(&edits);
  ASSERT_EQ(mkdir((dir / "zovek.gfc").c_str(), 0755), 0);
  EXPECT_EQ(RewriteConfig(&log, &config, &edits), 0);
  EXPECT_TRUE(Logged("ERROR while writing configuration, keeping old: File exists"));
  EXPECT_EQ(Written(), kHandKept);
}

TEST_F(ConfigWriteTest, FailedWriteKeepsTheOldConfig) {
  ReadHandKept();
  MakeTheRunsChanges(&edits);
  // A full disk at the first write (after the removal of an old zovek.gfc and
  // the creation of the new one).
  {
    ScopedFault full("ZOVEK_FAIL_AT", "3");
    EXPECT_EQ(RewriteConfig(&log, &config, &edits), 0);
  }
  EXPECT_TRUE(Logged("ERROR while writing configuration, keeping old: No space left on device"));
  EXPECT_EQ(Written(), kHandKept);
  EXPECT_FALSE(FileExists(dir / "zovek.gfc"));
}

// The rewrite keeps what the sysop made of zovek.cfg: a symbolic link stays
// one and the file it leads to gets the new text; mode, owner and group stay.
TEST_F(ConfigWriteTest, RewriteKeepsLinkModeAndOwner) {
  ReadHandKept();
  MakeTheRunsChanges(&edits);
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
  ASSERT_EQ(RewriteConfig(&log, &config, &edits), 1);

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
  MakeTheRunsChanges(&edits);
  {
    // The fifth change: after the delete of an old zovek.gfc, its create,
    // write and sync.
    ScopedFault failed("ZOVEK_FAIL_AT", "5");
    EXPECT_EQ(RewriteConfig(&log, &config, &edits), 0);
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
    ASSERT_EQ(RewriteConfig(&log, &config, &edits), 1);
  }
  done = true;
  watcher.join();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(partial, 0);
  EXPECT_EQ(Written(), kHandKept);
}

}  // namespace
