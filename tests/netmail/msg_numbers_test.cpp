// Message numbers while a run writes many messages and other programs add and
// remove some in between: each number stays above every message present.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "netmail/msg.h"
#include "platform/platform.h"
#include "tests/netmail/netmail_fixture.h"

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
  void Attach() { ASSERT_EQ(WriteFileAttach(file.c_str(), &orig, &dest, 0x0191, "DIR"), 1); }
  int32_t Next() { return NextMsgNumber(mail.c_str()); }
};

TEST_F(MsgNumbers, EveryMessageOfAnotherProgramCounts) {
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
  EXPECT_EQ(ListDir(mail), (std::vector<std::string>{"2.msg", "3.msg"}));
}

// Through an unnamed file and through a named temporary alike; a name taken in
// other case counts as taken, and nothing but the messages is left behind.
TEST_F(MsgNumbers, ANumberTakenBeforeTheStoreMovesOn) {
  struct Case {
    int (*open)(const char*, char*);
    const char* taken;
  };
  for (Case c : {Case{OpenMessageFile, "2.msg"}, Case{OpenMessageFile, "2.MSG"},
                 Case{OpenMessageTemp, "2.msg"}, Case{OpenMessageTemp, "2.MSG"}}) {
    SCOPED_TRACE(c.taken);
    std::filesystem::remove_all(mail);
    MakeDirs(mail);
    int32_t number = Next();
    ASSERT_EQ(number, 2);
    WriteFile(mail + "/" + c.taken, "written meanwhile");
    char temp[kPathMax], path[kPathMax];
    int h = c.open(mail.c_str(), temp);
    ASSERT_NE(h, -1);
    ASSERT_EQ(FileWrite(h, "mine", 4), 4);
    ASSERT_EQ(StoreMessageTemp(h, mail.c_str(), temp, &number, path), 1);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(path, mail + "/3.msg");
    EXPECT_EQ(ReadFile(mail + "/" + c.taken), "written meanwhile");
    EXPECT_EQ(ReadFile(mail + "/3.msg"), "mine");
    EXPECT_EQ(ListDir(mail), (std::vector<std::string>{c.taken, "3.msg"}));
    EXPECT_EQ(Next(), 4);
  }
}

}  // namespace
