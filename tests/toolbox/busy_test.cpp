// The busy semaphore on its own, in a directory of its own: made whole under
// a name of this process, and taken over only when no process holds its lock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/testsupport.h"
#include "toolbox/busy.h"

namespace {

// Runs the taking, taking over and releasing of the semaphore inside a temporary directory that is
// also the current one, because the semaphore is named by a relative path. The member order
// matters: dir is made before in enters it, and on the way out in leaves before dir is removed.
// The destructor body runs ahead of both, so its release still happens in that directory. It also
// clears WCNODEID, which would otherwise reach the next test in the process.
struct BusyTest : ::testing::Test {
  TempDir dir;
  InDirectory in{dir.path};
  ~BusyTest() override {
    unsetenv("WCNODEID");
    ReleaseBusySemaphore(kBusyName);
  }
  std::string Recovery(const BusyTakeover& takeover) {
    char line[80];
    BusyTakeoverText(&takeover, line, sizeof line);
    return line;
  }
};

TEST_F(BusyTest, MadeWholeWithTheNodeNumber) {
  setenv("WCNODEID", "12", 1);
  BusyTakeover takeover;
  ASSERT_EQ(TakeBusySemaphore(kBusyName, &takeover), kBusyTaken);
  EXPECT_FALSE(takeover.tookOver);
  EXPECT_EQ(ReadFile(dir / kBusyName), "12\r\n");
  EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{kBusyName});  // no temporary left
  ReleaseBusySemaphore(kBusyName);
  EXPECT_TRUE(ListDir(dir.path).empty());
}

TEST_F(BusyTest, ASemaphoreWhoseLockALivingRunHoldsKeepsEveryNodeOut) {
  WriteFile(dir / kBusyName, "12\r\n");
  // A flock lock belongs to the open file, not to the process, so this descriptor can play another
  // run although the test calls TakeBusySemaphore itself.
  int fd = open((dir / kBusyName).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);  // what a run holds while it works
  for (const char* node : {"12", "13"}) {
    setenv("WCNODEID", node, 1);
    BusyTakeover other;
    EXPECT_EQ(TakeBusySemaphore(kBusyName, &other), kBusyOther) << node;
    EXPECT_FALSE(other.tookOver) << node;
    EXPECT_EQ(ReadFile(dir / kBusyName), "12\r\n") << node;
  }
  // Closing the last descriptor drops the lock but leaves the file. The loop left WCNODEID at 13,
  // so the recovery text names the old node 12 and the new file holds 13.
  close(fd);  // that run ended without removing it: a left-over now
  BusyTakeover takeover;
  EXPECT_EQ(TakeBusySemaphore(kBusyName, &takeover), kBusyTaken);
  EXPECT_EQ(Recovery(takeover), "Crash recovery - Zovek flagged inuse by node 12");
  EXPECT_EQ(ReadFile(dir / kBusyName), "13\r\n");
}

// This test sets no WCNODEID, and the number then written is 1. That is why a left-over holding 1
// is reported as this task and one holding 2 as another node.
TEST_F(BusyTest, ASemaphoreNoProcessHoldsIsTakenOverWhicheverNodeWroteIt) {
  struct Row {
    const char* name;
    const char* content;
    const char* recovery;
  };
  const std::vector<Row> rows = {
      {"this node", "1\r\n", "Crash recovery - Zovek flagged inuse by this task"},
      {"another node", "2\r\n", "Crash recovery - Zovek flagged inuse by node 2"},
      {"no number", "busy\r\n", "Crash recovery - Zovek flagged inuse by an unknown task"},
      {"empty", "", "Crash recovery - Zovek flagged inuse by an unknown task"},
  };
  for (const Row& row : rows) {
    WriteFile(dir / kBusyName, row.content);
    BusyTakeover takeover;
    ASSERT_EQ(TakeBusySemaphore(kBusyName, &takeover), kBusyTaken) << row.name;
    EXPECT_TRUE(takeover.tookOver) << row.name;
    EXPECT_EQ(Recovery(takeover), row.recovery) << row.name;
    EXPECT_EQ(ReadFile(dir / kBusyName), "1\r\n") << row.name;
    // Ends this row's hold, so that the next row again starts from a file whose lock nobody holds.
    ReleaseBusySemaphore(kBusyName);
  }
}

TEST_F(BusyTest, ADirectoryInItsPlaceIsNeverTakenForOne) {
  MakeDirs(dir / kBusyName);
  BusyTakeover takeover;
  // The answer is a failure, not kBusyOther, and the directory must still be there afterwards.
  EXPECT_EQ(TakeBusySemaphore(kBusyName, &takeover), kBusyFailed);
  EXPECT_FALSE(takeover.tookOver);
  struct stat st;
  EXPECT_TRUE(stat((dir / kBusyName).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

}  // namespace
