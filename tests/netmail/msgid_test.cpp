// MSGID serials kept in the serial file: above the clock and the file's
// serial, distinct between the programs that share the file, and still given
// when the file cannot be kept.
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

#include "netmail/msgid.h"
#include "tests/support/netmail_fixture.h"

namespace {

class MsgIdTest : public NetmailTest {
 protected:
  std::string file() { return tmp / kMsgIdFileName; }
  uint32_t Now() { return static_cast<uint32_t>(time(nullptr)); }
};

TEST_F(MsgIdTest, SerialsStartAboveTheClockAndTheFilesSerial) {
  struct Row {
    const char* name;
    std::string content;  // of the serial file before; "-" for none
    uint32_t above;       // the first serial is at least this
  };
  const uint32_t ahead = Now() + 1000000;
  char aheadText[16];
  snprintf(aheadText, sizeof aheadText, "%08lx\n", static_cast<unsigned long>(ahead));
  const Row rows[] = {
      {"no file", "-", Now()},
      {"empty file", "", Now()},
      {"garbage", "\xff\x01zz\n", Now()},
      {"a serial ahead of the clock", aheadText, ahead + 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::remove(file().c_str());
    if (row.content != "-") WriteFile(file(), row.content);
    MsgIdSerials ids{file()};
    uint32_t first = NextMsgIdSerial(&log, &ids);
    EXPECT_GE(first, row.above);
    EXPECT_LE(first, row.above + 5);
    // The file names the end of the block reserved, before any is used.
    char text[16];
    snprintf(text, sizeof text, "%08lx\n", static_cast<unsigned long>(first + kMsgIdBlock - 1));
    EXPECT_EQ(ReadFile(file()), text);
    for (uint32_t i = 1; i < kMsgIdBlock + 3; i++) EXPECT_EQ(NextMsgIdSerial(&log, &ids), first + i);
  }
  EXPECT_TRUE(logged.empty());
}

// Two programs at once (or one after the other) share the file: no serial
// is given twice, however their blocks interleave.
TEST_F(MsgIdTest, ProgramsSharingTheFileNeverGiveTheSameSerial) {
  MsgIdSerials zovek{file()}, hatch{file()};
  std::set<uint32_t> given;
  size_t count = 0;
  for (int round = 0; round < 5; round++) {
    for (uint32_t i = 0; i < kMsgIdBlock + 7; i++, count++) given.insert(NextMsgIdSerial(&log, &zovek));
    for (uint32_t i = 0; i < 3; i++, count++) given.insert(NextMsgIdSerial(&log, &hatch));
    MsgIdSerials next{file()};  // a run that starts afterwards
    for (uint32_t i = 0; i < 2; i++, count++) given.insert(NextMsgIdSerial(&log, &next));
  }
  EXPECT_EQ(given.size(), count);
}

// A serial file that cannot be written is told once; the serials go on from
// the clock, each above the one before.
TEST_F(MsgIdTest, UnwritableFileIsToldOnceAndSerialsGoOn) {
  MsgIdSerials ids{tmp / "missing/zovek.sid"};
  uint32_t last = NextMsgIdSerial(&log, &ids);
  EXPECT_GE(last, Now() - 1);
  for (int i = 0; i < 100; i++) {
    uint32_t next = NextMsgIdSerial(&log, &ids);
    EXPECT_GT(next, last);
    last = next;
  }
  EXPECT_EQ(logged, (std::vector<std::string>{"ERROR keeping MSGID serials in '" + tmp.path +
                                              "/missing/zovek.sid': No such file or directory, "
                                              "serials from the clock alone"}));
}

}  // namespace
