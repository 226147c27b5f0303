// The TIC files this system writes: a received TIC file's lines, as the
// reader cleans them, rewritten for one node, and a hatch's lines sent on to
// another node of the area.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/config.h"
#include "model/tic.h"
#include "model/tic_write.h"
#include "platform/platform.h"
#include "tests/support/testsupport.h"
#include "tests/support/tic_lines.h"
#include "toolbox/list.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

// Our Path line: our address, seconds since 1970, the date, the version.
bool IsOwnPathLine(const std::string& line) {
  const std::string head = "Path 2:240/1.0 ";
  const std::string tail = std::string(" Zovek ") + kVersionText;
  return line.size() > head.size() + tail.size() && line.rfind(head, 0) == 0 &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
         line[head.size()] >= '1' && line[head.size()] <= '9';
}

std::vector<std::string> Joined(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// lines written for node 2:240/6 (password pw) of an area of the nodes
// 2:240/5 and 2:240/6, from our 2:240/1, as the file TEST.ZIP; what the
// file then holds.
std::vector<std::string> Rewritten(const TempDir& dir, const std::vector<std::string>& lines, const char* pw,
                                   bool hatch) {
  AreaLink node{{2, 240, 6, 0}, pw, 0};
  const std::string seenby = "Seenby 2:240/5.0\nSeenby 2:240/6.0\n";
  TicRewrite rewrite{&node, "TEST.ZIP", "2:240/1.0", "2:240/6.0", &seenby, hatch};
  TextFile* out = TextOpen((dir / "OUT.TIC").c_str(), "w");
  EXPECT_NE(out, nullptr);
  if (!out) return {};
  EXPECT_EQ(WriteRewrittenTic(out, lines, &rewrite), 1);
  return DosLines(ReadFile(dir / "OUT.TIC"));
}

// How the received lines are carried over to one receiving node.
struct RewriteCase {
  const char* name;
  std::vector<std::string> received;  // after Area, File, Crc and From
  std::vector<std::string> sent;      // after Area, File, Crc and From
  const char* receiverPw = "PW6";
};
// ctest shows a case by its name, not by a dump of its bytes.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RewriteTable : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTable, OutboundTicFollowsTheReceivedOne) {
  Log log;
  const RewriteCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> head = {"Area FWDAREA", "File TEST.ZIP", "Crc 1A2B3C4D"};
  WriteFile(dir / "T1.TIC", DosText(Joined(Joined(head, {"From 2:240/5"}), c.received)));
  auto tic = std::make_unique<TicInfo>();
  std::vector<std::string> lines;
  ASSERT_EQ(ReadTic(&log, (dir / "T1.TIC").c_str(), tic.get(), nullptr, &lines), 1);
  FreeTic(tic.get());
  ExpectTicLines(Rewritten(dir, lines, c.receiverPw, false), Joined(Joined(head, {"From 2:240/1.0"}), c.sent),
                 IsOwnPathLine);
}

std::vector<RewriteCase> RewriteCases() {
  const std::string own = kOwnPathMark;
  const std::vector<std::string> areaSeenby = {"Seenby 2:240/5.0", "Seenby 2:240/6.0"};
  // What a TIC file without Path and Seenby lines ends with.
  const std::vector<std::string> tail = Joined({own}, areaSeenby);
  // The keywords come in any order (FSC-0087): whatever has no line to follow
  // goes at the end, and every TIC file gets all of it.
  return {
      {"EndsWithPath", {"Pw SECRET", "Seenby 2:240/99", "Path a", "Path b"},
       Joined(Joined({"Pw PW6", "Seenby 2:240/99"}, areaSeenby), {"Path a", "Path b", own})},
      {"EndsWithSeenby", {"Pw SECRET", "Path a", "Seenby 2:240/99"},
       Joined({"Pw PW6", "Path a", own, "Seenby 2:240/99"}, areaSeenby)},
      {"NoPwLineGetsTheReceiversAtTheEnd", {"Desc d", "Seenby 2:240/99", "Path a"},
       Joined(Joined({"Desc d", "Seenby 2:240/99"}, areaSeenby), {"Path a", own, "Pw PW6"})},
      {"NoPwLineAndNoReceiverPasswordGetNone", {"Desc d", "Path a", "Seenby 2:240/99"},
       Joined({"Desc d", "Path a", own, "Seenby 2:240/99"}, areaSeenby), ""},
      {"NoPathOrSeenbyLinesGetThemAtTheEnd", {"Desc d", "Pw SECRET"}, Joined({"Desc d", "Pw PW6"}, tail)},
      {"OwnLinesOnceAfterTheLastOfTheirKind",
       {"Path a", "Seenby 2:240/99", "Path b", "Desc d", "Seenby 2:240/98", "Pw SECRET"},
       Joined(Joined({"Path a", "Seenby 2:240/99", "Path b", own, "Desc d", "Seenby 2:240/98"}, areaSeenby),
              {"Pw PW6"})},
      {"ReplacedLinesInAnyCaseOthersUnchanged",
       {"TO Somebody, 2:240/6", "Origin 2:240/99", "Replaces OLD.ZIP", "created by x", "   PW SECRET   ",
        "LDesc a  long  text", ";comment"},
       Joined({"To 2:240/6.0", "Origin 2:240/99", "Replaces OLD.ZIP",
               std::string("Created by Zovek ") + kVersionText + " " + kCopyrightNotice, "Pw PW6",
               "LDesc a  long  text", ";comment"},
              tail)},
      // The Pw line the reader took the sender's password from is the one
      // replaced, whatever blanks and tabs stand around its keyword.
      {"PwAfterATabOrWithTabsIsReplaced", {"\tPw SECRET", " \t Pw\tSECRET\t", "PW\tSECRET"},
       Joined({"Pw PW6", "Pw PW6", "Pw PW6"}, tail)},
      {"KeywordsAreWholeWords", {"Pw SECRET", "Pathways p", "Tomorrow t", "Fromage f", "Pwd x"},
       Joined({"Pw PW6", "Pathways p", "Tomorrow t", "Fromage f", "Pwd x"}, tail)},
      // A second File line names no other file: the node is sent one.
      {"OneFileLineOnly", {"File OTHER.ZIP", "Pw SECRET"}, Joined({"Pw PW6"}, tail)},
      // A bare CR or a kludge byte from the sender would start a line of its
      // own at the next system's reader.
      {"ControlBytesAreMaskedNeverLinesOfTheirOwn",
       {"Desc a\rPw EVIL", "Pw SECRET", "LDesc \x01INTL 1:2/3 \x1b[2J\x7f", "Fullname\tm"},
       Joined({"Desc a?Pw EVIL", "Pw PW6", "LDesc ?INTL 1:2/3 ?[2J\x7f", "Fullname\tm"}, tail)},
      // A magic name is served by the system that took the file in, not here.
      {"MagicLinesGoNoFurther", {"Magic NODELIST", "MAGIC\tnl", "Magical m", "Pw SECRET"},
       Joined({"Magical m", "Pw PW6"}, tail)},
      // A long line goes on whole (cut only after 8191 bytes, its tail dropped),
      // and a line too long for Trim loses its leading blanks all the same.
      {"LongLinesGoOnWholeTheirTailsDropped",
       {"Desc " + std::string(600, 'x'), std::string(300, ' ') + "Pw SECRET", "LDesc " + std::string(9000, 'y')},
       Joined({"Desc " + std::string(600, 'x'), "Pw PW6", "LDesc " + std::string(8185, 'y')}, tail)},
  };
}

INSTANTIATE_TEST_SUITE_P(Lines, RewriteTable, ::testing::ValuesIn(RewriteCases()),
                         [](const ::testing::TestParamInfo<RewriteCase>& info) { return info.param.name; });

// A hatch's lines, made for one node, go to another with its To and Pw
// alone: the Path and Seenby lines are the hatch's, none added.
TEST(HatchTic, LinesForAnotherNodeChangeOnlyToAndPw) {
  TempDir dir;
  auto tic = std::make_unique<TicInfo>();
  CopyBounded(tic->area, "FWDAREA", sizeof tic->area);
  CopyBounded(tic->file, "TEST.ZIP", sizeof tic->file);
  CopyBounded(tic->desc, "A file", sizeof tic->desc);
  tic->size = 7;
  tic->crc = 0x0A2B3C4D;
  AreaEntry area{};
  area.nodes = ListCreate();
  AreaLink* first = static_cast<AreaLink*>(ListAllocElement(sizeof(AreaLink)));
  AreaLink* second = static_cast<AreaLink*>(ListAllocElement(sizeof(AreaLink)));
  ASSERT_TRUE(area.nodes && first && second);
  *first = AreaLink{{2, 240, 5, 0}, "PW5", 0};
  *second = AreaLink{{2, 240, 6, 0}, "PW6", 0};
  ListAppend(area.nodes, first);
  ListAppend(area.nodes, second);
  std::string version = std::to_string(kVersionMajor) + "." + (kVersionMinor < 10 ? "0" : "") +
                        std::to_string(kVersionMinor);
  std::vector<std::string> hatched = HatchTicLines(tic.get(), first, &area, "2:240/1.0", "2:240/5.0");
  ListFree(area.nodes);
  std::vector<std::string> wanted = {"Area FWDAREA", "Origin 2:240/1.0", "From 2:240/1.0", "To 2:240/5.0",
                                     "File TEST.ZIP", "Size 7", "Desc A file", "CRC 0a2b3c4d",
                                     "Created by Zovek V" + version + " " + kCopyrightNotice,
                                     "Path 2:240/1.0 Zovek V" + version + " ", "Seenby 2:240/5.0",
                                     "Seenby 2:240/6.0", "Pw PW5"};
  EXPECT_EQ(hatched, wanted);
  wanted[3] = "To 2:240/6.0";
  wanted.back() = "Pw PW6";
  EXPECT_EQ(Rewritten(dir, hatched, "PW6", true), wanted);
}

}  // namespace
