// Names of outbound TIC files in an outbound that already holds every name the
// generator can draw (it yields only 10,000 different numbers).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "processor/forward.h"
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
  RandomSeed(424242);
  for (int i = 0; i < 3; i++) {
    char path[kPathMax];
    CopyBounded(path, out.path.c_str(), sizeof path);
    MakeOutboundTicName(path, sizeof path);
    std::string name = std::string(path).substr(out.path.size() + 1);
    ASSERT_EQ(name.size(), 12u) << name;
    EXPECT_EQ(name.substr(0, 2), "ZV");
    EXPECT_FALSE(FileExists(path)) << name;
    WriteFile(path, "new");  // the next name must pass this one too
  }
}

}  // namespace
