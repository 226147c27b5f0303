// ZovekClean end to end: which files of the outbound directory go, which stay,
// and the lines it writes to zovek.log and to the console.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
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
#include <signal.h>

#include "clean/clean.h"
#include "model/journal.h"
#include "tests/support/bbs_tree.h"
#include "tests/support/fault_env.h"
#include "tests/support/testsupport.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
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

// A modification time old enough for the cleanup to delete a file.
constexpr int64_t kLongAgo = 0;

// Sets the modification time of the file at path two hours back: the
// cleanup never deletes a file changed within the last hour.
void AgeFile(const std::string& path) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 2 * 3600;
  times[1] = times[0];
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A run directory with zovek.cfg naming the outbound directory "out" in it.
struct CleanTree {
  TempDir dir;
  std::string out = dir / "out";

  CleanTree() {
    MakeDirs(out);
    WriteFile(dir / "zovek.cfg", "; Zovek configuration\r\nMAINADDRESS 2:240/1\r\nINFILES " + dir.path + "/in\r\nOUTFILES " + out +
                                     "\r\nMAIL " + dir.path + "/mail\r\n");
  }
  // A file of the outbound, older than an hour.
  void Put(const std::string& name, const std::string& bytes = "data") {
    WriteFile(out + "/" + name, bytes);
    AgeFile(out + "/" + name);
  }
  RunResult RunClean(const std::string& program = "zovekclean", const std::vector<std::string>& args = {}) {
    return Run({program, args, dir.path, {}, ""});
  }
  // The messages of zovek.log, the closing empty line included.
  std::vector<std::string> LogMessages() { return Messages(TextLines(ReadFile(dir / "zovek.log"))); }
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
  EXPECT_EQ(t.LogMessages(), (std::vector<std::string>{"ZovekClean " + std::string(kVersionText) + " started",
                                                       "Looking for orphaned files in " + t.out,
                                                       "File '" + t.out + "/ORPHAN.ZIP' is no longer needed",
                                                       "ZovekClean " + std::string(kVersionText) + " stopped", ""}));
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
  EXPECT_EQ(empty.LogMessages(), (std::vector<std::string>{"ZovekClean " + std::string(kVersionText) + " started",
                                                           "Looking for orphaned files in " + empty.out,
                                                           "Nothing to do!", "ZovekClean " + std::string(kVersionText) + " stopped", ""}));

  CleanTree ticsOnly;
  ticsOnly.Put("ZV000001.TIC", "File GONE.ZIP\r\n");
  ticsOnly.Put("OLD.tic", "junk");
  ticsOnly.RunClean();
  EXPECT_EQ(ticsOnly.Remaining(), (std::vector<std::string>{"OLD.tic", "ZV000001.TIC"}));
  EXPECT_EQ(ticsOnly.LogMessages(), (std::vector<std::string>{"ZovekClean " + std::string(kVersionText) + " started",
                                                              "Looking for orphaned files in " + ticsOnly.out,
                                                              "ZovekClean " + std::string(kVersionText) + " stopped", ""}));
}

// The lines of zovek.cfg that could not be read follow, with their numbers.
TEST(CleanProgram, WithoutAnOutboundPathNoFileIsTouched) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"no OUTFILES line", "MAINADDRESS 2:240/1\r\nINFILES in\r\n;OUTFILES out\r\n", {}},
      {"OUTFILES without a path", "MAINADDRESS 2:240/1\r\nINFILES in\r\nOUTFILES   \r\n",
       {"ERROR zovek.cfg:3: OUTFILES without its value"}},
      {"OUTFILES path too long", "OUTFILES /" + std::string(5000, 'o') + "\r\nMAINADDRESS 2:240/1\r\n",
       {"ERROR zovek.cfg:1: OUTFILES path longer than 4095 characters"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CleanTree t;
    WriteFile(t.dir / "zovek.cfg", c.config);
    t.Put("ORPHAN.ZIP");
    WriteFile(t.dir / "STRAY.ZIP", "x");  // in the current directory
    EXPECT_EQ(t.RunClean().status, 3);
    EXPECT_TRUE(FileExists(t.dir / "STRAY.ZIP"));
    EXPECT_TRUE(FileExists(t.out + "/ORPHAN.ZIP"));
    auto messages = t.LogMessages();
    std::vector<std::string> tail = {"ERROR no usable OUTFILES path in configuration, nothing cleaned"};
    tail.insert(tail.end(), c.problems.begin(), c.problems.end());
    tail.push_back("ZovekClean " + std::string(kVersionText) + " stopped");
    tail.push_back("");
    ASSERT_GE(messages.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(messages.end() - static_cast<long>(tail.size()), messages.end()), tail);
  }
}

TEST(CleanProgram, MissingConfigurationStopsBeforeTheLogAndNothingIsCleaned) {
  CleanTree t;
  std::remove((t.dir / "zovek.cfg").c_str());
  t.Put("ORPHAN.ZIP");
  RunResult r = t.RunClean();
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("ERROR opening [r] 'zovek.cfg': No such file or directory (looked for in '" + t.dir.path +
                       "'; give the directory that holds it with -C DIR)\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(FileExists(t.out + "/ORPHAN.ZIP"));
  EXPECT_FALSE(FileExists(t.dir / "zovek.log"));
}

TEST(CleanProgram, UnopenableLogEndsTheRunBeforeAnythingIsTouched) {
  CleanTree t;
  MakeDirs(t.dir / "zovek.log");
  t.Put("ORPHAN.ZIP");
  RunResult r = t.RunClean();
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("ERROR opening [w] 'Zovek.log': Is a directory\n"), std::string::npos);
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
  AgeFile(t.dir / "target.zip");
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
  const std::string unreadable = "[GETTICDATA] ERROR opening [r] '" + bad + "': Permission denied";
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
  Log log;
  CleanRun run;
  ASSERT_EQ(StartCleanRun(&run, dir.path.c_str(), &log), 1);

  EXPECT_EQ(CheckOutboundFile(&run, "A.ZIP", kLongAgo), 1);
  EXPECT_EQ(CheckOutboundFile(&run, "ORPHAN.ZIP", kLongAgo), 0);
  EXPECT_FALSE(FileExists(dir / "ORPHAN.ZIP"));
  // Let the directory's time stamp move on, as it does between two writers.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  WriteFile(dir / "ZV000002.TIC", "File late.zip\r\n");
  EXPECT_EQ(CheckOutboundFile(&run, "LATE.ZIP", kLongAgo), 1);
  EXPECT_TRUE(FileExists(dir / "LATE.ZIP"));
  EXPECT_TRUE(FileExists(dir / "ZV000002.TIC"));
}

// A TIC file met while its writer had not reached the File line yet is not
// read again for every file (a TIC file that never gets one would make the
// cleanup quadratic): the file it is about to name was written just before,
// and a file changed within the hour is kept.
TEST(CleanCheck, TicReadWhileBeingWrittenKeepsItsFile) {
  TempDir dir;
  WriteFile(dir / "ZV000001.TIC", "File A.ZIP\r\n");
  WriteFile(dir / "ZV000002.TIC", "Area FILES\r\n");
  WriteFile(dir / "A.ZIP", "a");
  WriteFile(dir / "B.ZIP", "b");
  Log log;
  CleanRun run;
  ASSERT_EQ(StartCleanRun(&run, dir.path.c_str(), &log), 1);
  EXPECT_EQ(CheckOutboundFile(&run, "A.ZIP", kLongAgo), 1);
  // Written on in place: the directory itself does not change.
  FILE* tic = fopen((dir / "ZV000002.TIC").c_str(), "ab");
  ASSERT_NE(tic, nullptr);
  fputs("File B.ZIP\r\n", tic);
  fclose(tic);
  EXPECT_EQ(CheckOutboundFile(&run, "B.ZIP", time(nullptr) - 5), 1);
  EXPECT_TRUE(FileExists(dir / "B.ZIP"));
}

// A forward of fileName to 2:240/6 waiting in the journal of the current
// directory, in a journal file of its own (as each program's first entry
// makes one), with `lines` TIC lines.
void JournalOneForward(const std::string& fileName, int lines = 1) {
  Journal journal;
  JournalEntry entry;
  entry.created = time(nullptr);
  entry.area = "FILES";
  entry.filePath = "/srv/files/" + fileName;
  entry.fileName = fileName;
  for (int i = 0; i < lines; ++i) entry.lines.push_back("Desc line " + std::to_string(i) + " of the file");
  JournalNode node;
  ParseAddress("2:240/6", &node.address);
  entry.nodes.push_back(node);
  ASSERT_EQ(JournalWrite(&journal, &entry), 1);
  JournalClose(&journal);
}

// The journal is read once, and again when a journal file was added: a
// hatch that wrote one while the cleanup ran still keeps its file. One that
// cannot be read keeps every file.
TEST(CleanCheck, ForwardsWaitingInTheJournalKeepTheirFiles) {
  TempDir dir;
  InDirectory in(dir.path);
  Log log;
  ASSERT_EQ(LogOpen(&log, (dir / "zovek.log").c_str()), 1);
  JournalOneForward("owed.zip");
  for (const char* name : {"OWED.ZIP", "ORPHAN.ZIP", "LATE.ZIP", "UNKNOWN.ZIP"}) WriteFile(dir / name, "x");
  CleanRun run;
  ASSERT_EQ(StartCleanRun(&run, dir.path.c_str(), &log), 1);
  EXPECT_EQ(CheckOutboundFile(&run, "OWED.ZIP", kLongAgo), 1);
  EXPECT_EQ(CheckOutboundFile(&run, "ORPHAN.ZIP", kLongAgo), 0);
  // Let the directory's time stamp move on, as it does between two writers.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  JournalOneForward("LATE.ZIP");
  EXPECT_EQ(CheckOutboundFile(&run, "LATE.ZIP", kLongAgo), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  WriteFile(dir / "zovek.jnl/damaged.fwd", "not a journal\r\n");
  EXPECT_EQ(CheckOutboundFile(&run, "UNKNOWN.ZIP", kLongAgo), 1);
  LogClose(&log);
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"LATE.ZIP", "OWED.ZIP", "UNKNOWN.ZIP", "zovek.jnl",
                                                         "zovek.log"}));
  std::vector<std::string> lines = Messages(TextLines(ReadFile(dir / "zovek.log")));
  for (const char* name : {"OWED.ZIP", "LATE.ZIP"}) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "File '" + dir / name + "' kept: a forward of it waits in the journal"),
              1)
        << name;
  }
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "File '" + dir / "UNKNOWN.ZIP" + "' kept: the journal cannot be read whole"),
            1);
}

// The age rule on its own: whatever no TIC file names is kept while it is
// younger than an hour, and goes once it is older.
TEST(CleanCheck, AFileChangedWithinTheHourIsNeverDeleted) {
  TempDir dir;
  WriteFile(dir / "JUNK.TIC", "x\r\n");  // a TIC file without a File line
  Log log;
  CleanRun run;
  ASSERT_EQ(StartCleanRun(&run, dir.path.c_str(), &log), 1);
  const int64_t now = time(nullptr);
  struct Row {
    const char* name;
    int64_t age;
    bool kept;
  };
  const std::vector<Row> rows = {
      {"NEW.ZIP", 0, true}, {"MINUTES.ZIP", 50 * 60, true}, {"HOUR.ZIP", 3600 + 60, false}, {"OLD.ZIP", 86400, false}};
  for (const Row& row : rows) {
    WriteFile(dir / row.name, "x");
    EXPECT_EQ(CheckOutboundFile(&run, row.name, now - row.age), row.kept ? 1 : 0) << row.name;
    EXPECT_EQ(FileExists(dir / row.name), row.kept) << row.name;
  }
}

// TIC files that cannot be listed say nothing about what is still needed.
TEST(CleanCheck, FilesStayWhenTheTicFilesCannotBeListed) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", "a");
  CleanRun run;
  CopyBounded(run.outbound, dir.path.c_str(), sizeof run.outbound);
  CopyBounded(run.ticPattern, (dir.path + "/gone/*.TIC").c_str(), sizeof run.ticPattern);
  EXPECT_EQ(CheckOutboundFile(&run, "A.ZIP", kLongAgo), 1);
  EXPECT_TRUE(FileExists(dir / "A.ZIP"));
}

}  // namespace

namespace {

TEST(CleanProgram, DryRunListsWhatWouldGoAndDeletesNothing) {
  for (const char* option : {"-n", "--dry-run"}) {
    SCOPED_TRACE(option);
    CleanTree t;
    t.Put("ZV000001.TIC", "File KEEP.ZIP\r\n");
    t.Put("KEEP.ZIP");
    t.Put("ORPHAN.ZIP");
    RunResult r = t.RunClean("zovekclean", {option});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(t.Remaining(), (std::vector<std::string>{"KEEP.ZIP", "ORPHAN.ZIP", "ZV000001.TIC"}));
    std::vector<std::string> messages = t.LogMessages();
    EXPECT_EQ(CountOf(messages, "File '" + t.out + "/ORPHAN.ZIP' is no longer needed, would be deleted (dry run)"), 1);
    EXPECT_EQ(CountOf(messages, "Looking for orphaned files in " + t.out + " (dry run)"), 1);
    EXPECT_EQ(r.out.find("KEEP.ZIP' is no longer needed"), std::string::npos);
  }
}

// A wrong command line is refused before anything is read or deleted, and
// --help only shows the usage.
TEST(CleanProgram, WrongArgumentsDeleteNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : {Case{{"--help"}, 0}, Case{{"-h"}, 0}, Case{{"--version"}, 0}, Case{{"-x"}, 2},
                        Case{{"--force"}, 2}, Case{{"out"}, 2}, Case{{"-C"}, 2}}) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CleanTree t;
    t.Put("ORPHAN.ZIP");
    RunSpec spec{"zovekclean", c.args, t.dir.path, {}, ""};
    spec.stderrApart = true;
    RunResult r = ::Run(spec);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(t.Remaining(), std::vector<std::string>{"ORPHAN.ZIP"});
    EXPECT_FALSE(FileExists(t.dir / "zovek.log"));
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find("\nUsage: zovekclean [-n] [-q] [-C DIR]\n"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// OUTFILES set to a directory of the mailer or of the netmail: refused with
// an ERROR line, nothing deleted, not even a file no TIC file names.
TEST(CleanProgram, OutboundOfAnotherProgramIsRefused) {
  struct Case {
    const char* name;
    std::string settings;  // lines after OUTFILES (@OUT@ for its directory)
    const char* file;      // put into the outbound besides the orphan
    std::string error;
  };
  const Case cases[] = {
      {"INFILES", "INFILES @OUT@/\r\n", nullptr, "is the INFILES directory as well"},
      {"MAIL", "MAIL @OUT@\r\n", nullptr, "is the MAIL directory as well"},
      {"BSO", "BSO @OUT@\r\n", nullptr, "is the BSO directory as well"},
      {"BSO zone", "BSO @OUT@/../bso\r\n", nullptr, "is the BSO zone outbound directory as well"},
      {"flow file", "", "00f00006.FLO", "holds the mailer file '00f00006.FLO'"},
      {"held netmail", "", "00f00006.hut", "holds the mailer file '00f00006.hut'"},
      {"busy flag", "", "00f00006.bsy", "holds the mailer file '00f00006.bsy'"},
      {"call flag", "", "00f00006.csy", "holds the mailer file '00f00006.csy'"},
      {"packet", "", "5f3a2b1c.pkt", "holds the mailer file '5f3a2b1c.pkt'"},
      {"bundle", "", "0000fff0.MO0", "holds the mailer file '0000fff0.MO0'"},
      {"bundle with a letter", "", "0000fff0.sua", "holds the mailer file '0000fff0.sua'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CleanTree t;
    std::string out = std::string(c.name) == "BSO zone" ? t.dir / "bso.003" : t.out;
    MakeDirs(out);
    std::string settings = c.settings;
    for (size_t at; (at = settings.find("@OUT@")) != std::string::npos;) settings.replace(at, 5, out);
    WriteFile(t.dir / "zovek.cfg", "MAINADDRESS 2:240/1\r\nOUTFILES " + out + "\r\n" + settings);
    WriteFile(out + "/ORPHAN.ZIP", "x");
    if (c.file) WriteFile(out + "/" + c.file, "x");
    RunResult r = t.RunClean();
    EXPECT_EQ(r.status, 3) << r.out;
    std::vector<std::string> expected = {"ORPHAN.ZIP"};
    if (c.file) expected.insert(expected.begin(), c.file);
    EXPECT_EQ(ListDir(out), expected);
    EXPECT_EQ(CountOf(t.LogMessages(), "ERROR OUTFILES '" + out + "' " + c.error + ", nothing cleaned"), 1)
        << ReadFile(t.dir / "zovek.log");
  }
}

TEST(CleanProgram, MailerFileNames) {
  for (const char* name : {"00f00006.flo", "00F00006.CLO", "x.dlo", "x.hlo", "x.ilo", "x.out", "x.cut", "x.hut",
                           "x.bsy", "X.CSY", "x.pkt", "x.mo0", "x.tu9", "x.we1", "x.th5", "x.fr2", "x.sa7",
                           "x.suz"}) {
    EXPECT_TRUE(IsMailerFileName(name)) << name;
  }
  for (const char* name : {"FLO", "x.flow", "x.lo", "x.zip", "x.mx0", "x.mo", "x.tic", "x.bs", "x.su-", "README"}) {
    EXPECT_FALSE(IsMailerFileName(name)) << name;
  }
}

// A mailer file that appears after the check of the directory is still
// never deleted, though no TIC file names it.
TEST(CleanFiles, MailerFileIsKeptThoughNoTicNamesIt) {
  TempDir dir;
  WriteFile(dir / "00f00006.flo", "^/srv/out/A.ZIP\r\n");
  WriteFile(dir / "ORPHAN.ZIP", "x");
  Log log;
  CleanRun run;
  ASSERT_EQ(StartCleanRun(&run, dir.path.c_str(), &log), 1);
  EXPECT_EQ(CheckOutboundFile(&run, "00f00006.flo", kLongAgo), 1);
  EXPECT_EQ(CheckOutboundFile(&run, "ORPHAN.ZIP", kLongAgo), 0);
  EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"00f00006.flo"});
}

}  // namespace

namespace {

// The cleanup never works while a zovek run holds zovek.bsy: it waits for the
// run to end, a bounded time, and then stops without touching anything.
TEST(CleanProgram, WaitsForARunningZovekAndStopsWhenItDoesNotEnd) {
  CleanTree t;
  t.Put("ORPHAN.ZIP");
  WriteFile(t.dir / "zovek.bsy", "1\r\n");
  int fd = open((t.dir / "zovek.bsy").c_str(), O_RDONLY | O_CLOEXEC);  // not inherited by the cleanup
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);  // what a living run holds
  RunResult r = ::Run({"zovekclean", {}, t.dir.path, {{"ZOVEKCLEAN_WAIT", "1"}}, ""});
  EXPECT_EQ(r.status, 3) << r.out;
  auto log = t.LogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(), "Zovek in use by another task, waiting up to 1 seconds"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "ERROR Zovek still in use by another task after 1 seconds, nothing cleaned"),
            log.end());
  EXPECT_TRUE(FileExists(t.out + "/ORPHAN.ZIP"));
  EXPECT_EQ(ReadFile(t.dir / "zovek.bsy"), "1\r\n");

  // The run ends while the cleanup waits (killed: its semaphore stays,
  // without a lock): then the cleanup takes it over, works, and gives it back.
  // The lock goes once the cleanup has said that it waits, however slowly it starts.
  const std::string waiting = "Zovek in use by another task, waiting up to 60 seconds";
  bool seenWaiting = false;
  std::thread ends([&] {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(50);
         !seenWaiting && std::chrono::steady_clock::now() < until;) {
      std::vector<std::string> lines = t.LogMessages();
      seenWaiting = std::find(lines.begin(), lines.end(), waiting) != lines.end();
      if (!seenWaiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(fd);
  });
  r = ::Run({"zovekclean", {}, t.dir.path, {{"ZOVEKCLEAN_WAIT", "60"}}, ""});
  ends.join();
  EXPECT_TRUE(seenWaiting) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
  log = t.LogMessages();
  auto waited = std::find(log.begin(), log.end(), waiting);
  EXPECT_NE(std::find(waited, log.end(), "Crash recovery - Zovek flagged inuse by this task"), log.end());
  EXPECT_FALSE(FileExists(t.out + "/ORPHAN.ZIP"));
  EXPECT_FALSE(FileExists(t.dir / "zovek.bsy"));
}

// A systemd stop (SIGTERM) while the cleanup waits for a run ends it at once,
// by that signal, with a log line: nothing deleted, the run's semaphore kept.
TEST(CleanProgram, StopSignalEndsTheWaitCleanly) {
  CleanTree t;
  t.Put("ORPHAN.ZIP");
  WriteFile(t.dir / "zovek.bsy", "1\r\n");
  int fd = open((t.dir / "zovek.bsy").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  RunSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", "\"$0\" & pid=$!; sleep 1; kill -TERM $pid; wait $pid", BinPath("zovekclean")};
  spec.cwd = t.dir.path;
  spec.env = {{"ZOVEKCLEAN_WAIT", "60"}};
  RunResult r = ::Run(spec);
  close(fd);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.out;
  auto log = t.LogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(), "Stopped by SIGTERM"), log.end()) << r.out;
  EXPECT_NE(std::find(log.begin(), log.end(), "ZovekClean " + std::string(kVersionText) + " stopped"), log.end()) << r.out;
  EXPECT_TRUE(FileExists(t.out + "/ORPHAN.ZIP"));
  EXPECT_EQ(ReadFile(t.dir / "zovek.bsy"), "1\r\n");
}

}  // namespace

namespace {

// The cleanup reads each TIC file a bounded number of times, also the one
// that names no file (which used to be read again for every file checked):
// the fault hook fails the read that comes after two reads per TIC file, and
// no read may fail.
TEST(CleanCost, EveryTicFileIsReadOnceAlsoOneWithoutAFileLine) {
  TempDir dir;
  constexpr int kFiles = 300;
  WriteFile(dir / "JUNK.TIC", "x\r\n");
  for (int i = 0; i < kFiles; ++i) {
    std::string file = "F" + std::to_string(i) + ".ZIP";
    WriteFile(dir / file, "file");
    AgeFile(dir / file);
    WriteFile(dir / ("ZV" + std::to_string(i) + ".TIC"), "File F" + std::to_string(2 * i) + ".ZIP\r\n");
  }
  Log log;
  ASSERT_EQ(LogOpen(&log, (dir / "zovek.log").c_str()), 1);
  long orphans = 0;
  {
    ScopedFault reads("ZOVEK_FAIL_CALL", "read:" + std::to_string(2 * (kFiles + 1) + 20));
    orphans = CleanOutbound(&log, dir.path.c_str());
  }
  LogClose(&log);
  EXPECT_EQ(orphans, kFiles / 2);
  std::string text = ReadFile(dir / "zovek.log");
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text.substr(0, 2000);
  EXPECT_TRUE(FileExists(dir / "F0.ZIP"));
  EXPECT_FALSE(FileExists(dir / "F1.ZIP"));
}

// A waiting forward of a large TIC file is read once per cleanup, not again
// for every file about to be deleted: the fault hook fails the twentieth
// read, and none may fail.
TEST(CleanCost, TheJournalIsReadOncePerCleanup) {
  TempDir dir;
  InDirectory in(dir.path);
  constexpr int kOrphans = 300;
  JournalOneForward("OWED.ZIP", 5000);
  WriteFile(dir / "OWED.ZIP", "owed");
  AgeFile(dir / "OWED.ZIP");
  for (int i = 0; i < kOrphans; ++i) {
    std::string file = dir / ("F" + std::to_string(i) + ".ZIP");
    WriteFile(file, "file");
    AgeFile(file);
  }
  Log log;
  ASSERT_EQ(LogOpen(&log, (dir / "zovek.log").c_str()), 1);
  long orphans = 0;
  {
    ScopedFault reads("ZOVEK_FAIL_CALL", "read:20");
    orphans = CleanOutbound(&log, dir.path.c_str());
  }
  LogClose(&log);
  EXPECT_EQ(orphans, kOrphans);
  std::string text = ReadFile(dir / "zovek.log");
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text.substr(0, 2000);
  EXPECT_TRUE(FileExists(dir / "OWED.ZIP"));
  EXPECT_FALSE(FileExists(dir / "F0.ZIP"));
}

}  // namespace
