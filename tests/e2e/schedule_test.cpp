// The shipped schedules (the cron file and the systemd unit as this build
// fills them in) run with stand-ins for zovek and the mailer, as cron and
// systemd run them: the mailer step runs after every round, also one that
// failed in part, and the failure still shows (ERROR lines on standard
// error, the status of the line, a failed unit).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/outside_programs.h"

namespace {

// Every occurrence of from in text replaced by to.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The value of the first line of text that starts with prefix ("" when none).
std::string LineAfter(const std::string& text, const std::string& prefix) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, prefix.size(), prefix) == 0) return text.substr(at + prefix.size(), end - at - prefix.size());
    at = end + 1;
  }
  return "";
}

// How the stand-ins end: zovek's TIC run, its area manager, the mailer.
struct Round {
  const char* name;
  int tic, amgr, mailer;
  int status;  // of the cron line (the first failing step's)
};
const Round kRounds[] = {
    {"all good", 0, 0, 0, 0},
    {"TIC run failed in part", 4, 0, 0, 4},
    {"TIC run could not work", 3, 0, 0, 3},
    {"area manager failed", 0, 4, 0, 4},
    {"mailer failed", 0, 0, 1, 1},
};

class Schedule : public ::testing::Test {
 protected:
  TempDir site;
  std::string bin = site / "bin";
  std::string calls = site / "calls";

  // zovek and crashmail stand-ins: each call appended to `calls`, an ERROR
  // line on standard error when it fails, as zovek prints it under cron.
  void SetUp() override {
    MakeDirs(bin);
    MakeDirs(site / "zovek");
    Script("zovek", "case \"$1\" in amgr) s=$AMGR;; *) s=$TIC;; esac\n"
                    "echo \"zovek $* in $(pwd)\" >> '" + calls + "'\n"
                    "echo 'output for the terminal'\n"
                    "[ $s = 0 ] || echo \"zovek: ERROR failed with $s\" >&2\nexit $s\n");
    Script("crashmail", "echo \"crashmail $*\" >> '" + calls + "'\n"
                        "[ $MAILER = 0 ] || echo 'crashmail: cannot pack' >&2\nexit $MAILER\n");
  }
  void Script(const std::string& name, const std::string& body) const {
    WriteFile(bin + "/" + name, "#!/bin/sh\n" + body);
    chmod((bin + "/" + name).c_str(), 0755);
  }
  // Runs a shell command line as cron and systemd do: an empty environment
  // but PATH and what the stand-ins read.
  RunResult Sh(const std::string& line, const Round& r, const std::string& cwd) const {
    RunSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", line};
    spec.cwd = cwd;
    spec.emptyEnv = true;
    spec.stderrApart = true;
    spec.env = {{"PATH", bin + ":/usr/bin:/bin"},
                {"TIC", std::to_string(r.tic)},
                {"AMGR", std::to_string(r.amgr)},
                {"MAILER", std::to_string(r.mailer)}};
    return RunBounded(spec, 30);
  }
  std::string Calls() const { return ReadFile(calls); }
};

TEST_F(Schedule, CronLineRunsTheMailerAfterEveryRoundAndTellsTheFailure) {
  std::string cron = ReadFile(std::string(ZOVEK_BUILD_DIR) + "/doc/zovek.cron");
  ASSERT_EQ(cron.find('@'), std::string::npos) << "a path left unfilled:\n" << cron;
  EXPECT_EQ(LineAfter(cron, "PATH=").rfind(std::string(ZOVEK_INSTALL_BINDIR) + ":", 0), 0u) << cron;
  std::string line = LineAfter(cron, "*/15 * * * *");
  ASSERT_FALSE(line.empty()) << cron;
  // The user field, then the command, whose run directory is the site's.
  line = line.substr(line.find_first_not_of(' '));
  ASSERT_EQ(line.rfind("fido ", 0), 0u) << line;
  line = ReplaceAll(line.substr(5), "/srv/fido/zovek", site / "zovek");
  for (const Round& r : kRounds) {
    SCOPED_TRACE(r.name);
    unlink(calls.c_str());
    RunResult run = Sh(line, r, site.path);
    EXPECT_EQ(run.status, r.status) << run.err;
    EXPECT_EQ(Calls(), "zovek  in " + (site / "zovek") + "\nzovek amgr in " + (site / "zovek") +
                           "\ncrashmail SETTINGS /srv/fido/crashmail.prefs SCAN\n");
    EXPECT_EQ(run.out, "");  // a good round sends no cron mail
    EXPECT_EQ(run.err.find("ERROR") != std::string::npos, r.tic != 0 || r.amgr != 0) << run.err;
  }
}

TEST_F(Schedule, UnitRunsTheMailerAfterEveryRoundAndFailsWithAFailedRun) {
  std::string unit = ReadFile(std::string(ZOVEK_BUILD_DIR) + "/doc/zovek.service");
  ASSERT_EQ(unit.find('@'), std::string::npos) << "a path left unfilled:\n" << unit;
  // The units name the programs where this build installs them; here the
  // stand-ins take their place.
  std::string installed = std::string(ZOVEK_INSTALL_BINDIR) + "/";
  std::string start = LineAfter(unit, "ExecStart=");
  std::string post = LineAfter(unit, "ExecStopPost=");
  ASSERT_NE(start.find(installed + "zovek"), std::string::npos) << start;
  ASSERT_EQ(post.rfind("/usr/bin/crashmail ", 0), 0u) << post;
  EXPECT_EQ(LineAfter(unit, "WorkingDirectory="), "/srv/fido/zovek");
  // As systemd reads a command line: "$$" is one "$"; neither line has a
  // prefix that lets its failure pass.
  start = ReplaceAll(ReplaceAll(start, "$$", "$"), installed, bin + "/");
  post = ReplaceAll(post, "/usr/bin/", bin + "/");
  for (const Round& r : kRounds) {
    SCOPED_TRACE(r.name);
    unlink(calls.c_str());
    RunResult main = Sh(start, r, site / "zovek");
    // ExecStopPost runs after the service ended, however it ended.
    RunResult stopPost = Sh(post, r, site / "zovek");
    EXPECT_EQ(main.status != 0, r.tic != 0 || r.amgr != 0) << "the unit's result";
    EXPECT_EQ(main.status, r.tic != 0 ? r.tic : r.amgr);
    EXPECT_EQ(stopPost.status, r.mailer);
    EXPECT_EQ(Calls(), "zovek  in " + (site / "zovek") + "\nzovek amgr in " + (site / "zovek") +
                           "\ncrashmail SETTINGS /srv/fido/crashmail.prefs SCAN\n");
    EXPECT_EQ(main.err.find("ERROR") != std::string::npos, r.tic != 0 || r.amgr != 0) << main.err;
  }
}

}  // namespace
