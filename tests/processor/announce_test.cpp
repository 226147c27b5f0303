// The listing of an announcement: which areas it holds, in which order, and
// how a long one is cut into parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/config.h"
#include "processor/announce.h"
#include "toolbox/text.h"

namespace {

// Each test gets a fresh configuration with one target and four areas, notes files through
// Imported and reads the finished listing back through Parts.
class AnnounceListing : public ::testing::Test {
 protected:
  ConfigSettings config{};
  ReportEntries announced;  // what a run notes for the ANNOUNCE targets
  AreaEntry* news = nullptr;
  AreaEntry* utils = nullptr;
  AreaEntry* hidden = nullptr;
  AreaEntry* passed = nullptr;

  void SetUp() override {
    // A failed ASSERT here makes gtest skip the test body, so no test runs with the area pointers
    // still null; TearDown runs all the same.
    ASSERT_EQ(CreateConfigLists(&config), 1);
    // The target has to be there before the first Imported call, because entries are kept only
    // when the configuration has one.
    config.announces.push_back(AnnounceTarget{"/mail", "Sysop@2:240/1", "", 0});
    // The order of these four calls is the configuration order that the listings are checked
    // against.
    news = Area("NEWS", "News of the net", "A", 0);
    utils = Area("UTILS", "Utilities", "B", 0);
    hidden = Area("SECRET", "Not for users", "", AREA_HIDDEN);
    passed = Area("PASSED", "Passed on", "", AREA_PASSTHROUGH);
  }
  void TearDown() override { FreeConfigLists(&config); }

  AreaEntry* Area(const char* tag, const char* desc, const char* groups, uint16_t flags) {
    AreaEntry* area = NewArea(&config);
    CopyBounded(area->tag, tag, sizeof area->tag);
    CopyBounded(area->desc, desc, sizeof area->desc);
    area->groups = ParseGroupLetters(groups);
    area->flags = flags;
    return area;
  }
  void Imported(AreaEntry* area, const char* file, long size, const std::string& desc) {
    TicInfo tic{};
    CopyBounded(tic.file, file, sizeof tic.file);
    CopyBounded(tic.desc, desc.c_str(), sizeof tic.desc);
    tic.size = size;
    AddAnnounceEntry(&config, &announced, &tic, tic.file, area);
  }
  // Works on a copy of the target, so one test can ask for several group masks and limits without
  // changing config. A mask of 0 takes areas of every group.
  std::vector<std::string> Parts(uint32_t groups, size_t maxBytes) {
    AnnounceTarget target = config.announces[0];
    target.groups = groups;
    return AnnouncementParts(&config, &announced, &target, maxBytes);
  }
};

// UTILS is noted before NEWS and b.zip before A.ZIP, so an output in order of arrival would fail.
TEST_F(AnnounceListing, AreasInConfigurationOrderEntriesByNameHiddenAndPassthroughLeftOut) {
  Imported(utils, "tool.zip", 2048, "A tool");
  Imported(hidden, "secret.zip", 10, "Not to be seen");
  Imported(passed, "passed.zip", 10, "Not imported");
  Imported(news, "b.zip", 100, "Second");
  // 1500000 bytes are shown as 1500K, so K stands for 1000, while 2048 is printed in full. The
  // description starts after 19 columns; its first line ends at column 72, as the next word would
  // take it to 77.
  Imported(news, "A.ZIP", 1500000, "First, and its description runs on over more than one line of "
                                    "the listing");
  std::vector<std::string> parts = Parts(0, kAnnouncePartBytes);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0],
            "[NEWS] News of the net\r\r"
            "A.ZIP        1500K First, and its description runs on over more than one\r"
            "                   line of the listing\r"
            "b.zip          100 Second\r"
            "\r"
            "[UTILS] Utilities\r\r"
            "tool.zip      2048 A tool\r"
            "\r");
}

TEST_F(AnnounceListing, GroupsChooseTheAreasAndNothingIsNoListing) {
  Imported(news, "n.zip", 1, "In group A");
  Imported(utils, "u.zip", 1, "In group B");
  struct Case {
    const char* groups;
    std::vector<std::string> tags;
  } cases[] = {{"", {"NEWS", "UTILS"}}, {"A", {"NEWS"}}, {"BC", {"UTILS"}}, {"C", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groups);
    std::vector<std::string> parts = Parts(ParseGroupLetters(c.groups), kAnnouncePartBytes);
    std::vector<std::string> tags;
    for (const char* tag : {"NEWS", "UTILS"}) {
      // The empty check must come first, since parts[0] does not exist for group C.
      if (!parts.empty() && parts[0].find(std::string("[") + tag + "]") != std::string::npos) {
        tags.push_back(tag);
      }
    }
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(parts.empty(), c.tags.empty());
  }
  // A second configuration without targets; TearDown does not know it, so the test frees it
  // itself.
  ConfigSettings none{};
  ASSERT_EQ(CreateConfigLists(&none), 1);
  ReportEntries quiet;
  TicInfo tic{};
  AddAnnounceEntry(&none, &quiet, &tic, tic.file, news);  // no ANNOUNCE line: nothing kept
  EXPECT_TRUE(quiet.byArea.empty());
  FreeConfigLists(&none);
}

TEST_F(AnnounceListing, LongListingIsCutBetweenEntriesAndAnAreaGoingOnIsNamedAgain) {
  for (int i = 0; i < 40; i++) {
    char name[16];
    // Two digits keep name order equal to number order: f02 sorts before f10.
    snprintf(name, sizeof name, "f%02d.zip", i);
    Imported(i < 30 ? news : utils, name, 1000, "File number " + std::to_string(i));
  }
  // The whole listing is 1395 bytes, more than three parts of 400 can hold.
  const size_t limit = 400;
  std::vector<std::string> parts = Parts(0, limit);
  ASSERT_GT(parts.size(), 3u);
  std::string joined;
  for (size_t i = 0; i < parts.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_LE(parts[i].size(), limit);
    // Every part starts with an area's heading and ends after a whole entry.
    EXPECT_EQ(parts[i][0], '[');
    EXPECT_EQ(parts[i].back(), '\r');
    std::string part = parts[i];
    for (const char* heading : {"[NEWS] News of the net (continued)\r\r",
                                "[UTILS] Utilities (continued)\r\r"}) {
      // Only a repeated heading at the very start is removed; an area's first heading belongs to
      // the listing and stays.
      if (part.rfind(heading, 0) == 0) part.erase(0, strlen(heading));
    }
    joined += part;
  }
  // Without the repeated headings the parts are the whole listing.
  EXPECT_EQ(joined, Parts(0, kAnnouncePartBytes)[0]);
  EXPECT_NE(parts[1].find("(continued)"), std::string::npos);
}

// No part grows beyond the limit, not even for one entry longer than it:
// that entry is split between its lines, the area named again.
TEST_F(AnnounceListing, EntryLongerThanAPartIsSplitBetweenItsLines) {
  Imported(news, "a.zip", 1, "Short");
  Imported(news, "b.zip", 1, std::string(240, 'x') + " " + std::string(100, 'y'));
  Imported(news, "c.zip", 1, "Short too");
  const std::string continued = "[NEWS] News of the net (continued)\r\r";
  // The repeated heading takes 36 bytes, so the limit is 106 and 70 remain for entry text.
  const size_t limit = continued.size() + 70;
  std::vector<std::string> parts = Parts(0, limit);
  ASSERT_GT(parts.size(), 3u);
  std::string joined;
  for (size_t i = 0; i < parts.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_LE(parts[i].size(), limit);
    if (i > 0) {
      // With a single area, every part after the first must open with the repeated heading; the
      // ASSERT stops before substr could cut off anything else.
      ASSERT_EQ(parts[i].rfind(continued, 0), 0u) << parts[i];
      joined += parts[i].substr(continued.size());
    } else {
      joined += parts[i];
    }
  }
  // Equality with the uncut listing shows that no byte was lost, doubled or added at a cut.
  EXPECT_EQ(joined, Parts(0, kAnnouncePartBytes)[0]);
}

}  // namespace
