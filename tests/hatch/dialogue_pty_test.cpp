// The interactive dialogue of zovekhatch on a pseudo-terminal: answers are
// typed as a user would, after each question has appeared.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/bbs_tree.h"
#include "tests/support/testsupport.h"

namespace {

// Drives a child program through the master side of a pseudo-terminal and gathers all it prints in
// one string. The test forks the child onto the terminal, alternates WaitFor and Type so that no
// key is sent before its question shows, and calls Finish once at the end to get the exit status.
// Since the gathered text is never cut, WaitFor counts from the start of the run: a question asked
// again needs a count of 2.
struct PtyRun {
  int master = -1;
  pid_t pid = -1;
  std::string seen;

  // Reads until text has appeared `times` times in all, or the program ends, or 10 s pass.
  bool WaitFor(const std::string& text, int times = 1) {
    // Fixed once, so output that keeps trickling in cannot extend the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      int found = 0;
      // The whole text is searched again after each read, which finds a match split across two
      // reads.
      for (size_t at = seen.find(text); at != std::string::npos; at = seen.find(text, at + 1)) found++;
      if (found >= times) return true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
  }
  bool ReadSome(int waitMs) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    // On Linux the master's read fails with EIO once the child's side is closed, so the program's
    // end may come as -1 rather than 0.
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
    return true;
  }
  void Type(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  int Finish() {
    // Drain before waiting: a child blocked on a full terminal buffer would never exit. The 10 s
    // limit applies to each read, not to the whole drain.
    while (ReadSome(10000)) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    // A death by signal stays distinct from success: signal 11 gives 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

TEST(HatchDialogue, AsksAgainUntilAreaAndFileExistAndTakesTheEditedDescription) {
  BbsTree t;
  t.WriteConfig(BbsTree::BasicConfig() +
                "AREA @ROOT@/files/utils UTILS 12\n"
                "DESC Utilities\n"
                "2:240/5 PWFIVE\n");
  t.Put("files/utils/TOOL.ZIP", "tool\n");
  const std::string program = BinPath("zovekhatch");

  PtyRun run;
  run.pid = forkpty(&run.master, nullptr, nullptr, nullptr);
  ASSERT_GE(run.pid, 0);
  if (run.pid == 0) {
    // _exit keeps the forked copy from running the test program's exit handlers; 126 and 127 reach
    // the test through Finish.
    if (chdir(t.root().c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  ASSERT_TRUE(run.WaitFor("Please enter area: ")) << run.seen;
  run.Type("NOSUCH\r");
  ASSERT_TRUE(run.WaitFor("File area does not exist!")) << run.seen;
  ASSERT_TRUE(run.WaitFor("Please enter area: ", 2)) << run.seen;
  run.Type("utils\r");
  // The terminal turns each newline written into \r\n.
  ASSERT_TRUE(run.WaitFor("Area: UTILS\r\nDesc: Utilities\r\n")) << run.seen;
  ASSERT_TRUE(run.WaitFor("Please enter filename in " + t.root() + "/files/utils: ")) << run.seen;
  run.Type("MISSING.ZIP\r");
  ASSERT_TRUE(run.WaitFor("File does not exist!")) << run.seen;
  ASSERT_TRUE(run.WaitFor("Please enter filename in ", 2)) << run.seen;
  run.Type("TOOL.ZIP\r");
  ASSERT_TRUE(run.WaitFor("Please enter file description:")) << run.seen;
  ASSERT_TRUE(run.WaitFor(std::string(77, '_'))) << run.seen;
  // "Nw version 2", then: Home, Right, e (insert), End, Ctrl-Left (to the
  // blank before 2), Ctrl-End (cuts " 2"), Left, Del (drops n), "n!" -> New version!
  run.Type("Nw version 2");
  run.Type("\x1b[H\x1b[Ce\x1b[F");
  run.Type("\x1b[1;5D\x1b[1;5F");
  run.Type("\x1b[D\x1b[3~n!\r");
  EXPECT_EQ(run.Finish(), 0) << run.seen;

  EXPECT_NE(run.seen.find("Processing..."), std::string::npos) << run.seen;
  auto names = t.Names("out");
  ASSERT_EQ(names.size(), 1u) << run.seen;
  auto lines = DosLines(ReadFile(t / ("out/" + names[0])));
  ASSERT_GE(lines.size(), 6u);
  // The TIC file keeps the tag as typed, though the screen showed UTILS.
  EXPECT_EQ(lines[0], "Area utils");
  EXPECT_EQ(lines[4], "File TOOL.ZIP");
  EXPECT_EQ(lines[6], "Desc New version!");
  // The questions and their answers are not logged.
  EXPECT_EQ(ReadFile(t / "zovek.log").find("Please enter"), std::string::npos);
}

}  // namespace
