// The passthrough areas that TIC files from "@" links create: only for such a
// link and its whole password, once, and written back with the configuration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/config.h"
#include "model/config_write.h"
#include "model/tic.h"
#include "processor/autocreate.h"
#include "processor/run.h"
#include "tests/support/config_fixture.h"

namespace {

// Each test fills tic as a received file would and calls FindOrCreateArea on a configuration with
// one area, KNOWN.
class AutoCreateTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    run.log = &log;
    // 2:240/5 has "@" among its groups and may create areas; 2:240/6 is the same kind of link
    // without it. The password of the first has 18 characters, so that a shortened comparison
    // shows up.
    ASSERT_EQ(Read("MAINADDRESS 2:240/1\n"
                   "LINK 2:240/5 AVeryLongPassword1 @A\n"
                   "LINK 2:240/6 pw A\n"
                   "AREA /a KNOWN 1\n"),
              1);
    // Sender and password start empty; a test sets only what it needs.
    std::memset(&tic, 0, sizeof tic);
  }
  RunState run;
  TicInfo tic;
};

// An existing area is returned whoever sent the file: 9:9/9 is no link, and the password is empty.
TEST_F(AutoCreateTest, KnownTagIsFoundInAnyCase) {
  ParseAddress("9:9/9", &tic.from);
  AreaEntry* area = FindOrCreateArea(&config, &run, "known", &tic);
  ASSERT_NE(area, nullptr);
  EXPECT_STREQ(area->tag, "KNOWN");
  EXPECT_FALSE(ConfigEdited(&run.configEdits));
}

TEST_F(AutoCreateTest, OnlyALinkWithTheAtLetterCreates) {
  ParseAddress("2:240/6", &tic.from);  // a link without "@"
  EXPECT_EQ(FindOrCreateArea(&config, &run, "NEWAREA", &tic), nullptr);
  ParseAddress("2:240/7", &tic.from);  // no link at all
  EXPECT_EQ(FindOrCreateArea(&config, &run, "NEWAREA", &tic), nullptr);
  // The one area is KNOWN, so neither attempt left a half-made entry behind.
  EXPECT_EQ(ListCount(config.areas), 1u);
  EXPECT_FALSE(ConfigEdited(&run.configEdits));
}

// The beginnings have 15 and 17 of the 18 characters, and the last one has 19.
TEST_F(AutoCreateTest, ATicWithoutTheLinksPasswordCreatesNothing) {
  ParseAddress("2:240/5", &tic.from);
  // Only the whole password: none of its beginnings, nothing longer.
  for (const char* pw : {"", "wrong", "AVeryLongPasswo", "AVeryLongPassword", "AVeryLongPassword12"}) {
    std::strcpy(tic.pw, pw);
    EXPECT_EQ(FindOrCreateArea(&config, &run, "NEWAREA", &tic), nullptr) << pw;
  }
  EXPECT_FALSE(Logged("Auto-creating area NEWAREA as passthrough"));
  EXPECT_EQ(ListCount(config.areas), 1u);
  EXPECT_FALSE(ConfigEdited(&run.configEdits));
}

TEST_F(AutoCreateTest, CreatesAPassthroughAreaOnceAndWritesItBack) {
  ParseAddress("2:240/5", &tic.from);
  std::strcpy(tic.pw, "averylongpassword1");  // any letter case
  AreaEntry* area = FindOrCreateArea(&config, &run, "newArea", &tic);
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(Logged("Auto-creating area newArea as passthrough"));
  EXPECT_TRUE(ConfigEdited(&run.configEdits));
  // The second call, in other letters, returns the same element and adds no second one.
  EXPECT_EQ(FindOrCreateArea(&config, &run, "NEWAREA", &tic), area);
  EXPECT_EQ(ListCount(config.areas), 2u);
  // The new area has its tag in capitals and no groups, though the link has "@A". Its node carries
  // the password as the LINK line spells it, not as the TIC sent it.
  EXPECT_EQ(DescribeModel(&config),
            "MAINADDRESS=2:240/1\nmain=2:240/1.0\naka 2:240/1.0\n"
            "link 2:240/5.0 pw=AVeryLongPassword1 groups=@A\n"
            "link 2:240/6.0 pw=pw groups=A\n"
            "area KNOWN dir=/a number=1 flags=0 groups= aka=2:240/1.0 report= desc=\n"
            "area NEWAREA dir=C:\\NOT\\IMPORT.ANT number=0 flags=1 groups= aka=2:240/1.0 "
            "report= desc=\n"
            "  node 2:240/5.0 pw=AVeryLongPassword1 flags=*&\n");
  // The edit is noted under the stored tag, in capitals, which names the area to RewriteConfig.
  EXPECT_EQ(run.configEdits.areas, std::vector<std::string>{"NEWAREA"});
  std::string before = ReadFile(dir / "zovek.cfg");
  ASSERT_EQ(RewriteConfig(&log, &config, &run.configEdits), 1);
  // The old text must come back unchanged, with the new block added at its end.
  EXPECT_EQ(ReadFile(dir / "zovek.cfg"),
            before + "\r\nAREA C:\\NOT\\IMPORT.ANT NEWAREA P\r\n\t2:240/5.0 AVeryLongPassword1 *&\r\n\r\n");
}

}  // namespace
