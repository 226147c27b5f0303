// Message numbers while a run writes many messages and other programs add and
// remove some in between: each number stays above every message present.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "netmail/msg_numbers.h"
#include "netmail/msg_store.h"
#include "netmail/route.h"
#include "platform/platform.h"
#include "tests/support/netmail_fixture.h"
#include "tests/support/fault_env.h"

namespace {

class MsgNumbers : public NetmailTest {
 protected:
  FidoAddress orig = Addr("2:240/1");
  FidoAddress dest = Addr("2:240/5");
  std::string file;
  void SetUp() override {
    NetmailTest::SetUp();
    file = tmp / "FILE.ZIP";
    WriteFile(file, "data");
  }
  void Attach() { ASSERT_EQ(WriteFileAttach(Route(), file.c_str(), &orig, &dest, 0x0191, "DIR"), 1); }
  int32_t Next() { return NextMsgNumber(&messages, mail.c_str()); }
};

// Told by the kernel's change notices, and by the directory's stamp where
// there are none.
TEST_F(MsgNumbers, EveryMessageOfAnotherProgramCounts) {
  for (const char* failing : {"", "watch"}) {
    SCOPED_TRACE(failing);
    ScopedFault fault("ZOVEK_FAIL_CALL", failing);
    std::filesystem::remove_all(mail);
    MakeDirs(mail);
    EXPECT_EQ(Next(), 2);
    Attach();  // 2.msg
    Attach();  // 3.msg
    EXPECT_EQ(Next(), 4);
    WriteFile(mail + "/20.MSG", "another program's message");
    EXPECT_EQ(Next(), 21);
    Attach();  // 21.msg
    EXPECT_EQ(Next(), 22);
    // Messages taken away by the mailer free their numbers, as a fresh look shows.
    for (const char* name : {"20.MSG", "21.msg"}) ASSERT_EQ(unlink((mail + "/" + name).c_str()), 0);
    EXPECT_EQ(Next(), 4);
    Attach();  // 4.msg
    // The netmail directory replaced by another one holding more messages.
    std::string old = tmp / (std::string("old-mail") + failing);
    std::filesystem::rename(mail, old);
    MakeDirs(mail);
    WriteFile(mail + "/30.msg", "in the new directory");
    EXPECT_EQ(Next(), 31);
    EXPECT_EQ(ListDir(old), (std::vector<std::string>{"2.msg", "3.msg", "4.msg"}));
  }
}

// A message another program adds while ours is written, under our number or
// above it, puts ours after it; through an unnamed file and through a named
// temporary alike. A name taken in other case counts as taken, and nothing but
// the messages is left behind.
TEST_F(MsgNumbers, AMessageAddedWhileOursIsWrittenComesBeforeOurs) {
  struct Case {
    int (*open)(MessageDir*, const char*, char*);
    const char* taken;
    const char* ours;
  };
  for (Case c : {Case{OpenMessageFile, "2.msg", "3.msg"}, Case{OpenMessageFile, "2.MSG", "3.msg"},
                 Case{OpenMessageFile, "50.MSG", "51.msg"},
                 Case{OpenMessageTemp, "2.msg", "3.msg"}, Case{OpenMessageTemp, "2.MSG", "3.msg"},
                 Case{OpenMessageTemp, "50.msg", "51.msg"}}) {
    SCOPED_TRACE(c.taken);
    std::filesystem::remove_all(mail);
    MakeDirs(mail);
    int32_t number = Next();
    ASSERT_EQ(number, 2);
    char temp[kPathMax], path[kPathMax];
    int h = c.open(&messages, mail.c_str(), temp);
    ASSERT_NE(h, -1);
    WriteFile(mail + "/" + c.taken, "written meanwhile");
    ASSERT_EQ(FileWrite(h, "mine", 4), 4);
    ASSERT_EQ(StoreMessageTemp(&messages, h, mail.c_str(), temp, &number, path), 1);
    EXPECT_EQ(path, mail + "/" + c.ours);
    EXPECT_EQ(number, std::atoi(c.ours));
    EXPECT_EQ(ReadFile(mail + "/" + c.taken), "written meanwhile");
    EXPECT_EQ(ReadFile(mail + "/" + c.ours), "mine");
    std::vector<std::string> both{c.taken, c.ours};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(ListDir(mail), both);
    EXPECT_EQ(Next(), number + 1);
  }
}

// The numbers' watch belongs to the record the program holds: its end closes
// it, and two records of one directory each see the other's messages.
TEST_F(MsgNumbers, EachRecordKeepsItsOwnWatchUntilItsEnd) {
  auto openHandles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  auto before = openHandles();
  {
    MessageDir other;
    EXPECT_EQ(NextMsgNumber(&other, mail.c_str()), 2);
    EXPECT_EQ(Next(), 2);
    EXPECT_EQ(openHandles(), before + 2);
    Attach();  // 2.msg, through the fixture's record
    EXPECT_EQ(NextMsgNumber(&other, mail.c_str()), 3);
    char temp[kPathMax], path[kPathMax];
    int32_t number = 3;
    int h = OpenMessageFile(&other, mail.c_str(), temp);
    ASSERT_NE(h, -1);
    ASSERT_EQ(StoreMessageTemp(&other, h, mail.c_str(), temp, &number, path), 1);
    EXPECT_EQ(Next(), 4);
  }
  EXPECT_EQ(openHandles(), before + 1);
}

}  // namespace
