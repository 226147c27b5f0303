// Each program as cron runs it — no terminal, an empty environment, standard
// output to /dev/null — over a broken setup: the status tells that it could
// not work (or that part of the work failed), standard error says why, and
// no file appears in the run directory but the log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/bbs_tree.h"
#include "toolbox/notice.h"

namespace {

enum Setup {
  kNoConfig,            // no zovek.cfg in the run directory
  kMisspeltOutfiles,    // OUTFLIES for OUTFILES
  kUnwritableOutbound,  // out/ not writable for the user of the run
  kMissingWcfile,       // WILDCAT set, no wcfile on the default PATH
  kSound,               // everything in place, wcfile on PATH
  kNoBbs,               // a hub without a BBS: no WILDCAT, no wcfile
  kNoMainAddress,       // no MAINADDRESS line
  kShortMainAddress,    // MAINADDRESS 2:240
  kByteOrderMark,       // as kSound, zovek.cfg starting with a UTF-8 byte-order mark
  kMissingBso,          // BSO names "outbund", which does not exist
  kBrokenLinks,         // a LINK without password and groups, the same LINK again, a flag X
  kUnwritableFilebox,   // no BBS; 2:240/6's FILEBOX missing in a directory the user cannot write
};

struct CronCase {
  const char* name;
  Setup setup;
  std::vector<std::string> command;  // program and arguments
  int status;
  std::vector<std::string> errors;   // each a part of standard error ("@ROOT@": the run directory)
  std::vector<std::string> added;    // names that may appear in the run directory
};
void PrintTo(const CronCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kHatch = {"zovekhatch", "TOOL.ZIP", "UTILS"};
const std::vector<std::string> kLog = {"zovek.log"};
// A run that placed a file, or a hatch whose forwards failed, has its forward journal too.
const std::vector<std::string> kLogAndJournal = {"zovek.log", "zovek.jnl"};
// A run that stored messages keeps their last MSGID serial as well.
const std::vector<std::string> kForwarded = {"zovek.log", "zovek.jnl", "zovek.sid"};

const CronCase kCases[] = {
    {"NoConfigTic", kNoConfig, {"zovek"}, 3,
     {"zovek: ERROR opening [r] 'zovek.cfg': No such file or directory (looked for in '@ROOT@'; give the "
      "directory that holds it with -C DIR)\n"},
     {}},
    {"NoConfigAreaManager", kNoConfig, {"zovek", "amgr"}, 3, {"zovek: ERROR opening [r] 'zovek.cfg'"}, {}},
    {"NoConfigCheck", kNoConfig, {"zovek", "check"}, 3,
     {"zovek: zovek.cfg: cannot be opened (No such file or directory)\n"}, {}},
    {"NoConfigHatch", kNoConfig, kHatch, 3, {"zovekhatch: ERROR opening [r] 'zovek.cfg'"}, {}},
    {"NoConfigClean", kNoConfig, {"zovekclean"}, 3, {"zovekclean: ERROR opening [r] 'zovek.cfg'"}, {}},
    {"NoListsConv", kNoConfig, {"zovekconv", "FILEBONE"}, 3,
     {"zovekconv: ERROR neither FILEBONE.NA nor FILEBONE.NO found: nothing converted.\n"}, {}},
    {"MisspeltTic", kMisspeltOutfiles, {"zovek"}, 3,
     {"zovek: ERROR OUTFILES is not set in zovek.cfg, nothing processed\n", "zovek: ERROR zovek.cfg:3: unknown keyword 'OUTFLIES'\n"}, kLog},
    {"MisspeltCheck", kMisspeltOutfiles, {"zovek", "check"}, 3,
     {"zovek: zovek.cfg: OUTFILES is not set\n", "zovek: zovek.cfg:3: unknown keyword 'OUTFLIES'\n"}, {}},
    {"MisspeltHatch", kMisspeltOutfiles, kHatch, 3,
     {"zovekhatch: ERROR OUTFILES is not set in zovek.cfg, nothing processed\n", "zovekhatch: ERROR zovek.cfg:3: unknown keyword 'OUTFLIES'\n"}, kLog},
    {"MisspeltClean", kMisspeltOutfiles, {"zovekclean"}, 3,
     {"zovekclean: ERROR no usable OUTFILES path in configuration, nothing cleaned\n", "zovekclean: ERROR zovek.cfg:3: unknown keyword 'OUTFLIES'\n"}, kLog},
    {"UnwritableTic", kUnwritableOutbound, {"zovek"}, 4,
     {"zovek: ERROR: Forward failed - cannot open [w] '@ROOT@/out/ZV", ".TIC': Permission denied\n"}, kLogAndJournal},
    {"UnwritableCheck", kUnwritableOutbound, {"zovek", "check"}, 3,
     {"zovek: zovek.cfg:3: OUTFILES '@ROOT@/out' is not writable (Permission denied)\n"}, {}},
    {"UnwritableHatch", kUnwritableOutbound, kHatch, 3,
     {"zovekhatch: ERROR opening [w] '@ROOT@/out/ZH", ".TIC': Permission denied\n"}, kLogAndJournal},
    {"MissingWcfileTic", kMissingWcfile, {"zovek"}, 4,
     {"zovek: ERROR: wcfile for area 3 could not be started: No such file or directory\n"}, kForwarded},
    {"MissingWcfileCheck", kMissingWcfile, {"zovek", "check"}, 3,
     {"zovek: zovek.cfg:5: WILDCAT is set but wcfile is not found on PATH\n"}, {}},
    {"SoundRunIsSilent", kSound, {"zovek"}, 0, {}, kForwarded},
    {"BbsLessHubTic", kNoBbs, {"zovek"}, 0, {}, {"files.bbs", "zovek.jnl", "zovek.log", "zovek.sid"}},
    {"BbsLessHubCheck", kNoBbs, {"zovek", "check"}, 0, {}, {}},
    {"NoMainAddressTic", kNoMainAddress, {"zovek"}, 3,
     {"zovek: ERROR MAINADDRESS is not set in zovek.cfg, nothing processed\n"}, kLog},
    {"NoMainAddressAreaManager", kNoMainAddress, {"zovek", "amgr"}, 3,
     {"zovek: ERROR MAINADDRESS is not set in zovek.cfg, nothing processed\n"}, kLog},
    {"NoMainAddressHatch", kNoMainAddress, kHatch, 3,
     {"zovekhatch: ERROR MAINADDRESS is not set in zovek.cfg, nothing processed\n"}, kLog},
    {"NoMainAddressClean", kNoMainAddress, {"zovekclean"}, 3,
     {"zovekclean: ERROR MAINADDRESS is not set in zovek.cfg, nothing processed\n"}, kLog},
    {"NoMainAddressCheck", kNoMainAddress, {"zovek", "check"}, 3, {"zovek: zovek.cfg: MAINADDRESS is not set\n"}, {}},
    {"ShortMainAddressTic", kShortMainAddress, {"zovek"}, 3,
     {"zovek: ERROR MAINADDRESS '2:240' is no address (zone:net/node[.point]), nothing processed\n",
      "zovek: ERROR zovek.cfg:1: MAINADDRESS '2:240' is no address (zone:net/node[.point])\n"}, kLog},
    {"ShortMainAddressCheck", kShortMainAddress, {"zovek", "check"}, 3,
     {"zovek: zovek.cfg:1: MAINADDRESS '2:240' is no address (zone:net/node[.point])\n"}, {}},
    {"ByteOrderMarkTic", kByteOrderMark, {"zovek"}, 0, {}, kForwarded},
    {"ByteOrderMarkCheck", kByteOrderMark, {"zovek", "check"}, 0, {}, {}},
    {"MissingBsoTic", kMissingBso, {"zovek"}, 3,
     {"zovek: ERROR BSO '@ROOT@/outbund' is no directory (No such file or directory), nothing processed\n"}, kLog},
    {"MissingBsoAreaManager", kMissingBso, {"zovek", "amgr"}, 3,
     {"zovek: ERROR BSO '@ROOT@/outbund' is no directory (No such file or directory), nothing processed\n"}, kLog},
    {"MissingBsoHatch", kMissingBso, kHatch, 3,
     {"zovekhatch: ERROR BSO '@ROOT@/outbund' is no directory (No such file or directory), nothing processed\n"},
     kLog},
    {"BrokenLinksCheck", kBrokenLinks, {"zovek", "check"}, 3,
     {"zovek: zovek.cfg:7: LINK 2:240/5 without password and groups (a request with an empty password is "
      "taken, and no area is open to it)\n",
      "zovek: zovek.cfg:8: LINK 2:240/5.0 already at line 7\n",
      "zovek: zovek.cfg:11: node 2:240/6 flag letters 'X' unknown (the flags are * & C H T P)\n"},
     {}},
    {"UnwritableFileboxTic", kUnwritableFilebox, {"zovek"}, 4,
     {"zovek: ERROR creating filebox '@ROOT@/boxes/2.240.6.0': Permission denied\n"},
     {"files.bbs", "zovek.jnl", "zovek.log"}},
    {"UnwritableFileboxCheck", kUnwritableFilebox, {"zovek", "check"}, 3,
     {"zovek: zovek.cfg:8: LINK 2:240/6.0 FILEBOX '@ROOT@/boxes/2.240.6.0' cannot be made (Permission denied)\n"},
     {}},
    {"MissingBsoCheck", kMissingBso, {"zovek", "check"}, 3,
     {"zovek: zovek.cfg:7: BSO '@ROOT@/outbund' does not exist (No such file or directory)\n"}, {}},
};

std::string Rooted(std::string text, const std::string& root) {
  for (size_t at; (at = text.find("@ROOT@")) != std::string::npos;) text.replace(at, 6, root);
  return text;
}

class CronRun : public ::testing::TestWithParam<CronCase> {};

TEST_P(CronRun, TellsCronWhatWentWrong) {
  const CronCase& c = GetParam();
  BbsTree tree;
  std::string config = BbsTree::BasicConfig() + "LINK 2:240/5 LINKPW\nAREA @ROOT@/files UTILS 3\n"
                                                "  2:240/5 SECRET *\n  2:240/6 PW6\n";
  if (c.setup == kMisspeltOutfiles) config.replace(config.find("OUTFILES"), 8, "OUTFLIES");
  if (c.setup == kUnwritableFilebox) {
    config.insert(config.find("AREA"), "LINK 2:240/6 PW6\nFILEBOX @ROOT@/boxes/2.240.6.0\n");
    MakeDirs(tree / "boxes");
  }
  if (c.setup == kNoBbs || c.setup == kUnwritableFilebox) config.erase(config.find("WILDCAT"), config.find("SYSOP") - config.find("WILDCAT"));
  if (c.setup == kNoMainAddress) config.erase(0, config.find('\n') + 1);
  if (c.setup == kShortMainAddress) config.replace(0, config.find('\n'), "MAINADDRESS 2:240");
  if (c.setup == kByteOrderMark) config.insert(0, "\xEF\xBB\xBF");
  if (c.setup == kMissingBso) config.insert(config.find("LINK"), "BSO @ROOT@/outbund\n");
  if (c.setup == kBrokenLinks) {
    config.insert(config.find("LINK"), "LINK 2:240/5\n");
    config.replace(config.find("PW6"), 3, "PW6 X");
  }
  if (c.setup != kNoConfig) tree.WriteConfig(config);
  tree.Put("files/TOOL.ZIP", "a tool\n");
  TicSpec spec;
  spec.area = "UTILS";
  tree.PutTicPair("in", "T1.TIC", spec);

  RunSpec run;
  run.program = c.command[0];
  run.args.assign(c.command.begin() + 1, c.command.end());
  run.cwd = tree.root();
  run.emptyEnv = true;
  run.stdoutNull = true;
  run.stderrApart = true;
  if (c.setup == kSound || c.setup == kByteOrderMark || c.setup == kShortMainAddress) {
    run.env["PATH"] = tree.InstallWcfile();
  }
  if (c.setup == kUnwritableOutbound || c.setup == kUnwritableFilebox) {
    OpenToEveryone(tree.root());
    chmod((tree / (c.setup == kUnwritableOutbound ? "out" : "boxes")).c_str(), 0555);
    run.asNobody = true;
  }
  std::vector<std::string> before = ListDir(tree.root());
  RunResult r = ::Run(run);
  chmod((tree / "out").c_str(), 0777);

  EXPECT_EQ(r.status, c.status) << r.err;
  for (const std::string& error : c.errors) {
    EXPECT_NE(r.err.find(Rooted(error, tree.root())), std::string::npos) << r.err;
  }
  if (c.errors.empty()) {
    EXPECT_EQ(r.err, "");
  }
  std::vector<std::string> expected = before;
  for (const std::string& name : c.added) expected.push_back(name);
  if ((c.setup == kSound || c.setup == kByteOrderMark) && c.command.size() == 1) {
    expected.push_back("wcfile.cwd"), expected.push_back("wcfile.runs");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir(tree.root()), expected);
  if ((c.setup == kNoMainAddress || c.setup == kShortMainAddress || c.setup == kMissingBso) &&
      c.command != kHatch) {
    // Stopped before any work: the TIC file and its file wait, nothing is sent.
    EXPECT_EQ(tree.Names("in"), (std::vector<std::string>{"T1.TIC", "TEST.ZIP"}));
    EXPECT_TRUE(tree.Names("out").empty());
    EXPECT_TRUE(tree.Names("mail").empty());
  }
  if (c.setup == kByteOrderMark && c.command.size() == 1) {
    // Read whole: the forwards go out from the main address.
    std::vector<std::string> out = tree.Names("out");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(ReadFile(tree / ("out/" + out[0])).find("From 2:240/1.0\r\n"), std::string::npos);
  }
  if (c.setup == kNoBbs && c.command.size() == 1) {
    // Imported, listed and forwarded as on a hub with a BBS.
    EXPECT_TRUE(FileExists(tree / "files/TEST.ZIP"));
    EXPECT_NE(ReadFile(tree / "files.bbs").find("TEST.ZIP"), std::string::npos);
    EXPECT_EQ(tree.Names("mail").size(), 2u);  // the file and its TIC file sent to 2:240/6
  }
}

INSTANTIATE_TEST_SUITE_P(Setups, CronRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every ERROR line once in each output wherever they go: into one file
// (">log 2>&1"), apart, or standard error thrown away; the wcfile error
// comes after the summary, once the status screen is closed.
TEST(ErrorLines, EachReachesTheUserOnceWhateverTheOutputsAre) {
  struct Redirect {
    const char* name;
    const char* shell;  // after the program
    bool inErr;         // the line stands in err too
  };
  for (const Redirect& r : {Redirect{"OneFile", ">log 2>&1", false}, Redirect{"Apart", ">log 2>err", true},
                            Redirect{"ErrToDevNull", ">log 2>/dev/null", false}}) {
    SCOPED_TRACE(r.name);
    BbsTree tree;
    tree.PutOneReceivedFile();
    RunSpec run;
    run.program = "/bin/sh";
    run.args = {"-c", "'" + BinPath("zovek") + "' " + r.shell + "; echo $? >status"};
    run.cwd = tree.root();
    run.emptyEnv = true;
    ::Run(run);
    EXPECT_EQ(ReadFile(tree / "status"), "4\n");
    const std::string error = "ERROR: wcfile for area 3 could not be started: No such file or directory";
    std::vector<std::string> log = OutputLines(ReadFile(tree / "log"));
    std::vector<std::string> err = OutputLines(ReadFile(tree / "err"));
    EXPECT_EQ(CountOf(log, error), 1) << ReadFile(tree / "log");
    EXPECT_EQ(CountOf(log, "zovek: " + error), 0) << ReadFile(tree / "log");
    EXPECT_EQ(CountOf(err, "zovek: " + error), r.inErr ? 1 : 0) << ReadFile(tree / "err");
    // It follows the summary, where it happened.
    EXPECT_TRUE(InOrder(log, {"TIC files processed: 1", error})) << ReadFile(tree / "log");
  }
}

// -q as a cron line gives it: standard output stays empty whatever it is,
// every ERROR line reaches standard error once, also when both are one file.
TEST(Quiet, OnlyErrorLinesOnStandardErrorOnce) {
  for (bool wcfile : {true, false}) {
    for (bool apart : {true, false}) {
      SCOPED_TRACE(std::string(wcfile ? "sound" : "no wcfile") + (apart ? ", apart" : ", one file"));
      BbsTree tree;
      tree.PutOneReceivedFile("  2:240/6 PW6\n");
      RunSpec run;
      run.program = "zovek";
      run.args = {"-q"};
      run.cwd = tree.root();
      run.emptyEnv = true;
      run.stderrApart = apart;
      if (wcfile) run.env["PATH"] = tree.InstallWcfile();
      RunResult r = ::Run(run);
      EXPECT_EQ(r.status, wcfile ? 0 : 4);
      std::string err = apart ? r.err : r.out;
      if (apart) {
        EXPECT_EQ(r.out, "");
      }
      const std::string error = "zovek: ERROR: wcfile for area 3 could not be started";
      EXPECT_EQ(CountOf(OutputLines(err), error + ": No such file or directory"), wcfile ? 0 : 1) << err;
      EXPECT_EQ(err.find("ERROR") == std::string::npos, wcfile) << err;
      EXPECT_EQ(err.find("TIC files processed"), std::string::npos) << err;
      EXPECT_TRUE(FileExists(tree / "files/TEST.ZIP"));
    }
  }
  // The hatch's dialogue would ask unseen: quiet, it wants its file and area.
  BbsTree tree;
  tree.WriteConfig(BbsTree::BasicConfig() + "AREA @ROOT@/files UTILS 3\n  2:240/5 SECRET *\n");
  RunResult dialogue = tree.RunBin("zovekhatch", {"-q"});
  EXPECT_EQ(dialogue.status, 2);
  EXPECT_NE(dialogue.out.find("zovekhatch: option '-q' needs FILE and AREA"), std::string::npos);
}

// The options every program takes alike, and -C, which lets a cron line or a
// systemd unit name the run directory instead of entering it.
TEST(CommandLine, HelpVersionUnknownOptionAndDirectory) {
  for (const char* program : {"zovek", "zovekhatch", "zovekclean", "zovekconv"}) {
    SCOPED_TRACE(program);
    BbsTree tree;
    tree.WriteConfig(BbsTree::BasicConfig() + "AREA @ROOT@/files UTILS 3\n  2:240/5 SECRET *\n");
    auto run = [&](const std::vector<std::string>& args, const std::string& cwd) {
      RunSpec spec;
      spec.program = program;
      spec.args = args;
      spec.cwd = cwd;
      spec.env["PATH"] = tree.InstallWcfile();
      spec.stderrApart = true;
      return ::Run(spec);
    };
    std::string usage = std::string("Usage: ") + program + " ";
    for (const char* help : {"--help", "-h"}) {
      RunResult r = run({help}, tree.root());
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
      EXPECT_EQ(r.err, "");
    }
    RunResult version = run({"--version"}, tree.root());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind(std::string(program) + " " + std::string(kVersionText) + "\n", 0), 0u) << version.out;
    RunResult unknown = run({"--bogus"}, tree.root());
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err.rfind(std::string(program) + ": unknown option '--bogus'\n" + usage, 0), 0u)
        << unknown.err;
    std::vector<std::string> words;
    if (std::string(program) == "zovekhatch") words = {"TOOL.ZIP", "UTILS"};
    if (std::string(program) == "zovekconv") words = {"FILEBONE"};
    std::vector<std::string> nowhere = {"-C", tree / "nowhere"};
    nowhere.insert(nowhere.end(), words.begin(), words.end());
    RunResult missing = run(nowhere, tree.root());
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("ERROR entering directory '" + (tree / "nowhere") +
                               "': No such file or directory"),
              std::string::npos)
        << missing.err;
    // Nothing of these runs touched the run directory.
    EXPECT_FALSE(FileExists(tree / "zovek.log"));

    // Started elsewhere, -C makes the run directory the tree.
    TempDir elsewhere;
    tree.Put("files/TOOL.ZIP", "a tool\n");
    tree.Put("FILEBONE.NA", "area FB_ONE 0 !               One\r\n");
    std::vector<std::string> args = {"-C", tree.root()};
    args.insert(args.end(), words.begin(), words.end());
    RunResult r = run(args, elsewhere.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(ListDir(elsewhere.path).empty());
    EXPECT_TRUE(std::string(program) == "zovekconv" ? FileExists(tree / "FILEBONE.CFG")
                                                    : FileExists(tree / "zovek.log"));
  }
}

}  // namespace
