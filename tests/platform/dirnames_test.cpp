// Lookups ignoring case in a large directory (one that the layer keeps knowledge
// of instead of reading it for every lookup) give the answer of a full read,
// whatever another program changed in the directory in between.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/testsupport.h"

namespace {

// The answer of a full read: the name as written when it exists, else the
// lowest entry in byte order equal to it ignoring ASCII case, else as written.
std::string ExpectedName(const std::string& dir, const std::string& name) {
  if (FileExists(dir + "/" + name)) return name;
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string best;
  for (const std::string& entry : ListDir(dir)) {
    if (lower(entry) == lower(name) && (best.empty() || entry < best)) best = entry;
  }
  return best.empty() ? name : best;
}

std::string HostName(const std::string& dir, const std::string& name) {
  char out[kPathMax];
  EXPECT_EQ(PathToHost((dir + "/" + name).c_str(), out, sizeof out), 1);
  return std::string(out).substr(dir.size() + 1);
}

class LargeDirectory : public ::testing::Test {
 protected:
  TempDir tmp;
  std::string dir;
  void SetUp() override {
    dir = tmp / "out";
    MakeDirs(dir);
    for (int i = 0; i < 600; i++) WriteFile(dir + "/F" + std::to_string(i) + ".ZIP", "x");
    HostName(dir, "none.tic");  // the lookup that makes the directory known
  }
  void Put(const std::string& name) { WriteFile(dir + "/" + name, "x"); }
};

TEST_F(LargeDirectory, SeesEveryChangeOfAnotherProgram) {
  Put("OLD.TIC");
  Put("new.msg");
  Put("Mixed.Tic");
  EXPECT_EQ(HostName(dir, "old.tic"), "OLD.TIC");
  EXPECT_EQ(HostName(dir, "NEW.MSG"), "new.msg");
  EXPECT_EQ(HostName(dir, "MIXED.TIC"), "Mixed.Tic");
  EXPECT_EQ(FileOpen((dir + "/mixed.tic").c_str(), FILE_WRITE_EXCL), -1);

  ASSERT_EQ(rename((dir + "/Mixed.Tic").c_str(), (dir + "/Other.Tic").c_str()), 0);
  EXPECT_EQ(HostName(dir, "mixed.tic"), "mixed.tic");
  EXPECT_EQ(HostName(dir, "OTHER.TIC"), "Other.Tic");
  ASSERT_EQ(unlink((dir + "/Other.Tic").c_str()), 0);
  EXPECT_EQ(HostName(dir, "OTHER.TIC"), "OTHER.TIC");

  // Several spellings: the lowest in byte order, then the next once it is gone.
  Put("aB.txt");
  Put("Ab.txt");
  EXPECT_EQ(HostName(dir, "ab.TXT"), "Ab.txt");
  ASSERT_EQ(unlink((dir + "/Ab.txt").c_str()), 0);
  EXPECT_EQ(HostName(dir, "ab.TXT"), "aB.txt");
  Put("AB.TXT");
  EXPECT_EQ(HostName(dir, "ab.txt"), "AB.TXT");
}

TEST_F(LargeDirectory, ADirectoryPutInItsPlaceIsReadAnew) {
  Put("Keep.Me");
  EXPECT_EQ(HostName(dir, "KEEP.ME"), "Keep.Me");
  ASSERT_EQ(rename(dir.c_str(), (tmp / "old-out").c_str()), 0);
  MakeDirs(dir);
  Put("Fresh.One");
  EXPECT_EQ(HostName(dir, "KEEP.ME"), "KEEP.ME");
  EXPECT_EQ(HostName(dir, "fresh.one"), "Fresh.One");
}

// A path that names another directory without an event on the watched one
// (its parent renamed, another tree put in its place) is looked at again
// once the last look is a second old.
TEST_F(LargeDirectory, ADirectoryPutInPlaceOfItsParentIsReadAnewWithinASecond) {
  std::string hub = tmp / "hub";
  std::string out = hub + "/out";
  MakeDirs(out);
  for (int i = 0; i < 600; i++) WriteFile(out + "/F" + std::to_string(i) + ".ZIP", "x");
  WriteFile(out + "/Keep.Me", "x");
  EXPECT_EQ(HostName(out, "KEEP.ME"), "Keep.Me");
  ASSERT_EQ(rename(hub.c_str(), (tmp / "old-hub").c_str()), 0);
  MakeDirs(out);
  WriteFile(out + "/Fresh.One", "x");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(HostName(out, "KEEP.ME"), "KEEP.ME");
  EXPECT_EQ(HostName(out, "fresh.one"), "Fresh.One");
}

// Creates, deletes and renames of a few names in random spellings, by the
// layer and behind its back; after each, every name in a random spelling
// resolves as a full read of the directory dir says.
void RandomChangesResolveAsAFullRead(const std::string& dir) {
  const std::vector<std::string> names = {"zv00ab12.tic", "123.msg", "files.bbs", "x1"};
  std::mt19937 gen(7);
  auto spelling = [&](const std::string& name) {
    std::string s = name;
    for (char& c : s) {
      if (gen() % 2) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    return s;
  };
  for (int step = 0; step < 400; step++) {
    std::string name = spelling(names[gen() % names.size()]);
    std::string path = dir + "/" + name;
    switch (gen() % 5) {
      case 0: WriteFile(path, "x"); break;                         // another program
      case 1: unlink(path.c_str()); break;                         // another program
      case 2: rename(path.c_str(), (dir + "/" + spelling(name)).c_str()); break;
      case 3: {  // this layer: created only when no spelling of the name is there
        bool taken = FileExists(dir + "/" + ExpectedName(dir, name));
        size_t before = ListDir(dir).size();
        int h = FileOpen(path.c_str(), FILE_WRITE_EXCL);
        EXPECT_EQ(h >= 0, !taken) << name;
        if (h >= 0) FileClose(h);
        EXPECT_EQ(ListDir(dir).size(), before + (taken ? 0 : 1)) << name;
        break;
      }
      case 4: PathDelete(path.c_str()); break;                     // this layer
    }
    for (const std::string& n : names) {
      std::string asked = spelling(n);
      EXPECT_EQ(HostName(dir, asked), ExpectedName(dir, asked)) << asked;
    }
  }
}

TEST_F(LargeDirectory, AnyMixOfChangesResolvesAsAFullRead) { RandomChangesResolveAsAFullRead(dir); }

// A small directory looked into again (a file area receiving many files) is
// known from its second read on, and its answers are those of a full read
// all the same, also once it is replaced.
TEST(SmallDirectory, LookedIntoAgainItAnswersAsAFullRead) {
  TempDir tmp;
  std::string dir = tmp / "area";
  MakeDirs(dir);
  for (int i = 0; i < 5; i++) WriteFile(dir + "/F" + std::to_string(i) + ".ZIP", "x");
  EXPECT_EQ(HostName(dir, "none.zip"), "none.zip");
  EXPECT_EQ(HostName(dir, "f1.zip"), "F1.ZIP");
  WriteFile(dir + "/Late.Zip", "x");
  EXPECT_EQ(HostName(dir, "LATE.ZIP"), "Late.Zip");
  ASSERT_EQ(rename(dir.c_str(), (tmp / "old-area").c_str()), 0);
  MakeDirs(dir);
  WriteFile(dir + "/Fresh.One", "x");
  EXPECT_EQ(HostName(dir, "F1.ZIP"), "F1.ZIP");
  EXPECT_EQ(HostName(dir, "FRESH.ONE"), "Fresh.One");
  RandomChangesResolveAsAFullRead(dir);
}

}  // namespace
