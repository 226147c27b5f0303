// The run report: entries collected per area, report files shared by areas
// whose report names differ only in case, sorting, logo and footer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/report.h"
#include "model/config.h"
#include "tests/support/testsupport.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

// Queues received files for configured areas, lets WriteReports turn them into report files in a
// temporary directory, and compares those files byte for byte. Area must come first, since Receive
// files an entry under the area's pointer; WriteReports then uses up the entries. Log messages
// arrive through Collect, a free function with no fixture to write to, so they gather in this
// shared vector, which SetUp empties before each test.
std::vector<std::string> messages;
int Collect(const char*, const char* message) {
  messages.push_back(message);
  return 0;
}

// Takes the version from kVersionText, so a new version does not break the expected texts. It ends
// in an empty line, which separates the runs appended to one file.
const std::string kFooter =
    "- Zovek " + std::string(kVersionText) + " - WildCat! TIC Processor\r\n-- (c) 1995-2026 The Zovek developers\r\n\r\n";

class RunReport : public ::testing::Test {
 protected:
  TempDir dir;
  ConfigSettings config{};
  ReportEntries entries;
  Log log;  // every message into messages

  void SetUp() override {
    // If this fails the test body is skipped, but TearDown still runs and frees the lists of a
    // config that was zeroed at its declaration.
    ASSERT_EQ(CreateConfigLists(&config), 1);
    messages.clear();
    log.echo = Collect;
  }
  void TearDown() override { FreeConfigLists(&config); }

  AreaEntry* Area(const char* tag, const char* desc, const std::string& report) {
    AreaEntry* area = NewArea(&config);
    CopyBounded(area->tag, tag, sizeof area->tag);
    CopyBounded(area->desc, desc, sizeof area->desc);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(SetAreaText(&area->report, report.c_str()), 1);
    return area;
  }
  // The TicInfo dies on return while the entry is written later, so AddReportEntry has to keep its
  // own copy of the name and description.
  void Receive(const AreaEntry* area, const char* file, long size, const std::string& desc) {
    TicInfo tic{};
    CopyBounded(tic.file, file, sizeof tic.file);
    CopyBounded(tic.desc, desc.c_str(), sizeof tic.desc);
    tic.size = size;
    AddReportEntry(&entries, &tic, tic.file, area, 0);
  }
  size_t EntriesOf(const AreaEntry* area) { return entries.byArea[area].size(); }
  int Created() {
    int n = 0;
    // Adds 1 for a message that begins with the text; a match further inside the message does not
    // count.
    for (const std::string& m : messages) n += m.rfind("Creating report '", 0) == 0;
    return n;
  }
};

TEST_F(RunReport, AreasSharingAReportFileIgnoringCaseGetOneFileAndOneFooter) {
  AreaEntry* a = Area("AAA", "First area", dir / "NEWFILES.TXT");
  AreaEntry* other = Area("OTHER", "Other area", dir / "other.txt");
  AreaEntry* b = Area("BBB", "Second area", dir / "newfiles.txt");
  // Received in the reverse order of the sections expected below: the sections of a shared file do
  // not follow the order of arrival.
  Receive(b, "B.ZIP", 10, "bee");
  Receive(other, "O.ZIP", 20, "oh");
  Receive(a, "A.ZIP", 30, "ay");
  WriteReports(&log, &config, &entries, kVersionText);

  // Both spellings end up in the file named by area AAA. On a file system that minds case, opening
  // each name as written would leave a third file here.
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"NEWFILES.TXT", "other.txt"}));
  EXPECT_EQ(ReadFile(dir / "NEWFILES.TXT"),
            "[AAA] First area\r\n\r\nA.ZIP           30 ay\r\n\r\n\r\n"
            "[BBB] Second area\r\n\r\nB.ZIP           10 bee\r\n\r\n\r\n" +
                kFooter);
  EXPECT_EQ(ReadFile(dir / "other.txt"),
            "[OTHER] Other area\r\n\r\nO.ZIP           20 oh\r\n\r\n\r\n" + kFooter);
  EXPECT_EQ(Created(), 2);
  EXPECT_EQ(messages.front(), "Creating report '" + (dir / "NEWFILES.TXT") + "'");

  // The entries are gone once written: a second call writes nothing more.
  WriteReports(&log, &config, &entries, kVersionText);
  EXPECT_EQ(Created(), 2);
  EXPECT_EQ(EntriesOf(a) + EntriesOf(b), 0u);
}

TEST_F(RunReport, EntriesAreSortedIgnoringCase) {
  AreaEntry* a = Area("AAA", "Files", dir / "r.txt");
  // Plain byte order would give Beta, ZETA, alpha, since capitals sort before small letters.
  for (const char* name : {"ZETA.ZIP", "alpha.zip", "Beta.zip"}) Receive(a, name, 1, "x");
  WriteReports(&log, &config, &entries, kVersionText);
  EXPECT_EQ(ReadFile(dir / "r.txt"),
            "[AAA] Files\r\n\r\n"
            "alpha.zip        1 x\r\nBeta.zip         1 x\r\nZETA.ZIP         1 x\r\n\r\n\r\n" +
                kFooter);
}

TEST_F(RunReport, EntryLayout) {
  std::string words;  // 100 characters: ten words of nine and one of ten, with blanks
  // Nine words of nine letters, each with a blank, and a last one of ten make 9 * 10 + 10 = 100.
  for (int i = 0; i < 10; ++i) words += std::string(i == 9 ? 10 : 9, 'a' + i) + (i < 9 ? " " : "");
  ASSERT_EQ(words.size(), 100u);
  struct Case {
    const char* name;
    const char* file;
    long size;
    std::string desc;
    // The name is padded to 12 columns and the size right-aligned in five, so the description
    // starts after 19 characters. 99999 still fits and is written whole, while 1048576 becomes
    // 1048K, which means division by 1000 and not by 1024. A longer name is not cut but pushes the
    // rest to the right.
    std::string entry;
  } cases[] = {
      {"megabyte", "BIG.ZIP", 1048576, "big", "BIG.ZIP      1048K big\r\n"},
      {"five digits", "FIVE.ZIP", 99999, "five", "FIVE.ZIP     99999 five\r\n"},
      {"no description", "BARE.ZIP", 12, "", "BARE.ZIP        12 \r\n"},
      {"long name", "AVERYLONGNAME.ZIP", 5, "d", "AVERYLONGNAME.ZIP     5 d\r\n"},
      {"wrapped", "WRAP.ZIP", 100, words,
       "WRAP.ZIP       100 " + words.substr(0, 49) + "\r\n" + std::string(19, ' ') +
           words.substr(50) + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string report = dir / (std::string(c.name) + ".txt");
    // Areas of earlier cases stay in config, but their entries are used up, so each round writes
    // one file only.
    Receive(Area("TAG", "Desc", report), c.file, c.size, c.desc);
    WriteReports(&log, &config, &entries, kVersionText);
    EXPECT_EQ(ReadFile(report), "[TAG] Desc\r\n\r\n" + c.entry + "\r\n\r\n" + kFooter);
  }
}

TEST_F(RunReport, NewReportFileStartsWithTheLogo) {
  WriteFile(dir / "logo.txt", "*** One\r\n*** Two\r\n*** Three\r\n");
  CopyBounded(config.logo, (dir / "logo.txt").c_str(), sizeof config.logo);
  AreaEntry* a = Area("AAA", "Files", dir / "r.txt");
  Receive(a, "ONE.ZIP", 1, "one");
  WriteReports(&log, &config, &entries, kVersionText);
  // Section and footer together are what one run appends, so a second run repeats both but not the
  // logo.
  std::string section = "[AAA] Files\r\n\r\nONE.ZIP          1 one\r\n\r\n\r\n" + kFooter;
  EXPECT_EQ(ReadFile(dir / "r.txt"), "*** One\r\n*** Two\r\n*** Three\r\n" + section);

  // An existing report file is only appended to.
  Receive(a, "ONE.ZIP", 1, "one");
  WriteReports(&log, &config, &entries, kVersionText);
  EXPECT_EQ(ReadFile(dir / "r.txt"), "*** One\r\n*** Two\r\n*** Three\r\n" + section + section);

  // A missing logo leaves a new report file without it.
  CopyBounded(config.logo, (dir / "missing.txt").c_str(), sizeof config.logo);
  AreaEntry* b = Area("BBB", "More", dir / "s.txt");
  Receive(b, "TWO.ZIP", 2, "two");
  WriteReports(&log, &config, &entries, kVersionText);
  EXPECT_EQ(ReadFile(dir / "s.txt"), "[BBB] More\r\n\r\nTWO.ZIP          2 two\r\n\r\n\r\n" + kFooter);
}

TEST_F(RunReport, NothingWrittenWithoutEntries) {
  WriteFile(dir / "logo.txt", "logo\r\n");
  CopyBounded(config.logo, (dir / "logo.txt").c_str(), sizeof config.logo);
  Area("AAA", "Files", dir / "r.txt");
  AreaEntry* none = Area("NONE", "No report", "");
  Receive(none, "X.ZIP", 1, "x");
  // Checked before WriteReports: an area without a report name gets no entry in the first place.
  EXPECT_EQ(EntriesOf(none), 0u);
  WriteReports(&log, &config, &entries, kVersionText);
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"logo.txt"}));
  EXPECT_EQ(Created(), 0);
}

TEST_F(RunReport, UnopenableReportLosesItsEntriesSilentlyOthersAreWritten) {
  AreaEntry* a = Area("AAA", "Files", dir / "nodir/r.txt");
  AreaEntry* b = Area("BBB", "More", dir / "s.txt");
  // Names the same report as the first area when case is ignored, so its entry shares the fate of
  // that file, which cannot be opened because the directory nodir does not exist.
  AreaEntry* c = Area("CCC", "Same", dir / "NODIR/R.TXT");
  Receive(a, "A.ZIP", 1, "a");
  Receive(b, "B.ZIP", 2, "b");
  Receive(c, "C.ZIP", 3, "c");
  WriteReports(&log, &config, &entries, kVersionText);
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"s.txt"}));
  // The full list is compared, so a message about the failed report would fail the test too.
  EXPECT_EQ(messages, (std::vector<std::string>{"Creating report '" + (dir / "s.txt") + "'"}));
  EXPECT_EQ(EntriesOf(a) + EntriesOf(c), 0u);
}

}  // namespace
