// Names of outbound TIC files in an outbound that already holds every name the
// generator can draw (it yields only 10,000 different numbers).
#include <gtest/gtest.h>

#include <strings.h>
#include <cstdio>
#include <string>

#include "netmail/sendfile.h"
#include "platform/platform.h"
#include "tests/support/testsupport.h"
#include "toolbox/text.h"

namespace {

TEST(OutboundTicName, FoundWhenEveryDrawableNameIsTaken) {
  TempDir out;
  for (long k = 0; k < 10000; k++) {
    char name[16];
    std::snprintf(name, sizeof name, "ZV%06lX.TIC", 0xFFFFFL * k / 10000);
    WriteFile(out / name, "waiting");
  }
  TicNamesTaken taken(RandomSource{424242});
  for (int i = 0; i < 3; i++) {
    char path[kPathMax];
    TextFile* created =
        MakeOutboundTicName(&taken, &kForwardTicNames, out.path.c_str(), path, sizeof path);
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(TextClose(created), 1);
    std::string name = std::string(path).substr(out.path.size() + 1);
    ASSERT_EQ(name.size(), 12u) << name;
    EXPECT_EQ(name.substr(0, 2), "ZV");
    EXPECT_TRUE(FileExists(path)) << name;
    EXPECT_EQ(ReadFile(path), "") << name;  // new, no waiting file emptied
  }
  EXPECT_EQ(ListDir(out.path).size(), 10003u);
}

// A name taken in other case is taken: the file waiting under it stays as it is.
TEST(OutboundTicName, TakenInOtherCase) {
  TempDir out;
  TicNamesTaken taken(RandomSource{7});
  RandomSource same{7};  // the same first draw
  char lower[16];
  std::snprintf(lower, sizeof lower, "zv%06lx.tic",
                static_cast<unsigned long>(RandomBelow(&same, 0xFFFFF)));
  WriteFile(out / lower, "waiting");
  char path[kPathMax];
  TextFile* created =
      MakeOutboundTicName(&taken, &kForwardTicNames, out.path.c_str(), path, sizeof path);
  ASSERT_NE(created, nullptr);
  TextClose(created);
  std::string name = std::string(path).substr(out.path.size() + 1);
  EXPECT_NE(strcasecmp(name.c_str(), lower), 0) << name;
  EXPECT_EQ(ReadFile(out / lower), "waiting");
  EXPECT_EQ(ListDir(out.path).size(), 2u);
}

}  // namespace
