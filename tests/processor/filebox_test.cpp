// Forwards into fileboxes: each node's box by FILEBOXES or its LINK's
// FILEBOX, hold and normal, the file a link of the area's or a copy that is
// never seen in part, a name the box holds already, and the cleanup that
// never touches a box.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/bbs_tree.h"
#include "tests/support/testsupport.h"
#include "tests/support/zovek_run.h"

namespace {

// A passthrough area, so that the file waits in OUTFILES as the cleanup's.
const char* kBoxAreas =
    "LINK 2:240/8 PW8\n"
    "FILEBOX @ROOT@/own8\n"
    "AREA @ROOT@/unused PASSAREA P\n"
    "  2:240/5 SECRET *\n"
    "  2:240/6 PW6\n"
    "  2:240/7 PW7 H\n"
    "  2:240/8 PW8 H\n"
    "  2:240/9 PW9 CH\n"
    "  2:240/10 PW10 T\n";

// The box's names as the mailer sees them: none starting with '.' (those it
// passes over) and every one an ordinary file.
std::vector<std::string> BoxNames(const BbsTree& tree, const std::string& box) {
  std::vector<std::string> names = tree.Names(box);
  for (const auto& name : names) {
    struct stat st{};
    EXPECT_EQ(lstat((tree / (box + "/" + name)).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
  }
  return names;
}

// The one outbound TIC file of box, its lines.
std::vector<std::string> BoxTic(const BbsTree& tree, const std::string& box) {
  for (const auto& name : tree.Names(box)) {
    if (name.size() == 12 && name.rfind("ZV", 0) == 0 && name.substr(8) == ".TIC") {
      return DosLines(ReadFile(tree / (box + "/" + name)));
    }
  }
  return {};
}

ino_t Inode(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class FileboxRun : public ZovekRun {
 protected:
  TicSpec spec;
  void SetUp() override {
    spec.area = "PASSAREA";
    tree.PutTicPair("in", "T1.TIC", spec);
  }
};

// Every node gets the file and its TIC file in its box instead of an attach:
// FILEBOXES names them as the mailer does (".H" for hold, crash before hold),
// a LINK's FILEBOX wins; the file is a hard link of the one in OUTFILES, so
// the cleanup may delete that one and the boxes keep theirs.
TEST_F(FileboxRun, ForwardsGoIntoTheNodesBoxesAndTheCleanupLeavesThem) {
  tree.WriteConfig(BbsTree::BasicConfig() + "FILEBOXES @ROOT@/out/boxes\n" + kBoxAreas);
  MakeDirs(tree / "out/boxes");
  RunZovek();
  std::string log = ReadFile(At("zovek.log"));

  struct Want {
    const char* box;
    const char* pw;
    bool tic;
  };
  const Want wants[] = {{"out/boxes/2.240.6.0", "PW6", true}, {"out/boxes/2.240.7.0.H", "PW7", true},
                        {"own8", "PW8", true},                {"out/boxes/2.240.9.0", "PW9", true},
                        {"out/boxes/2.240.10.0", "PW10", false}};
  const std::string file = At("out/TEST.ZIP");
  for (const Want& want : wants) {
    SCOPED_TRACE(want.box);
    std::vector<std::string> names = BoxNames(tree, want.box);
    ASSERT_EQ(names.size(), want.tic ? 2u : 1u) << log;
    EXPECT_EQ(names[0], "TEST.ZIP");
    EXPECT_EQ(Inode(At(std::string(want.box) + "/TEST.ZIP")), Inode(file));
    if (want.tic) {
      auto lines = BoxTic(tree, want.box);
      EXPECT_TRUE(InOrder(lines, {"Area PASSAREA", "File TEST.ZIP", std::string("Pw ") + want.pw}))
          << ::testing::PrintToString(lines);
    }
  }
  EXPECT_EQ(tree.Names("out/boxes").size(), 4u);
  // No attach and no TIC file left in OUTFILES, but the T node's, which names
  // its file as ever.
  EXPECT_EQ(tree.Names("mail"), std::vector<std::string>{});
  std::vector<std::string> out = tree.Names("out");
  ASSERT_EQ(out.size(), 3u) << ::testing::PrintToString(out);
  EXPECT_EQ(out[0], "TEST.ZIP");
  EXPECT_EQ(out[2], "boxes");

  // Everything made long ago: the cleanup deletes what OUTFILES no longer
  // needs and nothing of a box.
  std::remove(At(("out/" + out[1])).c_str());
  for (const std::string& path : {file, At("out/boxes/2.240.6.0/TEST.ZIP"), At("out/boxes")}) {
    struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  RunResult clean = tree.RunBin("zovekclean");
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_EQ(tree.Names("out"), std::vector<std::string>{"boxes"}) << clean.out;
  for (const Want& want : wants) {
    EXPECT_EQ(ReadFile(At(std::string(want.box) + "/TEST.ZIP")), spec.content) << want.box;
  }
}

// A box on another file system gets a copy, which is made unnamed (or under
// a name the mailer passes over) and only named once whole: no open ever
// writes under a box name.
TEST_F(FileboxRun, ACopyIntoABoxIsNeverSeenInPart) {
  if (!FileExists("/usr/bin/strace")) GTEST_SKIP() << "strace not installed";
  struct stat shm{}, here{};
  if (stat("/dev/shm", &shm) != 0 || stat(tree.root().c_str(), &here) != 0 || shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const char* before = getenv("TMPDIR");
  std::string saved = before ? before : "";
  setenv("TMPDIR", "/dev/shm", 1);
  TempDir boxes;
  before ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
  tree.WriteConfig(BbsTree::BasicConfig() + "FILEBOXES " + boxes.path + "\n" + kBoxAreas);

  std::string calls = At("calls.txt");
  RunZovekUnderStrace(calls, "open,openat,link,linkat,rename,renameat,renameat2");

  const std::string box = boxes / "2.240.6.0";
  EXPECT_EQ(ReadFile(box + "/TEST.ZIP"), spec.content);
  EXPECT_NE(Inode(box + "/TEST.ZIP"), 0u);
  std::vector<std::string> names = ListDir(box);
  ASSERT_EQ(names.size(), 2u);
  int named = 0;
  for (const std::string& line : TextLines(ReadFile(calls))) {
    if (line.find(boxes.path) == std::string::npos) continue;
    bool opens = line.find("open") != std::string::npos;
    bool writes = line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos;
    bool tmpfile = line.find("O_TMPFILE") != std::string::npos;
    for (const std::string& name : names) {
      bool final = line.find(box + "/" + name + "\"") != std::string::npos;
      EXPECT_FALSE(opens && writes && final && !tmpfile) << line;
      named += final && line.find("link") != std::string::npos && line.find("= 0") != std::string::npos;
    }
  }
  EXPECT_EQ(named, 2) << ReadFile(calls);
}

// A box that holds another file of that name not sent yet: the forward
// waits in the journal, the other runs send nothing twice, and once the
// mailer has sent the box's file the next run puts this one in.
TEST_F(FileboxRun, ANameTheBoxHoldsWaitsForTheMailerAndIsPutInOnce) {
  tree.WriteConfig(BbsTree::BasicConfig() + "FILEBOXES @ROOT@/boxes\n" + kBoxAreas);
  tree.Put("boxes/2.240.6.0/TEST.ZIP", "an older file of that name");
  RunZovek(4);
  std::string box = "boxes/2.240.6.0";
  EXPECT_EQ(tree.Names(box), std::vector<std::string>{"TEST.ZIP"});
  EXPECT_TRUE(InOrder(tree.LogMessages(),
                      {"ERROR filebox '" + At(box) + "' holds another file 'TEST.ZIP' not sent yet"}))
      << ReadFile(At("zovek.log"));
  EXPECT_EQ(BoxNames(tree, "boxes/2.240.7.0.H").size(), 2u);
  RunZovek(4);
  EXPECT_EQ(tree.Names(box), std::vector<std::string>{"TEST.ZIP"});
  std::remove(At(box + "/TEST.ZIP").c_str());  // sent by the mailer
  RunZovek();
  EXPECT_EQ(ReadFile(At(box + "/TEST.ZIP")), spec.content);
  EXPECT_EQ(BoxNames(tree, box).size(), 2u);
  EXPECT_EQ(CountOf(tree.LogMessages(), "Forward of 'TEST.ZIP' to 2:240/6.0 done on retry"), 1);
  RunZovek();
  EXPECT_EQ(BoxNames(tree, box).size(), 2u);
  EXPECT_EQ(BoxNames(tree, "boxes/2.240.7.0.H").size(), 2u);
  EXPECT_EQ(tree.Names("zovek.jnl"), std::vector<std::string>{});
}

}  // namespace
