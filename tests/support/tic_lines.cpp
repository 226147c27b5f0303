/*
 * Compares TIC lines by position, leaving marked ones to the caller's predicate; differing counts
 * end the comparison first, so one index is valid in both lists.
 */
#include "tests/support/tic_lines.h"

#include <gtest/gtest.h>

void ExpectTicLines(const std::vector<std::string>& got, const std::vector<std::string>& wanted,
                    bool (*isOwnPath)(const std::string& line)) {
  ASSERT_EQ(got.size(), wanted.size()) << ::testing::PrintToString(got);
  for (size_t i = 0; i < got.size(); ++i) {
    if (wanted[i] == kOwnPathMark) {
      EXPECT_TRUE(isOwnPath(got[i])) << "line " << i << ": " << got[i];
    } else {
      EXPECT_EQ(got[i], wanted[i]) << "line " << i;
    }
  }
}
