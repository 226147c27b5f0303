// Paths as the DOS programs wrote them: backslashes, any case, and the
// file operations that build on the translation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fault_env.h"
#include "tests/support/testsupport.h"

namespace {

std::string Host(const std::string& path) {
  char out[kPathMax];
  EXPECT_EQ(PathToHost(path.c_str(), out, sizeof out), 1) << path;
  return out;
}

TEST(PathToHost, FindsEveryComponentInTheCaseOnDisk) {
  TempDir tmp;
  MakeDirs(tmp / "Files/sub");
  WriteFile(tmp / "Files/sub/file.zip", "x");
  struct Case {
    const char* written;
    const char* host;
  } cases[] = {
      {"/Files/sub/file.zip", "/Files/sub/file.zip"},   // exists as written
      {"/FILES/SUB/FILE.ZIP", "/Files/sub/file.zip"},   // every component other case
      {"\\files\\Sub\\File.Zip", "/Files/sub/file.zip"},  // backslashes
      {"/FILES/SUB/NEW.ZIP", "/Files/sub/NEW.ZIP"},      // new file keeps its case
      {"/FILES/NEWDIR/X.ZIP", "/Files/NEWDIR/X.ZIP"},    // below a missing directory
      {"/FILES/SUB/", "/Files/sub/"},                    // trailing separator kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Host(tmp.path + c.written), tmp.path + c.host) << c.written;
  }
}

TEST(PathToHost, RelativePathsStayRelative) {
  TempDir tmp;
  MakeDirs(tmp / "In");
  WriteFile(tmp / "In/a.tic", "x");
  InDirectory inTmp(tmp.path);
  EXPECT_EQ(Host("IN\\A.TIC"), "In/a.tic");
  EXPECT_EQ(Host("./in/../IN/a.TIC"), "./In/../In/a.tic");
  EXPECT_EQ(PathFileSize("in\\A.Tic"), 1);
}

TEST(PathToHost, FailsWhenTheResultDoesNotFit) {
  char out[8];
  EXPECT_EQ(PathToHost("/nonexistent/long/path", out, sizeof out), 0);
  EXPECT_EQ(PathToHost(std::string(kPathMax, 'a').c_str(), out, sizeof out), 0);
}

TEST(Files, CreationTakesTheEntryOfOtherCase) {
  TempDir tmp;
  WriteFile(tmp / "files.bbs", "old");
  int h = FileOpen((tmp / "FILES.BBS").c_str(), FILE_WRITE_TRUNC);
  ASSERT_GE(h, 0);
  EXPECT_EQ(FileWrite(h, "new", 3), 3);
  EXPECT_EQ(FileClose(h), 1);
  EXPECT_EQ(ListDir(tmp.path), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(ReadFile(tmp / "files.bbs"), "new");
  // Exclusive creation fails for every spelling of an existing name.
  EXPECT_EQ(FileOpen((tmp / "Files.Bbs").c_str(), FILE_WRITE_EXCL), -1);
}

TEST(Files, SizeOnlyOfOrdinaryVisibleFiles) {
  TempDir tmp;
  WriteFile(tmp / "a.zip", "12345");
  WriteFile(tmp / ".hidden", "1");
  MakeDirs(tmp / "dir");
  EXPECT_EQ(PathFileSize((tmp / "A.ZIP").c_str()), 5);
  EXPECT_EQ(PathFileSize((tmp / ".hidden").c_str()), -1);
  EXPECT_EQ(PathFileSize((tmp / "dir").c_str()), -1);
  EXPECT_EQ(PathFileSize((tmp / "missing").c_str()), -1);
  EXPECT_EQ(FileOpen((tmp / "dir").c_str(), FILE_READ), -1);
}

TEST(Files, SameFileThroughAnotherSpelling) {
  TempDir tmp;
  WriteFile(tmp / "a.zip", "1");
  WriteFile(tmp / "b.zip", "1");
  std::string other = tmp.path + "/./A.ZIP";
  EXPECT_EQ(PathSameFile((tmp / "a.zip").c_str(), other.c_str()), 1);
  EXPECT_EQ(PathSameFile((tmp / "a.zip").c_str(), (tmp / "b.zip").c_str()), 0);
  EXPECT_EQ(PathSameFile((tmp / "a.zip").c_str(), (tmp / "c.zip").c_str()), 0);
}

TEST(Files, RenameNeverReplaces) {
  // Also where the file system refuses RENAME_NOREPLACE and links stand in.
  for (const char* failing : {"", "rename_noreplace"}) {
    ScopedFault fault("ZOVEK_FAIL_CALL", failing);
    TempDir tmp;
    WriteFile(tmp / "x.tic", "tic");
    WriteFile(tmp / "X.bic", "bic");
    // The target exists in other case: both stay as they were.
    EXPECT_EQ(PathRename((tmp / "x.tic").c_str(), (tmp / "X.BIC").c_str()), 0) << failing;
    EXPECT_EQ(ReadFile(tmp / "x.tic"), "tic") << failing;
    EXPECT_EQ(ReadFile(tmp / "X.bic"), "bic") << failing;
    EXPECT_EQ(PathRename((tmp / "X.TIC").c_str(), (tmp / "Y.BIC").c_str()), 1) << failing;
    EXPECT_EQ(ListDir(tmp.path), (std::vector<std::string>{"X.bic", "Y.BIC"})) << failing;
    EXPECT_EQ(ReadFile(tmp / "Y.BIC"), "tic") << failing;
    EXPECT_EQ(PathRename((tmp / "missing").c_str(), (tmp / "z").c_str()), 0) << failing;
  }
}

TEST(Files, UnnamedFileAppearsWholeUnderItsName) {
  // Also where a handle cannot be linked itself and /proc/self/fd stands in.
  for (const char* failing : {"", "link_handle"}) {
    ScopedFault fault("ZOVEK_FAIL_CALL", failing);
    TempDir tmp;
    WriteFile(tmp / "taken.msg", "old");
    int h = FileOpenUnnamed(tmp.path.c_str());
    if (h < 0) GTEST_SKIP() << "no unnamed files here: " << LastErrorText();
    EXPECT_EQ(FileWrite(h, "message", 7), 7);
    EXPECT_EQ(ListDir(tmp.path), std::vector<std::string>{"taken.msg"}) << failing;
    EXPECT_EQ(FileLinkUnnamed(h, (tmp / "TAKEN.MSG").c_str()), 0) << failing;
    EXPECT_EQ(FileLinkUnnamed(h, (tmp / "1.msg").c_str()), 1) << failing;
    EXPECT_EQ(FileClose(h), 1);
    EXPECT_EQ(ListDir(tmp.path), (std::vector<std::string>{"1.msg", "taken.msg"})) << failing;
    EXPECT_EQ(ReadFile(tmp / "1.msg"), "message") << failing;
    EXPECT_EQ(ReadFile(tmp / "taken.msg"), "old") << failing;
  }
}

TEST(Files, ReplaceAndLink) {
  TempDir tmp;
  WriteFile(tmp / "zovek.cfg", "old");
  WriteFile(tmp / "zovek.new", "new");
  EXPECT_EQ(PathReplace((tmp / "zovek.new").c_str(), (tmp / "ZOVEK.CFG").c_str()), 1);
  EXPECT_EQ(ListDir(tmp.path), std::vector<std::string>{"zovek.cfg"});
  EXPECT_EQ(ReadFile(tmp / "zovek.cfg"), "new");

  WriteFile(tmp / "bsy.tmp", "7");
  EXPECT_EQ(PathLink((tmp / "bsy.tmp").c_str(), (tmp / "zovek.bsy").c_str()), 1);
  EXPECT_EQ(PathLink((tmp / "bsy.tmp").c_str(), (tmp / "ZOVEK.BSY").c_str()), 0);
  EXPECT_EQ(PathDelete((tmp / "BSY.TMP").c_str()), 1);
  EXPECT_EQ(PathDelete((tmp / "bsy.tmp").c_str()), 0);
  EXPECT_EQ(ReadFile(tmp / "zovek.bsy"), "7");
}

TEST(Files, HandlesReadWriteAppendAndCopyRange) {
  TempDir tmp;
  int h = FileOpen((tmp / "log").c_str(), FILE_APPEND);
  ASSERT_GE(h, 0);
  EXPECT_EQ(FileWrite(h, "ab", 2), 2);
  EXPECT_EQ(FileClose(h), 1);
  h = FileOpen((tmp / "LOG").c_str(), FILE_APPEND);
  EXPECT_EQ(FileWrite(h, "cd", 2), 2);
  EXPECT_EQ(FileSync(h), 1);
  EXPECT_EQ(FileClose(h), 1);

  int from = FileOpen((tmp / "log").c_str(), FILE_READ);
  int to = FileOpen((tmp / "copy").c_str(), FILE_WRITE_EXCL);
  ASSERT_GE(from, 0);
  ASSERT_GE(to, 0);
  long total = 0;
  for (long n; (n = FileCopyRange(from, to, 100)) > 0;) total += n;
  EXPECT_EQ(total, 4);
  char buf[8];
  EXPECT_EQ(FileRead(from, buf, sizeof buf), 0);
  FileClose(from);
  FileClose(to);
  EXPECT_EQ(ReadFile(tmp / "copy"), "abcd");
  EXPECT_EQ(FileCopyRange(-1, -1, 10), -1);
}

// What a user held out of directories may delete: each row checked in turn
// with one RemovalRights, so that the rights kept for one directory are
// never taken for another. Run in a child as nobody when the tests run as
// root (root may delete anything but on a read-only file system).
TEST(Files, MayDeleteByTheRightsOfItsDirectory) {
  TempDir tmp;
  chmod(tmp.path.c_str(), 0755);
  const uid_t nobody = 65534;
  bool root = geteuid() == 0;
  uid_t user = root ? nobody : geteuid();
  for (const char* dir : {"closed", "open", "sticky"}) MakeDirs(tmp / dir);
  for (const char* file : {"closed/A.TIC", "closed/B.ZIP", "open/A.TIC", "sticky/THEIRS", "sticky/MINE"}) {
    WriteFile(tmp / file, "x");
  }
  chmod((tmp / "closed").c_str(), 0555);
  chmod((tmp / "open").c_str(), 0777);
  chmod((tmp / "sticky").c_str(), 01777);
  if (root) {
    chown((tmp / "open").c_str(), nobody, nobody);
    chown((tmp / "sticky/MINE").c_str(), nobody, nobody);
  }
  struct Row {
    std::string path;
    int may;
    const char* cause;
  };
  std::vector<Row> rows = {
      {tmp / "closed/A.TIC", 0, "Permission denied"},
      {tmp / "closed/B.ZIP", 0, "Permission denied"},  // the refusal kept tells its cause
      {tmp / "closed/NONE", 1, ""},                     // nothing there to delete
      {tmp / "open/a.tic", 1, ""},                      // another directory, another case
      {tmp / "closed/A.TIC", 0, "Permission denied"},
  };
  // Only root can give the sticky directory to someone else.
  if (root) {
    rows.push_back({tmp / "sticky/THEIRS", 0, "Operation not permitted"});
    rows.push_back({tmp / "sticky/MINE", 1, ""});
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(100);
    RemovalRights rights = {};
    for (size_t i = 0; i < rows.size(); ++i) {
      int may = PathMayDelete(rows[i].path.c_str(), &rights);
      if (may != rows[i].may || (!may && std::string(LastErrorText()) != rows[i].cause)) _exit(1 + static_cast<int>(i));
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  int failed = WEXITSTATUS(status);
  ASSERT_NE(failed, 100) << "cannot become user " << user;
  EXPECT_EQ(failed, 0) << (failed > 0 ? rows[failed - 1].path : "");
  chmod((tmp / "closed").c_str(), 0755);
}

}  // namespace
