// The log writer: the level rule, the echo of every message, the 253 cut,
// flushing after each line and appending to an existing log.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"
#include "toolbox/log.h"

namespace {

struct Echoed {
  std::string line, message;
};
std::vector<Echoed> echoed;
int Echo(const char* line, const char* message) {
  echoed.push_back({line, message});
  return 0;
}

const std::regex kLine(R"(\d\d [A-Z][a-z]{2} \d\d  \d\d:\d\d:\d\d  (.*))");

// The messages of the log's lines, checking the form of each.
std::vector<std::string> Messages(const std::string& path) {
  std::vector<std::string> out;
  for (const auto& line : TextLines(ReadFile(path))) {
    std::smatch m;
    if (std::regex_match(line, m, kLine)) {
      out.push_back(m[1]);
    } else {
      out.push_back("<bad line> " + line);
    }
  }
  return out;
}

}  // namespace

// A new log's level is the one every program but zovekhatch starts with.
TEST(Log, DefaultLevelWritesOneAndTwo) {
  Log log;
  TempDir dir;
  ASSERT_EQ(LogOpen(&log, (dir / "zovek.log").c_str()), 1);
  WriteLog(&log, 1, "main %d", 1);
  WriteLog(&log, 2, "detail");
  WriteLog(&log, 3, "trace");
  EXPECT_EQ(Messages(dir / "zovek.log"), (std::vector<std::string>{"main 1", "detail"}));
  EXPECT_EQ(LogClose(&log), 1);
}

TEST(Log, LevelRuleAndEchoOfEveryMessage) {
  Log log;
  TempDir dir;
  echoed.clear();
  log.echo = Echo;
  for (int level : {1, 3}) {
    ASSERT_EQ(LogOpen(&log, (dir / "zovek.log").c_str()), 1);
    log.level = level;
    WriteLog(&log, 1, "one at %d", level);
    WriteLog(&log, 2, "two at %d", level);
    WriteLog(&log, 3, "three at %d", level);
    EXPECT_EQ(LogClose(&log), 1);
  }
  // The second opening appended: nothing of the first run is lost.
  EXPECT_EQ(Messages(dir / "zovek.log"),
            (std::vector<std::string>{"one at 1", "one at 3", "two at 3", "three at 3"}));
  ASSERT_EQ(echoed.size(), 6u);
  EXPECT_EQ(echoed[1].message, "two at 1");  // echoed although not written
  std::smatch m;
  ASSERT_TRUE(std::regex_match(echoed[1].line, m, kLine)) << echoed[1].line;
  EXPECT_EQ(m[1], "two at 1");
}

TEST(Log, EveryLineIsFlushedAndBlankLinesWritten) {
  Log log;
  TempDir dir;
  ASSERT_EQ(LogOpen(&log, (dir / "zovek.log").c_str()), 1);
  WriteLog(&log, 1, "first");
  // Still open: the line must already be in the file.
  EXPECT_EQ(Messages(dir / "zovek.log"), (std::vector<std::string>{"first"}));
  LogBlankLine(&log);
  std::string text = ReadFile(dir / "zovek.log");
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 3), "t\n\n");
  EXPECT_EQ(LogClose(&log), 1);
  EXPECT_EQ(LogClose(&log), 0);  // no longer open
  WriteLog(&log, 1, "after close");
  EXPECT_EQ(ReadFile(dir / "zovek.log"), text);
}

// The log is the sysop's Linux file: LF line ends, appended to a log that an
// older version wrote with CR LF, whose lines still read whole.
TEST(Log, LinesEndInLfAfterAnOlderLogOfCrLfLines) {
  Log log;
  TempDir dir;
  std::string old = "01 Jan 27  10:00:00  older line\r\n\r\n";
  WriteFile(dir / "zovek.log", old);
  ASSERT_EQ(LogOpen(&log, (dir / "zovek.log").c_str()), 1);
  WriteLog(&log, 1, "new line");
  LogBlankLine(&log);
  EXPECT_EQ(LogClose(&log), 1);
  std::string text = ReadFile(dir / "zovek.log");
  ASSERT_EQ(text.rfind(old, 0), 0u);
  EXPECT_EQ(text.find('\r', old.size()), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 12), "  new line\n\n");
  EXPECT_EQ(Messages(dir / "zovek.log"),
            (std::vector<std::string>{"older line", "<bad line> ", "new line", "<bad line> "}));
}

TEST(Log, MessageAndLineAreCutTo253) {
  Log log;
  TempDir dir;
  echoed.clear();
  log.echo = Echo;
  ASSERT_EQ(LogOpen(&log, (dir / "zovek.log").c_str()), 1);
  std::string longText(300, 'm');
  WriteLog(&log, 1, "%s", longText.c_str());
  WriteLog(&log, 1, "%s", std::string(240, 'k').c_str());
  EXPECT_EQ(LogClose(&log), 1);
  ASSERT_EQ(echoed.size(), 2u);
  EXPECT_EQ(echoed[0].message, std::string(253, 'm'));
  EXPECT_EQ(echoed[0].line.size(), 253u);
  EXPECT_EQ(echoed[1].message, std::string(240, 'k'));
  EXPECT_EQ(echoed[1].line.size(), 253u);  // 19 + 2 + 240 cut to 253
  auto lines = TextLines(ReadFile(dir / "zovek.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], echoed[0].line);
  EXPECT_EQ(lines[1], echoed[1].line);
}

TEST(Log, ControlBytesFromOutsideCannotForgeALine) {
  Log log;
  TempDir dir;
  ASSERT_EQ(LogOpen(&log, (dir / "zovek.log").c_str()), 1);
  WriteLog(&log, 1, "Processing '%s'", "X.TIC'\r\n01 Jan 99  00:00:00  >>> forged\x1b[2J\tend");
  EXPECT_EQ(LogClose(&log), 1);
  EXPECT_EQ(Messages(dir / "zovek.log"),
            (std::vector<std::string>{"Processing 'X.TIC'??01 Jan 99  00:00:00  >>> forged?[2J\tend'"}));
}

TEST(Log, OpenFailsInAMissingDirectory) {
  Log log;
  TempDir dir;
  EXPECT_EQ(LogOpen(&log, (dir / "missing/zovek.log").c_str()), 0);
  WriteLog(&log, 1, "nowhere");  // harmless without a log
  EXPECT_EQ(LogClose(&log), 0);
}

// With standard output a file (as under cron) and standard error another,
// the error messages reach standard error too, marked with the program.
int PrintLine(const char*, const char* message) {
  std::printf("%s\n", message);
  return 1;
}

TEST(Log, ErrorMessagesAlsoGoToStandardError) {
  Log log;
  TempDir dir;
  std::fflush(stdout);
  std::fflush(stderr);
  int savedOut = dup(1), savedErr = dup(2);
  int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, 1);
  dup2(err, 2);
  for (const char* message : {"ERROR: Forward failed - cannot open [w] 'x': Permission denied",
                              "Internal ERROR #5", "AMGR: ERROR reading message body", "ERROR moving file!",
                              "File: ERRORS.ZIP (12 bytes) in area X", "Processing 'IN/ERROR.TIC'",
                              "Desc: TERRORS of the deep", "Done"}) {
    WriteLog(&log, 3, "%s", message);
  }
  std::fflush(stdout);
  // Both the same file: each line once.
  dup2(out, 2);
  WriteLog(&log, 3, "ERROR: not echoed");
  log.echo = PrintLine;
  WriteLog(&log, 3, "ERROR: echoed");
  std::fflush(stdout);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(out), close(err), close(savedOut), close(savedErr);
  std::string name = program_invocation_short_name;
  EXPECT_EQ(ReadFile(dir / "err"), name + ": ERROR: Forward failed - cannot open [w] 'x': Permission denied\n" +
                                       name + ": Internal ERROR #5\n" + name +
                                       ": AMGR: ERROR reading message body\n" + name + ": ERROR moving file!\n");
  // Not echoed, every error line is written to standard output as well.
  EXPECT_EQ(ReadFile(dir / "out"), std::string("ERROR: Forward failed - cannot open [w] 'x': Permission denied\n") +
                                       "Internal ERROR #5\nAMGR: ERROR reading message body\nERROR moving file!\n" +
                                       "ERROR: not echoed\nERROR: echoed\n");
}

namespace {

// Returns from inside its hold, as a TIC file's step does when it fails.
void HeldStepThatFails(Log* log, std::string* text) {
  LogHold hold(log, text);
  WriteLog(log, 1, "step failed");
  if (!text->empty()) return;
  WriteLog(log, 1, "never reached");
}

}  // namespace

// A hold keeps the lines of its TIC file until they are written with one
// call; an inner hold gives back the outer one, and a step that returns
// early leaves no hold behind, so that the next lines reach the file at once.
TEST(Log, AHoldEndsWithItsScopeAndGivesBackTheOuterHold) {
  Log log;
  TempDir dir;
  ASSERT_EQ(LogOpen(&log, (dir / "zovek.log").c_str()), 1);
  std::string outer, inner;
  {
    LogHold hold(&log, &outer);
    WriteLog(&log, 1, "outer first");
    {
      LogHold nested(&log, &inner);
      WriteLog(&log, 1, "inner");
      WriteLog(&log, 3, "above the level");
    }
    WriteLog(&log, 1, "outer second");
    EXPECT_EQ(Messages(dir / "zovek.log"), std::vector<std::string>{});
  }
  std::string failed;
  HeldStepThatFails(&log, &failed);
  WriteLog(&log, 1, "unheld");
  EXPECT_EQ(Messages(dir / "zovek.log"), std::vector<std::string>{"unheld"});
  LogWriteText(&log, outer);
  LogWriteText(&log, inner);
  LogWriteText(&log, failed);
  EXPECT_EQ(LogClose(&log), 1);
  EXPECT_EQ(Messages(dir / "zovek.log"), (std::vector<std::string>{"unheld", "outer first", "outer second",
                                                                    "inner", "step failed"}));
}
