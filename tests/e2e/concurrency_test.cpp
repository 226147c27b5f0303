// Programs started at the same moment over one BBS tree: processors of one or
// of different BBS nodes (one works, the others stop at the busy semaphore), and
// the processor beside ZovekHatch writing into one netmail directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hub.h"
#include "toolbox/notice.h"

namespace {

// Runs every job on its own thread, all released at the same moment.
void RunTogether(const std::vector<std::function<void()>>& jobs) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (const auto& job : jobs) {
    threads.emplace_back([&, job] {
      ++ready;
      while (!go) std::this_thread::yield();
      job();
    });
  }
  while (ready < static_cast<int>(jobs.size())) std::this_thread::yield();
  go = true;
  for (auto& t : threads) t.join();
}

// A wcfile that takes its time, so that a run holds its semaphore a while.
// A wcfile that holds the working run (and so its semaphore) until the file
// "release" appears, at most 30 s, so that a loaded machine cannot let a late
// starter in after the worker ended.
void InstallGatedWcfile(const Hub& hub) {
  std::string path = hub.tree / "bin/wcfile";
  WriteFile(path, "#!/bin/sh\ni=0\nwhile [ ! -f \"" + std::string(hub.tree / "release") +
                      "\" ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i+1)); done\nexit 0\n");
  chmod(path.c_str(), 0755);
}

// Releases the gated wcfile once `count` runs have ended (the ones that stopped
// as "in use"), or after 30 s when fewer did: then two runs got in, which the
// caller's counts show.
std::function<void()> ReleaseAfter(const Hub& hub, const std::atomic<int>& ended, int count) {
  return [&hub, &ended, count] {
    for (int i = 0; i < 3000 && ended < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    WriteFile(hub.tree / "release", "");
  };
}

const char* kInUse = "ERROR - Zovek in use by another task";

TEST(Concurrency, OfTwoProcessorsOfDifferentNodesStartedTogetherExactlyOneWorks) {
  for (int round = 0; round < 5; ++round) {
    Hub hub;
    InstallGatedWcfile(hub);
    hub.ReceiveOneOfEachKind();
    RunResult one, two;
    std::atomic<int> ended{0};
    RunTogether({[&] { one = hub.RunWith("zovek", {{"WCNODEID", "1"}}); ++ended; },
                 [&] { two = hub.RunWith("zovek", {{"WCNODEID", "2"}}); ++ended; },
                 ReleaseAfter(hub, ended, 1)});
    ASSERT_EQ(one.status, 0) << one.out;
    ASSERT_EQ(two.status, 0) << two.out;
    bool oneStopped = one.out.find(kInUse) != std::string::npos;
    bool twoStopped = two.out.find(kInUse) != std::string::npos;
    EXPECT_NE(oneStopped, twoStopped) << "round " << round << "\n" << one.out << "\n----\n" << two.out;
    const RunResult& worker = oneStopped ? two : one;
    EXPECT_NE(worker.out.find("TIC files processed: 3"), std::string::npos) << worker.out;
    EXPECT_TRUE(Faults(hub, false, {hub.ConfigModel()}).empty());
    EXPECT_FALSE(FileExists(hub.tree / "zovek.bsy"));
    // The stopped run neither logs nor touches the semaphore of the other.
    auto log = hub.tree.LogMessages();
    EXPECT_EQ(CountOf(log, ">>> Zovek " + std::string(kVersionText) + " started"), 1) << ReadFile(hub.tree / "zovek.log");
    if (HasFailure()) break;
  }
}

// Runs of one node started together, as overlapping cron entries start them:
// every round exactly one works and the others stop as "in use"; every other
// round a semaphore left by a killed run of node 2 waits for them, and exactly
// one of them takes it over.
TEST(Concurrency, OfSixRunsOfOneNodeStartedTogetherExactlyOneWorks) {
  constexpr int kRuns = 6;
  size_t outbound = 0;  // what one run alone leaves in the outbound
  {
    Hub alone;
    alone.ReceiveOneOfEachKind();
    ASSERT_EQ(alone.RunWith("zovek").status, 0);
    outbound = alone.tree.Names("out").size();
  }
  for (int round = 0; round < 20; ++round) {
    Hub hub;
    InstallGatedWcfile(hub);
    hub.ReceiveOneOfEachKind();
    bool stale = round % 2 == 1;
    if (stale) WriteFile(hub.tree / "zovek.bsy", "2\r\n");
    std::vector<RunResult> results(kRuns);
    std::atomic<int> ended{0};
    std::vector<std::function<void()>> jobs;
    for (int i = 0; i < kRuns; ++i) jobs.push_back([&, i] { results[i] = hub.RunWith("zovek"); ++ended; });
    jobs.push_back(ReleaseAfter(hub, ended, kRuns - 1));
    RunTogether(jobs);
    int workers = 0, stopped = 0;
    for (const RunResult& r : results) {
      ASSERT_EQ(r.status, 0) << r.out;
      workers += r.out.find("TIC files processed: 3") != std::string::npos;
      stopped += r.out.find(kInUse) != std::string::npos;
    }
    EXPECT_EQ(workers, 1) << "round " << round;
    EXPECT_EQ(stopped, kRuns - 1) << "round " << round;
    EXPECT_TRUE(Faults(hub, false, {hub.ConfigModel()}).empty()) << "round " << round;
    EXPECT_EQ(hub.tree.Names("out").size(), outbound) << "round " << round;
    auto log = hub.tree.LogMessages();
    EXPECT_EQ(CountOf(log, ">>> Zovek " + std::string(kVersionText) + " started"), 1) << ReadFile(hub.tree / "zovek.log");
    EXPECT_EQ(CountOf(log, "Crash recovery - Zovek flagged inuse by node 2"), stale ? 1 : 0)
        << ReadFile(hub.tree / "zovek.log");
    // No semaphore and no temporary of one is left.
    for (const std::string& name : hub.tree.Names("")) {
      EXPECT_EQ(name.rfind("zovek.bsy", 0), std::string::npos) << "round " << round << ": " << name;
    }
    if (HasFailure()) break;
  }
}

// The cleanup started while zovek passes files on, as the shipped schedules
// start both at 04:30, and again and again while it works: it never takes a
// file whose TIC file is not yet written. Whoever comes first works; the
// other waits (zovekclean) or stops as "in use" (zovek), so the files wait in
// the inbound at worst, never get lost.
TEST(Concurrency, CleanupBesideAPassingRunNeverLosesAFile) {
  for (int round = 0; round < 10; ++round) {
    Hub hub;
    std::vector<Received> files;
    for (int i = 0; i < 12; ++i) {
      Received r;
      r.tic = "P" + std::to_string(i) + ".TIC";
      r.spec.area = i % 3 == 0 ? "COPYAREA" : "PASSAREA";
      r.spec.file = "P" + std::to_string(i) + ".ZIP";
      r.spec.content = std::string(i == 0 ? 4 << 20 : 30000, static_cast<char>('a' + i)) + "\n";
      r.places = {"out/" + r.spec.file};
      if (i % 3 == 0) r.places.push_back("areas/copy/" + r.spec.file);
      files.push_back(r);
    }
    hub.Receive(files);
    std::string model = hub.ConfigModel();
    RunResult zovek;
    std::vector<RunResult> cleans(4);
    RunTogether({[&] { zovek = hub.RunWith("zovek"); },
                 [&] {
                   for (RunResult& c : cleans) c = hub.RunWith("zovekclean", {{"ZOVEKCLEAN_WAIT", "60"}});
                 }});
    ASSERT_EQ(zovek.status, 0) << zovek.out;
    for (const RunResult& c : cleans) EXPECT_EQ(c.status, 0) << "round " << round << "\n" << c.out;
    EXPECT_TRUE(Faults(hub, true, {model}).empty())
        << "round " << round << ": " << ::testing::PrintToString(Faults(hub, true, {model}));
    // What waited is passed on by the next run, and stays through a cleanup.
    ASSERT_EQ(hub.RunWith("zovek").status, 0);
    ASSERT_EQ(hub.RunWith("zovekclean").status, 0);
    EXPECT_TRUE(Faults(hub, false, {model}).empty())
        << "round " << round << ": " << ::testing::PrintToString(Faults(hub, false, {model}));
    if (HasFailure()) break;
  }
}

TEST(Concurrency, ProcessorAndHatchInOneNetmailDirectoryKeepEveryMessage) {
  Hub hub;
  constexpr int kFiles = 30;
  constexpr int kHatches = 10;
  std::vector<Received> files;
  for (int i = 0; i < kFiles; ++i) {
    Received r;
    r.tic = "F" + std::to_string(i) + ".TIC";
    r.spec.area = "ONEAREA";
    r.spec.file = "F" + std::to_string(i) + ".ZIP";
    r.spec.content = "file number " + std::to_string(i) + "\n";
    r.places = {"areas/one/" + r.spec.file};
    files.push_back(r);
  }
  hub.Receive(files);
  hub.tree.Put("areas/one/HATCHED.ZIP", "a hatched file\n");

  RunResult zovek;
  std::vector<RunResult> hatches;
  RunTogether({[&] { zovek = hub.RunWith("zovek"); },
               [&] {
                 for (int i = 0; i < kHatches; ++i) {
                   hatches.push_back(hub.RunWith("zovekhatch", {}, {"HATCHED.ZIP", "ONEAREA", "Hatched"}));
                 }
               }});
  ASSERT_EQ(zovek.status, 0) << zovek.out;
  for (const RunResult& r : hatches) ASSERT_EQ(r.status, 0) << r.out;

  // Each received file goes to 2:240/6 and 2:240/7.1 (the sender has it), each
  // hatch to all three nodes: a message for the file and one for its TIC file.
  int fromZovek = 0, fromHatch = 0;
  std::string hatched = hub.tree / "areas/one/HATCHED.ZIP";
  for (const std::string& name : hub.Messages()) {
    std::string bytes = ReadFile(hub.tree / ("mail/" + name));
    ASSERT_GE(bytes.size(), 190u) << name;
    std::string subject(bytes.data() + 72, strnlen(bytes.data() + 72, 72));
    bool hatch = subject == hatched || subject.find("/ZH") != std::string::npos;
    (hatch ? fromHatch : fromZovek)++;
  }
  EXPECT_EQ(fromZovek, kFiles * 2 * 2);
  EXPECT_EQ(fromHatch, kHatches * 3 * 2);
  // Each program logs the number its message was finally stored under: every
  // message is named by exactly one line, none by two (a number the other
  // program took first would be named twice, and the one stored instead never).
  const std::string head = "Creating file attach message '" + hub.tree / "mail/";
  std::map<std::string, int> named;
  for (const std::string& line : hub.tree.LogMessages()) {
    if (line.rfind(head, 0) == 0) named[line.substr(head.size(), line.size() - head.size() - 1)]++;
  }
  std::map<std::string, int> stored;
  for (const std::string& name : hub.Messages()) stored[name] = 1;
  EXPECT_EQ(named, stored);
  EXPECT_TRUE(hub.MessageFaults().empty()) << ::testing::PrintToString(hub.MessageFaults());
  EXPECT_TRUE(hub.FileFaults(false).empty());
}

}  // namespace
