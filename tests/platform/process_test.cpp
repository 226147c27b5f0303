// Child programs started without a shell, and the running program's own path.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/testsupport.h"

namespace {

// Real programs, mostly true and sh, are run through RunProgram and RunProgramWithin, and the
// number that comes back is checked. It is the exit status, 128 plus the signal number when a
// signal ended the program, or -1 when it could not be started, with the cause in LastErrorText.
// What a child did is read back from files it wrote into a TempDir. Argument arrays end with
// nullptr, as for exec.
TEST(RunProgram, ReturnsTheExitStatus) {
  const char* ok[] = {"true", nullptr};
  const char* fails[] = {"sh", "-c", "exit 7", nullptr};
  const char* missing[] = {"zovek-no-such-program", nullptr};
  EXPECT_EQ(RunProgram(ok, nullptr), 0);
  EXPECT_EQ(RunProgram(fails, nullptr), 7);
  EXPECT_EQ(RunProgram(missing, nullptr), -1);
  EXPECT_STREQ(LastErrorText(), "No such file or directory");
}

TEST(RunProgram, ChildWorksInItsOwnDirectory) {
  TempDir tmp;
  MakeDirs(tmp / "Home");
  char before[kPathMax], after[kPathMax];
  ASSERT_EQ(GetCurrentDir(before, sizeof before), 1);
  // The directory as a DOS path in other case, as a configuration names it.
  std::string dosHome = tmp.path + "\\HOME";
  const char* pwd[] = {"sh", "-c", "pwd > where", nullptr};
  EXPECT_EQ(RunProgram(pwd, dosHome.c_str()), 0);
  ASSERT_EQ(GetCurrentDir(after, sizeof after), 1);
  EXPECT_STREQ(after, before);
  EXPECT_EQ(ReadFile(tmp / "Home/where"), std::filesystem::canonical(tmp / "Home").string() + "\n");
  // The relative name in the script must land in the child's directory, not in the caller's.
  EXPECT_FALSE(FileExists(std::string(before) + "/where"));

  const char* ok[] = {"true", nullptr};
  EXPECT_EQ(RunProgram(ok, (tmp / "missing").c_str()), -1);
  EXPECT_STREQ(LastErrorText(), "No such file or directory");
  WriteFile(tmp / "file", "");
  EXPECT_EQ(RunProgram(ok, (tmp / "file").c_str()), -1);
  EXPECT_STREQ(LastErrorText(), "Not a directory");
}

TEST(RunProgram, PassesArgumentsWithoutAShell) {
  TempDir tmp;
  std::string out = tmp / "args";
  std::string script = "printf '%s|' \"$@\" > " + out;
  // The second "sh" becomes $0, so "$@" starts at "a b". printf repeats its format for each
  // argument, which gives three bars for three arguments.
  const char* argv[] = {"sh", "-c", script.c_str(), "sh", "a b", "$HOME;x", "*", nullptr};
  EXPECT_EQ(RunProgram(argv, nullptr), 0);
  EXPECT_EQ(ReadFile(out), "a b|$HOME;x|*|");
}

TEST(RunProgram, ChildCanBeStoppedWhileTheRunIgnoresSignals) {
  // The test program gets its own dispositions back afterwards.
  struct sigaction saved{};
  sigaction(SIGTERM, nullptr, &saved);
  IgnoreTerminateSignals();
  // An ignored signal stays ignored across exec. If the child inherited that, the kill would do
  // nothing and the status would be 0 instead of 143.
  const char* argv[] = {"sh", "-c", "kill -TERM $$; exit 0", nullptr};
  int status = RunProgram(argv, nullptr);
  sigaction(SIGTERM, &saved, nullptr);
  signal(SIGABRT, SIG_DFL);
  EXPECT_EQ(status, 128 + SIGTERM);
}

TEST(RunProgramWithin, ReturnsTheExitStatusOfAProgramThatEndsInTime) {
  const struct {
    std::vector<const char*> argv;
    int status;
  } rows[] = {{{"true", nullptr}, 0},
              {{"sh", "-c", "exit 7", nullptr}, 7},
              {{"sh", "-c", "kill -TERM $$", nullptr}, 128 + SIGTERM},
              {{"zovek-no-such-program", nullptr}, -1}};
  for (const auto& row : rows) {
    // Starts at -1, so the 0 expected below must have been stored by the call.
    int killed = -1;
    EXPECT_EQ(RunProgramWithin(row.argv.data(), nullptr, 60, &killed), row.status) << row.argv[0];
    EXPECT_EQ(killed, 0) << row.argv[0];
  }
}

// A program still running at its limit is killed with the children it
// started, which would otherwise hold on to the file it works on.
TEST(RunProgramWithin, KillsAHangingProgramWithItsChildren) {
  TempDir tmp;
  // $! is the process id of the background sleep, and wait keeps the shell running past the limit
  // of one second.
  std::string script = "sleep 60 & echo $! > '" + (tmp / "child") + "'; wait";
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  int killed = 0;
  EXPECT_EQ(RunProgramWithin(argv, nullptr, 1, &killed), 128 + SIGKILL);
  EXPECT_EQ(killed, 1);
  std::string child = ReadFile(tmp / "child");
  ASSERT_FALSE(child.empty());
  pid_t pid = static_cast<pid_t>(std::stol(child));
  // Killed, but it may not have been reaped by init yet.
  std::string state;
  for (int i = 0; i < 200; ++i) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The state follows the program name in parentheses, which may itself hold a ')', hence the
    // search from the end: "12 (sleep) Z 1" gives "Z".
    state = stat.empty() ? "gone" : stat.substr(stat.rfind(')') + 2, 1);
    if (state == "gone" || state == "Z") break;
    usleep(10000);
  }
  EXPECT_TRUE(state == "gone" || state == "Z") << state;
}

// Whatever the program started, however it detached, ends within the time
// limit: a daemon in a session of its own, one whose parent has gone (a
// double fork), also when the program itself ended long before. What ends
// in time is waited for and kills nothing.
TEST(RunProgramWithin, EndsEveryProcessTheProgramStartedHoweverItDetached) {
  const struct {
    const char* name;
    const char* script;  // writes the pid of the process it leaves to $1
    int status;
    int killed;
  } rows[] = {
      {"setsid daemon of a hanging program", "setsid sleep 60 & echo $! > \"$1\"; sleep 60", 128 + SIGKILL, 1},
      {"setsid daemon of a program that ended", "setsid sleep 60 & echo $! > \"$1\"; exit 3", 3, 1},
      {"double fork", "sh -c 'setsid sleep 60 & echo $! > \"$1\"' sh \"$1\"; exit 0", 0, 1},
      {"background child that ends in time", "sleep 0.2 & echo $! > \"$1\"", 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir tmp;
    std::string pidFile = tmp / "left";
    const char* argv[] = {"sh", "-c", row.script, "sh", pidFile.c_str(), nullptr};
    int killed = -1;
    EXPECT_EQ(RunProgramWithin(argv, nullptr, 1, &killed), row.status);
    EXPECT_EQ(killed, row.killed);
    std::string left = ReadFile(pidFile);
    ASSERT_FALSE(left.empty());
    // Reaped by us: nothing of it is left, not even a zombie.
    EXPECT_FALSE(FileExists("/proc/" + std::to_string(std::stol(left)))) << left;
  }
}

TEST(SelfExecutablePath, NamesThisProgram) {
  char path[kPathMax];
  ASSERT_EQ(SelfExecutablePath(path, sizeof path), 1);
  EXPECT_NE(std::string(path).find("platform_tests"), std::string::npos);
  // Four bytes cannot hold the path, and the call must fail rather than cut it short.
  char tiny[4];
  EXPECT_EQ(SelfExecutablePath(tiny, sizeof tiny), 0);
}

}  // namespace
