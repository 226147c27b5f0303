// ZovekClean end to end: which files of the outbound directory go, which stay,
// and the lines it writes to zovek.log and to the console.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clean/clean.h"
#include "tests/support/testsupport.h"
#include "toolbox/text.h"

namespace {

// The message of a log line: after the date text (19 characters) and two blanks.
std::string MessageOf(const std::string& line) { return line.size() >= 21 ? line.substr(21) : line; }

std::vector<std::string> Messages(const std::vector<std::string>& lines) {
  std::vector<std::string> messages;
  for (const std::string& line : lines) messages.push_back(MessageOf(line));
  return messages;
}

std::vector<std::string> StdoutLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A run directory with zovek.cfg naming the outbound directory "out" in it.
struct CleanTree {
  TempDir dir;
  std::string out = dir / "out";

  CleanTree() {
    MakeDirs(out);
    WriteFile(dir / "zovek.cfg", "; Zovek configuration\r\nINFILES " + dir.path + "/in\r\nOUTFILES " + out +
                                     "\r\nMAIL " + dir.path + "/mail\r\n");
  }
  void Put(const std::string& name, const std::string& bytes = "data") { WriteFile(out + "/" + name, bytes); }
  RunResult RunClean(const std::string& program = "zovekclean", const std::vector<std::string>& args = {}) {
    return Run({program, args, dir.path, {}, ""});
  }
  // The messages of zovek.log, the closing empty line included.
  std::vector<std::string> LogMessages() { return Messages(DosLines(ReadFile(dir / "zovek.log"))); }
  std::vector<std::string> Remaining() { return ListDir(out); }
};

TEST(CleanProgram, DeletesOrphansAndKeepsNamedFilesInAnyLetterCase) {
  CleanTree t;
  t.Put("ZV000001.TIC", "Area FILES\r\nFile keep1.zip\r\nDesc one\r\n");
  t.Put("zv000002.tic", "Area FILES\r\nFILE Keep2.Zip\r\n");
  t.Put("ZV000003.TIC", "Area FILES\r\nFile GONE.ZIP\r\n");  // stale: names a file that is not there
  t.Put("KEEP1.ZIP");
  t.Put("keep2.zip");
  t.Put("ORPHAN.ZIP");

  RunResult r = t.RunClean();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(t.Remaining(), (std::vector<std::string>{"KEEP1.ZIP", "ZV000001.TIC", "ZV000003.TIC", "keep2.zip",
                                                     "zv000002.tic"}));
  EXPECT_EQ(t.LogMessages(), (std::vector<std::string>{"ZovekClean 1.20 started",
                                                       "Looking for orphaned files in " + t.out,
                                                       "File '" + t.out + "/ORPHAN.ZIP' is no longer needed",
                                                       "ZovekClean 1.20 stopped", ""}));
  // Every line reaches the console with its date text; level 3 only there.
  EXPECT_NE(r.out.find("ZovekClean - Outbound cleanup"), std::string::npos);
  EXPECT_NE(r.out.find("  Reading configuration\n"), std::string::npos);
  EXPECT_NE(r.out.find("  Checking '" + t.out + "/KEEP1.ZIP'," + t.out + "/*.TIC\n"), std::string::npos);
  EXPECT_NE(r.out.find("  File '" + t.out + "/ORPHAN.ZIP' is no longer needed\n"), std::string::npos);
  std::string log = ReadFile(t.dir / "zovek.log");
  EXPECT_EQ(log.find("Checking"), std::string::npos);
  EXPECT_EQ(log.find("Reading configuration"), std::string::npos);
}

// What one TIC file keeps of A.ZIP and B.ZIP.
struct TicCase {
  const char* name;
  std::string tic;
  std::vector<std::string> kept;  // of A.ZIP and B.ZIP
};

// Every File line keeps its file: a TIC file that names two may have sent
// either, and a file it names must never be deleted before it was sent.
TEST(CleanProgram, EveryRealFileLineOfATicKeepsItsFile) {
  const std::string longDesc = "Desc " + std::string(8186, 'x');  // exactly one piece of 8191 bytes
  const std::vector<TicCase> cases = {
      {"both of two File lines", "File A.ZIP\r\nFile B.ZIP\r\n", {"A.ZIP", "B.ZIP"}},
      {"File line as a comment", ";File A.ZIP\r\nArea X\r\n", {}},
      {"no File line", "Area X\r\nDesc A.ZIP\r\n", {}},
      {"File value with a path", "File /elsewhere/A.ZIP\r\nFile C:\\OUT\\B.ZIP\r\n", {}},
      {"File line with its value missing", "File\r\nFile A.ZIP\r\n", {"A.ZIP"}},
      {"LF line ends and tabs", "Area X\nFile\tB.ZIP\n", {"B.ZIP"}},
      {"binary bytes before the File line", std::string("\x01\xff\x00zz\x1b\r\n", 8) + "File A.ZIP\r\n", {"A.ZIP"}},
      {"tail of an over-long line is no line", longDesc + "File B.ZIP\r\nFile A.ZIP\r\n", {"A.ZIP"}},
      {"over-long line of one word", std::string(100000, 'F') + "\r\nFile B.ZIP\r\n", {"B.ZIP"}},
  };
  for (const TicCase& c : cases) {
    SCOPED_TRACE(c.name);
    CleanTree t;
    t.Put("ZV000001.TIC", c.tic);
    t.Put("A.ZIP");
    t.Put("B.ZIP");
    EXPECT_EQ(t.RunClean().status, 0);
    std::vector<std::string> expected = c.kept;
    expected.push_back("ZV000001.TIC");
    EXPECT_EQ(t.Remaining(), expected);
  }
}

TEST(CleanProgram, HiddenFilesAndSubdirectoriesAreNeitherListedNorDeleted) {
  CleanTree t;
  t.Put(".hidden.zip");
  MakeDirs(t.out + "/SUB");
  WriteFile(t.out + "/SUB/INNER.ZIP", "x");
  MakeDirs(t.out + "/DIR.TIC");
  RunResult r = t.RunClean();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(t.Remaining(), (std::vector<std::string>{".hidden.zip", "DIR.TIC", "SUB"}));
  EXPECT_TRUE(FileExists(t.out + "/SUB/INNER.ZIP"));
  EXPECT_EQ(r.out.find("Checking"), std::string::npos);
  auto messages = t.LogMessages();
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[2], "Nothing to do!");
}

TEST(CleanProgram, NothingToDoOnlyForAnEmptyOutbound) {
  CleanTree empty;
  empty.RunClean();
  EXPECT_EQ(empty.LogMessages(), (std::vector<std::string>{"ZovekClean 1.20 started",
                                                           "Looking for orphaned files in " + empty.out,
                                                           "Nothing to do!", "ZovekClean 1.20 stopped", ""}));

  CleanTree ticsOnly;
  ticsOnly.Put("ZV000001.TIC", "File GONE.ZIP\r\n");
  ticsOnly.Put("OLD.tic", "junk");
  ticsOnly.RunClean();
  EXPECT_EQ(ticsOnly.Remaining(), (std::vector<std::string>{"OLD.tic", "ZV000001.TIC"}));
  EXPECT_EQ(ticsOnly.LogMessages(), (std::vector<std::string>{"ZovekClean 1.20 started",
                                                              "Looking for orphaned files in " + ticsOnly.out,
                                                              "ZovekClean 1.20 stopped", ""}));
}

TEST(CleanProgram, WithoutAnOutboundPathNoFileIsTouched) {
  const std::vector<std::pair<const char*, std::string>> configs = {
      {"no OUTFILES line", "INFILES in\r\n;OUTFILES out\r\n"},
      {"OUTFILES without a path", "INFILES in\r\nOUTFILES   \r\n"},
      {"OUTFILES path too long", "OUTFILES /" + std::string(5000, 'o') + "\r\n"},
  };
  for (const auto& [name, config] : configs) {
    SCOPED_TRACE(name);
    CleanTree t;
    WriteFile(t.dir / "zovek.cfg", config);
    t.Put("ORPHAN.ZIP");
    WriteFile(t.dir / "STRAY.ZIP", "x");  // in the current directory
    EXPECT_EQ(t.RunClean().status, 0);
    EXPECT_TRUE(FileExists(t.dir / "STRAY.ZIP"));
    EXPECT_TRUE(FileExists(t.out + "/ORPHAN.ZIP"));
    auto messages = t.LogMessages();
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[messages.size() - 3], "No usable OUTFILES path in configuration, nothing cleaned");
    EXPECT_EQ(messages[messages.size() - 2], "ZovekClean 1.20 stopped");
  }
}

TEST(CleanProgram, MissingConfigurationIsLoggedAndNothingCleaned) {
  CleanTree t;
  std::remove((t.dir / "zovek.cfg").c_str());
  t.Put("ORPHAN.ZIP");
  EXPECT_EQ(t.RunClean().status, 0);
  EXPECT_TRUE(FileExists(t.out + "/ORPHAN.ZIP"));
  EXPECT_EQ(t.LogMessages(), (std::vector<std::string>{"ZovekClean 1.20 started",
                                                       "[GETCONFIG] ERROR opening [r] 'zovek.cfg': No such file or directory",
                                                       "ZovekClean 1.20 stopped", ""}));
}

TEST(CleanProgram, UnopenableLogEndsTheRunBeforeAnythingIsTouched) {
  CleanTree t;
  MakeDirs(t.dir / "zovek.log");
  t.Put("ORPHAN.ZIP");
  RunResult r = t.RunClean();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("ERROR opening [w] 'Zovek.log'\n"), std::string::npos);
  EXPECT_TRUE(FileExists(t.out + "/ORPHAN.ZIP"));
}

TEST(CleanProgram, DeletesNothingThroughANameThatIsNotAPlainFile) {
  CleanTree t;
  // A name with a backslash would reach Linux as a path into SUB.
  MakeDirs(t.out + "/SUB");
  WriteFile(t.out + "/SUB/X.ZIP", "x");
  t.Put("SUB\\X.ZIP");
  // A link to a file elsewhere: only the link may go, never its target.
  WriteFile(t.dir / "target.zip", "x");
  ASSERT_EQ(symlink((t.dir / "target.zip").c_str(), (t.out + "/LINK.ZIP").c_str()), 0);
  EXPECT_EQ(t.RunClean().status, 0);
  EXPECT_TRUE(FileExists(t.out + "/SUB/X.ZIP"));
  EXPECT_TRUE(FileExists(t.out + "/SUB\\X.ZIP"));
  EXPECT_TRUE(FileExists(t.dir / "target.zip"));
  EXPECT_FALSE(FileExists(t.out + "/LINK.ZIP"));
}

TEST(CleanProgram, UnreadableTicIsReportedForEveryCheckAndKeepsNothing) {
  CleanTree t;
  t.Put("ZV000001.TIC", "File A.ZIP\r\n");
  t.Put("ZV000002.TIC", "File C.ZIP\r\n");
  t.Put("A.ZIP");
  t.Put("C.ZIP");
  std::string bad = t.out + "/ZV000002.TIC";
  ASSERT_EQ(chmod(bad.c_str(), 0), 0);
  RunResult r;
  if (geteuid() != 0) {
    r = t.RunClean();
  } else {
    // Permission bits do not stop root: run the program as nobody instead.
    std::string setpriv = FindOnPath("setpriv");
    if (setpriv.empty()) GTEST_SKIP() << "running as root without setpriv";
    chmod(t.dir.path.c_str(), 0777);
    chmod(t.out.c_str(), 0777);
    for (const char* name : {"zovek.cfg", "out/ZV000001.TIC", "out/A.ZIP", "out/C.ZIP"}) {
      chmod((t.dir / name).c_str(), 0666);
    }
    r = t.RunClean(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", BinPath("zovekclean")});
  }
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(t.Remaining(), (std::vector<std::string>{"A.ZIP", "ZV000001.TIC", "ZV000002.TIC"}));
  // Each check meets the unreadable TIC file once, right after its Checking line.
  const std::string unreadable = "[GETTICDATA] ERROR opening [r] '" + bad + "'";
  std::vector<std::string> console = Messages(StdoutLines(r.out));
  int checks = 0;
  for (size_t i = 0; i < console.size(); ++i) {
    if (console[i].rfind("Checking '", 0) != 0) continue;
    ++checks;
    ASSERT_LT(i + 1, console.size());
    EXPECT_EQ(console[i + 1], unreadable);
  }
  EXPECT_EQ(checks, 2);
  std::vector<std::string> log = t.LogMessages();
  EXPECT_EQ(std::count(log.begin(), log.end(), unreadable), 2);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "File '" + t.out + "/C.ZIP' is no longer needed");
}

// In the library: the names are read once, and a TIC file written after that
// still keeps its file from being deleted.
TEST(CleanCheck, TicWrittenDuringTheRunKeepsItsFile) {
  TempDir dir;
  WriteFile(dir / "ZV000001.TIC", "File A.ZIP\r\n");
  WriteFile(dir / "A.ZIP", "a");
  WriteFile(dir / "LATE.ZIP", "l");
  WriteFile(dir / "ORPHAN.ZIP", "o");
  CleanRun run;
  ASSERT_EQ(StartCleanRun(&run, dir.path.c_str()), 1);

  EXPECT_EQ(CheckOutboundFile(&run, "A.ZIP"), 1);
  EXPECT_EQ(CheckOutboundFile(&run, "ORPHAN.ZIP"), 0);
  EXPECT_FALSE(FileExists(dir / "ORPHAN.ZIP"));
  // Let the directory's time stamp move on, as it does between two writers.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  WriteFile(dir / "ZV000002.TIC", "File late.zip\r\n");
  EXPECT_EQ(CheckOutboundFile(&run, "LATE.ZIP"), 1);
  EXPECT_TRUE(FileExists(dir / "LATE.ZIP"));
  EXPECT_TRUE(FileExists(dir / "ZV000002.TIC"));
}

// A TIC file met while its writer had not reached the File line yet.
TEST(CleanCheck, TicReadWhileBeingWrittenKeepsItsFile) {
  TempDir dir;
  WriteFile(dir / "ZV000001.TIC", "File A.ZIP\r\n");
  WriteFile(dir / "ZV000002.TIC", "Area FILES\r\n");
  WriteFile(dir / "A.ZIP", "a");
  WriteFile(dir / "B.ZIP", "b");
  CleanRun run;
  ASSERT_EQ(StartCleanRun(&run, dir.path.c_str()), 1);
  EXPECT_EQ(CheckOutboundFile(&run, "A.ZIP"), 1);
  // Written on in place: the directory itself does not change.
  FILE* tic = fopen((dir / "ZV000002.TIC").c_str(), "ab");
  ASSERT_NE(tic, nullptr);
  fputs("File B.ZIP\r\n", tic);
  fclose(tic);
  EXPECT_EQ(CheckOutboundFile(&run, "B.ZIP"), 1);
  EXPECT_TRUE(FileExists(dir / "B.ZIP"));
}

// TIC files that cannot be listed say nothing about what is still needed.
TEST(CleanCheck, FilesStayWhenTheTicFilesCannotBeListed) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", "a");
  CleanRun run;
  CopyBounded(run.outbound, dir.path.c_str(), sizeof run.outbound);
  CopyBounded(run.ticPattern, (dir.path + "/gone/*.TIC").c_str(), sizeof run.ticPattern);
  EXPECT_EQ(CheckOutboundFile(&run, "A.ZIP"), 1);
  EXPECT_TRUE(FileExists(dir / "A.ZIP"));
}

}  // namespace
