// End-to-end runs of zovek over TIC files whose file is late, still growing
// or failed before: WAITFILE, and zovek retoss renaming .BIC files back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/zovek_run.h"
#include "tests/support/bbs_tree.h"

namespace {

const char* kArea =
    "AREA @ROOT@/areas/three TESTAREA 3\n"
    "  2:240/5 SECRET *\n"
    "  2:240/6 SIX\n";

// Sets the modification time of the file at path `hours` into the past.
void Age(const std::string& path, int hours) {
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() -
                                             std::chrono::hours(hours));
}

class WaitRun : public ZovekRun {
 protected:
  void SetUpTree(const std::string& extra) {
    tree.WriteConfig(BbsTree::BasicConfig() + extra + kArea);
    MakeDirs(tree / "areas/three");
    tree.PutTic("in", "T1.TIC", StandardTicLines(spec));
  }
  TicSpec spec;
};

TEST_F(WaitRun, FileArrivingOneRunLaterIsProcessedThenAndForwarded) {
  SetUpTree("");
  RunZovek();
  const std::string waiting = "File '" + At("in/TEST.ZIP") + "' not yet received, waiting";
  EXPECT_EQ(CountOf(tree.LogMessages(), waiting), 1) << ReadFile(At("zovek.log"));
  EXPECT_EQ(tree.Names("in"), std::vector<std::string>{"T1.TIC"});
  EXPECT_TRUE(tree.Names("mail").empty());
  EXPECT_FALSE(FileExists(At("zovek.jnl")) && !tree.Names("zovek.jnl").empty());

  tree.Put("in/TEST.ZIP", spec.content);
  RunZovek();
  EXPECT_EQ(CountOf(tree.LogMessages(), waiting), 1);
  EXPECT_TRUE(tree.Names("in").empty());
  EXPECT_EQ(ReadFile(At("areas/three/TEST.ZIP")), spec.content);
  EXPECT_EQ(tree.Names("mail").size(), 2u);  // the file and its TIC file, to 2:240/6
}

// How long the TIC file has waited against WAITFILE: while younger it stays,
// older it fails as a missing file.
struct AgeCase {
  const char* name;
  const char* config;
  int ageHours;
  bool waits;
};
void PrintTo(const AgeCase& c, std::ostream* os) { *os << c.name; }

class AgeTable : public WaitRun, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(AgeTable, YoungerWaitsOlderBecomesBic) {
  const AgeCase& c = GetParam();
  SetUpTree(c.config);
  Age(At("in/T1.TIC"), c.ageHours);
  RunZovek();
  auto log = tree.LogMessages();
  EXPECT_EQ(CountOf(log, "File '" + At("in/TEST.ZIP") + "' not yet received, waiting"), c.waits ? 1 : 0);
  EXPECT_EQ(CountOf(log, "ERROR: File '" + At("in/TEST.ZIP") + "' missing"), c.waits ? 0 : 1);
  EXPECT_EQ(tree.Names("in"), std::vector<std::string>{c.waits ? "T1.TIC" : "T1.BIC"});
}

INSTANTIATE_TEST_SUITE_P(Ages, AgeTable,
                         ::testing::Values(AgeCase{"NewWaits", "", 0, true},
                                           AgeCase{"DayOldMinusAnHourWaits", "", 23, true},
                                           AgeCase{"OlderThanTheDefaultDay", "", 25, false},
                                           AgeCase{"OlderThanItsWaitfile", "WAITFILE 2\n", 3, false},
                                           AgeCase{"YoungerThanItsWaitfile", "WAITFILE 48\n", 30, true},
                                           AgeCase{"WaitfileZeroFailsAtOnce", "WAITFILE 0\n", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaitRun, FileStillGrowingIsNotTaken) {
  SetUpTree("");
  tree.Put("in/TEST.ZIP", "");
  std::atomic<bool> done{false};
  // The mailer still writing: a few bytes every 20 ms for as long as zovek runs.
  std::thread mailer([&] {
    std::ofstream out(At("in/TEST.ZIP"), std::ios::binary | std::ios::app);
    while (!done) {
      out << "more" << std::flush;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  result = tree.RunBin("zovek", {}, path);
  done = true;
  mailer.join();
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(CountOf(tree.LogMessages(), "File '" + At("in/TEST.ZIP") + "' not yet received, waiting"), 1)
      << ReadFile(At("zovek.log"));
  EXPECT_EQ(tree.Names("in"), (std::vector<std::string>{"T1.TIC", "TEST.ZIP"}));
  EXPECT_TRUE(tree.Names("areas/three").empty());
}

// A file that changed just before the run but already matches its TIC file
// is taken without a wait; one that does not match is looked at again after
// the short wait, and is then taken or fails as it always did. The waits
// are counted in the system calls of the run.
struct FreshCase {
  const char* name;
  const char* sizeLine;  // none: the TIC file tells no size
  const char* content;   // of the file; none: the one its CRC line is of
  int sleeps;
  bool placed;
};
void PrintTo(const FreshCase& c, std::ostream* os) { *os << c.name; }

class FreshTable : public WaitRun, public ::testing::WithParamInterface<FreshCase> {};

TEST_P(FreshTable, OnlyAFileThatDoesNotMatchIsWaitedFor) {
  if (!FileExists("/usr/bin/strace")) GTEST_SKIP() << "strace not installed";
  const FreshCase& c = GetParam();
  tree.WriteConfig(BbsTree::BasicConfig() + kArea);
  MakeDirs(tree / "areas/three");
  std::vector<std::string> lines = StandardTicLines(spec);
  if (c.sizeLine) lines.push_back(c.sizeLine);
  tree.PutTic("in", "T1.TIC", lines);
  tree.Put("in/TEST.ZIP", c.content ? c.content : spec.content);  // written just now

  std::string calls = At("calls.txt");
  RunZovekUnderStrace(calls, "nanosleep,clock_nanosleep,select,pselect6,poll,ppoll");
  std::vector<std::string> waits;
  for (const std::string& line : TextLines(ReadFile(calls))) {
    if (line.find("sleep(") != std::string::npos || line.find("select") != std::string::npos ||
        line.find("poll(") != std::string::npos) {
      waits.push_back(line);
    }
  }
  EXPECT_EQ(static_cast<int>(waits.size()), c.sleeps) << ReadFile(calls);
  EXPECT_EQ(FileExists(At("areas/three/TEST.ZIP")), c.placed) << ReadFile(At("zovek.log"));
  EXPECT_EQ(tree.Names("in"),
            (c.placed ? std::vector<std::string>{} : std::vector<std::string>{"T1.BIC", "TEST.ZIP"}));
  EXPECT_EQ(CountOf(tree.LogMessages(), "File '" + At("in/TEST.ZIP") + "' not yet received, waiting"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fresh, FreshTable,
    ::testing::Values(FreshCase{"MatchingTakenAtOnce", nullptr, nullptr, 0, true},
                      FreshCase{"MatchingWithItsSizeTakenAtOnce", "Size 18", nullptr, 0, true},
                      FreshCase{"OtherSizeWaitsThenIsTaken", "Size 17", nullptr, 1, true},
                      FreshCase{"OtherCrcWaitsThenFails", "Size 18", "test file CONTENT\n", 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// zovek retoss over an inbound of every kind of name: each .BIC becomes its
// .TIC unless that name is taken; nothing else changes.
TEST_F(ZovekRun, RetossRenamesEveryBicBackUnlessItsTicNameIsTaken) {
  tree.WriteConfig(BbsTree::BasicConfig() + kArea);
  struct NameCase {
    const char* before;
    const char* after;  // none: stays
    const char* content;
  };
  const NameCase cases[] = {
      {"A.BIC", "A.TIC", "a"},
      {"b.bic", "b.tic", "b"},
      {"Mixed.Bic", "Mixed.Tic", "m"},
      {"C.BIC", nullptr, "old c"},  // C.TIC exists: never replaced
      {"C.TIC", nullptr, "new c"},
      {"D.TIC", nullptr, "d"},
      {"E.ZIP", nullptr, "e"},
  };
  for (const NameCase& c : cases) tree.Put(std::string("in/") + c.before, c.content);
  result = tree.RunBin("zovek", {"retoss"}, path);
  ASSERT_EQ(result.status, 0) << result.out;

  std::vector<std::string> wanted;
  for (const NameCase& c : cases) wanted.push_back(c.after ? c.after : c.before);
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(tree.Names("in"), wanted);
  for (const NameCase& c : cases) {
    EXPECT_EQ(ReadFile(At(std::string("in/") + (c.after ? c.after : c.before))), c.content) << c.before;
  }
  auto log = tree.LogMessages();
  for (const NameCase& c : cases) {
    if (!c.after) continue;
    EXPECT_EQ(CountOf(log, "Retoss: '" + At(std::string("in/") + c.before) + "' renamed to '" +
                               At(std::string("in/") + c.after) + "'"),
              1)
        << ReadFile(At("zovek.log"));
  }
  EXPECT_EQ(CountOf(log, "Retoss: 3 of 4 .BIC files renamed"), 1);
  // Nothing was processed: the next run does that.
  EXPECT_TRUE(tree.Names("mail").empty());
}

}  // namespace
