// The status screen of a real run in a terminal that tmux keeps: readable at
// every size and with TERM=dumb, the wait for a busy node shown, and the
// terminal given back — colours, cursor, the lines from before — also when
// Ctrl-C ends the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/bbs_tree.h"

namespace {

// One tmux server of its own, with one session running a shell command.
struct Tmux {
  TempDir dir;
  std::string tmux = FindOnPath("tmux");
  std::string socket = dir / "tmux.sock";

  ~Tmux() { Do({"kill-server"}); }
  RunResult Do(const std::vector<std::string>& args) const {
    RunSpec spec;
    spec.program = tmux;
    spec.args = {"-S", socket, "-f", "/dev/null"};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    spec.env["LANG"] = "C.UTF-8";
    return Run(spec);
  }
  void Start(int cols, int rows, const std::string& command) const {
    ASSERT_EQ(Do({"new-session", "-d", "-s", "z", "-x", std::to_string(cols), "-y", std::to_string(rows),
                  command})
                  .status,
              0);
  }
  std::string Pane(bool attributes = false) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "z"};
    if (attributes) args.push_back("-e");
    return Do(args).out;
  }
  // Waits (at most about 20 s) until the pane shows text; the pane then.
  std::string WaitFor(const std::string& text) const {
    std::string pane;
    for (int i = 0; i < 200; ++i) {
      pane = Pane();
      if (pane.find(text) != std::string::npos) break;
      usleep(100 * 1000);
    }
    return pane;
  }
};

bool HasBoxGlyph(const std::string& pane) {
  for (const char* glyph : {"\u2554", "\u2550", "\u2551", "\u2591", "+==="})
    if (pane.find(glyph) != std::string::npos) return true;
  return false;
}

// The shell line that runs zovek in the tree and then shows how it ended; an
// INT trap of its own keeps the shell, not zovek, from ignoring Ctrl-C.
std::string RunLine(const BbsTree& tree, const std::string& term, const std::string& path = "") {
  return "sh -c 'trap \"echo\" INT; cd " + tree.root() + " && echo BEFORE && env TERM=" + term +
         " LANG=C.UTF-8 PATH=" + (path.empty() ? tree.InstallWcfile() : path) + " " + BinPath("zovek") +
         "; echo EXIT=$?; sleep 60'";
}

TEST(ScreenInTmux, ReadableAtEverySizeAndGivenBackAtTheEnd) {
  Tmux tmux;
  if (tmux.tmux.empty()) GTEST_SKIP() << "tmux not installed";
  struct Size {
    int cols, rows;
    const char* term;
  };
  for (const Size& size : {Size{80, 25, "screen"}, Size{80, 24, "screen"}, Size{60, 20, "screen"},
                           Size{80, 25, "dumb"}}) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows) + " " + size.term);
    Tmux t;
    BbsTree tree;
    tree.WriteConfig(BbsTree::BasicConfig());
    t.Start(size.cols, size.rows, RunLine(tree, size.term));
    std::string pane = t.WaitFor("EXIT=");
    EXPECT_NE(pane.find("EXIT=0"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Nothing to do!"), std::string::npos) << pane;
    // Plain lines where the screen does not fit, the lines from before the
    // run back where it did: no frame is left either way.
    EXPECT_NE(pane.find("BEFORE"), std::string::npos) << pane;
    EXPECT_FALSE(HasBoxGlyph(pane)) << pane;
  }
}

// An ERROR line of the run stands on the terminal once it is given back:
// the wcfile error after the screen, and one from while it was drawn.
TEST(ScreenInTmux, ErrorLinesStandOnceAfterTheScreen) {
  Tmux probe;
  if (probe.tmux.empty()) GTEST_SKIP() << "tmux not installed";
  for (const char* term : {"screen", "dumb"}) {
    SCOPED_TRACE(term);
    Tmux t;
    BbsTree tree;
    TicSpec spec = tree.PutOneReceivedFile();
    TicSpec bad = spec;
    bad.file = "BAD.ZIP";
    bad.pw = "WRONG";
    tree.PutTicPair("in", "T2.TIC", bad);
    t.Start(80, 25, RunLine(tree, term, tree / "nobin"));
    std::string pane = t.WaitFor("EXIT=");
    EXPECT_NE(pane.find("EXIT=4"), std::string::npos) << pane;
    std::vector<std::string> lines = OutputLines(pane);
    for (const char* error : {"ERROR: wcfile for area 3 could not be started: No such file or directory",
                              "ERROR: Password failure"}) {
      int count = 0;
      for (const std::string& line : lines) count += line.find(error) != std::string::npos;
      EXPECT_EQ(count, 1) << error << "\n" << pane;
    }
  }
}

// The info panel while a file is placed: File and Path are of one TIC file,
// also when the run has begun the next TIC files already. The area's EXEC
// program holds the run once the first file is placed.
TEST(ScreenInTmux, InfoPanelShowsTheFileAndPathOfOneTicFile) {
  Tmux t;
  if (t.tmux.empty()) GTEST_SKIP() << "tmux not installed";
  BbsTree tree;
  std::string hold = tree / "bin/hold";
  WriteFile(hold, "#!/bin/sh\n: > '" + (tree / "held") + "'\ni=0\nwhile [ ! -f '" + (tree / "release") +
                      "' ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\n");
  ASSERT_EQ(chmod(hold.c_str(), 0755), 0);
  tree.WriteConfig(BbsTree::BasicConfig() + "AREA @ROOT@/areas/one ONEAREA 1\n  2:240/5 SECRET *\n  EXEC " +
                   hold + " %f\nAREA @ROOT@/areas/two TWOAREA 2\n  2:240/5 SECRET *\n");
  MakeDirs(tree / "areas/one");
  MakeDirs(tree / "areas/two");
  TicSpec first;
  first.area = "ONEAREA";
  first.file = "FIRST.ZIP";
  tree.PutTicPair("in", "T1.TIC", first);
  TicSpec second;
  second.area = "TWOAREA";
  second.file = "SECOND.ZIP";
  tree.PutTicPair("in", "T2.TIC", second);
  t.Start(80, 25, RunLine(tree, "screen"));
  for (int i = 0; i < 200 && !FileExists(tree / "held"); ++i) usleep(50 * 1000);
  ASSERT_TRUE(FileExists(tree / "held"));
  std::string pane = t.Pane();
  WriteFile(tree / "release", "");
  std::vector<std::string> rows;
  for (size_t at = 0; at < pane.size();) {
    size_t end = pane.find('\n', at);
    if (end == std::string::npos) end = pane.size();
    rows.push_back(pane.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(rows.size(), 11u) << pane;
  EXPECT_NE(rows[6].find("File: FIRST.ZIP"), std::string::npos) << pane;
  EXPECT_NE(rows[7].find("Area: ONEAREA"), std::string::npos) << pane;
  EXPECT_NE(rows[10].find("areas/one/FIRST.ZIP"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("SECOND"), std::string::npos) << pane;
  EXPECT_NE(t.WaitFor("EXIT=").find("EXIT=0"), std::string::npos);
}

TEST(ScreenInTmux, BusyNodeWaitIsShownAndCtrlCGivesTheTerminalBack) {
  Tmux t;
  if (t.tmux.empty()) GTEST_SKIP() << "tmux not installed";
  BbsTree tree;
  tree.WriteConfig(BbsTree::BasicConfig() + "BSO @ROOT@/bso\nLINK 2:240/5 LINKPW\n"
                                            "AREA C:\\NOT\\USED PASSAREA P\n  2:240/5 SECRET *\n  2:240/6 PW6\n");
  tree.Put("bso/00f00006.bsy", "");  // the mailer at work on 2:240/6: the run waits
  TicSpec spec;
  spec.area = "PASSAREA";
  tree.PutTicPair("in", "T1.TIC", spec);
  t.Start(80, 25, RunLine(tree, "screen"));
  std::string shown = t.WaitFor("Waiting for the busy node");
  ASSERT_NE(shown.find("Waiting for the busy node"), std::string::npos) << shown;
  EXPECT_TRUE(HasBoxGlyph(shown)) << shown;
  ASSERT_EQ(t.Do({"send-keys", "-t", "z", "C-c"}).status, 0);
  std::string pane = t.WaitFor("EXIT=");
  EXPECT_NE(pane.find("EXIT=130"), std::string::npos) << pane;
  EXPECT_NE(pane.find("BEFORE"), std::string::npos) << pane;
  EXPECT_FALSE(HasBoxGlyph(pane)) << pane;
  // It stopped at once, not after the ten seconds of the wait, and cleaned up.
  std::string log = ReadFile(tree / "zovek.log");
  EXPECT_FALSE(FileExists(tree / "zovek.bsy"));
  EXPECT_NE(log.find("still held when the run was stopped"), std::string::npos) << log;
  EXPECT_EQ(log.find("still held after"), std::string::npos) << log;
  EXPECT_NE(log.find("Stopped by SIGINT"), std::string::npos) << log;
  // The shell writes in the terminal's own colours again.
  std::string attributes = t.Pane(true);
  size_t exit = attributes.find("EXIT=130");
  ASSERT_NE(exit, std::string::npos) << attributes;
  size_t lineStart = attributes.rfind('\n', exit);
  std::string line = attributes.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                                       exit - (lineStart == std::string::npos ? 0 : lineStart + 1));
  EXPECT_EQ(line.find("\x1b["), std::string::npos) << "colours left over: " << line;
}

}  // namespace
