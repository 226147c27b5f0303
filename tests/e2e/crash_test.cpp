// zovek killed with SIGKILL after the k-th change it makes to the file system,
// for every k of a run (a TIC run and an area-manager run), and then run
// again: no received file, message, request or configuration change is lost
// or left half written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/hub.h"
#include "tests/support/netmail_fixture.h"

namespace {

constexpr int kKilled = 128 + 9;
constexpr int kMaxCalls = 2000;

struct CrashCase {
  const char* name;
  bool newArea;  // a TIC for an unknown area: the run rewrites zovek.cfg
  bool dupes;    // DUPEDAYS: the run rewrites and appends to zovek.dup
  bool bso;      // file attaches as flow-file lines
  bool boxes = false;  // FILEBOXES: the forwards into the nodes' boxes
};
// The case by its name in test lists and failures (not as a dump of its bytes).
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class CrashSweep : public ::testing::TestWithParam<CrashCase> {
 protected:
  void Prepare(Hub& hub) const {
    if (GetParam().boxes) hub.UseFileboxes();
    hub.OweDuties();
    if (GetParam().dupes) hub.CheckDuplicates();
    hub.ReceiveOneOfEachKind();
    if (GetParam().newArea) hub.ReceiveForNewArea();
  }
};

TEST_P(CrashSweep, KilledAnywhereTheNextRunFinishesWithNothingLost) {
  // The models zovek.cfg may read as: before the run and after a whole one.
  std::vector<std::string> models;
  {
    Hub whole(GetParam().bso);
    Prepare(whole);
    models.push_back(whole.ConfigModel());
    ASSERT_EQ(whole.RunWith("zovek").status, 0);
    models.push_back(whole.ConfigModel());
    ASSERT_EQ(Faults(whole, false, models), std::vector<std::string>{}) << ReadFile(whole.tree / "zovek.log");
    ASSERT_EQ(whole.ForwardFaults(), std::vector<std::string>{}) << ReadFile(whole.tree / "zovek.log");
    ASSERT_EQ(whole.DutyFaults(), std::vector<std::string>{}) << ReadFile(whole.tree / "zovek.log");
    if (GetParam().newArea) {
      ASSERT_NE(models[0], models[1]);
    }
  }

  int killed = 0;
  for (int k = 1; k < kMaxCalls; ++k) {
    Hub hub(GetParam().bso);
    Prepare(hub);
    RunResult first = hub.RunWith("zovek", {{"ZOVEK_KILL_AFTER", std::to_string(k)}});
    if (first.status == 0) break;  // the run ended before its k-th change
    ASSERT_EQ(first.status, kKilled) << "k=" << k << "\n" << first.out;
    ++killed;

    RunResult again = hub.RunWith("zovek");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out.find("in use by another task"), std::string::npos) << "k=" << k;
    // The duplicate database is whole whenever a run stops.
    EXPECT_EQ(ReadFile(hub.tree / "zovek.log").find("is damaged"), std::string::npos) << "k=" << k;
    if (GetParam().dupes) {
      EXPECT_EQ(hub.LastingDuplicateEntries(), 10) << "k=" << k;
      // Each placed file is recorded once, also when the rerun completed it.
      std::string database = ReadFile(hub.tree / "zovek.dup");
      for (const Received& r : hub.received) {
        std::string end = " " + r.spec.area + " " + r.spec.file + "\n";
        size_t n = 0;
        for (size_t at = database.find(end); at != std::string::npos; at = database.find(end, at + 1)) n++;
        EXPECT_EQ(n, 1u) << "k=" << k << ": " << r.spec.file << "\n" << database;
      }
    }
    std::vector<std::string> faults = Faults(hub, false, models);
    EXPECT_TRUE(faults.empty()) << "killed after change " << k << ":\n" << ::testing::PrintToString(faults);
    // Every node got each of its files once, and the cleanup that runs next
    // deletes none that a node waits for.
    std::vector<std::string> forwards = hub.ForwardFaults();
    EXPECT_TRUE(forwards.empty()) << "killed after change " << k << ":\n"
                                  << ::testing::PrintToString(forwards) << ReadFile(hub.tree / "zovek.log");
    // Each placed file got its EXEC, report entry, listing and new-files
    // line once: the rerun completed what the killed run owed it.
    std::vector<std::string> duties = hub.DutyFaults();
    EXPECT_TRUE(duties.empty()) << "killed after change " << k << ":\n"
                                << ::testing::PrintToString(duties) << ReadFile(hub.tree / "zovek.log");
    ASSERT_EQ(hub.RunWith("zovekclean").status, 0);
    for (const Attach& a : hub.Attaches()) {
      EXPECT_TRUE(FileExists(a.path)) << "k=" << k << ": zovekclean deleted " << a.path << " of " << a.dest;
    }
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
                         ::testing::Values(CrashCase{"TicRun", false, false, false},
                                           CrashCase{"TicRunCreatingAnArea", true, false, false},
                                           CrashCase{"TicRunWithDuplicateCheck", false, true, false},
                                           CrashCase{"TicRunWithFlowFiles", false, false, true},
                                           CrashCase{"TicRunWithFileboxes", false, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every file and directory below root made older by seconds, as the time a
// machine is down after a power loss.
void Age(const std::string& root, int seconds) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::last_write_time(it->path(), fs::last_write_time(it->path(), ec) - std::chrono::seconds(seconds), ec);
  }
}

// The power loss at every change of a run: the hook cuts every file the run
// wrote back to what its syncs made lasting (one it made and never synced to
// nothing) and keeps every rename, link and delete, as a journalling file
// system does; the machine is down for two minutes, and then an ordinary
// run goes. Every node has each of its files and a whole TIC file of it; a
// forward made twice is no fault, but counted and shown.
class PowerLossSweep : public ::testing::TestWithParam<CrashCase> {};

TEST_P(PowerLossSweep, StoppedAnywhereTheNextRunLosesNoForwardAndLeavesNoEmptyMessage) {
  std::vector<std::string> models;
  {
    Hub whole(GetParam().bso);
    if (GetParam().boxes) whole.UseFileboxes();
    whole.ReceiveOneOfEachKind();
    models.push_back(whole.ConfigModel());
    ASSERT_EQ(whole.RunWith("zovek").status, 0);
    models.push_back(whole.ConfigModel());
  }
  int stops = 0;
  int twice = 0;
  std::vector<int> twiceAt;
  for (int k = 1; k < kMaxCalls; ++k) {
    Hub hub(GetParam().bso);
    if (GetParam().boxes) hub.UseFileboxes();
    hub.ReceiveOneOfEachKind();
    RunResult first = hub.RunWith("zovek", {{"ZOVEK_KILL_AFTER", std::to_string(k)}, {"ZOVEK_POWER_LOSS", "1"}});
    if (first.status == 0) break;  // the run ended before its k-th change
    ASSERT_EQ(first.status, kKilled) << "k=" << k << "\n" << first.out;
    ++stops;
    Age(hub.tree.root(), 120);

    RunResult again = hub.RunWith("zovek");
    ASSERT_EQ(again.status, 0) << "k=" << k << "\n" << again.out;
    std::vector<std::string> faults = Faults(hub, false, models);
    int made = 0;
    for (const std::string& f : hub.ForwardFaults(&made)) faults.push_back(f);
    for (const std::string& name : FilesBelow(hub.tree / "bso")) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bsy") == 0) faults.push_back("busy flag " + name + " left");
    }
    EXPECT_TRUE(faults.empty()) << "power lost after change " << k << ":\n"
                                << ::testing::PrintToString(faults) << ReadFile(hub.tree / "zovek.log");
    if (made > 0) twiceAt.push_back(k);
    twice += made;
    if (HasFailure()) break;
  }
  RecordProperty("stops", stops);
  RecordProperty("made_twice", twice);
  std::printf("[ power loss ] %s: %d stops, %d forwards made twice (after changes %s)\n", GetParam().name,
              stops, twice, ::testing::PrintToString(twiceAt).c_str());
  // A forward into a box is one link for each file: fewer changes to stop at.
  EXPECT_GT(stops, GetParam().boxes ? 25 : 50);
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerLossSweep,
                         ::testing::Values(CrashCase{"Messages", false, false, false},
                                           CrashCase{"FlowFiles", false, false, true},
                                           CrashCase{"Fileboxes", false, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An area manager's netmail directory: LINK 2:240/5 asks in 2.msg to connect
// NEWS and in 3.msg to disconnect UTILS; 4.msg is for the sysop.
const char* kAmgrConfig =
    "LINK 2:240/5 Secret A\n"
    "AREA @ROOT@/files/news NEWS 1 A\n"
    "  2:240/7 pw7 *\n"
    "AREA @ROOT@/files/utils UTILS 2 AB\n"
    "  2:240/5 pw5 H\n";

// A stored message from 2:240/5 to 2:240/1 with its INTL line.
std::string FromLink(const char* toName, const char* subject, const std::string& body) {
  MessageSpec spec;
  spec.to = toName;
  spec.subject = subject;
  spec.text = "\x01INTL 2:240/1 2:240/5\r" + body;
  return MessageBytes(spec);
}

struct Request {
  const char* name;  // in mail/
  const char* tag;
  bool connect;      // else a disconnect
};
constexpr Request kRequests[] = {{"2.msg", "NEWS", true}, {"3.msg", "UTILS", false}};
constexpr const char* kForSysop = "4.msg";

std::string Trimmed(const std::string& s) {
  size_t start = s.find_first_not_of(" \t");
  size_t end = s.find_last_not_of(" \t");
  return start == std::string::npos ? "" : s.substr(start, end - start + 1);
}

// 1 when the block of area tag in the configuration text has a node line for 2:240/5.
bool LinkConnected(const std::string& config, const std::string& tag) {
  bool inBlock = false;
  for (const std::string& raw : DosLines(config)) {
    std::string line = Trimmed(raw);
    if (line.rfind("AREA ", 0) == 0 || line.rfind("LINK ", 0) == 0) {
      inBlock = line.rfind("AREA ", 0) == 0 && line.find(" " + tag + " ") != std::string::npos;
      continue;
    }
    std::string node = line.substr(0, line.find(' '));
    if (inBlock && (node == "2:240/5" || node == "2:240/5.0")) return true;
  }
  return false;
}

bool ChangeStored(const std::string& config, const Request& r) {
  return LinkConnected(config, r.tag) == r.connect;
}

bool IsReplyToLink(const std::string& bytes) {
  return bytes.size() > 190 && TextAt(bytes, 72, 72) == "Reply to area control message" &&
         WordAt(bytes, 166) == 5 && WordAt(bytes, 174) == 240;
}

struct AmgrDesk {
  Hub hub;
  std::map<std::string, std::string> stored;  // the messages put into mail/, by name

  AmgrDesk() {
    hub.tree.WriteConfig(BbsTree::BasicConfig() + kAmgrConfig);
    MakeDirs(hub.tree / "files/news");
    MakeDirs(hub.tree / "files/utils");
    stored[kRequests[0].name] = FromLink("FileFix", "Secret", "+NEWS\r\n");
    stored[kRequests[1].name] = FromLink("FileFix", "Secret", "-UTILS\r\n");
    stored[kForSysop] = FromLink("Sysop", "Hello", "Hi, the new files look fine.\r\n");
    for (const auto& [name, bytes] : stored) hub.tree.Put("mail/" + name, bytes);
  }
  RunResult Amgr(const std::map<std::string, std::string>& env = {}) const {
    return hub.RunWith("zovek", env, {"amgr"});
  }
  std::string Config() const { return ReadFile(hub.tree / "zovek.cfg"); }
  std::string Mail(const std::string& name) const { return ReadFile(hub.tree / ("mail/" + name)); }

  // What is wrong with mail/ and zovek.cfg, one text per fault. A reply is
  // complete when it ends as a whole run's reply does (replyEnd); zovek.cfg
  // must read back to one of the models.
  std::vector<std::string> Faults(const std::string& replyEnd, const std::vector<std::string>& models) const {
    std::vector<std::string> faults = hub.ConfigFaults(models);
    std::string config = Config();
    std::vector<std::string> replies;  // the texts of the complete replies
    for (const std::string& name : hub.Messages()) {
      std::string bytes = Mail(name);
      if (stored.count(name) && bytes == stored.at(name)) continue;
      if (!IsReplyToLink(bytes)) {
        faults.push_back(name + ": neither a message put there nor a reply to the link (" +
                         std::to_string(bytes.size()) + " bytes)");
      } else if (bytes.size() < replyEnd.size() ||
                 bytes.compare(bytes.size() - replyEnd.size(), replyEnd.size(), replyEnd) != 0) {
        faults.push_back(name + ": reply cut");
      } else {
        replies.push_back(bytes.substr(190));
      }
    }
    if (Mail(kForSysop) != stored.at(kForSysop)) faults.push_back(std::string(kForSysop) + " changed or lost");
    for (const Request& r : kRequests) {
      if (FileExists(hub.tree / (std::string("mail/") + r.name))) continue;
      if (!ChangeStored(config, r)) faults.push_back(std::string(r.name) + " deleted, its change is not in zovek.cfg");
      std::string resultLine = "\r\n" + std::string(r.tag) + " ";  // the reply's line for its area
      bool answered = std::any_of(replies.begin(), replies.end(), [&](const std::string& text) {
        return text.find(resultLine) != std::string::npos;
      });
      if (!answered) faults.push_back(std::string(r.name) + " deleted without a reply");
    }
    return faults;
  }
};

TEST(AmgrCrashSweep, KilledAnywhereTheNextRunStoresBothChangesAndLosesNoRequest) {
  std::vector<std::string> models;
  std::string replyEnd;
  {
    AmgrDesk whole;
    models.push_back(whole.hub.ConfigModel());
    RunResult r = whole.Amgr();
    ASSERT_EQ(r.status, 0) << r.out;
    models.push_back(whole.hub.ConfigModel());
    ASSERT_NE(models[0], models[1]);
    std::string config = whole.Config();
    for (const Request& r : kRequests) {
      EXPECT_TRUE(ChangeStored(config, r)) << r.tag << "\n" << config;
      EXPECT_FALSE(FileExists(whole.hub.tree / (std::string("mail/") + r.name))) << r.name;
    }
    for (const std::string& name : whole.hub.Messages()) {
      std::string bytes = whole.Mail(name);
      if (!IsReplyToLink(bytes)) continue;
      size_t at = bytes.find("\r\nEnd of arealink reply\r\n");
      ASSERT_NE(at, std::string::npos) << bytes;
      replyEnd = bytes.substr(at);
    }
    ASSERT_FALSE(replyEnd.empty()) << "no reply to the link";
    ASSERT_EQ(whole.Faults(replyEnd, models), std::vector<std::string>{});
  }

  int killed = 0;
  for (int k = 1; k < kMaxCalls; ++k) {
    AmgrDesk desk;
    RunResult first = desk.Amgr({{"ZOVEK_KILL_AFTER", std::to_string(k)}});
    if (first.status == 0) break;  // the run ended before its k-th change
    ASSERT_EQ(first.status, kKilled) << "k=" << k << "\n" << first.out;
    ++killed;
    std::vector<std::string> faults = desk.Faults(replyEnd, models);
    EXPECT_TRUE(faults.empty()) << "killed after change " << k << ":\n" << ::testing::PrintToString(faults);

    RunResult again = desk.Amgr();
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out.find("in use by another task"), std::string::npos) << "k=" << k;
    faults = desk.Faults(replyEnd, {models[1]});
    EXPECT_TRUE(faults.empty()) << "run again after change " << k << ":\n" << ::testing::PrintToString(faults);
    std::string config = desk.Config();
    for (const Request& r : kRequests) {
      EXPECT_TRUE(ChangeStored(config, r)) << "k=" << k << ": " << r.tag << "\n" << config;
      // A whole run answers every request and, its change stored, deletes it.
      EXPECT_FALSE(FileExists(desk.hub.tree / (std::string("mail/") + r.name))) << "k=" << k << ": " << r.name;
    }
    if (HasFailure()) break;
  }
  RecordProperty("killed", killed);
  // The hook reached every step of the run: semaphore, log, both replies,
  // the configuration and the deleted requests.
  EXPECT_GT(killed, 30);
}

// A request that pauses the link and links it to every area its groups allow:
// killed anywhere, the run again stores both changes, and the link gets one
// reply, never two (a reply stored before the kill names its request).
struct PauseDesk {
  Hub hub;
  std::string request = FromLink("FileFix", "Secret", "%PAUSE\r\n+*\r\n");

  PauseDesk() {
    hub.tree.WriteConfig(BbsTree::BasicConfig() + kAmgrConfig);
    MakeDirs(hub.tree / "files/news");
    MakeDirs(hub.tree / "files/utils");
    hub.tree.Put("mail/2.msg", request);
  }
  RunResult Amgr(const std::map<std::string, std::string>& env = {}) const {
    return hub.RunWith("zovek", env, {"amgr"});
  }
  bool RequestLeft() const { return FileExists(hub.tree / "mail/2.msg"); }
  // The replies to the link, whole or not.
  std::vector<std::string> Replies() const {
    std::vector<std::string> replies;
    for (const std::string& name : hub.Messages()) {
      std::string bytes = ReadFile(hub.tree / ("mail/" + name));
      if (name != "2.msg" || bytes != request) replies.push_back(bytes);
    }
    return replies;
  }
  // What is wrong, one text per fault: zovek.cfg neither before nor after
  // the request (or before it while the request is gone), more than one
  // reply, or a reply that is not the whole run's.
  std::vector<std::string> Faults(const std::vector<std::string>& models,
                                  const std::string& wholeReply) const {
    std::vector<std::string> faults = hub.ConfigFaults(models);
    if (!RequestLeft() && hub.ConfigModel() != models.back()) {
      faults.push_back("request deleted, its changes are not in zovek.cfg");
    }
    std::vector<std::string> replies = Replies();
    if (replies.size() > 1) faults.push_back(std::to_string(replies.size()) + " replies");
    for (const std::string& reply : replies) {
      if (!IsReplyToLink(reply) || reply.size() < 190 ||
          reply.substr(reply.find("\r\nResult")) != wholeReply) {
        faults.push_back("a reply that is not the whole one (" + std::to_string(reply.size()) +
                         " bytes)");
      }
    }
    return faults;
  }
};

TEST(AmgrCrashSweep, PauseAndConnectAllAreStoredOnceAndAnsweredOnce) {
  std::vector<std::string> models;
  std::string wholeReply;
  {
    PauseDesk whole;
    models.push_back(whole.hub.ConfigModel());
    ASSERT_EQ(whole.Amgr().status, 0);
    models.push_back(whole.hub.ConfigModel());
    ASSERT_NE(models[0], models[1]);
    // The link's entry of UTILS paused, and NEWS linked paused.
    EXPECT_NE(models[1].find("  node 2:240/5.0 pw=pw5 flags=&HP\n"), std::string::npos) << models[1];
    EXPECT_NE(models[1].find("  node 2:240/5.0 pw=Secret flags=&HP\n"), std::string::npos) << models[1];
    ASSERT_FALSE(whole.RequestLeft());
    std::vector<std::string> replies = whole.Replies();
    ASSERT_EQ(replies.size(), 1u);
    wholeReply = replies[0].substr(replies[0].find("\r\nResult"));
    EXPECT_NE(wholeReply.find("Paused, no files from 1 areas"), std::string::npos) << wholeReply;
    EXPECT_NE(wholeReply.find("NEWS" + std::string(28, ' ') + "  Area linked"), std::string::npos);
  }

  int killed = 0;
  for (int k = 1; k < kMaxCalls; ++k) {
    PauseDesk desk;
    RunResult first = desk.Amgr({{"ZOVEK_KILL_AFTER", std::to_string(k)}});
    if (first.status == 0) break;  // the run ended before its k-th change
    ASSERT_EQ(first.status, kKilled) << "k=" << k << "\n" << first.out;
    ++killed;
    std::vector<std::string> faults = desk.Faults(models, wholeReply);
    EXPECT_TRUE(faults.empty()) << "killed after change " << k << ":\n" << ::testing::PrintToString(faults);

    ASSERT_EQ(desk.Amgr().status, 0) << "k=" << k;
    faults = desk.Faults({models[1]}, wholeReply);
    EXPECT_TRUE(faults.empty()) << "run again after change " << k << ":\n" << ::testing::PrintToString(faults);
    EXPECT_FALSE(desk.RequestLeft()) << "k=" << k;
    EXPECT_EQ(desk.Replies().size(), 1u) << "k=" << k;
    if (HasFailure()) break;
  }
  RecordProperty("killed", killed);
  EXPECT_GT(killed, 10);
}

}  // namespace
