// A long password end to end: a TIC file carrying it (in any case) is taken,
// one carrying only its beginning is not, the area manager takes a request
// with it, and the node entries that a created area and a connect add, and
// the rewritten zovek.cfg, hold it whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/netmail_fixture.h"
#include "tests/support/bbs_tree.h"

namespace {

const std::string kPassword = "Forty-Characters-Long-Password-0123456xY";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(LongPassword, IsKeptWholeFromTheTicFileToTheRewrittenConfiguration) {
  ASSERT_EQ(kPassword.size(), 40u);
  BbsTree tree;
  std::string path = tree.InstallWcfile();
  tree.WriteConfig(BbsTree::BasicConfig() + "LINK 2:240/5 " + kPassword + " @A\n" +
                   "AREA @ROOT@/areas/one ONEAREA 3 A\n  2:240/5 " + kPassword + " *\n" +
                   "AREA @ROOT@/areas/two TWOAREA 4 A\n  2:240/6 SIX\n");
  MakeDirs(tree / "areas/one");
  MakeDirs(tree / "areas/two");

  TicSpec whole;
  whole.area = "ONEAREA";
  whole.pw = Lower(kPassword);  // compared without regard to case
  tree.PutTicPair("in", "T1.TIC", whole);
  TicSpec cut = whole;
  cut.file = "CUT.ZIP";
  cut.pw = kPassword.substr(0, 39);
  tree.PutTicPair("in", "T2.TIC", cut);
  TicSpec created;
  created.area = "NEWAREA";
  created.file = "NEW.ZIP";
  created.pw = kPassword;
  tree.PutTicPair("in", "T3.TIC", created);
  RunResult tic = tree.RunBin("zovek", {}, path);
  ASSERT_EQ(tic.status, 0) << tic.out;
  EXPECT_TRUE(FileExists(tree / "areas/one/TEST.ZIP")) << ReadFile(tree / "zovek.log");
  EXPECT_EQ(tree.Names("in"), (std::vector<std::string>{"CUT.ZIP", "T2.BIC"}));
  EXPECT_EQ(CountOf(tree.LogMessages(), "ERROR: Password failure"), 1);
  EXPECT_EQ(CountOf(tree.LogMessages(), "Auto-creating area NEWAREA as passthrough"), 1);

  MessageSpec request;
  request.to = "FileFix";
  request.subject = Lower(kPassword);
  request.text = "\x01INTL 2:240/1 2:240/5\r+TWOAREA\r\n";
  WriteFile(tree / "mail/2.msg", MessageBytes(request));
  RunResult amgr = tree.RunBin("zovek", {"amgr"}, path);
  ASSERT_EQ(amgr.status, 0) << amgr.out;
  EXPECT_EQ(CountOf(tree.LogMessages(), "AMGR: Valid control message, password correct"), 1)
      << ReadFile(tree / "zovek.log");

  // The rewritten zovek.cfg: the LINK, the created area's node and the
  // connected node, each with the whole password.
  std::vector<std::string> lines = DosLines(ReadFile(tree / "zovek.cfg"));
  int whole_lines = 0;
  for (const std::string& line : lines) {
    if (line.find(kPassword) != std::string::npos) whole_lines++;
  }
  EXPECT_EQ(whole_lines, 4) << ReadFile(tree / "zovek.cfg");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "LINK 2:240/5 " + kPassword + " @A"), lines.end());
  EXPECT_EQ(CountOf(lines, "\t2:240/5.0 " + kPassword + " *&"), 1) << ReadFile(tree / "zovek.cfg");
}

}  // namespace
