// The status screen on a real terminal (a pseudo-terminal): drawn with
// escape sequences once shown, then only the changed cells, cleared at the end.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "display/status.h"
#include "toolbox/notice.h"

namespace {

// Runs the calls in a child whose standard output is a terminal; returns what
// the terminal received, with "@" written between the steps.
std::string OnTerminal() {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ScreenReset();
    ShowStatus(STATUS_FILE, "EARLY.ZIP");  // before the screen: nothing reaches the terminal
    std::fputs("@", stdout), std::fflush(stdout);
    ScreenOpen(kVersionText);
    std::fputs("@", stdout), std::fflush(stdout);
    ShowStatus(STATUS_FILE, "FILE.ZIP");
    std::fputs("@", stdout), std::fflush(stdout);
    ScreenClose();
    std::fflush(stdout);
    _exit(0);
  }
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return out;
}

TEST(StatusOnTerminal, DrawsOnceThenSendsOnlyChangesAndClearsAtTheEnd) {
  std::string out = OnTerminal();
  size_t first = out.find('@'), second = out.find('@', first + 1), third = out.find('@', second + 1);
  ASSERT_NE(third, std::string::npos) << out;
  EXPECT_EQ(first, 0u) << "nothing before the screen is drawn";
  std::string drawn = out.substr(first + 1, second - first - 1);
  std::string change = out.substr(second + 1, third - second - 1);
  std::string closing = out.substr(third + 1);
  EXPECT_EQ(drawn.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(drawn.find("\u2554\u2550\u2550"), std::string::npos);
  EXPECT_NE(drawn.find("Zovek 1.20"), std::string::npos);
  // The field is blanked and rewritten: its 13 cells and no more.
  EXPECT_EQ(change, "\x1b[7;9H\x1b[93;44mFILE.ZIP     ");
  EXPECT_EQ(closing, "\x1b[0m\x1b[H\x1b[2J");
}

}  // namespace
