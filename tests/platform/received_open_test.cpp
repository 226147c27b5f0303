// Files that someone else put there (the inbound) are read only when they are
// regular files under their own name: no symbolic link is followed, a FIFO
// never makes the open wait, and devices and directories are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/testsupport.h"

namespace {

TEST(ReceivedOpen, OnlyARegularFileUnderItsOwnNameIsOpened) {
  TempDir tmp;
  WriteFile(tmp / "PLAIN.TXT", "plain\n");
  WriteFile(tmp / "target.txt", "what a link points to\n");
  ASSERT_EQ(symlink((tmp / "target.txt").c_str(), (tmp / "LINK.TXT").c_str()), 0);
  ASSERT_EQ(symlink((tmp / "nowhere").c_str(), (tmp / "DANGLING.TXT").c_str()), 0);
  ASSERT_EQ(mkfifo((tmp / "FIFO.TIC").c_str(), 0644), 0);
  MakeDirs(tmp / "DIR.TIC");
  struct Row {
    std::string name;
    std::string path;
    bool opens;
    const char* cause;
  };
  const std::vector<Row> rows = {
      {"regular file", tmp / "PLAIN.TXT", true, ""},
      {"regular file in other case", tmp / "plain.txt", true, ""},
      {"symbolic link to a file", tmp / "LINK.TXT", false, "Not a regular file"},
      {"symbolic link in other case", tmp / "link.txt", false, "Not a regular file"},
      {"dangling symbolic link", tmp / "DANGLING.TXT", false, "Not a regular file"},
      {"FIFO without a writer", tmp / "FIFO.TIC", false, "Not a regular file"},
      {"directory", tmp / "DIR.TIC", false, "Not a regular file"},
      {"device", "/dev/null", false, "Not a regular file"},
      {"missing", tmp / "NONE.TXT", false, "No such file or directory"},
  };
  for (const Row& row : rows) {
    int h = FileOpen(row.path.c_str(), FILE_READ_RECEIVED);
    EXPECT_EQ(h >= 0, row.opens) << row.name;
    if (h >= 0) {
      EXPECT_EQ(FileSizeOf(h), 6) << row.name;
      char buf[16];
      EXPECT_EQ(FileRead(h, buf, sizeof buf), 6) << row.name;
      FileClose(h);
    } else {
      EXPECT_STREQ(LastErrorText(), row.cause) << row.name;
    }
    TextFile* text = TextOpen(row.path.c_str(), "rr");
    EXPECT_EQ(text != nullptr, row.opens) << row.name;
    TextClose(text);
  }
  // The ordinary read still follows a link: zovek.cfg may be one.
  int h = FileOpen((tmp / "LINK.TXT").c_str(), FILE_READ);
  EXPECT_GE(h, 0);
  FileClose(h);
}

}  // namespace
