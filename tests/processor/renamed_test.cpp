// Files a mailer renamed: the names taken for renamed forms of a TIC file's
// name, and runs of zovek over an inbound where the named file is missing
// and a renamed one lies there, taken only when its size and CRC-32 are the
// TIC file's and no other TIC file names it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "processor/renamed.h"
#include "tests/support/bbs_tree.h"
#include "tests/support/testsupport.h"
#include "tests/support/zovek_run.h"

TEST(RenamedForm, BinkdsFormsAndDigitsInPlaceOfTheLastCharacters) {
  struct {
    const char* candidate;
    const char* name;
    int form;
  } cases[] = {
      {"TEST.ZIP.1", "TEST.ZIP", 1},    // binkd's default: a number after a dot
      {"test.zip.12", "TEST.ZIP", 1},   // in any case
      {"TEST.ZI0", "TEST.ZIP", 1},      // binkd's extension style
      {"TEST.Z10", "TEST.ZIP", 1},
      {"TEST.123", "TEST.ZIP", 1},
      {"TES1.ZIP", "TEST.ZIP", 1},      // the name before the extension, as for arcmail
      {"T999.ZIP", "TEST.ZIP", 1},
      {"README1", "README", 0},         // longer by one: no dot
      {"READM1", "README", 1},          // no extension: the name's last characters
      {"TEST.ZIP", "TEST.ZIP", 0},      // the name itself
      {"test.zip", "TEST.ZIP", 0},
      {"TEST.ZIP.", "TEST.ZIP", 0},     // no digits after the dot
      {"TEST.ZIP.1a", "TEST.ZIP", 0},
      {"TEST.ZIP1", "TEST.ZIP", 0},
      {"TEST.ZAP", "TEST.ZIP", 0},      // letters, not digits
      {"TEST.0IP", "TEST.ZIP", 0},      // digits not at the end
      {"TEST0ZIP", "TEST.ZIP", 0},      // the dot replaced
      {"BEST.ZI0", "TEST.ZIP", 0},      // another name besides
      {"TES1.ZI0", "TEST.ZIP", 0},      // both parts changed
      {"OTHER.ZIP", "TEST.ZIP", 0},
      {"TEST.ZI", "TEST.ZIP", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRenamedForm(c.candidate, c.name), c.form) << c.candidate << " for " << c.name;
}

namespace {

class RenamedRun : public ZovekRun {
 protected:
  void SetUp() override {
    // No waiting for a missing file: a TIC file whose file is not taken fails at once.
    tree.WriteConfig(BbsTree::BasicConfig() + "WAITFILE 0\nAREA @ROOT@/areas/fwd FWDAREA 7\n  2:240/5 SECRET *\n");
    MakeDirs(At("areas/fwd"));
    spec.area = "FWDAREA";
  }
  // The TIC file for TEST.ZIP (with a Size line when size is given); its file
  // lies in the inbound as `as` with `content`.
  void Receive(const std::string& as, const std::string& content, const std::string& size = "") {
    std::vector<std::string> lines = StandardTicLines(spec);
    if (!size.empty()) lines.insert(lines.begin() + 5, "Size " + size);
    tree.PutTic("in", "T1.TIC", lines);
    tree.Put("in/" + as, content);
  }
  TicSpec spec;
};

}  // namespace

TEST_F(RenamedRun, AFileTheMailerRenamedIsTakenUnderItsName) {
  Receive("TEST.ZIP.1", spec.content, std::to_string(spec.content.size()));
  RunZovek();
  EXPECT_EQ(ReadFile(At("areas/fwd/TEST.ZIP")), spec.content);
  EXPECT_EQ(tree.Names("in"), std::vector<std::string>{});
  EXPECT_EQ(CountOf(tree.LogMessages(), "File '" + At("in/TEST.ZIP") + "' missing, '" + At("in/TEST.ZIP.1") +
                                            "' of the same size and CRC-32 renamed to it (a mailer's renamed copy)"),
            1)
      << ReadFile(At("zovek.log"));
}

TEST_F(RenamedRun, ARenamedFileOfTheExtensionStyleIsTakenWithoutASizeLine) {
  Receive("test.zi0", spec.content);
  RunZovek();
  EXPECT_EQ(ReadFile(At("areas/fwd/TEST.ZIP")), spec.content) << ReadFile(At("zovek.log"));
}

// What is not taken: a file of the same size but another CRC-32, one of the
// same CRC-32 whose size is not the Size line's, one that another TIC file
// names (which takes it), one a TIC file set aside as .BIC names (the sysop
// may toss it again), and a file of the same CRC-32 under a name of no
// renamed form. The TIC file fails as a missing file's does.
struct NotTakenCase {
  const char* name;
  std::string as, content, size;
  const char* namedBy;  // another TIC file naming the file, "" none
};
void PrintTo(const NotTakenCase& c, std::ostream* os) { *os << c.name; }

class NotTaken : public RenamedRun, public ::testing::WithParamInterface<NotTakenCase> {};

TEST_P(NotTaken, TheTicFileFailsAndTheFileStays) {
  const NotTakenCase& c = GetParam();
  Receive(c.as, c.content, c.size);
  bool tossed = std::string(c.namedBy) == "T2.TIC";
  if (*c.namedBy) {
    TicSpec another = spec;
    another.file = c.as;
    tree.PutTic("in", c.namedBy, StandardTicLines(another));
  }
  RunZovek();
  EXPECT_FALSE(FileExists(At("areas/fwd/TEST.ZIP")));
  EXPECT_EQ(ReadFile(At(tossed ? "areas/fwd/" + c.as : "in/" + c.as)), c.content);
  EXPECT_TRUE(FileExists(At("in/T1.BIC"))) << ::testing::PrintToString(tree.Names("in"));
  EXPECT_EQ(CountOf(tree.LogMessages(), "ERROR: File '" + At("in/TEST.ZIP") + "' missing"), 1)
      << ReadFile(At("zovek.log"));
}

std::vector<NotTakenCase> NotTakenCases() {
  const std::string content = TicSpec().content;
  std::string other = content;
  other[0] = 'X';  // the same size
  const std::string size = std::to_string(content.size());
  return {
      {"OtherCrc", "TEST.ZIP.1", other, size, ""},
      {"OtherSize", "TEST.ZIP.1", content, std::to_string(content.size() + 1), ""},
      {"NamedByAnotherTic", "TEST.ZIP.1", content, "", "T2.TIC"},
      {"NamedByABicFile", "TEST.ZIP.1", content, "", "T2.BIC"},
      {"NoRenamedForm", "OTHER.ZIP", content, "", ""},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, NotTaken, ::testing::ValuesIn(NotTakenCases()),
                         [](const auto& info) { return std::string(info.param.name); });
