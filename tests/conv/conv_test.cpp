// ZovekConv end to end: the console texts, which list lines become AREA
// blocks, and the node line of planet mode.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

namespace {

// Runs zovekconv in a fresh temporary directory for each scenario and compares exit status, output
// and the resulting .CFG bytes with what is expected. AreaLine builds the list lines, ConvTree
// holds the directory and environment of the run, and Block builds the text a converted line
// should give. Files and env must be in place before the program starts, since RunConv passes on
// the values env holds at that moment. The 54 blanks here are a fixed tail, not padding to a
// column: the same constant follows both a count of 2 and one of 130.
const std::string kAreasLine = std::string(54, ' ') + "\n";

// Without a node this gives three lines: AREA, DESC and an empty line that closes the block. A
// node text goes between DESC and the empty line and must bring its own line end.
std::string Block(const std::string& tag, const std::string& desc, const std::string& node = "") {
  return "AREA C:\\NOT\\IMPORTANT " + tag + " P\r\nDESC " + desc + "\r\n" + node + "\r\n";
}

// A list line whose cleaned form holds tag and description at byte 28.
std::string AreaLine(const std::string& tag, const std::string& desc) {
  std::string line = "area " + tag + " 0 !";
  // Pads a short head but would cut a long one: five bytes before the tag and four after it leave
  // room for a tag of at most 19 bytes.
  line.resize(28, ' ');
  return line + desc;
}

struct ConvTree {
  TempDir dir;
  // With this marker in both variables planet mode is refused, so a test that wants a node line
  // has to replace env first.
  std::map<std::string, std::string> env = {{"ZOVEKCONV_UPLINK", "\x01unset"},
                                            {"ZOVEKCONV_PASSWORD", "\x01unset"}};
  RunResult RunConv(const std::vector<std::string>& args) { return Run({"zovekconv", args, dir.path, env, ""}); }
  std::string Cfg(const std::string& name = "FILEBONE.CFG") { return ReadFile(dir / name); }
};

TEST(ConvProgram, WithoutArgumentsShowsUsageOnStandardErrorAndTouchesNothing) {
  ConvTree t;
  WriteFile(t.dir / "FILEBONE.CFG", "old");
  WriteFile(t.dir / "FILEBONE.NA", AreaLine("A", "a") + "\r\n");
  RunSpec spec{"zovekconv", {}, t.dir.path, t.env, ""};
  spec.stderrApart = true;
  // The leading :: is needed because a test body is a member of a class derived from
  // ::testing::Test, whose own private Run would be found first.
  RunResult r = ::Run(spec);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // A search backwards from position 0 can only match at the start, so this checks a prefix and
  // lets further text follow.
  EXPECT_EQ(r.err.rfind("zovekconv: the name of the net is missing\nUsage: zovekconv [-q] [-C DIR] NET [planet]\n"
                        "       zovekconv FILEBONE\n       to convert FILEBONE.NA and FILEBONE.NO to FILEBONE.CFG\n",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(ListDir(t.dir.path), (std::vector<std::string>{"FILEBONE.CFG", "FILEBONE.NA"}));
  EXPECT_EQ(t.Cfg(), "old");
}

TEST(ConvProgram, ANetNamedLikeTheConfigurationLeavesZovekCfgAlone) {
  ConvTree t;
  WriteFile(t.dir / "zovek.cfg", "MAINADDRESS 2:240/1\r\n");
  // The list has to exist: with both lists missing the program also ends with status 3, and the
  // test could not tell the two refusals apart.
  WriteFile(t.dir / "ZOVEK.NA", AreaLine("A", "a") + "\r\n");
  RunResult r = t.RunConv({"zovek"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("ZOVEK.CFG is the configuration file: nothing converted.\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(t.dir / "zovek.cfg"), "MAINADDRESS 2:240/1\r\n");
  // The protected file is in lower case while the program speaks of ZOVEK.CFG, so the names must
  // be compared ignoring case. The listing also proves that no second file in upper case appeared.
  EXPECT_EQ(ListDir(t.dir.path), (std::vector<std::string>{"ZOVEK.NA", "zovek.cfg"}));
}

TEST(ConvProgram, DeletesTheOldCfgAndConvertsBothListsInOrder) {
  ConvTree t;
  WriteFile(t.dir / "FILEBONE.CFG", Block("STALE", "from an old run"));
  WriteFile(t.dir / "FILEBONE.NA", "% FileBone area list\r\n" + AreaLine("FB_ONE", "First area") + "\r\n" +
                                       AreaLine("FB_TWO", "Second area") + "\r\n");
  // The lower-case name and the bare LF differ from the other list on purpose: both must still be
  // accepted, and the blocks of .NO must follow those of .NA.
  WriteFile(t.dir / "filebone.no", AreaLine("FB_NODE", "Nodelists") + "\n");
  RunResult r = t.RunConv({"filebone"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n\nDeleted old FILEBONE.CFG\nFound FILEBONE.NA\n\rAreas converted: 2" + kAreasLine +
                       "Found FILEBONE.NO\n\rAreas converted: 1" + kAreasLine),
            std::string::npos)
      << r.out;
  EXPECT_EQ(t.Cfg(), Block("FB_ONE", "First area") + Block("FB_TWO", "Second area") + Block("FB_NODE", "Nodelists"));
}

TEST(ConvProgram, OnlyAreaLinesWithFourWordsBecomeBlocks) {
  ConvTree t;
  const std::string longLine = "area LONG 0 ! " + std::string(600, 'x');
  // Seven of these twelve lines convert: X, MIXED, INDENT, TABS, BIN, LONG and LAST. The BIN line
  // is 17 + 1 + 4 = 22 bytes long, NUL included, so it ends before byte 28 and its description is
  // empty. LAST has 14 bytes of head and 14 dashes, which puts "done" exactly at byte 28; it also
  // shows that reading recovers after the overlong line.
  const std::vector<std::string> lines = {
      "area X 0 !",                                  // short: empty description
      "Area MIXED 0 !",                              // keyword in mixed case
      "AREA THREE 0",                                // three words: skipped
      "%area COMMENT 0 ! not an area",               // comment
      "   %area BLANKS 0 ! skipped: first word %area",
      "",
      "   " + AreaLine("INDENT", "Cleaned before byte 28"),
      "areas WRONG 0 ! first word differs",
      "area\tTABS 0 !",
      std::string("area BIN 0 !\x01\xfe\x7f zz", 17) + std::string(1, '\0') + "rest",
      longLine,                                      // pieces of 254 bytes: the tail is no area
      "area LAST 0 ! " + std::string(14, '-') + "done",
  };
  std::string list;
  for (const std::string& line : lines) list += line + "\r\n";
  WriteFile(t.dir / "FILEBONE.NA", list);
  RunResult r = t.RunConv({"FILEBONE"});
  EXPECT_NE(r.out.find("Found FILEBONE.NA\n\rAreas converted: 7" + kAreasLine + "File FILEBONE.NO not found!\n"),
            std::string::npos)
      << r.out;
  // The first piece of the long line ends at byte 254, so its description is bytes 28 to 253,
  // which makes 226 characters. The later pieces hold nothing but x and fail the keyword test.
  EXPECT_EQ(t.Cfg(), Block("X", "") + Block("MIXED", "") + Block("INDENT", "Cleaned before byte 28") +
                         Block("TABS", "") + Block("BIN", "") + Block("LONG", longLine.substr(28, 254 - 28)) +
                         Block("LAST", "done"));
}

// A control byte of a list line never reaches the .CFG file, where a bare CR
// would show a line of its own (a LINK with a password) to a terminal or a
// tool that ends lines at CR.
TEST(ConvProgram, ControlBytesOfTheListAreMasked) {
  ConvTree t;
  WriteFile(t.dir / "FILEBONE.NA", AreaLine("EVIL\x01TAG", "desc\rLINK 2:666/1 EVILPW @\x1b[2J") + "\r\n" +
                                       AreaLine("TABS", "a\tb") + "\r\n");
  RunResult r = t.RunConv({"FILEBONE"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Each control byte becomes one question mark, so the text keeps its length and the description
  // stays at byte 28. A tab is the exception and passes unchanged.
  EXPECT_EQ(t.Cfg(), Block("EVIL?TAG", "desc?LINK 2:666/1 EVILPW @?[2J") + Block("TABS", "a\tb"));
}

TEST(ConvProgram, PrintsADotForEverySixtyFourAreas) {
  ConvTree t;
  std::string list;
  // 130 areas give two dots, after the 64th and the 128th; the last two areas add none.
  for (int i = 0; i < 130; ++i) list += AreaLine("AREA" + std::to_string(i), "Area number " + std::to_string(i)) + "\r\n";
  WriteFile(t.dir / "OTHERNET.NO", list);
  RunResult r = t.RunConv({"othernet"});
  EXPECT_NE(r.out.find("File OTHERNET.NA not found!\nFound OTHERNET.NO\n..\rAreas converted: 130" + kAreasLine),
            std::string::npos)
      << r.out;
  std::vector<std::string> cfg = DosLines(t.Cfg("OTHERNET.CFG"));
  ASSERT_EQ(cfg.size(), 130u * 3);
  EXPECT_EQ(cfg[3 * 129], "AREA C:\\NOT\\IMPORTANT AREA129 P");
  EXPECT_EQ(cfg[3 * 129 + 1], "DESC Area number 129");
}

TEST(ConvProgram, BothListsMissingWriteNoCfg) {
  ConvTree t;
  WriteFile(t.dir / "FILEBONE.CFG", "old");
  RunResult r = t.RunConv({"FileBone"});
  EXPECT_EQ(r.status, 3);
  // The old .CFG is deleted before the lists are looked for, so it is gone even though nothing was
  // converted. The refusals of planet mode come earlier and leave it alone.
  EXPECT_NE(r.out.find("Deleted old FILEBONE.CFG\nFile FILEBONE.NA not found!\nFile FILEBONE.NO not found!\n"
                       "ERROR neither FILEBONE.NA nor FILEBONE.NO found: nothing converted.\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(ListDir(t.dir.path).empty());
}

TEST(ConvProgram, PlanetModeAddsTheUplinkNodeLine) {
  struct Case {
    std::vector<std::string> words;
    int status;
    bool planet;
  };
  // The first word names the net and only the second selects the mode, in whatever case it is
  // written. An unknown second word or any third word is a usage error with status 2.
  for (const Case& c : {Case{{"planet", "planet"}, 0, true}, Case{{"planet", "PLANET"}, 0, true},
                        Case{{"planet", "Planet"}, 0, true}, Case{{"planet"}, 0, false},
                        Case{{"planet", "other"}, 2, false}, Case{{"planet", "planet", "x"}, 2, false}}) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    ConvTree t;
    // Set for all the cases, so that the node line depends on the words alone.
    t.env = {{"ZOVEKCONV_UPLINK", "2:240/5"}, {"ZOVEKCONV_PASSWORD", "qwert"}};
    WriteFile(t.dir / "PLANET.NA", AreaLine("PL_ONE", "One") + "\r\n" + AreaLine("PL_TWO", "Two") + "\r\n");
    EXPECT_EQ(t.RunConv(c.words).status, c.status);
    std::string node = c.planet ? "\t2:240/5 qwert *&\r\n" : "";
    // A word it does not know converts nothing.
    EXPECT_EQ(t.Cfg("PLANET.CFG"),
              c.status == 2 ? "" : Block("PL_ONE", "One", node) + Block("PL_TWO", "Two", node));
  }
}

TEST(ConvProgram, PlanetModeWithoutAUsableUplinkConvertsNothing) {
  // Either variable missing is enough to refuse, as is an address without a node, with trailing
  // text or with a net of 99999. The password may not be empty, contain a blank or have 16
  // characters.
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"\x01unset", "\x01unset"},      {"2:240/5", "\x01unset"},   {"\x01unset", "qwert"},
      {"2:240", "qwert"},              {"2:240/5x", "qwert"},      {"2:99999/1", "qwert"},
      {"2:240/5", ""},                 {"2:240/5", "two words"},   {"2:240/5", std::string(16, 'p')},
  };
  for (const auto& [uplink, password] : settings) {
    SCOPED_TRACE(uplink + " / " + password);
    ConvTree t;
    t.env = {{"ZOVEKCONV_UPLINK", uplink}, {"ZOVEKCONV_PASSWORD", password}};
    WriteFile(t.dir / "FILEBONE.CFG", "old");
    WriteFile(t.dir / "FILEBONE.NA", AreaLine("FB_ONE", "One") + "\r\n");
    RunResult r = t.RunConv({"filebone", "planet"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("Planet mode needs the uplink address (zone:net/node) in ZOVEKCONV_UPLINK"),
              std::string::npos)
        << r.out;
    // No list was opened and the old .CFG survives, so the settings are checked before the run
    // changes anything.
    EXPECT_EQ(r.out.find("Found"), std::string::npos);
    EXPECT_EQ(t.Cfg(), "old");
  }
}

}  // namespace
