// zovek why over logs the real program wrote: a file that went to three
// nodes, one forward that waits in the journal, a node flagged &, a second
// arrival refused as a duplicate and a third refused for its password; with
// and without a node, over a rotated log compressed as logrotate does, and
// over logs that are cut or damaged. The log lines come from runs of zovek,
// so a log text that changes without the reader makes these tests fail.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/bbs_tree.h"
#include "tests/support/testsupport.h"
#include "tests/support/zovek_run.h"

namespace {

// 2:240/8's flow file is a directory: its forward fails and waits.
const char* kArea =
    "DUPEDAYS 30\n"
    "BSO @ROOT@/bso\n"
    "AREA @ROOT@/areas/fwd FWDAREA 7\n"
    "  2:240/5 SECRET *\n"
    "  2:240/6 PW6\n"
    "  2:240/7 PW7\n"
    "  2:240/8 PW8\n"
    "  2:240/9 PW9 &\n"
    "  2:240/10 PW10\n";

// The pieces that differ from run to run, as patterns.
const std::string kDate = "@DATE@";
const std::string kTic = "@TIC@";

std::string Escaped(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// Compares got line by line with wanted, where kDate stands for a date text
// and kTic for an outbound TIC file's name.
void ExpectLines(const std::vector<std::string>& got, const std::vector<std::string>& wanted) {
  ASSERT_EQ(got.size(), wanted.size()) << ::testing::PrintToString(got);
  for (size_t i = 0; i < got.size(); i++) {
    std::string pattern = Escaped(wanted[i]);
    pattern = std::regex_replace(pattern, std::regex("@DATE@"), "[0-9]{2} [A-Z][a-z]{2} [0-9]{2}  [0-9:]{8}");
    pattern = std::regex_replace(pattern, std::regex("@TIC@"), "ZV[0-9A-F]{6}\\.TIC");
    EXPECT_TRUE(std::regex_match(got[i], std::regex(pattern))) << "line " << i << ": " << got[i] << "\nwanted: "
                                                               << wanted[i];
  }
}

class WhyRun : public ZovekRun {
 protected:
  void SetUp() override {
    tree.WriteConfig(BbsTree::BasicConfig() + kArea);
    MakeDirs(At("areas/fwd"));
    MakeDirs(At("bso/00f00008.dlo"));
    spec.area = "FWDAREA";
  }
  // The three arrivals, the log rotated and compressed after the first.
  void ThreeArrivals() {
    tree.PutTicPair("in", "T1.TIC", spec);
    RunZovek(4);
    WriteFile(At("zovek.log.1.gz"), Gzipped(ReadFile(At("zovek.log"))));
    std::remove(At("zovek.log").c_str());
    tree.PutTicPair("in", "T2.TIC", spec);
    RunZovek(4);
    TicSpec wrong = spec;
    wrong.pw = "WRONG";
    tree.PutTicPair("in", "T3.TIC", wrong);
    RunZovek(4);
  }
  RunResult Why(const std::vector<std::string>& args) {
    RunSpec run;
    run.program = "zovek";
    run.args = {"why"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.cwd = tree.root();
    run.stderrApart = true;
    run.emptyEnv = true;
    return ::Run(run);
  }
  // The first arrival's lines: its head, where it went, and the forward
  // that failed at first and again with each later run.
  std::vector<std::string> FirstArrival(const std::vector<std::string>& nodeLines) {
    std::vector<std::string> lines = {"TEST.ZIP arrived " + kDate + " from 2:240/5.0 for area FWDAREA, 18 bytes (TIC file '" +
                                          At("in/T1.TIC") + "')",
                                      "  placed as '" + At("areas/fwd/TEST.ZIP") + "'"};
    lines.insert(lines.end(), nodeLines.begin(), nodeLines.end());
    return lines;
  }
  std::string Forwarded(const std::string& node, const std::string& flow) {
    return "  " + node + ": forwarded " + kDate + ", outbound TIC file '" + At("out/") + kTic + "', flow file '" +
           At("bso/" + flow) + "'";
  }
  std::string Failed(const std::string& how) {
    return "  2:240/8.0: " + how + " " + kDate + ", outbound TIC file '" + At("out/") + kTic +
           "'; failed: ERROR writing '" + At("bso/00f00008.dlo") + "': Is a directory";
  }
  std::vector<std::string> LaterArrivals() {
    return {"TEST.ZIP arrived " + kDate + " from 2:240/5.0 for area FWDAREA (TIC file '" + At("in/T2.TIC") + "')",
            "  refused: a duplicate; TIC file renamed to '" + At("in/T2.DUP") + "'",
            "TEST.ZIP arrived " + kDate + " from 2:240/5.0 for area FWDAREA (TIC file '" + At("in/T3.TIC") + "')",
            "  refused: ERROR: Password failure; TIC file renamed to '" + At("in/T3.BIC") + "'"};
  }
  TicSpec spec;
};

TEST_F(WhyRun, EveryArrivalAndEveryNodeIsToldAndNothingIsWritten) {
  ThreeArrivals();
  std::vector<std::string> before = tree.Names("");
  const std::string log = ReadFile(At("zovek.log"));

  RunResult all = Why({"test.zip"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.err, "");
  std::vector<std::string> wanted = FirstArrival({
      "  2:240/5.0: not forwarded: the sender",
      "  2:240/9.0: not forwarded: flagged &",
      Forwarded("2:240/6.0", "00f00006.dlo"),
      Forwarded("2:240/7.0", "00f00007.dlo"),
      Failed("forwarded"),
      Forwarded("2:240/10.0", "00f0000a.dlo"),
      Failed("tried again"),
      Failed("tried again"),
      "  2:240/8.0: waits in the journal since " + kDate,
  });
  for (const std::string& line : LaterArrivals()) wanted.push_back(line);
  ExpectLines(TextLines(all.out), wanted);

  // One node's story: its lines only, and for a node of no arrival why not.
  RunResult waits = Why({"TEST.ZIP", "2:240/8"});
  EXPECT_EQ(waits.status, 0);
  wanted = FirstArrival({Failed("forwarded"), Failed("tried again"), Failed("tried again"),
                         "  2:240/8.0: waits in the journal since " + kDate});
  for (const std::string& line : LaterArrivals()) wanted.push_back(line);
  ExpectLines(TextLines(waits.out), wanted);

  struct NodeCase {
    const char* node;
    std::string line;
  } cases[] = {
      {"2:240/9", "  2:240/9.0: not forwarded: flagged &"},
      {"2:240/6.0", Forwarded("2:240/6.0", "00f00006.dlo")},
      {"2:240/44", "  2:240/44.0: not forwarded: not linked to area FWDAREA at the time"},
  };
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(c.node);
    RunResult one = Why({"test.zip", c.node});
    EXPECT_EQ(one.status, 0);
    wanted = FirstArrival({c.line});
    for (const std::string& line : LaterArrivals()) wanted.push_back(line);
    ExpectLines(TextLines(one.out), wanted);
  }

  RunResult none = Why({"OTHER.ZIP"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "OTHER.ZIP: not in the log nor in the forward journal\n");
  EXPECT_EQ(Why({"test.zip", "no-node"}).status, 2);
  EXPECT_EQ(Why({}).status, 2);

  EXPECT_EQ(tree.Names(""), before);
  EXPECT_EQ(ReadFile(At("zovek.log")), log);
}

// Forwards into fileboxes are told with the box, one whose box still holds
// another file of that name as waiting; a TIC file for one node alone tells
// the others why they got nothing.
TEST_F(WhyRun, FileboxForwardsAndATicFileForOneNodeAreTold) {
  tree.WriteConfig(BbsTree::BasicConfig() + "FILEBOXES @ROOT@/boxes\n"
                   "AREA @ROOT@/areas/fwd FWDAREA 7\n"
                   "  2:240/5 SECRET *\n  2:240/6 PW6\n  2:240/7 PW7\n");
  tree.Put("boxes/2.240.7.0/TEST.ZIP", "an older file of that name");
  tree.PutTicPair("in", "T1.TIC", spec);
  TicSpec one = spec;
  one.file = "ONE.ZIP";
  std::vector<std::string> lines = StandardTicLines(one);
  lines[3] = "To 2:240/7";
  tree.PutTic("in", "T2.TIC", lines);
  tree.Put("in/ONE.ZIP", one.content);
  RunZovek(4);

  std::string box6 = At("boxes/2.240.6.0"), box7 = At("boxes/2.240.7.0");
  RunResult r = Why({"TEST.ZIP"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectLines(TextLines(r.out),
              FirstArrival({"  2:240/5.0: not forwarded: the sender",
                            "  2:240/6.0: forwarded " + kDate + ", outbound TIC file '" + At("out/") + kTic +
                                "', into filebox '" + box6 + "'",
                            "  2:240/7.0: forwarded " + kDate + ", outbound TIC file '" + At("out/") + kTic +
                                "'; waits: filebox '" + box7 + "' still holds another file of that name",
                            "  2:240/7.0: waits in the journal since " + kDate}));

  r = Why({"one.zip"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectLines(TextLines(r.out),
              {"ONE.ZIP arrived " + kDate + " from 2:240/5.0 for area FWDAREA, 18 bytes (TIC file '" +
                   At("in/T2.TIC") + "')",
               "  placed as '" + At("areas/fwd/ONE.ZIP") + "'",
               "  2:240/5.0: not forwarded: the TIC file is for 2:240/7.0 alone",
               "  2:240/6.0: not forwarded: the TIC file is for 2:240/7.0 alone",
               "  2:240/7.0: forwarded " + kDate + ", outbound TIC file '" + At("out/") + kTic +
                   "', into filebox '" + box7 + "'"});

  // Once the mailer has sent the box's file, the next run puts this one in.
  std::remove((box7 + "/TEST.ZIP").c_str());
  RunZovek();
  r = Why({"TEST.ZIP", "2:240/7"});
  ExpectLines(TextLines(r.out),
              FirstArrival({"  2:240/7.0: forwarded " + kDate + ", outbound TIC file '" + At("out/") + kTic +
                                "'; waits: filebox '" + box7 + "' still holds another file of that name",
                            "  2:240/7.0: tried again " + kDate + ", outbound TIC file '" + At("out/") + kTic +
                                "', into filebox '" + box7 + "'",
                            "  2:240/7.0: forwarded on retry " + kDate}));
}

// A rotated log cut short or damaged: what could be read is told, with where
// the reading stopped, and the current log after it.
TEST_F(WhyRun, ACutOrDamagedRotatedLogIsReadAsFarAsItGoes) {
  ThreeArrivals();
  std::string packed = ReadFile(At("zovek.log.1.gz"));
  struct Damage {
    const char* name;
    std::string bytes;
    const char* cause;
  } damages[] = {
      {"cut", packed.substr(0, packed.size() - 6), "Compressed data cut short"},
      {"garbage", packed.substr(0, 10) + std::string(packed.size() - 10, '\x55'), "Damaged compressed data"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    WriteFile(At("zovek.log.1.gz"), d.bytes);
    RunResult r = Why({"TEST.ZIP"});
    EXPECT_NE(r.err.find("zovek why: 'zovek.log.1.gz' read up to line "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string(", no further: ") + d.cause + "\n"), std::string::npos) << r.err;
    // The later arrivals of the current log are told all the same.
    EXPECT_NE(r.out.find("refused: a duplicate"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
  }
  // Lines of no log, or far longer than a log line, are passed over.
  WriteFile(At("zovek.log.1.gz"), "");
  WriteFile(At("zovek.log"), std::string(100000, '\x01') + "\nnot a log line\n" + ReadFile(At("zovek.log")));
  RunResult r = Why({"TEST.ZIP"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "zovek why: 'zovek.log': 1 lines longer than a log line passed over\n");
  EXPECT_NE(r.out.find("refused: a duplicate"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// Not found is status 1 only when every log there could be read: a log that
// could not be is said on stderr and gives 3, as a run that failed does.
TEST_F(WhyRun, NotFoundInALogThatCouldNotBeReadIsAFailure) {
  RunResult none = Why({"TEST.ZIP"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "");
  MakeDirs(At("zovek.log"));
  RunResult r = Why({"TEST.ZIP"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("zovek why: cannot read 'zovek.log': "), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "TEST.ZIP: not in the log nor in the forward journal\n");
}

}  // namespace
