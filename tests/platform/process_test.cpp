// Child programs started without a shell, and the running program's own path.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/testsupport.h"

namespace {

TEST(RunProgram, ReturnsTheExitStatus) {
  const char* ok[] = {"true", nullptr};
  const char* fails[] = {"sh", "-c", "exit 7", nullptr};
  const char* missing[] = {"zovek-no-such-program", nullptr};
  EXPECT_EQ(RunProgram(ok), 0);
  EXPECT_EQ(RunProgram(fails), 7);
  EXPECT_EQ(RunProgram(missing), -1);
}

TEST(RunProgram, PassesArgumentsWithoutAShell) {
  TempDir tmp;
  std::string out = tmp / "args";
  std::string script = "printf '%s|' \"$@\" > " + out;
  const char* argv[] = {"sh", "-c", script.c_str(), "sh", "a b", "$HOME;x", "*", nullptr};
  EXPECT_EQ(RunProgram(argv), 0);
  EXPECT_EQ(ReadFile(out), "a b|$HOME;x|*|");
}

TEST(RunProgram, ChildCanBeStoppedWhileTheRunIgnoresSignals) {
  // The test program gets its own dispositions back afterwards.
  struct sigaction saved{};
  sigaction(SIGTERM, nullptr, &saved);
  IgnoreTerminateSignals();
  const char* argv[] = {"sh", "-c", "kill -TERM $$; exit 0", nullptr};
  int status = RunProgram(argv);
  sigaction(SIGTERM, &saved, nullptr);
  signal(SIGABRT, SIG_DFL);
  EXPECT_EQ(status, 128 + SIGTERM);
}

TEST(SelfExecutablePath, NamesThisProgram) {
  char path[kPathMax];
  ASSERT_EQ(SelfExecutablePath(path, sizeof path), 1);
  EXPECT_NE(std::string(path).find("platform_tests"), std::string::npos);
  char tiny[4];
  EXPECT_EQ(SelfExecutablePath(tiny, sizeof tiny), 0);
}

}  // namespace
