// Whole runs of build/bin/zovek in a temporary BBS tree: the busy semaphore,
// the framing of the log, the choice of mode, an unreadable configuration,
// the TIC loop and the seal check of the program file.
#include <gtest/gtest.h>

#include <ostream>
#include <elf.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "processor/driver.h"
#include "processor/selfcheck.h"
#include "tests/support/bbs_tree.h"
#include "toolbox/notice.h"

namespace {

// Stands for a WCNODEID that is not set at all, which differs from an empty one. The hex escape
// ends before the "u", since that is no hex digit.
const char* const kUnset = "\x01unset";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each test gets its own BBS tree with a basic configuration and runs the real program in it as a
// child process. Tests see only what a user would: exit status, output, log and files.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { tree.WriteConfig(BbsTree::BasicConfig()); }

  RunResult Zovek(const std::vector<std::string>& args = {}, const std::string& nodeId = kUnset,
                  const std::string& program = "zovek") {
    RunSpec spec;
    spec.program = program;
    spec.args = args;
    spec.cwd = tree.root();
    spec.env["PATH"] = wcfilePath;
    spec.env["WCNODEID"] = nodeId;
    // The leading colons are needed, because GoogleTest's Test class has a private member named
    // Run that would be found first.
    return ::Run(spec);
  }

  // Must be declared before wcfilePath, whose initializer already uses the tree; members are
  // initialized in the order of their declaration.
  BbsTree tree;
  std::string wcfilePath = tree.InstallWcfile();
};

TEST_F(DriverTest, EmptyInboundFramesTheLogAndHasNothingToDo) {
  // The second run shows that the log is appended to and that the first run left nothing that a
  // later one would take for a crash.
  for (int run = 0; run < 2; run++) {
    RunResult r = Zovek();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Contains(r.out, "Nothing to do!\n\n")) << r.out;
    EXPECT_FALSE(Contains(r.out, "TIC files processed")) << r.out;
  }
  std::vector<std::string> log = tree.LogMessages();
  ASSERT_EQ(log.size(), 10u);
  // Each run writes five messages: the start, two lines about the build, the stop and an empty
  // one. Block 1 therefore begins at index 5.
  for (int block = 0; block < 2; block++) {
    const std::string* m = &log[block * 5];
    EXPECT_EQ(m[0], ">>> Zovek " + std::string(kVersionText) + " started");
    EXPECT_EQ(m[1].rfind("Target OS: ", 0), 0u) << m[1];
    EXPECT_EQ(m[2].rfind("Compiler : ", 0), 0u) << m[2];
    EXPECT_EQ(m[3], "<<< Zovek " + std::string(kVersionText) + " stopped");
    EXPECT_EQ(m[4], "");
  }
  EXPECT_FALSE(FileExists(tree / "zovek.bsy"));
  // The area file list is made even when there is no TIC to handle.
  EXPECT_TRUE(FileExists(tree / "wildcat/files.bbs"));
  EXPECT_TRUE(tree.WcfileRuns().empty());
}

TEST_F(DriverTest, EveryTicFileIsHandedOnOnceAndCounted) {
  for (const char* name : {"A.TIC", "b.tic", "C.TIC"}) {
    TicSpec spec;
    // An area that the configuration lacks makes each TIC fail, so processed and failed must both
    // be 3. The names mix upper and lower case to show that the search for TIC files ignores it.
    spec.area = "NOSUCHAREA";
    spec.file = std::string(name, 1) + ".ZIP";
    tree.PutTicPair("in", name, spec);
  }
  RunResult r = Zovek();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "TIC files processed: 3\nTIC files failed: 3\nForwards failed: 0\n\n"))
      << r.out;
  EXPECT_FALSE(Contains(r.out, "Nothing to do!")) << r.out;
  // Each failed once: renamed to .BIC, nothing left under a .TIC name.
  std::vector<std::string> names = tree.Names("in");
  // Three TIC files and their three data files: a failure renames the TIC but removes nothing.
  ASSERT_EQ(names.size(), 6u);
  int failed = 0;
  for (const std::string& name : names) {
    // Names shorter than four characters would make substr throw; those put here are all longer.
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(toupper(c));
    EXPECT_NE(ext, ".TIC") << name;
    failed += ext == ".BIC";
  }
  EXPECT_EQ(failed, 3);
  EXPECT_EQ(CountOf(tree.LogMessages(), "<<< Zovek " + std::string(kVersionText) + " stopped"), 1);
}

struct SemaphoreCase {
  const char* name;
  const char* nodeId;  // kUnset: no WCNODEID
  const char* content;
  const char* recovery;
};
// ctest shows a case by its name, not by a dump of its bytes.
void PrintTo(const SemaphoreCase& c, std::ostream* os) { *os << c.name; }

// A semaphore that no process holds the lock of is left by a killed run,
// whichever node it names: the run takes it over and says so in the log.
const SemaphoreCase kSemaphoreCases[] = {
    {"OwnNumberWithoutNodeId", kUnset, "1\r\n", "Crash recovery - Zovek flagged inuse by this task"},
    {"OwnNumberWithNodeId", "7", "7\r\n", "Crash recovery - Zovek flagged inuse by this task"},
    {"OtherNumber", "7", "3\r\n", "Crash recovery - Zovek flagged inuse by node 3"},
    {"OtherNumberWithoutNodeId", kUnset, "2\r\n", "Crash recovery - Zovek flagged inuse by node 2"},
    {"EmptyFile", kUnset, "", "Crash recovery - Zovek flagged inuse by an unknown task"},
    {"NoNumber", "1", "busy\r\n", "Crash recovery - Zovek flagged inuse by an unknown task"},
};

class SemaphoreTest : public DriverTest, public ::testing::WithParamInterface<SemaphoreCase> {};

// The first three messages are the start and the two build lines, so the recovery notice is
// log[3]. Without a node id the program counts as node 1: content "1" is then its own, "2" that of
// another node.
TEST_P(SemaphoreTest, LeftOverSemaphore) {
  const SemaphoreCase& c = GetParam();
  WriteFile(tree / "zovek.bsy", c.content);
  RunResult r = Zovek({}, c.nodeId);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "Nothing to do!")) << r.out;
  std::vector<std::string> log = tree.LogMessages();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], ">>> Zovek " + std::string(kVersionText) + " started");
  EXPECT_EQ(log[3], c.recovery) << ReadFile(tree / "zovek.log");
  EXPECT_FALSE(FileExists(tree / "zovek.bsy"));
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SemaphoreTest, ::testing::ValuesIn(kSemaphoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverTest, SemaphoreOfThisNodeHeldByALivingRunIsAnotherTask) {
  // What a run of this node that still works leaves: its number, and the lock
  // it holds until it ends. The next run from cron must not take it over.
  WriteFile(tree / "zovek.bsy", "1\r\n");
  int fd = open((tree / "zovek.bsy").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The lock belongs to this open file, so the program, which opens the semaphore itself, meets it
  // as a foreign one. LOCK_NB makes a lock that is already taken fail the test instead of blocking
  // it.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  RunResult r = Zovek();
  // Finding another run at work is no error for the caller: the status is 0, and only the text
  // tells.
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Contains(r.out, "ERROR - Zovek in use by another task\n")) << r.out;
  EXPECT_FALSE(Contains(r.out, "Crash recovery")) << r.out;
  EXPECT_EQ(ReadFile(tree / "zovek.bsy"), "1\r\n");
  // Once that run has ended, its semaphore is a left-over again.
  close(fd);
  r = Zovek();
  EXPECT_TRUE(Contains(r.out, "Crash recovery - Zovek flagged inuse by this task")) << r.out;
  EXPECT_FALSE(FileExists(tree / "zovek.bsy"));
}

TEST_F(DriverTest, SemaphoreThatCannotBeCreatedStopsTheRun) {
  MakeDirs(tree / "zovek.bsy");  // neither a semaphore nor a name that can be taken
  RunResult r = Zovek();
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(Contains(r.out, "ERROR creating semaphore 'zovek.bsy': File exists\n")) << r.out;
  // The semaphore comes before the log, so a run that cannot get it writes no log.
  EXPECT_FALSE(FileExists(tree / "zovek.log"));
}

TEST_F(DriverTest, LogThatCannotBeOpenedStopsTheRunAndFreesTheSemaphore) {
  // By now the run already holds the semaphore and must give it up on this early exit, or the next
  // run would report a crash.
  MakeDirs(tree / "zovek.log");
  RunResult r = Zovek();
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(Contains(r.out, "ERROR opening [w] 'Zovek.log': Is a directory\n")) << r.out;
  EXPECT_FALSE(Contains(r.out, "Nothing to do!")) << r.out;
  EXPECT_FALSE(FileExists(tree / "zovek.bsy"));
}

TEST_F(DriverTest, AreaFileListThatCannotBeOpenedHandlesNoTic) {
  MakeDirs(tree / "wildcat/files.bbs");
  TicSpec spec;
  tree.PutTicPair("in", "X.TIC", spec);
  RunResult r = Zovek();
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_FALSE(Contains(r.out, "TIC files processed")) << r.out;
  // The log was open when the error came, so the run still closes its frame with the stop line,
  // after the error.
  EXPECT_TRUE(InOrder(tree.LogMessages(),
                      {"ERROR opening [w] '" + (tree / "wildcat/files.bbs") + "': Is a directory",
                       "<<< Zovek " + std::string(kVersionText) + " stopped"}));
  // The TIC keeps its name and so stays ready for the next run.
  EXPECT_TRUE(FileExists(tree / "in/X.TIC"));
  EXPECT_FALSE(FileExists(tree / "zovek.bsy"));
}

// What a command line should lead to: the exit status (2 for a refused line), and whether the TIC
// loop or the area manager ran.
struct ModeCase {
  std::vector<std::string> words;
  int status;
  bool tic;
  bool areaManager;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.words); }

class ModeTest : public DriverTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, WordsChooseTheModeOrAreRefused) {
  const ModeCase& c = GetParam();
  RunResult r = Zovek(c.words);
  EXPECT_EQ(r.status, c.status) << r.out;
  std::vector<std::string> log = tree.LogMessages();
  EXPECT_EQ(Contains(r.out, "Nothing to do!"), c.tic) << r.out;
  // The area file list serves as a second sign of the TIC mode, since the area manager does not
  // create it.
  EXPECT_EQ(FileExists(tree / "wildcat/files.bbs"), c.tic);
  EXPECT_EQ(CountOf(log, "AMGR: Looking for messages"), c.areaManager ? 1 : 0);
  // A refused line runs nothing at all: no log, no semaphore.
  EXPECT_EQ(CountOf(log, "<<< Zovek " + std::string(kVersionText) + " stopped"), c.status == 2 ? 0 : 1);
  EXPECT_EQ(Contains(r.out, "Usage: zovek [-q] [-C DIR] [amgr | notify [NODE] | check | retoss | why FILE [NODE]]"), c.status == 2) << r.out;
  EXPECT_FALSE(FileExists(tree / "zovek.bsy"));
}

INSTANTIATE_TEST_SUITE_P(Words, ModeTest,
                         ::testing::Values(ModeCase{{"amgr"}, 0, false, true},
                                           ModeCase{{"AMGR"}, 0, false, true},
                                           ModeCase{{"aMgR"}, 0, false, true},
                                           ModeCase{{"--", "amgr"}, 0, false, true},
                                           ModeCase{{}, 0, true, false},
                                           ModeCase{{"amgr2"}, 2, false, false},
                                           ModeCase{{"tic"}, 2, false, false},
                                           ModeCase{{"amgr", "extra"}, 2, false, false},
                                           ModeCase{{"--amgr"}, 2, false, false},
                                           ModeCase{{"-x"}, 2, false, false}),
                         [](const auto& info) {
                           std::string name;
                           for (const std::string& w : info.param.words)
                             for (char ch : w) name += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           // The index keeps the names unique: {"--", "amgr"} and {"--amgr"} both
                           // turn into "__amgr" and become "__amgr3" and "__amgr8". An empty
                           // command line has no characters to use and is called "none".
                           return name.empty() ? std::string("none") : name + std::to_string(info.index);
                         });

TEST_F(DriverTest, UnreadableConfigurationStopsTheRunBeforeItMakesAFile) {
  // The first pass has no zovek.cfg, the second has a directory under that name; both must end
  // with status 3 but give different causes.
  for (bool directory : {false, true}) {
    ASSERT_EQ(std::system(("rm -rf '" + (tree / "zovek.cfg") + "' '" + (tree / "zovek.log") + "'")
                              .c_str()),
              0);
    if (directory) MakeDirs(tree / "zovek.cfg");
    TicSpec spec;
    tree.PutTicPair("in", "X.TIC", spec);
    // Taken after the TIC is in place, so that any difference afterwards comes from the run.
    std::vector<std::string> before = ListDir(tree.root());
    RunResult r = Zovek({}, "3");
    EXPECT_EQ(r.status, 3) << r.out;
    // Where it looked, and for a missing file how to name the right place.
    std::string cause = directory ? "Is a directory (looked for in '" + tree.root() + "')"
                                  : "No such file or directory (looked for in '" + tree.root() +
                                        "'; give the directory that holds it with -C DIR)";
    // Compares the whole output, so no other line may appear before or after the error.
    EXPECT_EQ(r.out, "ERROR opening [r] 'zovek.cfg': " + cause + "\n");
    EXPECT_EQ(ListDir(tree.root()), before);  // no log, no semaphore
    EXPECT_TRUE(FileExists(tree / "in/X.TIC"));  // no TIC was touched
  }
}

// The offset of a byte in the middle of the program's code (its executable
// segment); 0 when the file holds none.
size_t CodeByteOffset(const std::string& binary) {
  Elf64_Ehdr eh;
  if (binary.size() < sizeof eh) return 0;
  std::memcpy(&eh, binary.data(), sizeof eh);
  for (unsigned i = 0; i < eh.e_phnum; i++) {
    Elf64_Phdr ph;
    if (eh.e_phoff + (i + 1) * sizeof ph > binary.size()) return 0;
    std::memcpy(&ph, binary.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    // p_filesz is used because only bytes that are in the file can be changed there.
    if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) && ph.p_filesz > 0) {
      return ph.p_offset + ph.p_filesz / 2;
    }
  }
  return 0;
}

// A packager's strip leaves the program working; damage to its code, its
// constant data or its seal stops it before it does anything.
TEST_F(DriverTest, StrippedProgramRunsAndDamagedOneIsRefused) {
  std::string binary = ReadFile(BinPath("zovek"));
  ASSERT_FALSE(binary.empty());
  size_t text = binary.find("ERROR - Zovek in use by another task");
  size_t code = CodeByteOffset(binary);
  size_t record;
  uint32_t crc;
  ASSERT_NE(text, std::string::npos);
  ASSERT_NE(code, 0u);
  // Only the position of the seal is used below, to aim two of the damages at it.
  ASSERT_TRUE(SealImage(binary, &record, &crc));
  struct Damage {
    const char* name;
    size_t byte;          // flipped when not npos
    const char* command;  // run on the copy (named by $1) when given
    int status;
  };
  const size_t kNone = std::string::npos;
  // Changes that leave the loaded code and data alone, such as stripping symbols or splitting off
  // debug data, must pass. One flipped bit in code, text or seal must not, even if the program is
  // stripped afterwards.
  const Damage damages[] = {
      {"intact", kNone, nullptr, 0},
      {"strip --strip-unneeded", kNone, "strip --strip-unneeded \"$1\"", 0},
      {"strip -s", kNone, "strip -s \"$1\"", 0},
      {"debug link",
       kNone,
       "objcopy --only-keep-debug \"$1\" \"$1.debug\" && "
       "objcopy --strip-debug --add-gnu-debuglink=\"$1.debug\" \"$1\"",
       0},
      {"stripped, code byte changed", code, "strip --strip-unneeded \"$1\"", 1},
      {"code byte changed", code, nullptr, 1},
      {"constant text changed", text, nullptr, 1},
      {"seal changed", record + 8, nullptr, 1},
      {"seal cleared", record + 12, nullptr, 1},
  };
  for (const Damage& d : damages) {
    std::string copy = tree / "zovek-copy";
    unlink(copy.c_str());
    std::string bytes = binary;
    // Done before the command runs, because the offsets were found in the unstripped file and
    // stripping may move its contents.
    if (d.byte != kNone) bytes[d.byte] ^= 0x01;
    WriteFile(copy, bytes);
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    if (d.command != nullptr) {
      std::string sh = std::string("set -e; ") + d.command;
      // The word after the script fills $0, so the copy becomes $1. The script stands in single
      // quotes, so the commands in the table may use only double ones.
      ASSERT_EQ(std::system(("sh -c '" + sh + "' sh '" + copy + "'").c_str()), 0) << d.name;
      // A command without effect, for example on a program that was already stripped, would make
      // the case repeat "intact" unnoticed.
      ASSERT_NE(ReadFile(copy), bytes) << d.name << ": the command changed nothing";
    }
    // Removes the log of the previous case, so that its presence below speaks for this run alone.
    unlink((tree / "zovek.log").c_str());
    RunResult r = Zovek({}, kUnset, copy);
    EXPECT_EQ(r.status, d.status) << d.name << ": " << r.out;
    EXPECT_EQ(Contains(r.out, "integrity check failed"), d.status != 0) << d.name << ": " << r.out;
    // A refused program stops before it opens the log, so a log exists only for the cases with
    // status 0.
    EXPECT_EQ(FileExists(tree / "zovek.log"), d.status == 0) << d.name;
    EXPECT_FALSE(FileExists(tree / "zovek.bsy")) << d.name;
  }
}

}  // namespace
