// An uplink's area list: both forms read, and the junk a list from another
// system brings skipped and counted, never made an area.
#include <gtest/gtest.h>

#include <string>

#include "model/arealist.h"
#include "tests/support/testsupport.h"

namespace {

// Feeds raw bytes through ReadAreaList and compares what comes back as plain text. Read writes the
// bytes to a list in a temporary directory, then joins the areas as TAG=description lines in the
// order read, so one string comparison checks tags, descriptions, order and number at once. The
// junk count comes back through the pointer.
std::string Read(const std::string& bytes, long* junk) {
  TempDir dir;
  WriteFile(dir / "UPLINK.NA", bytes);
  AreaListRead read;
  EXPECT_EQ(ReadAreaList((dir / "UPLINK.NA").c_str(), &read), 1);
  *junk = read.junk;
  std::string areas;
  for (const ListedArea& area : read.areas) areas += area.tag + "=" + area.desc + "\n";
  return areas;
}

TEST(AreaList, BothFormsWithCommentsAndLineEnds) {
  std::string conv = "area CONVTAG 0 !";
  // Padding to 28 characters makes the description of the converted form start at offset 28.
  conv.resize(28, ' ');
  long junk = -1;
  EXPECT_EQ(Read("\xEF\xBB\xBF"
                 "; the areas of the uplink\r\n"
                 "% a comment too\r\n"
                 "\r\n"
                 "nodediff  Nodelist differences\r\n"
                 "\tTABBED\tA tab before and after\n" +
                     conv + "Converted form\r\n" + "bare\r\n",
                 &junk),
            "NODEDIFF=Nodelist differences\n"
            "TABBED=A tab before and after\n"
            "CONVTAG=Converted form\n"
            "BARE=\n");
  EXPECT_EQ(junk, 0);
}

TEST(AreaList, JunkLinesAreSkippedAndCounted) {
  long junk = -1;
  // Eleven lines count as junk, from the blank tag to +GAMES. A repeated tag is one of them:
  // "good" meets GOOD whatever the case, and the first description stays. LAST ends in a lone CR
  // and still reads.
  EXPECT_EQ(Read("GOOD First\r\n"
                 "   \r\n"                                      // a blank tag
                 + std::string(32, 'L') + " Too long a tag\r\n" +  // over the field
                 std::string(31, 'M') + " Just fits\r\n"
                 "BELL\x07 control byte in the tag\r\n"
                 "CTRL A control \x1b[2J in the description\r\n"
                 "BAD\xE9TAG Not ASCII\r\n"
                 "good Listed before, other case\r\n"
                 "AREA SHORT\r\n"                                // an AREA line without its words
                 "FILE* A wildcard: the robot would take every FILE area\r\n"
                 "A?B One character of any\r\n"
                 "-NODEDIFF A robot's disconnect\r\n"
                 "+GAMES Read as a request of its own\r\n"
                 "NODE-DIFF_2.X Dashes inside are tags\r\n"
                 "LAST Last\r",
                 &junk),
            "GOOD=First\n" + std::string(31, 'M') + "=Just fits\nNODE-DIFF_2.X=Dashes inside are tags\nLAST=Last\n");
  EXPECT_EQ(junk, 11);
}

TEST(AreaList, LongDescriptionsAreCutAndAMissingListFails) {
  long junk = -1;
  std::string areas = Read("WIDE " + std::string(300, 'd') + "\n", &junk);
  // Of 300 characters 78 stay; the area itself is kept.
  EXPECT_EQ(areas, "WIDE=" + std::string(78, 'd') + "\n");
  AreaListRead read;
  EXPECT_EQ(ReadAreaList("no-such-dir/UPLINK.NA", &read), 0);
  EXPECT_TRUE(read.areas.empty());
}

}  // namespace
