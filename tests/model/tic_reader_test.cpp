// The TIC reader: keywords in any case, last value wins, field widths, and
// lines of any length or content never overrunning a field.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/tic.h"
#include "platform/platform.h"
#include "tests/support/fault_env.h"
#include "tests/support/testsupport.h"
#include "toolbox/address.h"
#include "toolbox/list.h"
#include "toolbox/log.h"

namespace {

struct TicRead {
  std::unique_ptr<TicInfo> tic = std::make_unique<TicInfo>();
  int result = 0;
  ~TicRead() { FreeTic(tic.get()); }
};

std::unique_ptr<TicRead> ReadText(const std::string& text) {
  Log log;
  TempDir dir;
  WriteFile(dir / "X.TIC", text);
  auto read = std::make_unique<TicRead>();
  read->result = ReadTic(&log, (dir / "X.TIC").c_str(), read->tic.get());
  return read;
}

std::vector<std::string> AddressTexts(const NodeList* list) {
  std::vector<std::string> texts;
  for (auto* a = static_cast<FidoAddress*>(ListFirst(list)); a; a = static_cast<FidoAddress*>(ListNext(a))) {
    char text[32];
    FormatAddress(a, text);
    texts.push_back(text);
  }
  return texts;
}
std::vector<std::string> SeenbyTexts(const TicInfo& tic) { return AddressTexts(tic.seenby); }

std::vector<std::string> Texts(const NodeList* list) {
  std::vector<std::string> texts;
  for (auto* t = static_cast<const char*>(ListFirst(list)); t; t = static_cast<const char*>(ListNext(t))) {
    texts.push_back(t);
  }
  return texts;
}

// The LDesc lines kept are bounded by their number and their bytes: the line
// that passes the bytes is cut, every line after a bound dropped, and each
// counted.
TEST(TicReader, LongDescriptionsAreBoundedByLinesAndBytes) {
  std::string thousands;
  for (int i = 0; i < 5; i++) thousands += "LDesc " + std::string(1000, static_cast<char>('a' + i)) + "\r\n";
  std::string many;
  for (int i = 0; i < 150; i++) many += "LDesc " + std::to_string(i) + "\r\n";
  auto bytes = ReadText("Desc d\r\n" + thousands);
  ASSERT_EQ(bytes->result, 1);
  std::vector<std::string> kept = Texts(bytes->tic->ldesc);
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept[3], std::string(1000, 'd'));
  EXPECT_EQ(kept[4], std::string(96, 'e'));
  EXPECT_EQ(bytes->tic->ldescCut, 1);
  auto lines = ReadText("Desc d\r\n" + many);
  kept = Texts(lines->tic->ldesc);
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.back(), "99");
  EXPECT_EQ(lines->tic->ldescCut, 50);
}

// What may stand in the place of a TIC file the run listed a moment before:
// none of them is read, and a FIFO never makes the reader wait for a writer.
TEST(TicReader, ALinkFifoOrDirectoryInPlaceOfATicFileIsNotOpened) {
  TempDir dir;
  WriteFile(dir / "elsewhere.tic", "Area SECRET\r\nFile X.ZIP\r\n");
  ASSERT_EQ(symlink((dir / "elsewhere.tic").c_str(), (dir / "LINK.TIC").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "FIFO.TIC").c_str(), 0644), 0);
  MakeDirs(dir / "DIR.TIC");
  for (const char* name : {"LINK.TIC", "FIFO.TIC", "DIR.TIC"}) {
    Log log;
    TicRead read;
    int opened = -1;
    EXPECT_EQ(ReadTic(&log, (dir / name).c_str(), read.tic.get(), &opened), 0) << name;
    EXPECT_EQ(opened, 0) << name;
    EXPECT_STREQ(LastErrorText(), "Not a regular file") << name;
    EXPECT_STREQ(read.tic->area, "") << name;
  }
}

TEST(TicReader, KeywordsInAnyCaseLastValueWinsOtherLinesIgnored) {
  auto r = ReadText(
      "; a comment\r\n"
      "file FIRST.ZIP\r\n"
      "FILE SECOND.ZIP\r\n"
      "Filename NOT.ZIP\r\n"
      "   Area   util   extra words\r\n"
      "Desc first description\r\n"
      "Desc  two  blanks stay  \r\n"
      "Path 2:240/99 800000000 whatever\r\n"
      "Origin 2:240/99\r\n"
      "Created by someone\r\n"
      "To Somebody\r\n"
      "SIZE 12345\r\n"
      "Pw Secret\r\n"
      "From 2:240/5.1\r\n"
      "Crc ABCDEF01\r\n"
      "Seenby 2:240/7\r\n"
      "seenby\r\n"
      "SEENBY 1:2/3.4\r\n");
  ASSERT_EQ(r->result, 1);
  const TicInfo& tic = *r->tic;
  EXPECT_STREQ(tic.file, "SECOND.ZIP");
  EXPECT_STREQ(tic.area, "util");
  EXPECT_STREQ(tic.desc, " two  blanks stay");
  EXPECT_EQ(tic.size, 12345);
  EXPECT_STREQ(tic.pw, "Secret");
  char from[32];
  FormatAddress(&tic.from, from);
  EXPECT_STREQ(from, "2:240/5.1");
  EXPECT_EQ(tic.crc, 0xABCDEF01u);
  EXPECT_EQ(SeenbyTexts(tic), (std::vector<std::string>{"2:240/7.0", "1:2/3.4"}));
}

TEST(TicReader, PathLongDescriptionsAndReplacesAreKeptInOrder) {
  auto r = ReadText(
      "Desc short\r\n"
      "LDesc first long line\r\n"
      "ldesc\r\n"
      "LDESC   indented  third\r\n"
      "Replaces NODELIST.Z*\r\n"
      "Replaces\r\n"
      "replaces nodediff.?51 extra\r\n"
      "Path 2:240/99 800000000 Mon Jan 01\r\n"
      "Path\r\n"
      "PATH 1:2/3.4@fidonet 800000001\r\n");
  ASSERT_EQ(r->result, 1);
  const TicInfo& tic = *r->tic;
  EXPECT_STREQ(tic.desc, "short");
  EXPECT_EQ(Texts(tic.ldesc), (std::vector<std::string>{"first long line", "", "  indented  third"}));
  EXPECT_EQ(Texts(tic.replaces), (std::vector<std::string>{"NODELIST.Z*", "nodediff.?51"}));
  EXPECT_EQ(AddressTexts(tic.path), (std::vector<std::string>{"2:240/99.0", "1:2/3.4"}));
}

// Fully qualified addresses (domain#zone:net/node.point) name the same nodes
// as the plain ones in every line that holds an address.
TEST(TicReader, FullyQualifiedAddressesAreReadAsTheNodesTheyName) {
  auto r = ReadText(
      "From fidonet#2:240/5.0\r\n"
      "Origin fidonet#2:240/99.0\r\n"
      "Path fidonet#2:240/99.0 800000000 Mon Jan 01\r\n"
      "Seenby fidonet#1:2/3.4\r\n");
  ASSERT_EQ(r->result, 1);
  const TicInfo& tic = *r->tic;
  char from[32];
  char origin[32];
  FormatAddress(&tic.from, from);
  FormatAddress(&tic.origin, origin);
  EXPECT_STREQ(from, "2:240/5.0");
  EXPECT_STREQ(origin, "2:240/99.0");
  EXPECT_EQ(AddressTexts(tic.path), std::vector<std::string>{"2:240/99.0"});
  EXPECT_EQ(SeenbyTexts(tic), std::vector<std::string>{"1:2/3.4"});
}

// Without a Desc line (or with an empty one) the first LDesc line is the
// description, and the long description goes on with the second.
TEST(TicReader, FirstLongDescriptionLineStandsInForAMissingDesc) {
  const struct {
    const char* text;
    const char* desc;
    std::vector<std::string> ldesc;
  } rows[] = {
      {"LDesc one\r\nLDesc two\r\n", "one", {"two"}},
      {"Desc\r\nLDesc one\r\n", "one", {}},
      {"LDesc one\r\nDesc given later\r\n", "given later", {"one"}},
      {"File A\r\n", "", {}},
  };
  for (const auto& row : rows) {
    auto r = ReadText(row.text);
    ASSERT_EQ(r->result, 1);
    EXPECT_STREQ(r->tic->desc, row.desc) << row.text;
    EXPECT_EQ(Texts(r->tic->ldesc), row.ldesc) << row.text;
  }
}

TEST(TicReader, CrcIsReadAsHexInEitherCase) {
  const struct {
    const char* line;
    uint32_t crc;
  } rows[] = {{"Crc abcdef01\r\n", 0xABCDEF01u}, {"Crc ABCDEF01\r\n", 0xABCDEF01u}, {"Crc 0x1f\r\n", 0x1Fu},
              {"Crc 12zz\r\n", 0x12u},           {"Crc\r\n", 0u},                 {"File A\r\n", 0u}};
  for (const auto& row : rows) {
    auto r = ReadText(row.line);
    EXPECT_EQ(r->tic->crc, row.crc) << row.line;
  }
}

TEST(TicReader, EmptyFileIsReadAndAMissingOneIsNot) {
  Log log;
  auto empty = ReadText("");
  EXPECT_EQ(empty->result, 1);
  EXPECT_STREQ(empty->tic->file, "");
  EXPECT_STREQ(empty->tic->area, "");
  EXPECT_EQ(ListCount(empty->tic->seenby), 0u);

  TempDir dir;
  TicInfo* tic = new TicInfo{};
  int opened = 1;
  EXPECT_EQ(ReadTic(&log, (dir / "NONE.TIC").c_str(), tic, &opened), 0);
  EXPECT_EQ(opened, 0);
  FreeTic(tic);
  EXPECT_EQ(tic->seenby, nullptr);  // nothing left to free
  delete tic;
}

TEST(TicReader, ValuesAreCutToTheirFieldsFileNamesAndPasswordsKeptWhole) {
  const std::string longName(255, 'n');  // the longest Linux file name
  const std::string longLine(1000, 'd');
  auto r = ReadText("File " + longName + "\r\nArea " + std::string(40, 'A') + "\r\nPw " + std::string(40, 'p') +
                    "\r\nDesc " + longLine + "\r\n" + "Desc\r\nArea \x01\x02\xff\r\n");
  ASSERT_EQ(r->result, 1);
  EXPECT_EQ(std::string(r->tic->file), longName);
  EXPECT_EQ(std::string(r->tic->pw), std::string(40, 'p'));
  EXPECT_FALSE(r->tic->pwTooLong);
  // Control bytes are masked (they would end or forge lines wherever the
  // value goes); other bytes are kept as they are.
  EXPECT_EQ(std::string(r->tic->area), "??\xff");
  EXPECT_STREQ(r->tic->desc, "");  // the last Desc line has no text
  // A Pw longer than any password of the configuration matches none, never cut.
  auto p = ReadText("Pw " + std::string(200, 'p') + "\r\n");
  EXPECT_STREQ(p->tic->pw, "");
  EXPECT_TRUE(p->tic->pwTooLong);
  auto d = ReadText("Desc " + longLine + "\r\n");
  EXPECT_EQ(std::string(d->tic->desc), std::string(251, 'd'));
}

TEST(TicReader, TailOfAnOverlongLineIsNoLineOfItsOwn) {
  // Keywords where the old 253-byte pieces and the 8191-byte limit cut the line.
  std::string desc = "Desc " + std::string(248, 'd') + "Area EVIL ";
  desc += std::string(8191 - desc.size(), 'd') + "Pw EVIL";
  // Leading blanks of a line too long for Trim shift neither keyword nor text.
  auto r = ReadText("Area GOOD\r\nPw GOOD\r\n" + desc + "\r\n" + std::string(300, ' ') + "From 2:240/5\r\n" +
                    std::string(300, ' ') + "Seenby 1:2/3\r\n");
  ASSERT_EQ(r->result, 1);
  EXPECT_STREQ(r->tic->area, "GOOD");
  EXPECT_STREQ(r->tic->pw, "GOOD");
  EXPECT_EQ(std::string(r->tic->desc), (std::string(248, 'd') + "Area EVIL").substr(0, 251));
  char from[32];
  FormatAddress(&r->tic->from, from);
  EXPECT_STREQ(from, "2:240/5.0");
  EXPECT_EQ(SeenbyTexts(*r->tic), std::vector<std::string>{"1:2/3.0"});

  auto blanks = ReadText(std::string(300, ' ') + "Desc  two words\r\n");
  EXPECT_STREQ(blanks->tic->desc, " two words");
}

// The lines kept for forwarding are every line as cleaned, comments and
// empty lines too, read in the same pass as the values; the TIC file's time
// comes from that read as well.
// A read that fails is told apart from a TIC file that is wrong: the run
// then keeps the TIC file for the next run instead of marking it bad.
TEST(TicReader, AFailedReadIsToldApartFromABadTicFile) {
  TempDir dir;
  WriteFile(dir / "X.TIC", "Area ONE\r\nFile F.ZIP\r\n");
  WriteFile(dir / "BIG.TIC", std::string(kTicFileMax + 1, 'x'));
  Log log;
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "read failing" : "sound");
    TicRead read;
    int opened = 0, readFailed = -1;
    std::unique_ptr<ScopedFault> fault;
    if (failing) fault = std::make_unique<ScopedFault>("ZOVEK_FAIL_CALL", "read:1");
    EXPECT_EQ(ReadTic(&log, (dir / "X.TIC").c_str(), read.tic.get(), &opened, nullptr, &readFailed), failing ? 0 : 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(readFailed, failing ? 1 : 0);
  }
  TicRead big;
  int readFailed = -1;
  EXPECT_EQ(ReadTic(&log, (dir / "BIG.TIC").c_str(), big.tic.get(), nullptr, nullptr, &readFailed), 0);
  EXPECT_EQ(readFailed, 0);  // too large: the TIC file's own fault
}

// A byte-order mark at the start, as some editors write one, hides nothing
// and goes into no line kept for the forwards.
TEST(TicReader, AByteOrderMarkAtTheStartIsIgnored) {
  Log log;
  TempDir dir;
  WriteFile(dir / "X.TIC", "\xEF\xBB\xBF" "Area ONE\r\nFile F.ZIP\r\n");
  TicRead read;
  std::vector<std::string> lines;
  ASSERT_EQ(ReadTic(&log, (dir / "X.TIC").c_str(), read.tic.get(), nullptr, &lines), 1);
  EXPECT_STREQ(read.tic->area, "ONE");
  EXPECT_EQ(lines, (std::vector<std::string>{"Area ONE", "File F.ZIP"}));
}

TEST(TicReader, KeepsEveryCleanedLineAndTheTimeOfTheFile) {
  Log log;
  TempDir dir;
  WriteFile(dir / "X.TIC", "Area ONE\r\n; a comment\r\n\r\n  \tPw SECRET\t \r\nDesc a\x01" "b\r\nFile F.ZIP");
  utimbuf times{1000000000, 1000000000};
  ASSERT_EQ(utime((dir / "X.TIC").c_str(), &times), 0);
  TicRead read;
  std::vector<std::string> lines;
  ASSERT_EQ(ReadTic(&log, (dir / "x.tic").c_str(), read.tic.get(), nullptr, &lines), 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"Area ONE", "; a comment", "", "Pw SECRET", "Desc a?b", "File F.ZIP"}));
  EXPECT_STREQ(read.tic->area, "ONE");
  EXPECT_STREQ(read.tic->pw, "SECRET");
  EXPECT_STREQ(read.tic->file, "F.ZIP");
  EXPECT_EQ(read.tic->ticChanged, 1000000000);
}

}  // namespace

namespace {

// The index of a directory's TIC files, read once: what another program
// writes there afterwards is told by the kernel's notices and read then, a
// TIC file removed no longer counts, and the caller's own are added by it.
TEST(TicFilesIndex, KeepsUpWithTheDirectoryAfterOneReading) {
  Log log;
  TempDir dir;
  WriteFile(dir / "ZV000001.TIC", "Area A\r\nFile FIRST.ZIP\r\nFile ALSO.ZIP\r\n");
  TicFilesIndex index;
  IndexTicFiles(&log, &index, dir.path.c_str());
  EXPECT_EQ(IndexedTicNames(&index, "first.zip"), 1);
  EXPECT_EQ(IndexedTicNames(&index, "ALSO.ZIP"), 1);
  EXPECT_EQ(IndexedTicNames(&index, "HATCHED.ZIP"), 0);

  // Another program hatches; this one writes its own and notes it.
  WriteFile(dir / "zh000002.tic", "Area A\r\nFile HATCHED.ZIP\r\n");
  WriteFile(dir / "ZV000003.TIC", "Area A\r\nFile OWN.ZIP\r\n");
  AddToTicFilesIndex(&index, "OWN.ZIP", dir / "ZV000003.TIC");
  IndexTicFiles(&log, &index, dir.path.c_str());
  EXPECT_EQ(IndexedTicNames(&index, "HATCHED.ZIP"), 1);
  EXPECT_EQ(IndexedTicNames(&index, "OWN.ZIP"), 1);
  EXPECT_EQ(index.byName["OWN.ZIP"].size(), 1u);  // not read again for its notice

  // The mailer sent the first one.
  std::remove((dir / "ZV000001.TIC").c_str());
  IndexTicFiles(&log, &index, dir.path.c_str());
  EXPECT_EQ(IndexedTicNames(&index, "FIRST.ZIP"), 0);
  EXPECT_EQ(IndexedTicNames(&index, "HATCHED.ZIP"), 1);
  CloseTicFilesIndex(&index);
  EXPECT_EQ(index.watch, -1);
}

}  // namespace
