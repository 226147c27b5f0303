// The message date text on fixed times (in UTC) and the build's names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

#include "platform/platform.h"
#include "toolbox/date.h"

namespace {
// Checks the date text against fixed times, the current time and the build's names. The fixture
// sets the time zone to UTC and calls tzset, since the expected texts hold in that zone alone.
class DateText : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};
}  // namespace

TEST_F(DateText, FixedTimes) {
  // The year has two digits, so 2000 and 2100 both show 00. The last row is one second into 1
  // March 2100, a year without 29 February.
  struct {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {791992576, "05 Feb 95  13:56:16"},
      {946684799, "31 Dec 99  23:59:59"},
      {946684800, "01 Jan 00  00:00:00"},
      {1709190489, "29 Feb 24  07:08:09"},
      {0, "01 Jan 70  00:00:00"},
      {4107542401, "01 Mar 00  00:00:01"},
  };
  for (const auto& c : cases) {
    char buf[kDateTextSize];
    // The filler makes a missing zero byte show up in the text and its length.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_STREQ(FormatMsgDateOf(buf, c.seconds), c.text) << c.seconds;
    EXPECT_EQ(std::strlen(buf), 19u);
  }
}

TEST_F(DateText, NowHasTheSameForm) {
  // The second may change between two calls, so the text must equal the one taken just before or
  // just after.
  char before[kDateTextSize], now[kDateTextSize], after[kDateTextSize];
  FormatMsgDateOf(before, NowSeconds());
  FormatMsgDate(now);
  FormatMsgDateOf(after, NowSeconds());
  EXPECT_TRUE(std::string(now) == before || std::string(now) == after) << now;
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d\d [A-Z][a-z][a-z] \d\d  \d\d:\d\d:\d\d)")))
      << now;
}

TEST(BuildNames, SystemAndCompiler) {
  char os[32];
  // rfind with position 0 tests the start of the text, so a release may follow the name.
  EXPECT_EQ(std::string(GetOsName(os)).rfind("Linux", 0), 0u) << os;
  char compiler[80];
  std::string text = GetCompilerName(compiler);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\S.* ver\. \d+\.\d+)"))) << text;
}
