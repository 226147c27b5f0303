// The forward journal's file: an entry reads back as it was written, its
// marks taken in order, and a mark cut by a crash counts as not written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/journal.h"
#include "tests/support/testsupport.h"

namespace {

class JournalFile : public ::testing::Test {
 protected:
  TempDir dir;
  InDirectory in{dir.path};
  Journal journal;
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
    ASSERT_EQ(JournalWrite(&journal, &entry), 1);
  }
  void TearDown() override { JournalClose(&journal); }
  JournalEntry Reread() {
    std::vector<JournalEntry> read;
    EXPECT_EQ(JournalRead(&journal, entry.path.c_str(), &read), 1);
    EXPECT_EQ(read.size(), 1u);
    return read.empty() ? JournalEntry{} : read[0];
  }
};

TEST_F(JournalFile, EntryAndItsMarksReadBackAsWritten) {
  EXPECT_EQ(JournalEntryPaths(), std::vector<std::string>{entry.path});
  JournalMarkConsumed(&journal, &entry);
  JournalMarkTic(&journal, &entry, 0, "/srv/out/ZV000001.TIC");
  JournalMarkFile(&journal, &entry, 0);
  JournalMarkDone(&journal, &entry, 0);
  JournalMarkTic(&journal, &entry, 1, "/srv/out/ZV000002.TIC");
  JournalMarkFailed(&journal, &entry, 1);
  JournalSettle(&journal);
  JournalEntry read = Reread();
  EXPECT_EQ(read.created, 1700000000);
  EXPECT_EQ(read.area, "UTILS");
  EXPECT_EQ(read.filePath, entry.filePath);
  EXPECT_EQ(read.fileName, "TOOL.ZIP");
  EXPECT_EQ(read.received, "");  // consumed
  // The trailing blank of a Path line kept, the password not: every local
  // user may read the journal.
  EXPECT_EQ(read.lines, (std::vector<std::string>{"Area UTILS", "File TOOL.ZIP", "Path 2:240/5 1 x ", "Pw"}));
  EXPECT_EQ(ReadFile(entry.path).find("SECRET"), std::string::npos);
  ASSERT_EQ(read.nodes.size(), 2u);
  EXPECT_TRUE(read.nodes[0].done);
  EXPECT_TRUE(read.nodes[0].fileAttached);
  EXPECT_FALSE(read.nodes[1].done);
  EXPECT_EQ(read.nodes[1].ticPath, "");  // a failed try leaves nothing
  EXPECT_FALSE(read.nodes[1].unsure);
  EXPECT_EQ(JournalWaiting(&read), 1);
}

TEST_F(JournalFile, AStepWithoutItsLaterMarkIsUnsure) {
  JournalMarkTic(&journal, &entry, 1, "/srv/out/ZV000002.TIC");
  JournalEntry read = Reread();
  EXPECT_TRUE(read.nodes[1].unsure);
  EXPECT_EQ(read.nodes[1].ticPath, "/srv/out/ZV000002.TIC");
  EXPECT_FALSE(read.nodes[0].unsure);  // nothing begun: nothing to look for
}

TEST_F(JournalFile, AMarkCutByACrashIsNotWrittenAndTheNextOneStandsAlone) {
  JournalClose(&journal);
  WriteFile(entry.path, ReadFile(entry.path) + "0 Done 2:240/6");  // ".0" and the line end cut off
  JournalEntry read = Reread();
  EXPECT_EQ(JournalWaiting(&read), 2);
  JournalMarkDropped(&journal, &read, 1);
  JournalEntry again = Reread();
  EXPECT_FALSE(again.nodes[0].done);
  EXPECT_TRUE(again.nodes[1].dropped);
}

// What a placed file is owed reads back, each duty done taken off it, the
// sizes noted before appends with them; an entry that owes something stays
// open with all its nodes served and is settled once it owes nothing.
TEST_F(JournalFile, OwedDutiesKeepTheEntryUntilEachIsDone) {
  JournalEntry owing = entry;
  owing.received.clear();
  owing.owed = DUTY_EXEC | DUTY_NEWFILES | DUTY_REPORT | DUTY_LIST;
  owing.nodes.clear();
  ASSERT_EQ(JournalWrite(&journal, &owing), 1);
  JournalMarkConsumed(&journal, &entry);
  JournalMarkDropped(&journal, &entry, 0);
  JournalMarkDropped(&journal, &entry, 1);
  JournalMarkDid(&journal, &owing, DUTY_EXEC);
  JournalMarkFrom(&journal, {&owing}, DUTY_NEWFILES, {-1});
  JournalMarkFrom(&journal, {&owing}, DUTY_REPORT, {1234});
  std::vector<JournalEntry> read;
  ASSERT_EQ(JournalRead(&journal, entry.path.c_str(), &read), 1);
  ASSERT_EQ(read.size(), 1u);  // the first entry is settled by its marks
  EXPECT_EQ(read[0].owed, unsigned{DUTY_NEWFILES | DUTY_REPORT | DUTY_LIST});
  EXPECT_EQ(read[0].newfilesFrom, -1);
  EXPECT_EQ(read[0].reportFrom, 1234);
  JournalMarkDid(&journal, std::vector<JournalEntry*>{&read[0]}, DUTY_NEWFILES | DUTY_REPORT);
  JournalMarkDid(&journal, &read[0], DUTY_LIST);
  EXPECT_EQ(read[0].owed, 0u);
  std::vector<JournalEntry> settled;
  ASSERT_EQ(JournalRead(&journal, entry.path.c_str(), &settled), 1);
  EXPECT_TRUE(settled.empty());
  std::vector<std::string> lines = DosLines(ReadFile(entry.path));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "1 Did list"), 1);
}

// One program's entries share its file, each mark going to its own entry;
// an ended entry is no longer read, and the file goes with the last one.
TEST_F(JournalFile, EntriesOfOneProgramShareAFileThatGoesWithTheLastOfThem) {
  JournalEntry second = entry;
  second.fileName = "OTHER.ZIP";
  ASSERT_EQ(JournalWrite(&journal, &second), 1);
  EXPECT_EQ(second.path, entry.path);
  EXPECT_EQ(second.index, 1);
  JournalMarkTic(&journal, &second, 0, "/srv/out/ZV000003.TIC");
  JournalMarkTic(&journal, &entry, 0, "/srv/out/ZV000001.TIC");
  JournalMarkAttachedDone(&journal, &second, 0);
  std::vector<JournalEntry> read;
  // A mark that tells of an attach waits for the settle, which comes once
  // the forwards are synced.
  ASSERT_EQ(JournalRead(&journal, entry.path.c_str(), &read), 1);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_FALSE(read[1].nodes[0].done);
  EXPECT_EQ(JournalSettle(&journal), 1);
  ASSERT_EQ(JournalRead(&journal, entry.path.c_str(), &read), 1);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].nodes[0].ticPath, "/srv/out/ZV000001.TIC");
  EXPECT_FALSE(read[0].nodes[0].done);
  EXPECT_EQ(read[1].fileName, "OTHER.ZIP");
  EXPECT_EQ(read[1].nodes[0].ticPath, "/srv/out/ZV000003.TIC");
  EXPECT_TRUE(read[1].nodes[0].done);
  EXPECT_TRUE(read[1].nodes[0].fileAttached);

  EXPECT_EQ(JournalEnd(&journal, &entry), 1);
  ASSERT_EQ(JournalRead(&journal, entry.path.c_str(), &read), 1);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].fileName, "OTHER.ZIP");
  EXPECT_EQ(JournalEnd(&journal, &second), 1);
  EXPECT_TRUE(FileExists(entry.path));  // still taking entries
  JournalClose(&journal);
  EXPECT_FALSE(FileExists(entry.path));
}

// A crash that cut the head of a later entry leaves that entry unrecorded
// (its file never left the inbound); the entries before it stand.
TEST_F(JournalFile, AHeadCutByACrashIsNoEntry) {
  JournalEntry second = entry;
  ASSERT_EQ(JournalWrite(&journal, &second), 1);
  JournalClose(&journal);
  std::string text = ReadFile(entry.path);
  WriteFile(entry.path, text.substr(0, text.rfind("Recorded")));
  std::vector<JournalEntry> read;
  ASSERT_EQ(JournalRead(&journal, entry.path.c_str(), &read), 1);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].index, 0);
  JournalMarkDone(&journal, &read[0], 0);  // goes to the first entry, not the cut one
  JournalSettle(&journal);
  ASSERT_EQ(JournalRead(&journal, entry.path.c_str(), &read), 1);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(read[0].nodes[0].done);
}

// A file written before files held more than one entry: marks without numbers.
TEST_F(JournalFile, AFileOfOneEntryWithUnnumberedMarksIsRead) {
  JournalClose(&journal);
  std::string text = ReadFile(entry.path);
  text.erase(text.find("Entry 0\r\n"), 9);
  text.erase(text.find("Recorded\r\n"), 10);
  WriteFile(entry.path, text + "Tic 2:240/6.0 /srv/out/ZV000001.TIC\r\nAttached 2:240/6.0\r\nDone 2:240/6.0\r\n");
  JournalEntry read = Reread();
  EXPECT_TRUE(read.nodes[0].done);
  EXPECT_EQ(read.nodes[0].ticPath, "/srv/out/ZV000001.TIC");
  EXPECT_EQ(JournalWaiting(&read), 1);
}

// An entry without nodes is one until its TIC file is deleted; an entry
// whose marks finish it needs no end of its own.
TEST_F(JournalFile, AnEntryIsOpenUntilItsMarksFinishIt) {
  JournalEntry lone = entry;
  lone.nodes.clear();
  ASSERT_EQ(JournalWrite(&journal, &lone), 1);
  std::vector<JournalEntry> read;
  ASSERT_EQ(JournalRead(&journal, entry.path.c_str(), &read), 1);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(JournalWaiting(&read[1]), 0);
  JournalMarkConsumed(&journal, &lone);
  JournalMarkConsumed(&journal, &entry);
  JournalMarkTic(&journal, &entry, 0, "/srv/out/ZV000001.TIC");
  JournalMarkAttachedDone(&journal, &entry, 0);
  JournalMarkDropped(&journal, &entry, 1);
  JournalSettle(&journal);
  ASSERT_EQ(JournalRead(&journal, entry.path.c_str(), &read), 1);
  EXPECT_TRUE(read.empty());
}

TEST_F(JournalFile, OtherFilesAreNoEntries) {
  JournalClose(&journal);
  WriteFile(entry.path, "something else\r\n");
  std::vector<JournalEntry> read;
  EXPECT_EQ(JournalRead(&journal, entry.path.c_str(), &read), 0);
}

}  // namespace
