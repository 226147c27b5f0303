// DOS text streams: CR LF on disk, any common line end read, Ctrl-Z the end.
#include <gtest/gtest.h>
#include <utime.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fault_env.h"
#include "tests/support/testsupport.h"

namespace {

// The lines of the file at path; "<failed>" follows them when a read failed.
std::vector<std::string> ReadLines(const std::string& path, size_t max) {
  std::vector<std::string> lines;
  TextFile* f = TextOpen(path.c_str(), "r");
  if (!f) return {"<none>"};
  std::vector<char> buf(max + 1);
  while (TextReadLine(f, buf.data(), max)) lines.emplace_back(buf.data());
  if (TextFailed(f)) lines.emplace_back("<failed>");
  EXPECT_EQ(TextClose(f), 1);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextFile, WritesCrLf) {
  TempDir tmp;
  TextFile* f = TextOpen((tmp / "out.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(TextWrite(f, "one\ntwo"), 1);
  EXPECT_EQ(TextPrintf(f, " %d\n\n", 3), 1);
  std::string longText(100000, 'z');
  EXPECT_EQ(TextPrintf(f, "%s\n", longText.c_str()), 1);
  EXPECT_EQ(TextClose(f), 1);
  EXPECT_EQ(ReadFile(tmp / "out.txt"), "one\r\ntwo 3\r\n\r\n" + longText + "\r\n");
}

TEST(TextFile, ModesAppendAndExclusive) {
  TempDir tmp;
  std::string path = tmp / "zovek.log";
  TextFile* f = TextOpen(path.c_str(), "a");
  ASSERT_NE(f, nullptr);
  TextWrite(f, "1\n");
  EXPECT_EQ(TextClose(f), 1);
  f = TextOpen((tmp / "ZOVEK.LOG").c_str(), "a");
  ASSERT_NE(f, nullptr);
  TextWrite(f, "2\n");
  EXPECT_EQ(TextClose(f), 1);
  EXPECT_EQ(ReadFile(path), "1\r\n2\r\n");
  EXPECT_EQ(TextOpen(path.c_str(), "x"), nullptr);
  EXPECT_EQ(TextOpen((tmp / "missing").c_str(), "r"), nullptr);
  EXPECT_EQ(TextOpen(path.c_str(), "rw"), nullptr);
  f = TextOpen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(TextClose(f), 1);
  EXPECT_EQ(ReadFile(path), "");
}

TEST(TextFile, ReadsEveryLineEnd) {
  TempDir tmp;
  struct Case {
    const char* name;
    std::string bytes;
    Lines expected;
  } cases[] = {
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"lf", "a\nb\n", {"a", "b"}},
      {"no end at eof", "a\r\nb", {"a", "b"}},
      {"empty lines", "\r\n\n\r\n", {"", "", ""}},
      {"lone cr kept", "a\rb\r\nc\r", {"a\rb", "c\r"}},
      {"ctrl-z ends", std::string("a\r\nb\x1A" "c\r\nd\r\n"), {"a", "b"}},
      {"ctrl-z alone", "\x1A\r\n", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    WriteFile(tmp / "in.txt", c.bytes);
    EXPECT_EQ(ReadLines(tmp / "in.txt", 80), c.expected) << c.name;
  }
}

TEST(TextFile, LongLinesComeInPieces) {
  TempDir tmp;
  WriteFile(tmp / "in.txt", "abcdefgh\r\nabcd\r\nab\r\n");
  // The line end is taken with the last piece only, so a line of exactly
  // max bytes leaves an empty piece, as fgets does.
  EXPECT_EQ(ReadLines(tmp / "in.txt", 4), (Lines{"abcd", "efgh", "", "abcd", "", "ab"}));
  EXPECT_EQ(ReadLines(tmp / "in.txt", 3), (Lines{"abc", "def", "gh", "abc", "d", "ab"}));
}

TEST(TextFile, LinesAcrossTheBufferBoundary) {
  TempDir tmp;
  // CR LF pairs split by every refill of the 64 KiB buffer.
  std::string bytes;
  Lines expected;
  for (int i = 0; bytes.size() < 300000; ++i) {
    std::string line(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
    bytes += line + "\r\n";
    expected.push_back(line);
  }
  WriteFile(tmp / "in.txt", bytes);
  EXPECT_EQ(ReadLines(tmp / "in.txt", 200), expected);
}

TEST(TextFile, AReadErrorIsToldFromTheEnd) {
  TempDir tmp;
  // Lines across two refills of the 64 KiB buffer; the second one fails.
  Lines expected;
  std::string bytes;
  for (int i = 0; bytes.size() < 100000; ++i) {
    expected.push_back("line " + std::to_string(i));
    bytes += expected.back() + "\r\n";
  }
  WriteFile(tmp / "in.txt", bytes);
  EXPECT_EQ(ReadLines(tmp / "in.txt", 80), expected);
  ScopedFault fault("ZOVEK_FAIL_CALL", "read:2");
  Lines damaged = ReadLines(tmp / "in.txt", 80);
  ASSERT_GE(damaged.size(), 2u);
  EXPECT_LT(damaged.size(), expected.size());
  EXPECT_EQ(damaged.back(), "<failed>");
  EXPECT_STREQ(LastErrorText(), "Input/output error");
}

TEST(TextFile, CloseReportsAFailedWrite) {
  TextFile* f = TextOpen("/dev/full", "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(TextWrite(f, "buffered\n"), 1);
  EXPECT_EQ(TextFailed(f), 0);
  EXPECT_EQ(TextFlush(f), 0);
  EXPECT_EQ(TextFailed(f), 1);
  EXPECT_EQ(TextClose(f), 0);
}

// A reader learns the file's size and time from its open; a writer has none.
TEST(TextFile, AReaderKeepsWhatItsOpenSawOfTheFile) {
  TempDir tmp;
  WriteFile(tmp / "in.txt", "12345\r\n");
  utimbuf times{1000000000, 1000000000};
  ASSERT_EQ(utime((tmp / "in.txt").c_str(), &times), 0);
  for (const char* mode : {"r", "rr"}) {
    TextFile* f = TextOpen((tmp / "IN.TXT").c_str(), mode);
    ASSERT_NE(f, nullptr) << mode;
    WriteFile(tmp / "in.txt", "grown since it was opened\r\n");
    FileFacts facts = TextOpenedFacts(f);
    EXPECT_EQ(facts.size, 7) << mode;
    EXPECT_EQ(facts.modified, 1000000000) << mode;
    TextClose(f);
    WriteFile(tmp / "in.txt", "12345\r\n");
    ASSERT_EQ(utime((tmp / "in.txt").c_str(), &times), 0);
  }
  TextFile* out = TextOpen((tmp / "out.txt").c_str(), "w");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(TextOpenedFacts(out).size, -1);
  EXPECT_EQ(TextOpenedFacts(out).modified, -1);
  TextClose(out);
  // No regular file: its size tells nothing of where its text ends.
  TextFile* device = TextOpen("/dev/null", "r");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(TextOpenedFacts(device).size, -1);
  TextClose(device);
}

}  // namespace
