// The area lookup by tag over thousands of areas: the first area in file order
// whatever the case, areas appended after a lookup, discarded areas and a new
// configuration.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/config.h"
#include "toolbox/text.h"

namespace {

class AreaIndex : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateConfigLists(&config), 1); }
  void TearDown() override { FreeConfigLists(&config); }
  AreaEntry* Add(const char* tag) {
    AreaEntry* area = NewArea(&config);
    EXPECT_NE(area, nullptr);
    CopyBounded(area->tag, tag, sizeof area->tag);
    return area;
  }
  ConfigSettings config{};
};

TEST_F(AreaIndex, FirstAreaInFileOrderIgnoringCase) {
  AreaEntry* first = Add("Files");
  Add("FILES");
  AreaEntry* other = Add("OTHER");
  EXPECT_EQ(FindAreaByTag(&config, "files"), first);
  EXPECT_EQ(FindAreaByTag(&config, "FILES"), first);
  EXPECT_EQ(FindAreaByTag(&config, "Other"), other);
  EXPECT_EQ(FindAreaByTag(&config, "OTHERS"), nullptr);
  EXPECT_EQ(FindAreaByTag(&config, ""), nullptr);
  // A tag longer than the field does not meet the cut one.
  std::string longTag(40, 'L');
  AreaEntry* cut = Add(longTag.c_str());
  EXPECT_EQ(FindAreaByTag(&config, longTag.c_str()), nullptr);
  EXPECT_EQ(FindAreaByTag(&config, longTag.substr(0, kTagSize - 1).c_str()), cut);
}

TEST_F(AreaIndex, AreasAppendedAfterALookupAreFound) {
  EXPECT_EQ(FindAreaByTag(&config, "NEW"), nullptr);
  AreaEntry* added = Add("NEW");
  EXPECT_EQ(FindAreaByTag(&config, "new"), added);
  Add("new");  // a later duplicate never takes the tag
  EXPECT_EQ(FindAreaByTag(&config, "NEW"), added);
  char tag[16];
  for (int i = 0; i < 5000; i++) {
    std::snprintf(tag, sizeof tag, "AREA%05d", i);
    Add(tag);
  }
  EXPECT_EQ(ListCount(config.areas), 5002u);
  EXPECT_STREQ(FindAreaByTag(&config, "area04999")->tag, "AREA04999");
  EXPECT_STREQ(FindAreaByTag(&config, "Area00000")->tag, "AREA00000");
  EXPECT_EQ(FindAreaByTag(&config, "AREA05000"), nullptr);
}

TEST_F(AreaIndex, DiscardedAreasAndANewConfigurationAreNotFound) {
  AreaEntry* keep = Add("KEEP");
  AreaEntry* gone = Add("GONE");
  EXPECT_EQ(FindAreaByTag(&config, "GONE"), gone);
  DiscardArea(&config, gone);
  EXPECT_EQ(ListCount(config.areas), 1u);
  EXPECT_EQ(FindAreaByTag(&config, "GONE"), nullptr);
  EXPECT_EQ(FindAreaByTag(&config, "KEEP"), keep);
  AreaEntry* again = Add("GONE");
  EXPECT_EQ(FindAreaByTag(&config, "gone"), again);

  FreeConfigLists(&config);
  EXPECT_EQ(FindAreaByTag(&config, "KEEP"), nullptr);
  ASSERT_EQ(CreateConfigLists(&config), 1);
  EXPECT_EQ(FindAreaByTag(&config, "KEEP"), nullptr);
  AreaEntry* fresh = Add("KEEP");
  EXPECT_EQ(FindAreaByTag(&config, "KEEP"), fresh);
}

}  // namespace
