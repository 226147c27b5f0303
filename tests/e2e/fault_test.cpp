// Writes that fail while zovek works: each single change of the file system
// failing in turn (a full disk for that one call), a file system that lacks a
// feature zovek falls back from, and a file-size limit that the big files of a
// run run into. A failure is logged, the run goes on with the next item, and
// nothing that was there before is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/hub.h"

namespace {

bool Holds(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// Number of changes a whole run makes: the first k whose kill comes too late.
int ChangesOfRun(void (*prepare)(Hub&)) {
  int low = 1, high = 4096;  // a run makes at least low and fewer than high changes
  while (low + 1 < high) {
    int k = (low + high) / 2;
    Hub hub;
    prepare(hub);
    if (hub.RunWith("zovek", {{"ZOVEK_KILL_AFTER", std::to_string(k)}}).status == 0) {
      high = k;
    } else {
      low = k;
    }
  }
  return low;
}

void PrepareHub(Hub& hub) {
  hub.ReceiveOneOfEachKind();
  hub.ReceiveForNewArea();
}

TEST(FailingWrite, EveryChangeFailingInTurnIsLoggedAndLosesNothing) {
  std::vector<std::string> models;
  {
    Hub whole;
    PrepareHub(whole);
    models.push_back(whole.ConfigModel());
    ASSERT_EQ(whole.RunWith("zovek").status, 0);
    models.push_back(whole.ConfigModel());
  }
  int changes = ChangesOfRun(PrepareHub);
  ASSERT_GT(changes, 60);

  std::set<std::string> seen;
  const std::vector<std::string> kinds = {
      "ERROR moving file!",                                   // a file placed
      "ERROR: Forward failed - cannot",                       // an outbound TIC file
      "ERROR writing '@ROOT@/mail/",                          // a message
      "ERROR while writing configuration, keeping old",       // zovek.cfg rewritten
  };
  for (int k = 1; k <= changes; ++k) {
    Hub hub;
    PrepareHub(hub);
    std::string config = ReadFile(hub.tree / "zovek.cfg");
    RunResult r = hub.RunWith("zovek", {{"ZOVEK_FAIL_AT", std::to_string(k)}});
    std::string out = r.out;
    for (size_t at = out.find(hub.tree.root()); at != std::string::npos; at = out.find(hub.tree.root(), at)) {
      out.replace(at, hub.tree.root().size(), "@ROOT@");
    }
    std::vector<std::string> lines = OutputLines(out);

    std::vector<std::string> faults = Faults(hub, true, models);
    EXPECT_TRUE(faults.empty()) << "change " << k << " failed:\n"
                                << ::testing::PrintToString(faults) << "\n" << r.out;
    // A start-up step stops the run; any other failure costs one file at most.
    bool stopped = Holds(lines, "ERROR creating semaphore") || Holds(lines, "ERROR opening [w] 'Zovek.log'") ||
                   Holds(lines, "ERROR opening [w] '@ROOT@/wildcat/files.bbs'");
    // What cron is told: the run could not work, part of it failed (a
    // forward, a TIC file left for the next run, the area file list), or it
    // did its work.
    bool left = Holds(lines, "-> Left as '");
    bool partly = Holds(lines, "ERROR: Forward failed") || left ||
                  Holds(lines, "ERROR writing '@ROOT@/wildcat/files.bbs'");
    int status = stopped ? 3 : (partly ? 4 : 0);
    EXPECT_EQ(r.status, status) << "k=" << k << "\n" << r.out;
    size_t waiting = hub.FileFaults(false).size();
    if (!stopped) {
      EXPECT_LE(waiting, 1u) << "change " << k << " failed:\n" << r.out;
      EXPECT_TRUE(waiting == 0 || left) << "k=" << k << "\n" << r.out;
    }
    // A full disk is our failure: it never marks the input bad.
    EXPECT_FALSE(Holds(lines, "-> Renaming to '")) << "k=" << k << "\n" << r.out;
    if (Holds(lines, "ERROR while writing configuration, keeping old")) {
      EXPECT_EQ(ReadFile(hub.tree / "zovek.cfg"), config) << "k=" << k;
    }
    for (const std::string& kind : kinds) {
      if (Holds(lines, kind)) seen.insert(kind);
    }
    if (HasFailure()) break;
  }
  for (const std::string& kind : kinds) EXPECT_TRUE(seen.count(kind)) << "no failure gave '" << kind << "'";
}

void PrepareHubWithDuplicates(Hub& hub) {
  hub.CheckDuplicates();
  hub.ReceiveOneOfEachKind();
}

// Whichever change fails, the duplicate database stays readable for the next
// run: a failed append or rewrite never leaves a damaged line behind.
TEST(FailingWrite, EveryChangeFailingInTurnLeavesTheDuplicateDatabaseReadable) {
  int changes = ChangesOfRun(PrepareHubWithDuplicates);
  ASSERT_GT(changes, 40);
  bool databaseFailed = false;
  for (int k = 1; k <= changes; ++k) {
    Hub hub;
    PrepareHubWithDuplicates(hub);
    RunResult failed = hub.RunWith("zovek", {{"ZOVEK_FAIL_AT", std::to_string(k)}});
    databaseFailed = databaseFailed || failed.out.find("'zovek.dup") != std::string::npos;
    EXPECT_TRUE(hub.FileFaults(true).empty()) << "k=" << k << "\n" << failed.out;
    ASSERT_EQ(hub.RunWith("zovek").status, 0) << "k=" << k;
    std::string log = ReadFile(hub.tree / "zovek.log");
    std::string second = log.substr(log.rfind(">>> Zovek"));
    EXPECT_EQ(second.find("is damaged"), std::string::npos) << "k=" << k << "\n" << log;
    EXPECT_EQ(second.find("no duplicate check"), std::string::npos) << "k=" << k << "\n" << log;
    EXPECT_EQ(hub.LastingDuplicateEntries(), 10) << "k=" << k;
    if (HasFailure()) break;
  }
  EXPECT_TRUE(databaseFailed) << "no failure hit the duplicate database";
}

TEST(Fallback, ARunWithoutAFeatureOfTheFileSystemDoesItsWholeWork) {
  std::vector<std::string> models;
  size_t messages = 0;
  {
    Hub whole;
    PrepareHub(whole);
    models.push_back(whole.ConfigModel());
    ASSERT_EQ(whole.RunWith("zovek").status, 0);
    models.push_back(whole.ConfigModel());
    messages = whole.Messages().size();
  }
  ASSERT_GT(messages, 0u);
  // tmpfile: every message is written under a temporary name and linked;
  // link_handle: every unnamed message is named through /proc/self/fd;
  // copy_range: every file is copied through the buffer; rename_across: every
  // file is placed by a copy and a delete, as across file systems; watch: no
  // change notices, the netmail directory's numbers told by its stamp.
  for (const char* call : {"tmpfile", "link_handle", "copy_range", "rename_across", "watch"}) {
    Hub hub;
    PrepareHub(hub);
    RunResult r = hub.RunWith("zovek", {{"ZOVEK_FAIL_CALL", call}});
    ASSERT_EQ(r.status, 0) << call << "\n" << r.out;
    EXPECT_TRUE(Faults(hub, false, models).empty())
        << call << ":\n" << ::testing::PrintToString(Faults(hub, false, models)) << "\n" << r.out;
    EXPECT_EQ(hub.Messages().size(), messages) << call;
    for (const std::string& file : FilesBelow(hub.tree.root())) {
      EXPECT_EQ(file.find(".zovek"), std::string::npos) << call << ": " << file << " left behind";
    }
    EXPECT_FALSE(Holds(hub.tree.LogMessages(), "ERROR")) << call << "\n" << ReadFile(hub.tree / "zovek.log");
  }
}

// A file-size limit for the child, its signals as cron leaves them: zovek
// itself must turn SIGXFSZ off, so that writes past the limit fail with EFBIG.
RunResult RunLimited(const Hub& hub, long bytes) {
  RunSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", "trap - XFSZ; exec prlimit --fsize=" + std::to_string(bytes) + " \"$0\"", BinPath("zovek")};
  spec.cwd = hub.tree.root();
  spec.env["PATH"] = hub.path;
  spec.env["WCNODEID"] = "\x01unset";
  // Files are placed by copy, as across file systems: a rename needs no room.
  spec.env["ZOVEK_FAIL_CALL"] = "rename_across";
  return Run(spec);
}

TEST(FailingWrite, FilesAndConfigurationBeyondTheSizeLimitStayAsTheyWere) {
  Hub hub;
  PrepareHub(hub);  // files of 40 kB each, below the limit
  Received big;
  big.tic = "T9.TIC";
  big.spec.area = "ONEAREA";
  big.spec.file = "BIG.ZIP";
  big.spec.content = std::string(120000, 'b');
  big.places = {"areas/one/BIG.ZIP"};
  hub.Receive({big});
  // A configuration of many areas that cannot be written again within the limit.
  std::string config = ReadFile(hub.tree / "zovek.cfg");
  for (int i = 0; i < 1000; ++i) {
    config += "AREA C:\\NOT\\USED AREA" + std::to_string(i) +
              " P\r\nDESC An area with a description long enough to count\r\n";
  }
  WriteFile(hub.tree / "zovek.cfg", config);

  // The limit is ours, not the input's: the TIC file waits for the next run.
  RunResult r = RunLimited(hub, 60000);
  ASSERT_EQ(r.status, 4) << r.out;
  auto log = hub.tree.LogMessages();
  std::string in = hub.tree / "in/";
  EXPECT_TRUE(InOrder(log, {"ERROR: Move to '" + hub.tree / "areas/one/BIG.ZIP' failed: File too large", "ERROR moving file!",
                            "-> Left as '" + in + "T9.TIC' for the next run"}))
      << ReadFile(hub.tree / "zovek.log");
  EXPECT_TRUE(InOrder(log, {"Auto-creating area NEWAREA as passthrough",
                            "ERROR while writing configuration, keeping old: File too large"}))
      << ReadFile(hub.tree / "zovek.log");
  EXPECT_EQ(ReadFile(hub.tree / "zovek.cfg"), config);
  EXPECT_EQ(ReadFile(hub.tree / "in/BIG.ZIP"), big.spec.content);
  EXPECT_TRUE(FileExists(hub.tree / "in/T9.TIC"));
  // No cut copy is left where the BBS would offer it.
  EXPECT_FALSE(FileExists(hub.tree / "areas/one/BIG.ZIP"));
  // The other files went their way.
  EXPECT_EQ(hub.FileFaults(false), std::vector<std::string>{"BIG.ZIP waits in in/ but should be placed"});
  EXPECT_TRUE(hub.MessageFaults().empty());
}

// A file beyond the limit fails as a full disk would: no cut copy stays, the
// TIC files after it are handled, and the next run is not killed on it
// either. A zovek.log beyond the limit loses its lines, not the run.
TEST(FailingWrite, AFileBeyondTheSizeLimitFailsAloneAndEveryRunGoesOn) {
  Hub hub;
  Received big;
  big.tic = "A0.TIC";  // first in the directory's order or not, the others follow it
  big.spec.area = "ONEAREA";
  big.spec.file = "BIG.ZIP";
  big.spec.content = std::string(300 * 1024, 'b');
  big.places = {"areas/one/BIG.ZIP"};
  hub.Receive({big});
  PrepareHub(hub);
  for (int run = 0; run < 2; ++run) {
    RunResult r = RunLimited(hub, 200 * 1024);
    ASSERT_EQ(r.status, 4) << "run " << run << "\n" << r.out;
    EXPECT_FALSE(FileExists(hub.tree / "areas/one/BIG.ZIP")) << "run " << run;
    EXPECT_EQ(ReadFile(hub.tree / "in/BIG.ZIP"), big.spec.content) << "run " << run;
    // The second run takes the TIC file again (still .TIC) and fails it alike.
    EXPECT_EQ(hub.FileFaults(false), std::vector<std::string>{"BIG.ZIP waits in in/ but should be placed"})
        << "run " << run << "\n" << r.out;
  }
  EXPECT_TRUE(Holds(hub.tree.LogMessages(), "ERROR: Move to '" + hub.tree / "areas/one/BIG.ZIP' failed: File too large"));

  Hub logFull;
  PrepareHub(logFull);
  std::string log(300 * 1024, 'l');
  WriteFile(logFull.tree / "zovek.log", log);
  RunResult r = RunLimited(logFull, 200 * 1024);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(logFull.FileFaults(false).empty()) << ::testing::PrintToString(logFull.FileFaults(false));
  EXPECT_EQ(ReadFile(logFull.tree / "zovek.log"), log);
}

// zovek in hub's tree as a user who may change everything of the tree but
// the inbound directory (which keeps its files): as root the run is made by
// another user, otherwise the inbound directory is made read-only.
RunResult RunWithReadOnlyInbound(const Hub& hub) {
  RunSpec spec;
  spec.program = BinPath("zovek");
  spec.cwd = hub.tree.root();
  spec.env["PATH"] = hub.path;
  spec.env["WCNODEID"] = "\x01unset";
  if (geteuid() != 0) {
    chmod((hub.tree / "in").c_str(), 0555);
  } else {
    // The program itself is copied into the tree, which the other user can
    // reach wherever the build lies.
    std::filesystem::copy_file(BinPath("zovek"), hub.tree / "bin/zovek-other",
                               std::filesystem::copy_options::overwrite_existing);
    const uid_t nobody = 65534;
    lchown(hub.tree.root().c_str(), nobody, nobody);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(hub.tree.root())) {
      std::string path = entry.path().string();
      if (path.rfind(hub.tree / "in", 0) != 0) lchown(path.c_str(), nobody, nobody);
    }
    spec.program = FindOnPath("setpriv");
    spec.args = {"--reuid=65534", "--regid=65534", "--clear-groups", hub.tree / "bin/zovek-other"};
  }
  RunResult r = Run(spec);
  chmod((hub.tree / "in").c_str(), 0755);
  return r;
}

// A TIC file that cannot be deleted would be imported and forwarded by every
// run again: it is reported and left alone, each run the same.
TEST(FailingWrite, AnInboundThatCannotBeChangedIsReportedNeverRepeated) {
  if (geteuid() == 0 && FindOnPath("setpriv").empty()) GTEST_SKIP() << "running as root without setpriv";
  Hub hub;
  hub.ReceiveOneOfEachKind();
  std::vector<std::string> inbound = hub.tree.Names("in");
  for (int run = 0; run < 3; ++run) {
    // Our rights: the run tells cron every time, and repeats nothing.
    RunResult r = RunWithReadOnlyInbound(hub);
    ASSERT_EQ(r.status, 4) << r.out;
    EXPECT_EQ(hub.tree.Names("in"), inbound) << "run " << run;
    EXPECT_TRUE(hub.tree.Names("out").empty()) << "run " << run;
    EXPECT_TRUE(hub.Messages().empty()) << "run " << run;
    EXPECT_TRUE(hub.tree.Names("areas/one").empty()) << "run " << run;
    EXPECT_TRUE(hub.tree.Names("areas/copy").empty()) << "run " << run;
  }
  auto log = hub.tree.LogMessages();
  for (const Received& r : hub.received) {
    std::string line = "ERROR: '" + hub.tree / ("in/" + r.tic) +
                       "' cannot be deleted (Permission denied), left as it is and nothing imported";
    EXPECT_EQ(CountOf(log, line), 3) << line << "\n" << ReadFile(hub.tree / "zovek.log");
  }
  // Once the inbound may be changed again, the files go their way.
  RunResult r = hub.RunWith("zovek");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Faults(hub, false, {hub.ConfigModel()}).empty());
}

}  // namespace

// A read error in zovek.cfg ends the run before its work: no TIC file is
// handled and the configuration is not written back from the part read.
TEST(FailingRead, ConfigurationReadErrorStopsTheRunWithoutARewrite) {
  Hub hub;
  PrepareHub(hub);  // holds a TIC file for a new area, which a run writes into zovek.cfg
  std::string config = ReadFile(hub.tree / "zovek.cfg");
  for (int i = 0; i < 2000; ++i) config += "; padding beyond the first buffer of the reader\r\n";
  WriteFile(hub.tree / "zovek.cfg", config);
  std::vector<std::string> tics = hub.tree.Names("in");
  // The reads of a run before zovek.cfg (the program's own seal check) are
  // many: the failing read is moved on until it is one of zovek.cfg's.
  int failed = 0;
  for (int k = 1; k < 2000 && failed < 2; ++k) {
    RunResult r = hub.RunWith("zovek", {{"ZOVEK_FAIL_CALL", "read:" + std::to_string(k)}});
    if (!Holds(hub.tree.LogMessages(), "ERROR reading 'zovek.cfg'")) {
      ASSERT_NE(r.status, 0) << "k=" << k << ": a read before zovek.cfg must stop the run\n" << r.out;
      continue;
    }
    ++failed;
    EXPECT_TRUE(Holds(hub.tree.LogMessages(), "ERROR reading configuration")) << "k=" << k;
    EXPECT_EQ(ReadFile(hub.tree / "zovek.cfg"), config) << "k=" << k;
    EXPECT_FALSE(FileExists(hub.tree / "zovek.gfc")) << "k=" << k;
    EXPECT_EQ(hub.tree.Names("in"), tics) << "k=" << k;
    std::remove((hub.tree / "zovek.log").c_str());
  }
  EXPECT_EQ(failed, 2) << "no read of zovek.cfg was failed";
}

namespace {

// A small file system of its own mounted at dir (tmpfs; only root may
// mount), taken away at the end: a disk that really fills.
struct SmallDisk {
  std::string dir;
  bool mounted = false;
  SmallDisk(const std::string& at, const std::string& size) : dir(at) {
    MakeDirs(dir);
    mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  // Fills the disk with one file until no byte more fits, then gives back
  // `pages` pages of it: exactly that much room is left.
  void FillBut(int pages) const {
    int fd = open((dir + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    off_t size = 0;
    while (write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) size += 4096;
    ASSERT_EQ(ftruncate(fd, size > pages * 4096 ? size - pages * 4096 : 0), 0);
    close(fd);
  }
  void MakeRoom() const { unlink((dir + "/.filler").c_str()); }
};

// zovek as cron runs it in dir: an empty environment but PATH, standard
// output to /dev/null, standard error apart.
RunResult CronRun(const std::string& dir, const std::string& path) {
  RunSpec spec;
  spec.program = "zovek";
  spec.cwd = dir;
  spec.emptyEnv = true;
  spec.stdoutNull = true;
  spec.stderrApart = true;
  spec.env["PATH"] = path;
  return Run(spec);
}

}  // namespace

// A full disk of ours never marks the input bad: with the area directory or
// the run directory full (room for the semaphore and the log, none for the
// journal) every TIC file it stops stays .TIC, the run ends with status 4 and
// says why on standard error, and the next run with room imports them all.
TEST(FullDisk, TicFilesStayForTheNextRunAndAreImportedOnceThereIsRoom) {
  for (bool runDirectory : {false, true}) {
    SCOPED_TRACE(runDirectory ? "run directory full" : "area directory full");
    Hub hub;
    hub.ReceiveOneOfEachKind();
    TempDir elsewhere;
    SmallDisk disk(runDirectory ? elsewhere / "run" : hub.tree / "areas/one", "256k");
    if (!disk.mounted) GTEST_SKIP() << "no tmpfs of our own (mounting needs root)";
    std::string run = hub.tree.root();
    if (runDirectory) {
      run = disk.dir;
      WriteFile(run + "/zovek.cfg", ReadFile(hub.tree / "zovek.cfg"));
    }
    disk.FillBut(runDirectory ? 2 : 0);
    std::vector<std::string> inbound = hub.tree.Names("in");

    RunResult full = CronRun(run, hub.path);
    EXPECT_EQ(full.status, 4) << full.err;
    EXPECT_NE(full.err.find(runDirectory ? "zovek: ERROR: Forwards of 'A.ZIP' cannot be recorded"
                                         : "zovek: ERROR: Move to '" + hub.tree / "areas/one/A.ZIP" +
                                               "' failed: No space left on device"),
              std::string::npos)
        << full.err;
    std::vector<std::string> after = hub.tree.Names("in");
    if (runDirectory) {
      EXPECT_EQ(after, inbound);  // none could be recorded: all wait
      EXPECT_TRUE(hub.Attaches().empty());
    } else {
      // The other areas' files went their way; the one of the full area waits.
      EXPECT_EQ(after, (std::vector<std::string>{"A.ZIP", "T1.TIC"}));
      EXPECT_EQ(hub.tree.Names("areas/one"), std::vector<std::string>{".filler"});
    }
    EXPECT_FALSE(FileExists(run + "/zovek.bsy"));

    disk.MakeRoom();
    RunResult roomy = CronRun(run, hub.path);
    EXPECT_EQ(roomy.status, 0) << roomy.err;
    EXPECT_EQ(roomy.err, "");
    EXPECT_TRUE(hub.tree.Names("in").empty());
    EXPECT_TRUE(hub.FileFaults(false).empty()) << ::testing::PrintToString(hub.FileFaults(false));
    EXPECT_TRUE(hub.ForwardFaults().empty()) << ::testing::PrintToString(hub.ForwardFaults());
  }
}
