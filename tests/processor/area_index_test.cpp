// The area lookup by tag over thousands of areas: the first area in file order
// whatever the case, areas appended after a lookup, discarded areas and a new
// configuration.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "processor/config.h"
#include "toolbox/text.h"

namespace {

class AreaIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfig();
    ASSERT_EQ(CreateConfigLists(), 1);
  }
  void TearDown() override { FreeConfigLists(); }
  AreaEntry* Add(const char* tag) {
    AreaEntry* area = NewArea();
    EXPECT_NE(area, nullptr);
    CopyBounded(area->tag, tag, sizeof area->tag);
    return area;
  }
};

TEST_F(AreaIndex, FirstAreaInFileOrderIgnoringCase) {
  AreaEntry* first = Add("Files");
  Add("FILES");
  AreaEntry* other = Add("OTHER");
  EXPECT_EQ(FindAreaByTag("files"), first);
  EXPECT_EQ(FindAreaByTag("FILES"), first);
  EXPECT_EQ(FindAreaByTag("Other"), other);
  EXPECT_EQ(FindAreaByTag("OTHERS"), nullptr);
  EXPECT_EQ(FindAreaByTag(""), nullptr);
  // A tag longer than the field does not meet the cut one.
  std::string longTag(40, 'L');
  AreaEntry* cut = Add(longTag.c_str());
  EXPECT_EQ(FindAreaByTag(longTag.c_str()), nullptr);
  EXPECT_EQ(FindAreaByTag(longTag.substr(0, kTagSize - 1).c_str()), cut);
}

TEST_F(AreaIndex, AreasAppendedAfterALookupAreFound) {
  EXPECT_EQ(FindAreaByTag("NEW"), nullptr);
  AreaEntry* added = Add("NEW");
  EXPECT_EQ(FindAreaByTag("new"), added);
  Add("new");  // a later duplicate never takes the tag
  EXPECT_EQ(FindAreaByTag("NEW"), added);
  char tag[16];
  for (int i = 0; i < 5000; i++) {
    std::snprintf(tag, sizeof tag, "AREA%05d", i);
    Add(tag);
  }
  EXPECT_EQ(ListCount(cfg.areas), 5002u);
  EXPECT_STREQ(FindAreaByTag("area04999")->tag, "AREA04999");
  EXPECT_STREQ(FindAreaByTag("Area00000")->tag, "AREA00000");
  EXPECT_EQ(FindAreaByTag("AREA05000"), nullptr);
}

TEST_F(AreaIndex, DiscardedAreasAndANewConfigurationAreNotFound) {
  AreaEntry* keep = Add("KEEP");
  AreaEntry* gone = Add("GONE");
  EXPECT_EQ(FindAreaByTag("GONE"), gone);
  DiscardArea(gone);
  EXPECT_EQ(ListCount(cfg.areas), 1u);
  EXPECT_EQ(FindAreaByTag("GONE"), nullptr);
  EXPECT_EQ(FindAreaByTag("KEEP"), keep);
  AreaEntry* again = Add("GONE");
  EXPECT_EQ(FindAreaByTag("gone"), again);

  FreeConfigLists();
  EXPECT_EQ(FindAreaByTag("KEEP"), nullptr);
  ASSERT_EQ(CreateConfigLists(), 1);
  EXPECT_EQ(FindAreaByTag("KEEP"), nullptr);
  AreaEntry* fresh = Add("KEEP");
  EXPECT_EQ(FindAreaByTag("KEEP"), fresh);
}

}  // namespace
