// zovek stopped by SIGINT, SIGTERM or SIGHUP in the middle of a run of 2,000
// TIC files, as Ctrl-C, a systemd stop or a closed terminal stop it: the run
// ends at the next TIC file, says so in the log, leaves no semaphore and no
// busy flag behind and ends as the signal would; the next run takes the rest
// without a crash recovery, and every file arrives once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/bbs_tree.h"
#include "toolbox/notice.h"

namespace {

constexpr int kFiles = 2000;
constexpr int kStopAt = 300;  // the EXEC run during which the signal comes

const char* const kArea =
    "BSO @ROOT@/bso\n"
    "LINK 2:240/5 Secret A\n"
    "AREA @ROOT@/areas/one ONEAREA 1\n"
    "  2:240/5 SECRET *\n"
    "  2:240/6 SIX\n"
    "  2:240/7 SEVEN\n";

std::string FileName(int i) { return "F" + std::to_string(i) + ".ZIP"; }

// Every name of a received file that a flow file of bso/ sends, with how
// often (the outbound TIC files left out).
std::map<std::string, int> FlowLines(const BbsTree& tree) {
  std::map<std::string, int> sent;
  for (const std::string& name : ListDir(tree / "bso")) {
    if (name.size() < 4 || name.compare(name.size() - 2, 2, "lo") != 0) continue;
    std::string text = ReadFile(tree / ("bso/" + name));
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t slash = line.rfind('/');
      std::string file = slash == std::string::npos ? line : line.substr(slash + 1);
      if (file.size() > 4 && file.compare(file.size() - 4, 4, ".TIC") != 0) sent[file]++;
      at = end + 1;
    }
  }
  return sent;
}

struct StopCase {
  const char* name;
  int sig;
};

TEST(StopSignal, EndsTheRunCleanlyAndTheNextRunTakesTheRest) {
  for (StopCase c : {StopCase{"SIGINT", SIGINT}, StopCase{"SIGTERM", SIGTERM}, StopCase{"SIGHUP", SIGHUP}}) {
    SCOPED_TRACE(c.name);
    BbsTree tree;
    std::string path = tree.InstallWcfile();
    MakeDirs(tree / "bso");
    MakeDirs(tree / "areas/one");
    // The area's EXEC program sends the signal to zovek while it handles the
    // kStopAt-th file, as a sysop's Ctrl-C or a systemd stop comes, unasked.
    std::string stopper = tree / "bin/stopper";
    WriteFile(stopper, "#!/bin/sh\nn=$(cat '" + (tree / "count") + "' 2>/dev/null || echo 0)\n" +
                           "n=$((n+1)); echo $n > '" + (tree / "count") + "'\n" +
                           "[ $n -eq " + std::to_string(kStopAt) + " ] && kill -" +
                           std::string(c.name + 3) + " $PPID\nexit 0\n");
    ASSERT_EQ(chmod(stopper.c_str(), 0755), 0);
    std::string config = BbsTree::BasicConfig() + kArea;
    tree.WriteConfig(config + "  EXEC " + stopper + " %f\n");
    for (int i = 0; i < kFiles; ++i) {
      TicSpec spec;
      spec.area = "ONEAREA";
      spec.file = FileName(i);
      spec.content = "content of " + spec.file + "\n";
      tree.PutTicPair("in", "T" + std::to_string(i) + ".TIC", spec);
    }

    // As cron starts it: nothing but PATH, standard output thrown away.
    RunSpec spec;
    spec.program = "zovek";
    spec.cwd = tree.root();
    spec.env["PATH"] = path;
    spec.emptyEnv = true;
    spec.stdoutNull = true;
    RunResult stopped = ::Run(spec);
    EXPECT_EQ(stopped.status, 128 + c.sig) << stopped.out;
    EXPECT_EQ(stopped.out, "");  // a stop is no error: nothing on standard error
    EXPECT_FALSE(FileExists(tree / "zovek.bsy"));
    for (const std::string& name : ListDir(tree / "bso")) {
      EXPECT_EQ(name.find(".bsy"), std::string::npos) << name << " left";
    }
    std::string log = ReadFile(tree / "zovek.log");
    size_t stopLine = log.find(std::string("Stopped by ") + c.name + ": ");
    EXPECT_NE(stopLine, std::string::npos) << log;
    EXPECT_NE(log.find("<<< Zovek " + std::string(kVersionText) + " stopped"), std::string::npos) << log;
    // It stopped soon after the signal: most TIC files wait, none is half done.
    int waiting = 0;
    for (const std::string& name : ListDir(tree / "in")) {
      EXPECT_EQ(name.find(".BIC"), std::string::npos) << name;
      waiting += name.size() > 4 && name.compare(name.size() - 4, 4, ".TIC") == 0;
    }
    EXPECT_GT(waiting, kFiles / 2);
    EXPECT_LT(waiting, kFiles - kStopAt + 1);
    for (const auto& [file, count] : FlowLines(tree)) EXPECT_EQ(count, 2) << file;

    tree.WriteConfig(config);  // the next run without the stopper
    RunResult next = ::Run(spec);
    EXPECT_EQ(next.status, 0) << next.out;
    std::string log2 = ReadFile(tree / "zovek.log").substr(log.size());
    EXPECT_EQ(log2.find("Crash recovery"), std::string::npos) << log2;
    EXPECT_EQ(ListDir(tree / "in"), std::vector<std::string>{});
    std::map<std::string, int> sent = FlowLines(tree);
    EXPECT_EQ(sent.size(), static_cast<size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
      std::string file = FileName(i);
      EXPECT_EQ(ReadFile(tree / ("areas/one/" + file)), "content of " + file + "\n");
      EXPECT_EQ(sent[file], 2) << file << ": once to each of the two nodes";
    }
    if (HasFailure()) break;
  }
}

}  // namespace
