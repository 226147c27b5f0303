// The cause of a failed platform call, told as the system's text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/platform.h"
#include "tests/support/fault_env.h"
#include "tests/support/testsupport.h"

namespace {

// 1 when a write of one byte into the file at path fails.
bool WriteFails(const std::string& path) {
  int h = FileOpen(path.c_str(), FILE_WRITE_TRUNC);
  // A failed open counts as a failed write, and there is no handle to close.
  if (h < 0) return true;
  // The result is kept so that the handle is closed either way. The caller reads the error text
  // after that close, so the close must leave the write's error in place.
  bool failed = FileWrite(h, "x", 1) != 1;
  FileClose(h);
  return failed;
}

TEST(LastErrorText, TellsWhyACallFailed) {
  TempDir tmp;
  WriteFile(tmp / "FILE", "x");
  MakeDirs(tmp / "DIR");
  // The name part alone has kPathMax characters, so the path is too long whatever the length of
  // the temporary directory.
  std::string tooLong = tmp.path + "/" + std::string(kPathMax, 'n');
  // Each row holds its call as a function, run in the loop just before its text is compared. Calls
  // made while the table is built would leave only the last error to read.
  struct Case {
    const char* name;
    std::function<bool()> fails;
    const char* text;
  } cases[] = {
      {"missing file", [&] { return FileOpen((tmp / "NONE").c_str(), FILE_READ) == -1; },
       "No such file or directory"},
      {"directory read", [&] { return FileOpen((tmp / "DIR").c_str(), FILE_READ) == -1; }, "Is a directory"},
      {"directory size", [&] { return PathFileSize((tmp / "DIR").c_str()) == -1; }, "Is a directory"},
      {"path too long", [&] { return FileOpen(tooLong.c_str(), FILE_WRITE_TRUNC) == -1; }, "File name too long"},
      {"rename onto a file", [&] { return !PathRename((tmp / "DIR").c_str(), (tmp / "file").c_str()); },
       "File exists"},
      {"file as directory", [&] { return !PathMakeDir((tmp / "FILE/SUB").c_str()); }, "Not a directory"},
      {"directory scan", [&] { return DirOpen((tmp / "NONE/*.*").c_str()) == nullptr; },
       "No such file or directory"},
      {"full disk", [&] { return WriteFails("/dev/full"); }, "No space left on device"},
  };
  for (const Case& c : cases) {
    // Stops at a call that unexpectedly succeeds, since the text would then belong to some other
    // failure.
    ASSERT_TRUE(c.fails()) << c.name;
    EXPECT_STREQ(LastErrorText(), c.text) << c.name;
  }
}

TEST(LastErrorText, CreateInAReadOnlyDirectoryIsDenied) {
  // Permission bits do not stop root.
  if (geteuid() == 0) GTEST_SKIP() << "running as root";
  TempDir tmp;
  MakeDirs(tmp / "RO");
  // Mode 0555 takes the write bit from the owner as well but leaves search permission, so the path
  // still resolves and only the creation is refused.
  ASSERT_EQ(chmod((tmp / "RO").c_str(), 0555), 0);
  EXPECT_EQ(TextOpen((tmp / "RO/NEW.TXT").c_str(), "w"), nullptr);
  EXPECT_STREQ(LastErrorText(), "Permission denied");
  chmod((tmp / "RO").c_str(), 0755);
}

TEST(LastErrorText, AFailureOfTheFaultHookIsAFullDisk) {
  TempDir tmp;
  ScopedFault fault("ZOVEK_FAIL_AT", "1");
  // The refused open must create nothing, or the second exclusive open of the same name would fail
  // as well.
  EXPECT_EQ(FileOpen((tmp / "A").c_str(), FILE_WRITE_EXCL), -1);
  EXPECT_STREQ(LastErrorText(), "No space left on device");
  int h = FileOpen((tmp / "A").c_str(), FILE_WRITE_EXCL);  // only the first call fails
  EXPECT_GE(h, 0);
  FileClose(h);
}

}  // namespace
