// The status screen on a real terminal (a pseudo-terminal of a given size,
// TERM and locale): drawn on the alternate screen with escape sequences once
// shown, then only the changed cells, given back at the end and when a signal
// ends the run; plain lines where it cannot be drawn.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "display/status.h"
#include "toolbox/notice.h"

namespace {

constexpr const char* kTake = "\x1b[?1049h\x1b[?25l";
constexpr const char* kGiveBack = "\x1b[0m\x1b[?25h\x1b[?1049l";

struct Terminal {
  int cols = 80, rows = 25;
  const char* term = "xterm";  // none: TERM unset
  const char* lang = "C.UTF-8";
  const char* noColour = nullptr;  // NO_COLOR; none: unset
};

struct PtyRun {
  std::string out;
  int status = 0;
};

// Runs steps in a child whose standard output is that terminal; what the
// terminal received and how the child ended.
PtyRun OnTerminal(const Terminal& t, void (*steps)()) {
  int master = -1;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(t.cols);
  size.ws_row = static_cast<unsigned short>(t.rows);
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (t.term) setenv("TERM", t.term, 1); else unsetenv("TERM");
    setenv("LANG", t.lang, 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    if (t.noColour) setenv("NO_COLOR", t.noColour, 1); else unsetenv("NO_COLOR");
    ScreenReset();
    steps();
    std::fflush(stdout);
    _exit(0);
  }
  PtyRun run;
  char buf[4096];
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) run.out.append(buf, static_cast<size_t>(n));
  waitpid(pid, &run.status, 0);
  close(master);
  return run;
}

void Mark() { std::fputs("@", stdout), std::fflush(stdout); }

void DrawChangeClose() {
  ShowStatus(STATUS_FILE, "EARLY.ZIP");  // before the screen: nothing reaches the terminal
  Mark();
  ScreenOpen(kVersionText);
  Mark();
  ShowStatus(STATUS_FILE, "FILE.ZIP");
  Mark();
  ShowStatus(STATUS_ACTION, "Processing the inbound");
  ScreenClose();
}

TEST(StatusOnTerminal, DrawsOnceThenSendsOnlyChangesAndGivesTheTerminalBack) {
  PtyRun run = OnTerminal(Terminal{}, DrawChangeClose);
  const std::string& out = run.out;
  size_t first = out.find('@'), second = out.find('@', first + 1), third = out.find('@', second + 1);
  ASSERT_NE(third, std::string::npos) << out;
  EXPECT_EQ(first, 0u) << "nothing before the screen is drawn";
  std::string drawn = out.substr(first + 1, second - first - 1);
  std::string change = out.substr(second + 1, third - second - 1);
  EXPECT_EQ(drawn.rfind(std::string(kTake) + "\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(drawn.find("\u2554\u2550\u2550"), std::string::npos);
  EXPECT_NE(drawn.find("Zovek " + std::string(kVersionText)), std::string::npos);
  // The field is blanked and rewritten: its 13 cells and no more.
  EXPECT_EQ(change, "\x1b[7;9H\x1b[93;44mFILE.ZIP     ");
  ASSERT_GE(out.size(), std::string(kGiveBack).size());
  EXPECT_EQ(out.substr(out.size() - std::string(kGiveBack).size()), kGiveBack);
}

TEST(StatusOnTerminal, AsciiGlyphsOutsideAUtf8Locale) {
  for (const char* lang : {"C", "POSIX", "en_US.ISO-8859-1"}) {
    SCOPED_TRACE(lang);
    Terminal t;
    t.lang = lang;
    PtyRun run = OnTerminal(t, DrawChangeClose);
    EXPECT_NE(run.out.find(kTake), std::string::npos);
    EXPECT_NE(run.out.find("+=="), std::string::npos) << "the frame in ASCII";
    for (unsigned char c : run.out) ASSERT_LT(c, 0x80) << "no byte of UTF-8 or code page 437";
  }
}

// NO_COLOR set: the same screen in the terminal's own colours; set but
// empty it asks nothing, as the convention has it.
TEST(StatusOnTerminal, NoColorDrawsTheScreenWithoutColours) {
  for (const char* value : {"1", ""}) {
    SCOPED_TRACE(std::string("NO_COLOR=") + value);
    Terminal t;
    t.noColour = value;
    PtyRun run = OnTerminal(t, DrawChangeClose);
    EXPECT_NE(run.out.find(kTake), std::string::npos);
    EXPECT_NE(run.out.find("\u2554\u2550\u2550"), std::string::npos) << "the frame drawn";
    bool coloured = run.out.find("\x1b[93;44m") != std::string::npos;
    EXPECT_EQ(coloured, value[0] == '\0');
    if (value[0]) {
      EXPECT_NE(run.out.find("\x1b[7;9HFILE.ZIP     "), std::string::npos);
      // No colour sequence of any kind: only the reset of the clear and the give-back.
      for (size_t at = run.out.find("m"); at != std::string::npos; at = run.out.find('m', at + 1)) {
        size_t esc = run.out.rfind('\x1b', at);
        if (esc == std::string::npos || at - esc > 8) continue;
        std::string seq = run.out.substr(esc, at - esc + 1);
        if (seq.find_first_not_of("\x1b[0123456789;m") != std::string::npos) continue;
        EXPECT_EQ(seq, "\x1b[0m");
      }
    }
  }
}

struct PlainCase {
  const char* name;
  Terminal terminal;
};
void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class PlainLines : public ::testing::TestWithParam<PlainCase> {};

// Where the screen does not fit or the terminal cannot draw: the messages as
// lines, without one escape sequence.
TEST_P(PlainLines, WhereTheScreenCannotBeDrawn) {
  PtyRun run = OnTerminal(GetParam().terminal, DrawChangeClose);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  EXPECT_EQ(run.out, "@@@Processing the inbound\r\n");
}

INSTANTIATE_TEST_SUITE_P(Terminals, PlainLines,
                         ::testing::Values(PlainCase{"Dumb", {80, 25, "dumb", "C.UTF-8"}},
                                           PlainCase{"NoTerm", {80, 25, nullptr, "C.UTF-8"}},
                                           PlainCase{"OneRowShort", {80, 24, "xterm", "C.UTF-8"}},
                                           PlainCase{"Small", {60, 20, "xterm", "C.UTF-8"}},
                                           PlainCase{"Narrow", {79, 40, "xterm", "C.UTF-8"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StatusOnTerminal, InterruptGivesTheTerminalBackAndStillEndsTheRun) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    static int which;
    which = sig;
    PtyRun run = OnTerminal(Terminal{}, [] {
      ScreenOpen(kVersionText);
      ShowStatus(STATUS_ACTION, "Waiting");
      raise(which);
    });
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), sig);
    ASSERT_GE(run.out.size(), std::string(kGiveBack).size());
    EXPECT_EQ(run.out.substr(run.out.size() - std::string(kGiveBack).size()), kGiveBack);
  }
}

}  // namespace
