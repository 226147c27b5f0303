// `cmake --install` into a fresh prefix, as a sysop runs it: the programs,
// their manual pages and the example configuration land in the usual places,
// every page renders without a warning, and the installed programs work over
// the example configuration once its paths are the sysop's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/outside_programs.h"
#include "tests/support/bbs_tree.h"
#include "toolbox/notice.h"

namespace {

const char* const kPrograms[] = {"zovek", "zovekhatch", "zovekclean", "zovekconv"};

// Every occurrence of from in text replaced by to.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix = new TempDir;
    RunSpec spec;
    spec.program = ZOVEK_CMAKE_COMMAND;
    spec.args = {"--install", ZOVEK_BUILD_DIR, "--prefix", prefix->path};
    installed = new RunResult(RunBounded(spec, 120));
  }
  static void TearDownTestSuite() {
    delete installed;
    delete prefix;
  }
  void SetUp() override { ASSERT_EQ(installed->status, 0) << installed->out; }
  std::string At(const std::string& rel) const { return *prefix / rel; }

  static TempDir* prefix;
  static RunResult* installed;
};
TempDir* Installed::prefix = nullptr;
RunResult* Installed::installed = nullptr;

TEST_F(Installed, PutsProgramsPagesAndExampleInTheUsualPlaces) {
  for (const char* program : kPrograms) {
    EXPECT_EQ(ReadFile(At(std::string("bin/") + program)), ReadFile(BinPath(program))) << program;
    EXPECT_TRUE(FileExists(At(std::string("share/man/man1/") + program + ".1"))) << program;
  }
  EXPECT_EQ(ReadFile(At("share/man/man5/zovek.cfg.5")), ReadFile(std::string(ZOVEK_SOURCE_DIR) + "/man/zovek.cfg.5"));
  EXPECT_EQ(ReadFile(At("share/doc/zovek/zovek.cfg.example")),
            ReadFile(std::string(ZOVEK_SOURCE_DIR) + "/doc/zovek.cfg.example"));
  EXPECT_EQ(ReadFile(At("share/doc/zovek/zovek.cron")), ReadFile(std::string(ZOVEK_BUILD_DIR) + "/doc/zovek.cron"));
  for (const char* document : {"running.md", "design.md"})
    EXPECT_EQ(ReadFile(At(std::string("share/doc/zovek/") + document)),
              ReadFile(std::string(ZOVEK_SOURCE_DIR) + "/doc/" + document))
        << document;
  for (const char* unit : {"zovek.service", "zovek.timer", "zovekclean.service", "zovekclean.timer"})
    EXPECT_TRUE(FileExists(At(std::string("lib/systemd/system/") + unit))) << unit;
}

// What packaging tools do to an installed program leaves every one working
// (zovek's integrity check included), run as cron runs it.
TEST_F(Installed, EveryProgramRunsAfterEachFormOfStrip) {
  const char* const forms[] = {
      "strip --strip-unneeded \"$1\"",
      "strip -s \"$1\"",
      "objcopy --only-keep-debug \"$1\" \"$1.debug\" && "
      "objcopy --strip-debug --add-gnu-debuglink=\"$1.debug\" \"$1\"",
  };
  TempDir dir;
  for (const char* program : kPrograms) {
    for (const char* form : forms) {
      SCOPED_TRACE(std::string(program) + ": " + form);
      std::string copy = dir / program;
      WriteFile(copy, ReadFile(At(std::string("bin/") + program)));
      ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
      RunSpec strip;
      strip.program = FindOnPath("sh");
      strip.args = {"-c", std::string("set -e; ") + form, "sh", copy};
      ASSERT_EQ(RunBounded(strip, 60).status, 0);
      RunSpec spec;
      spec.program = copy;
      spec.args = {"--version"};
      spec.emptyEnv = true;
      spec.stdoutNull = true;
      RunResult r = RunBounded(spec, 60);
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(r.out, "");
    }
  }
}

// The page as man shows it, or an empty text with a failed expectation when
// it does not render without a warning.
std::string RenderedPage(const std::string& man, const std::string& page) {
  RunSpec spec;
  spec.program = FindOnPath("sh");
  // Only the warnings reach the pipe; the page itself is rendered apart.
  spec.args = {"-c", "\"$0\" --warnings -l \"$1\" 2>&1 >/dev/null", man, page};
  spec.env = {{"MANPAGER", "cat"}, {"MANWIDTH", "80"}};
  RunResult warnings = RunBounded(spec, 60);
  EXPECT_EQ(warnings.status, 0) << page;
  EXPECT_EQ(warnings.out, "") << page;

  spec.program = man;
  spec.args = {"-l", page};
  RunResult shown = RunBounded(spec, 60);
  EXPECT_EQ(shown.status, 0) << page;
  return shown.out;
}

TEST_F(Installed, EveryManualPageRendersWithoutWarnings) {
  std::string man = FindOnPath("man");
  if (man.empty()) GTEST_SKIP() << "man is not installed (scripts/test installs man-db)";
  for (const char* program : kPrograms) {
    std::string shown = RenderedPage(man, At(std::string("share/man/man1/") + program + ".1"));
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "ENVIRONMENT",
                                "EXIT STATUS", "EXAMPLES"})
      EXPECT_NE(shown.find(std::string("\n") + section + "\n"), std::string::npos)
          << program << " lacks " << section << "\n" << shown;
    EXPECT_NE(shown.find("WCNODEID"), std::string::npos) << program;
  }
}

// man zovek.cfg: the configuration's page describes, as a paragraph of its
// own, every keyword the installed example sets.
TEST_F(Installed, ConfigurationPageDescribesEveryKeywordOfTheExample) {
  std::string man = FindOnPath("man");
  if (man.empty()) GTEST_SKIP() << "man is not installed (scripts/test installs man-db)";
  std::string shown = RenderedPage(man, At("share/man/man5/zovek.cfg.5"));
  // man zovek.cfg, as a sysop asks for it, finds that page below the prefix.
  RunSpec byName;
  byName.program = man;
  byName.args = {"zovek.cfg"};
  byName.env = {{"MANPATH", At("share/man")}, {"MANPAGER", "cat"}, {"MANWIDTH", "80"}};
  EXPECT_EQ(RunBounded(byName, 60).out, shown);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "KEYWORDS", "FILES", "SEE ALSO"})
    EXPECT_NE(shown.find(std::string("\n") + section + "\n"), std::string::npos) << section << "\n" << shown;
  std::istringstream example(ReadFile(At("share/doc/zovek/zovek.cfg.example")));
  int keywords = 0;
  for (std::string line; std::getline(example, line);) {
    std::string keyword = line.substr(0, line.find_first_of(" \t\r"));
    if (keyword.empty() || keyword[0] == ';' || isdigit(static_cast<unsigned char>(keyword[0]))) continue;
    ++keywords;
    EXPECT_TRUE(std::regex_search(shown, std::regex("\n {7}" + keyword + "[ \n]"))) << keyword;
  }
  EXPECT_GT(keywords, 10);
}

TEST_F(Installed, ProgramsRunOverTheExampleWithTheSysopsPaths) {
  TempDir site;
  std::string config = ReadFile(At("share/doc/zovek/zovek.cfg.example"));
  config = ReplaceAll(ReplaceAll(config, "/srv/fido", site / "fido"), "/srv/bbs", site / "bbs");
  WriteFile(site / "zovek.cfg", config);
  for (const char* dir : {"fido/in", "fido/out", "fido/netmail", "fido/outbound", "bbs/files/utils",
                          "bbs/files/nodelist"})
    MakeDirs(site / dir);
  WriteFile(site / "bbs/files/utils/TOOLS.ZIP", "tools\n");

  RunSpec spec;
  spec.cwd = site.path;
  spec.env = {{"WCNODEID", "\x01unset"}};
  spec.program = At("bin/zovek");
  RunResult tic = RunBounded(spec, 60);
  EXPECT_EQ(tic.status, 0) << tic.out;
  EXPECT_NE(tic.out.find("Nothing to do!"), std::string::npos) << tic.out;

  spec.program = At("bin/zovekhatch");
  spec.args = {"TOOLS.ZIP", "utils", "Handy", "tools"};
  RunResult hatch = RunBounded(spec, 60);
  EXPECT_EQ(hatch.status, 0) << hatch.out;
  // 2:240/5 is marked & (sends only); 2:240/6 and the point 2:240/7.1 get it.
  int tics = 0;
  for (const auto& name : ListDir(site / "fido/out")) tics += name.rfind("ZH", 0) == 0;
  EXPECT_EQ(tics, 2) << hatch.out;
  // The example sends through binkd's outbound (BSO): a flow file per node,
  // with the file and its TIC file, and no file-attach message.
  EXPECT_EQ(ListDir(site / "fido/netmail").size(), 0u) << hatch.out;
  std::string flows = ReadFile(site / "fido/outbound/00f00006.dlo") +
                      ReadFile(site / "fido/outbound/00f00007.pnt/00000001.hlo");
  EXPECT_EQ(std::count(flows.begin(), flows.end(), '\n'), 4) << flows;
  EXPECT_EQ(std::count(flows.begin(), flows.end(), '^'), 2) << flows;

  spec.program = At("bin/zovekclean");
  spec.args = {};
  RunResult clean = RunBounded(spec, 60);
  EXPECT_EQ(clean.status, 0) << clean.out;

  std::string log = ReadFile(site / "zovek.log");
  EXPECT_NE(log.find("<<< Zovek " + std::string(kVersionText) + " stopped"), std::string::npos) << log;
  EXPECT_NE(log.find("ZovekHatch " + std::string(kVersionText) + " stopped"), std::string::npos) << log;
  EXPECT_NE(log.find("ZovekClean " + std::string(kVersionText) + " stopped"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

}  // namespace
