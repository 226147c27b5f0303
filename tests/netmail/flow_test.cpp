// Flow files of the BinkleyTerm-style outbound: names by zone, net, node, point
// and flavour, the lines that name the files to send, and the busy flag that
// keeps the mailer and this system from changing a flow file at the same time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "model/config.h"
#include "netmail/bso.h"
#include "netmail/route.h"
#include "netmail/sendfile.h"
#include "platform/platform.h"
#include "tests/support/fault_env.h"
#include "tests/support/testsupport.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

std::vector<std::string> logged;
int Capture(const char*, const char* message) {
  logged.push_back(message);
  return 0;
}

FidoAddress Addr(const char* text) {
  FidoAddress address;
  ParseAddress(text, &address);
  return address;
}

constexpr uint16_t kPlain = MSG_PRIVATE | MSG_FILE_ATTACHED | MSG_KILL_SENT | MSG_LOCAL;

class FlowTest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::string bso = tmp / "outbound";
  std::string mail = tmp / "netmail";
  MsgIdSerials serials{tmp / kMsgIdFileName};
  MessageDir messages;
  Log log;  // every message into logged

  ConfigSettings config{};
  void SetUp() override {
    ASSERT_EQ(CreateConfigLists(&config), 1);
    MakeDirs(mail);
    MakeDirs(bso);  // the mailer's: made by its sysop
    CopyBounded(config.mail, mail.c_str(), sizeof config.mail);
    CopyBounded(config.bso, bso.c_str(), sizeof config.bso);
    ParseAddress("2:240/1", &config.mainAddress);
    logged.clear();
    log.echo = Capture;
  }
  void TearDown() override { FreeConfigLists(&config); }
  // The file to send, created under tmp.
  std::string File(const std::string& name) {
    WriteFile(tmp / name, "data");
    return tmp / name;
  }
  int Attach(const std::string& path, const char* dest, uint16_t attribute, const char* flags) {
    FidoAddress orig = Addr("2:240/1");
    FidoAddress to = Addr(dest);
    NetmailRoute route = RouteOf(&log, &config, &serials, &messages);
    return WriteFileAttach(&route, path.c_str(), &orig, &to, attribute, flags);
  }
  bool Logged(const std::string& message) const {
    for (const auto& m : logged)
      if (m == message) return true;
    return false;
  }
};

struct NameCase {
  const char* name;
  const char* bso;  // relative to tmp
  const char* dest;
  char flavour;
  const char* flow;  // relative to tmp
  const char* busy;
};

const NameCase kNameCases[] = {
    {"node of the main zone", "outbound", "2:240/5", 'f', "outbound/00f00005.flo", "outbound/00f00005.bsy"},
    {"hex digits in lower case", "outbound", "2:4660/43981", 'c', "outbound/1234abcd.clo",
     "outbound/1234abcd.bsy"},
    {"zone 0 is the main zone", "outbound", "0:240/5", 'h', "outbound/00f00005.hlo", "outbound/00f00005.bsy"},
    {"point", "outbound", "2:240/5.17", 'd', "outbound/00f00005.pnt/00000011.dlo",
     "outbound/00f00005.pnt/00000011.bsy"},
    {"other zone beside the main outbound", "outbound", "3:100/1", 'f', "outbound.003/00640001.flo",
     "outbound.003/00640001.bsy"},
    {"other zone, trailing slash", "outbound/", "21:1/2", 'f', "outbound.015/00010002.flo",
     "outbound.015/00010002.bsy"},
    {"point of another zone", "outbound", "1:2/3.4", 'c', "outbound.001/00020003.pnt/00000004.clo",
     "outbound.001/00020003.pnt/00000004.bsy"},
};

TEST_F(FlowTest, FlowFileAndBusyFlagNames) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.name);
    std::string dir = tmp / c.bso;
    CopyBounded(config.bso, dir.c_str(), sizeof config.bso);
    FidoAddress dest = Addr(c.dest);
    char flow[kPathMax];
    char busy[kPathMax];
    NetmailRoute route = RouteOf(&log, &config, &serials, &messages);
    FlowOutbound outbound = OutboundOf(&route);
    ASSERT_EQ(FlowFilePaths(&outbound, &dest, c.flavour, flow, busy), 1);
    EXPECT_EQ(std::string(flow), tmp / c.flow);
    EXPECT_EQ(std::string(busy), tmp / c.busy);
  }
}

TEST_F(FlowTest, FlavourComesFromTheAttributeThenFromDir) {
  struct Case {
    uint16_t attribute;
    const char* flags;
    char flavour;
  };
  const Case cases[] = {
      {kPlain, "DIR", 'd'},           {kPlain, "DIR KFS", 'd'},       {kPlain, "kfs dir", 'd'},
      {kPlain, "KFS", 'f'},           {kPlain, nullptr, 'f'},         {kPlain, "DIRECT", 'f'},
      {kPlain | MSG_CRASH, "DIR", 'c'}, {kPlain | MSG_HOLD, "DIR", 'h'},
      {kPlain | MSG_CRASH | MSG_HOLD, "", 'c'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flags ? c.flags : "(none)") + " " + std::to_string(c.attribute));
    EXPECT_EQ(FlowFlavour(c.attribute, c.flags), c.flavour);
  }
}

TEST_F(FlowTest, AttachesAppendLinesAndWriteNoMessage) {
  std::string file = File("TEST.ZIP");
  std::string tic = File("ZV000001.TIC");
  ASSERT_EQ(Attach(file, "2:240/5", kPlain, "DIR"), 1);
  ASSERT_EQ(Attach(tic, "2:240/5", kPlain, "DIR KFS"), 1);
  ASSERT_EQ(Attach(file, "2:240/6.2", kPlain | MSG_CRASH, "DIR"), 1);
  ASSERT_EQ(Attach(tic, "3:100/1", kPlain | MSG_HOLD, "DIR KFS"), 1);

  EXPECT_EQ(ReadFile(bso + "/00f00005.dlo"), file + "\n^" + tic + "\n");
  EXPECT_EQ(ReadFile(bso + "/00f00006.pnt/00000002.clo"), file + "\n");
  EXPECT_EQ(ReadFile(tmp / "outbound.003/00640001.hlo"), "^" + tic + "\n");
  // No busy flag stays behind, and no message is stored.
  EXPECT_EQ(ListDir(bso), (std::vector<std::string>{"00f00005.dlo", "00f00006.pnt"}));
  EXPECT_EQ(ListDir(bso + "/00f00006.pnt"), std::vector<std::string>{"00000002.clo"});
  EXPECT_EQ(ListDir(mail), std::vector<std::string>{});
  // Each line is logged with the flow file it was added to.
  EXPECT_TRUE(Logged("Creating file attach line in flow file '" + bso + "/00f00005.dlo'"));
  EXPECT_TRUE(Logged("Creating file attach line in flow file '" + tmp / "outbound.003/00640001.hlo'"));
}

// The attaches of one node go in together: one flow file gets all its lines
// in one write under one take of the flag, so that a failure at any single
// call leaves it with all of them or none (never a file without its TIC
// file). Attaches of another flavour go to that
// flavour's flow file.
TEST_F(FlowTest, AttachesOfANodeGoInTogetherOrNotAtAll) {
  std::string file = File("TEST.ZIP");
  std::string tic = File("ZV000001.TIC");
  const FileAttach attaches[] = {{file.c_str(), "DIR"}, {tic.c_str(), "DIR KFS"}, {file.c_str(), ""}};
  FidoAddress orig = Addr("2:240/1");
  FidoAddress dest = Addr("2:240/5");
  NetmailRoute route = RouteOf(&log, &config, &serials, &messages);
  ASSERT_EQ(WriteFileAttaches(&route, attaches, 3, &orig, &dest, kPlain), 3u);
  EXPECT_EQ(ReadFile(bso + "/00f00005.dlo"), file + "\n^" + tic + "\n");
  EXPECT_EQ(ReadFile(bso + "/00f00005.flo"), file + "\n");
  EXPECT_EQ(ListDir(bso), (std::vector<std::string>{"00f00005.dlo", "00f00005.flo"}));

  // The same with the flag kept between writes and released afterwards.
  BusyFlags held;
  NetmailRoute holding = route;
  holding.held = &held;
  for (NetmailRoute* r : {&route, &holding}) {
    int failures = 0;
    for (int k = 1; k < 20; k++) {
      SCOPED_TRACE("failing call " + std::to_string(k) + (r->held ? ", flag held" : ""));
      std::string flow = bso + "/00f00006.dlo";
      unlink(flow.c_str());
      FidoAddress other = Addr("2:240/6");
      size_t written;
      {
        ScopedFault fault("ZOVEK_FAIL_AT", std::to_string(k));
        written = WriteFileAttaches(r, attaches, 2, &orig, &other, kPlain);
        if (r->held) ReleaseBusyFlags(r->log, r->held);
      }
      failures += written == 0;
      EXPECT_TRUE(written == 0 || written == 2);
      EXPECT_EQ(ReadFile(flow), written ? file + "\n^" + tic + "\n" : "");
      EXPECT_TRUE(held.held.empty());
      // Only a failed release can leave the flag, after the lines went in.
      std::string flag = bso + "/00f00006.bsy";
      if (FileExists(flag)) {
        EXPECT_EQ(written, 2u);
        unlink(flag.c_str());
      }
    }
    EXPECT_GT(failures, 0);  // the sweep reached the calls of the attach
  }
}

// With a table of held flags a node's flag stays ours from one write to the
// next: each write is whole lines in the flow file at once, and the release
// leaves no flag behind.
TEST_F(FlowTest, HeldFlagsStayFromOneWriteToTheNextUntilReleased) {
  std::string file = File("TEST.ZIP");
  std::string tic = File("ZV000001.TIC");
  BusyFlags held;
  NetmailRoute route = RouteOf(&log, &config, &serials, &messages);
  route.held = &held;
  FidoAddress orig = Addr("2:240/1");
  const std::string pid = std::to_string(getpid()) + "\n";
  struct HeldCase {
    const char* dest;
    std::string flag;
    std::string flow;
  };
  const HeldCase cases[] = {
      {"2:240/5", bso + "/00f00005.bsy", bso + "/00f00005.dlo"},
      {"2:240/6.2", bso + "/00f00006.pnt/00000002.bsy", bso + "/00f00006.pnt/00000002.dlo"},
      {"3:100/1", tmp / "outbound.003/00640001.bsy", tmp / "outbound.003/00640001.dlo"},
  };
  for (int round = 1; round <= 2; round++) {
    for (const HeldCase& c : cases) {
      FidoAddress dest = Addr(c.dest);
      ASSERT_EQ(WriteFileAttach(&route, file.c_str(), &orig, &dest, kPlain, "DIR"), 1) << c.dest;
      ASSERT_EQ(WriteFileAttach(&route, tic.c_str(), &orig, &dest, kPlain, "DIR KFS"), 1) << c.dest;
      EXPECT_EQ(ReadFile(c.flag), pid) << c.dest;
      std::string lines;
      for (int i = 0; i < round; i++) lines += file + "\n^" + tic + "\n";
      EXPECT_EQ(ReadFile(c.flow), lines) << c.dest;
    }
  }
  EXPECT_EQ(held.held.size(), 3u);
  ReleaseBusyFlags(&log, &held);
  EXPECT_TRUE(held.held.empty());
  for (const HeldCase& c : cases) EXPECT_FALSE(FileExists(c.flag)) << c.dest;
}

// A flag held longer than kBusyHoldMillis goes at the next write, also one
// to another node, and every flag goes before this program waits for a busy
// node: two programs waiting for each other's nodes never block both.
TEST_F(FlowTest, HeldFlagsAreReleasedOnceTheyAged) {
  std::string file = File("A.ZIP");
  BusyFlags held;
  NetmailRoute route = RouteOf(&log, &config, &serials, &messages);
  route.held = &held;
  FidoAddress orig = Addr("2:240/1");
  FidoAddress five = Addr("2:240/5");
  FidoAddress six = Addr("2:240/6");
  ASSERT_EQ(WriteFileAttach(&route, file.c_str(), &orig, &five, kPlain, "DIR"), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(kBusyHoldMillis + 100));
  ASSERT_EQ(WriteFileAttach(&route, file.c_str(), &orig, &six, kPlain, "DIR"), 1);
  EXPECT_FALSE(FileExists(bso + "/00f00005.bsy"));
  EXPECT_TRUE(FileExists(bso + "/00f00006.bsy"));

  // Node 5 is now held by the mailer, which lets go once it could take our
  // node 6, long before that flag aged.
  const std::string busy = bso + "/00f00005.bsy";
  WriteFile(busy, std::to_string(getppid()) + "\n");
  bool sixFreeDuringTheWait = false;
  std::thread mailer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kBusyPollMillis));
    sixFreeDuringTheWait = !FileExists(bso + "/00f00006.bsy");
    unlink(busy.c_str());
  });
  int attached = WriteFileAttach(&route, file.c_str(), &orig, &five, kPlain, "DIR");
  mailer.join();
  ASSERT_EQ(attached, 1);
  EXPECT_TRUE(sixFreeDuringTheWait);
  EXPECT_FALSE(FileExists(bso + "/00f00006.bsy"));
  EXPECT_EQ(ReadFile(bso + "/00f00005.dlo"), file + "\n" + file + "\n");
  ReleaseBusyFlags(&log, &held);
  EXPECT_FALSE(FileExists(busy));
}

TEST_F(FlowTest, LinesNameTheWholePathAsItIsOnDisk) {
  // A path longer than a message subject is fine in a flow file.
  std::string deep = tmp / std::string(120, 'd');
  MakeDirs(deep);
  WriteFile(deep + "/Long.Zip", "data");
  char cwd[kPathMax];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(tmp.path.c_str()), 0);
  // Relative, in another case and in DOS form: the mailer gets the absolute Linux path.
  int relative = Attach(std::string(120, 'd') + "\\LONG.ZIP", "2:240/5", kPlain, "");
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_EQ(relative, 1);
  EXPECT_EQ(ReadFile(bso + "/00f00005.flo"), deep + "/Long.Zip\n");
}

TEST_F(FlowTest, PathWithALineEndIsRefused) {
  ASSERT_EQ(Attach(tmp / "A.ZIP\n/etc/passwd", "2:240/5", kPlain, "DIR"), 0);
  EXPECT_FALSE(FileExists(bso + "/00f00005.dlo"));
  EXPECT_TRUE(logged.size() == 1 && logged[0].rfind("ERROR", 0) == 0) << ::testing::PrintToString(logged);
}

// The outbound is the mailer's: one that is not there (a typo) is never
// made, its zone and point directories beside and below it are.
TEST_F(FlowTest, AMissingOutboundIsNeverCreatedItsZoneAndPointDirectoriesAre) {
  for (const char* dest : {"2:240/5", "3:100/1.4"}) {
    SCOPED_TRACE(dest);
    std::string missing = tmp / "outbund";
    CopyBounded(config.bso, missing.c_str(), sizeof config.bso);
    ASSERT_EQ(Attach(File("A.ZIP"), dest, kPlain, "DIR"), 0);
    EXPECT_EQ(ListDir(tmp.path), (std::vector<std::string>{"A.ZIP", "netmail", "outbound"}));
    EXPECT_TRUE(Logged("ERROR outbound directory '" + missing + "' is no directory: No such file or directory"));
  }
  CopyBounded(config.bso, bso.c_str(), sizeof config.bso);
  ASSERT_EQ(Attach(File("A.ZIP"), "3:100/1.4", kPlain, "DIR"), 1) << ::testing::PrintToString(logged);
  EXPECT_TRUE(FileExists(tmp / "outbound.003/00640001.pnt/00000004.dlo"));
}

// The mailer holds the node's flag: the flow file is not touched, the wait is
// bounded, and the flag that is not ours stays.
TEST_F(FlowTest, BusyFlagHeldBySomeoneElseFailsAfterTheBoundedWait) {
  MakeDirs(bso);
  WriteFile(bso + "/00f00005.dlo", "/earlier/line\n");
  // The flag of a live process (the mailer): ours never replaces it.
  const std::string owner = std::to_string(getppid()) + "\n";
  WriteFile(bso + "/00f00005.bsy", owner);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Attach(File("A.ZIP"), "2:240/5", kPlain, "DIR"), 0);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kBusyWaitMillis));
  EXPECT_LT(waited, std::chrono::milliseconds(kBusyWaitMillis + 5000));
  EXPECT_EQ(ReadFile(bso + "/00f00005.dlo"), "/earlier/line\n");
  EXPECT_EQ(ReadFile(bso + "/00f00005.bsy"), owner);
  EXPECT_TRUE(Logged("ERROR node busy - '" + bso + "/00f00005.bsy' still held after " +
                     std::to_string(kBusyWaitMillis / 1000) + " seconds"));
}

// A flag left by a program that was killed blocks the node no longer: one
// whose process is gone, or one older than any session, is removed with a
// log line and the line goes in at once; a live one (above) is waited for.
TEST_F(FlowTest, StaleBusyFlagsAreRemovedAndTheNodeServed) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);  // its id now names no process
  const std::string flag = bso + "/00f00005.bsy";
  struct StaleCase {
    const char* name;
    std::string content;
    int ageMinutes;
    std::string line;
  };
  const StaleCase cases[] = {
      {"KilledProgram", std::to_string(child) + "\n", 0,
       "Removing stale busy flag '" + flag + "' of process " + std::to_string(child) + ", which is gone"},
      {"EmptyAndOld", "", 13 * 60, "Removing stale busy flag '" + flag + "', older than 12 hours"},
      // Linked before its data reached the disk, and a power loss came.
      {"EmptyForTwoMinutes", "", 2, "Removing stale busy flag '" + flag + "', empty, left by an interrupted run"},
      {"LiveButOld", std::to_string(getppid()) + "\n", 13 * 60,
       "Removing stale busy flag '" + flag + "', older than 12 hours"},
  };
  for (const StaleCase& c : cases) {
    logged.clear();
    MakeDirs(bso);
    std::remove((bso + "/00f00005.dlo").c_str());
    WriteFile(flag, c.content);
    std::filesystem::last_write_time(
        flag, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(c.ageMinutes));
    std::string file = File("A.ZIP");
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Attach(file, "2:240/5", kPlain, "DIR"), 1) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kBusyWaitMillis)) << c.name;
    EXPECT_TRUE(Logged(c.line)) << c.name;
    EXPECT_EQ(ReadFile(bso + "/00f00005.dlo"), file + "\n") << c.name;
    EXPECT_FALSE(FileExists(flag)) << c.name;  // ours, released again
  }
}

// Only the node whose flag is held waits; the line follows once it is released.
TEST_F(FlowTest, BusyFlagReleasedDuringTheWaitLetsTheLineIn) {
  std::string file = File("A.ZIP");
  MakeDirs(bso);
  std::string flag = bso + "/00f00005.bsy";
  WriteFile(flag, "");
  ASSERT_EQ(Attach(file, "2:240/6", kPlain, "DIR"), 1);  // another node is free
  std::thread mailer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * kBusyPollMillis));
    // The flow file as the mailer leaves it after a session: sent lines gone.
    WriteFile(bso + "/00f00005.dlo", "");
    unlink(flag.c_str());
  });
  auto start = std::chrono::steady_clock::now();
  int attached = Attach(file, "2:240/5", kPlain, "DIR");
  auto waited = std::chrono::steady_clock::now() - start;
  mailer.join();
  ASSERT_EQ(attached, 1);
  EXPECT_GE(waited, std::chrono::milliseconds(4 * kBusyPollMillis));
  EXPECT_EQ(ReadFile(bso + "/00f00005.dlo"), file + "\n");
  EXPECT_FALSE(FileExists(flag));
}

// An attach that fails in every run is told apart from one that fails by
// chance: its path fits no message subject or flow line, or the node's flow
// files fit no path of the outbound. Nothing is asked of the disk.
TEST(AttachUnfit, OnlyWhatCanNeverBeWrittenIsUnfit) {
  const std::string fits = "/" + std::string(70, 'f');  // a subject holds 71 bytes
  const std::string tooLong = fits + "f";
  // Room for "/00f00005.flo", not for "/00f00005.pnt/00000001.flo".
  const std::string longBso = "/" + std::string(kPathMax - 20, 'b');
  struct Case {
    const char* name;
    std::string mail;
    std::string bso;
    std::string path;
    const char* dest;
    std::string unfit;  // "" when it can be written
  };
  const Case cases[] = {
      {"a subject's width", "/mail", "", fits, "2:240/5", ""},
      {"one byte more than a subject", "/mail", "", tooLong, "2:240/5",
       "file path too long for a file attach '" + tooLong + "'"},
      {"a flow line takes a long path", "", "/bso", tooLong, "2:240/5", ""},
      {"a line end in the path", "", "/bso", "/a\nb", "2:240/5", "file path unfit for a flow file '/a\nb'"},
      {"a flow file of the main zone that fits", "", longBso, fits, "2:240/5", ""},
      {"a point's flow file beyond the longest path", "", longBso, fits, "2:240/5.1",
       "outbound path too long for '" + longBso + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetmailRoute route{c.mail.c_str(), c.bso.c_str(), 2};
    FileAttach attach{c.path.c_str(), "DIR", true};
    FidoAddress dest = Addr(c.dest);
    EXPECT_EQ(FileAttachUnfit(&route, &attach, &dest), c.unfit);
  }
}

}  // namespace
