// The forward journal's file: an entry reads back as it was written, its
// marks taken in order, and a mark cut by a crash counts as not written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/journal.h"
#include "tests/support/testsupport.h"

namespace {

// Checks the journal through its file rather than through the object in memory. SetUp stores an
// entry with two nodes, the tests add marks through that entry or one read back, and Reread parses
// the file into a new JournalEntry. What a test then sees must have reached the disk.
class JournalFile : public ::testing::Test {
 protected:
  TempDir dir;
  // Built from dir.path, so it must stay declared after dir; destruction runs in reverse, ending
  // this one first.
  InDirectory in{dir.path};
  JournalEntry entry;

  void SetUp() override {
    entry.created = 1700000000;
    entry.area = "UTILS";
    entry.filePath = "/srv/files/utils/TOOL.ZIP";
    entry.fileName = "TOOL.ZIP";
    entry.received = "/srv/in/T1.TIC";
    entry.source = "/srv/in/TOOL.ZIP";
    entry.lines = {"Area UTILS", "File TOOL.ZIP", "Path 2:240/5 1 x ", "Pw SECRET"};
    for (const char* text : {"2:240/6", "2:240/7.1"}) {
      JournalNode node;
      ParseAddress(text, &node.address);
      entry.nodes.push_back(node);
    }
    // The tests use entry.path without setting it, so they rely on this call to fill it in.
    ASSERT_EQ(JournalWrite(&entry), 1);
  }
  JournalEntry Reread() const {
    JournalEntry read;
    // EXPECT, since ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(JournalRead(entry.path.c_str(), &read), 1);
    return read;
  }
};

TEST_F(JournalFile, EntryAndItsMarksReadBackAsWritten) {
  EXPECT_EQ(JournalEntryPaths(), std::vector<std::string>{entry.path});
  JournalMarkConsumed(&entry);
  JournalMarkTic(&entry, 0, "/srv/out/ZV000001.TIC");
  JournalMarkFile(&entry, 0);
  JournalMarkDone(&entry, 0);
  JournalMarkTic(&entry, 1, "/srv/out/ZV000002.TIC");
  JournalMarkFailed(&entry, 1);
  JournalEntry read = Reread();
  EXPECT_EQ(read.created, 1700000000);
  EXPECT_EQ(read.area, "UTILS");
  EXPECT_EQ(read.filePath, entry.filePath);
  EXPECT_EQ(read.fileName, "TOOL.ZIP");
  EXPECT_EQ(read.received, "");  // consumed
  EXPECT_EQ(read.lines, entry.lines);  // the trailing blank of a Path line kept
  ASSERT_EQ(read.nodes.size(), 2u);
  EXPECT_TRUE(read.nodes[0].done);
  EXPECT_TRUE(read.nodes[0].fileAttached);
  EXPECT_FALSE(read.nodes[1].done);
  EXPECT_EQ(read.nodes[1].ticPath, "");  // a failed try leaves nothing
  EXPECT_FALSE(read.nodes[1].unsure);
  // Two nodes less the done one: a failed node still waits.
  EXPECT_EQ(JournalWaiting(&read), 1);
}

TEST_F(JournalFile, AStepWithoutItsLaterMarkIsUnsure) {
  // No file, done or failed mark follows, which is what leaves node 1 unsure.
  JournalMarkTic(&entry, 1, "/srv/out/ZV000002.TIC");
  JournalEntry read = Reread();
  EXPECT_TRUE(read.nodes[1].unsure);
  EXPECT_EQ(read.nodes[1].ticPath, "/srv/out/ZV000002.TIC");
  EXPECT_FALSE(read.nodes[0].unsure);  // nothing begun: nothing to look for
}

TEST_F(JournalFile, AMarkCutByACrashIsNotWrittenAndTheNextOneStandsAlone) {
  WriteFile(entry.path, ReadFile(entry.path) + "Done 2:240/6");  // ".0" and the line end cut off
  JournalEntry read = Reread();
  EXPECT_TRUE(read.cutEnd);
  EXPECT_EQ(JournalWaiting(&read), 2);
  // Marked through read, which has seen the cut end; entry was filled before the cut.
  JournalMarkDropped(&read, 1);
  JournalEntry again;
  ASSERT_EQ(JournalRead(entry.path.c_str(), &again), 1);
  EXPECT_FALSE(again.nodes[0].done);
  EXPECT_TRUE(again.nodes[1].dropped);
}

TEST_F(JournalFile, AnEntryWithoutNodesIsStillAnEntry) {
  entry.nodes.clear();
  ASSERT_EQ(JournalWrite(&entry), 1);
  JournalMarkConsumed(&entry);
  JournalEntry read = Reread();
  // With no nodes nothing waits, yet Reread still expects JournalRead to return 1.
  EXPECT_EQ(JournalWaiting(&read), 0);
  EXPECT_EQ(JournalDelete(&read), 1);
}

TEST_F(JournalFile, OtherFilesAreNoEntries) {
  WriteFile(entry.path, "something else\r\n");
  JournalEntry read;
  // Reread won't do here, as it expects 1.
  EXPECT_EQ(JournalRead(entry.path.c_str(), &read), 0);
}

}  // namespace
