// zovek killed with SIGKILL after the k-th change it makes to the file system,
// for every k of a run, and then run again: no received file, message or
// configuration is lost or left half written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/hub.h"

namespace {

constexpr int kKilled = 128 + 9;
constexpr int kMaxCalls = 2000;

struct CrashCase {
  const char* name;
  bool newArea;  // a TIC for an unknown area: the run rewrites zovek.cfg
};

class CrashSweep : public ::testing::TestWithParam<CrashCase> {
 protected:
  void Prepare(Hub& hub) const {
    hub.ReceiveOneOfEachKind();
    if (GetParam().newArea) hub.ReceiveForNewArea();
  }
};

TEST_P(CrashSweep, KilledAnywhereTheNextRunFinishesWithNothingLost) {
  // The models zovek.cfg may read as: before the run and after a whole one.
  std::vector<std::string> models;
  {
    Hub whole;
    Prepare(whole);
    models.push_back(whole.ConfigModel());
    ASSERT_EQ(whole.RunWith("zovek").status, 0);
    models.push_back(whole.ConfigModel());
    ASSERT_EQ(Faults(whole, false, models), std::vector<std::string>{}) << ReadFile(whole.tree / "zovek.log");
    if (GetParam().newArea) {
      ASSERT_NE(models[0], models[1]);
    }
  }

  int killed = 0;
  for (int k = 1; k < kMaxCalls; ++k) {
    Hub hub;
    Prepare(hub);
    RunResult first = hub.RunWith("zovek", {{"ZOVEK_KILL_AFTER", std::to_string(k)}});
    if (first.status == 0) break;  // the run ended before its k-th change
    ASSERT_EQ(first.status, kKilled) << "k=" << k << "\n" << first.out;
    ++killed;

    RunResult again = hub.RunWith("zovek");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out.find("in use by another task"), std::string::npos) << "k=" << k;
    std::vector<std::string> faults = Faults(hub, false, models);
    EXPECT_TRUE(faults.empty()) << "killed after change " << k << ":\n" << ::testing::PrintToString(faults);
    for (const std::string& name : hub.tree.Names("in")) {
      EXPECT_EQ(name.find(".TIC"), std::string::npos) << "k=" << k << ": " << name << " left";
    }
    EXPECT_TRUE(FileExists(hub.tree / "zovek.log"));
    if (HasFailure()) break;
  }
  RecordProperty("killed", killed);
  // The hook reached every step of the run: semaphore, log, copies, TIC files,
  // messages (and the configuration).
  EXPECT_GT(killed, GetParam().newArea ? 60 : 50);
}

INSTANTIATE_TEST_SUITE_P(Runs, CrashSweep,
                         ::testing::Values(CrashCase{"TicRun", false}, CrashCase{"TicRunCreatingAnArea", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
