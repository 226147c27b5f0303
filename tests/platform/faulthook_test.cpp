// The fault hook's named calls: each fails with its own error, every time or
// only the k-th time, and none of them moves the count of ZOVEK_FAIL_AT.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/fault_env.h"
#include "tests/support/testsupport.h"

namespace {

// The results of three reads of one byte each from a file of three bytes.
std::string ThreeReads(const std::string& path) {
  int h = FileOpen(path.c_str(), FILE_READ);
  std::string results;
  for (int i = 0; i < 3; ++i) {
    char c;
    results += FileRead(h, &c, 1) == 1 ? c : '-';
  }
  FileClose(h);
  return results;
}

TEST(FaultCall, FailsEveryOrTheKthCallOfItsKind) {
  TempDir tmp;
  WriteFile(tmp / "ABC", "abc");
  EXPECT_EQ(ThreeReads(tmp / "ABC"), "abc");
  {
    // The failed read was not made, so the next one goes on from there.
    ScopedFault fault("ZOVEK_FAIL_CALL", "read:2");
    EXPECT_EQ(ThreeReads(tmp / "ABC"), "a-b");
  }
  {
    ScopedFault fault("ZOVEK_FAIL_CALL", "read");
    EXPECT_EQ(ThreeReads(tmp / "ABC"), "---");
    EXPECT_STREQ(LastErrorText(), "Input/output error");
  }
  EXPECT_EQ(ThreeReads(tmp / "ABC"), "abc");
}

TEST(FaultCall, EachKindFailsWithItsError) {
  TempDir tmp;
  WriteFile(tmp / "SRC", "data");
  {
    ScopedFault fault("ZOVEK_FAIL_CALL", "copy_range");
    int from = FileOpen((tmp / "SRC").c_str(), FILE_READ);
    int to = FileOpen((tmp / "DST").c_str(), FILE_WRITE_EXCL);
    EXPECT_EQ(FileCopyRange(from, to, 4), -1);
    EXPECT_STREQ(LastErrorText(), "Invalid cross-device link");
    FileClose(from);
    FileClose(to);
  }
  {
    ScopedFault fault("ZOVEK_FAIL_CALL", "tmpfile");
    EXPECT_EQ(FileOpenUnnamed(tmp.path.c_str()), -1);
    EXPECT_STREQ(LastErrorText(), "Operation not supported");
  }
  EXPECT_EQ(ListDir(tmp.path), (std::vector<std::string>{"DST", "SRC"}));
}

TEST(FaultCall, ReadsAndNamedCallsDoNotCountForFailAt) {
  TempDir tmp;
  WriteFile(tmp / "ABC", "abc");
  ScopedFault named("ZOVEK_FAIL_CALL", "read:1");
  ScopedFault full("ZOVEK_FAIL_AT", "3");
  // Counted: the open for writing (1) and two writes (2, 3); reads are not.
  int h = FileOpen((tmp / "OUT").c_str(), FILE_WRITE_EXCL);
  EXPECT_EQ(ThreeReads(tmp / "ABC"), "-ab");
  EXPECT_EQ(FileWrite(h, "x", 1), 1);
  EXPECT_EQ(ThreeReads(tmp / "ABC"), "abc");
  EXPECT_EQ(FileWrite(h, "y", 1), -1);
  EXPECT_STREQ(LastErrorText(), "No space left on device");
  EXPECT_EQ(FileWrite(h, "z", 1), 1);
  FileClose(h);
  EXPECT_EQ(ReadFile(tmp / "OUT"), "xz");
}

}  // namespace
