// Text operations: line cleaning, bounded copies, path joining, wrapping,
// size texts, numbers and the token splitter that the readers share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/text.h"

// Trim drops blanks and line ends at both ends, but keeps tabs. The front is cleaned just when at
// most 255 characters remain after the back has been cut: 10 blanks and 245 letters lose their
// blanks, while 10 and 246 make 256 and keep them.
TEST(Text, TrimCleansLines) {
  struct {
    std::string in, out;
  } cases[] = {
      {"  AREA X  \r\n", "AREA X"},
      {"\tAREA X", "\tAREA X"},  // tab is no blank
      {"   ", ""},
      {"", ""},
      {"\r\n x\t \n", "x\t"},
      {std::string(10, ' ') + std::string(290, 'a') + "  ", std::string(10, ' ') + std::string(290, 'a')},
      {std::string(10, ' ') + std::string(245, 'a') + "  ", std::string(245, 'a')},  // 255 left: trimmed
      {std::string(10, ' ') + std::string(246, 'a'), std::string(10, ' ') + std::string(246, 'a')},
  };
  for (const auto& c : cases) {
    // The range of a std::string leaves out its zero byte, so the copy needs one pushed before it
    // can be passed as C text.
    std::vector<char> buf(c.in.begin(), c.in.end());
    buf.push_back('\0');
    EXPECT_STREQ(Trim(buf.data()), c.out.c_str()) << "[" << c.in << "]";
  }
  // TrimRight works in the array itself and leaves the leading blanks alone.
  char right[] = "  ab \r\n";
  TrimRight(right);
  EXPECT_STREQ(right, "  ab");
}

// The result is the number of characters changed, so 0 tells the caller that the text held none of
// them.
TEST(Text, ReplaceCharCountsReplacements) {
  char name[] = "John Q Sysop";
  EXPECT_EQ(ReplaceChar(name, ' ', '_'), 2);
  EXPECT_STREQ(name, "John_Q_Sysop");
  EXPECT_EQ(ReplaceChar(name, '#', '_'), 0);
}

// The size counts the zero byte: 4 leaves room for "ABC" and its end. The field is filled with 'x'
// first, so the checks show both the zero filling up to the size and that nothing is written past
// it.
TEST(Text, CopyBoundedCutsAndZeroFills) {
  char field[8];
  std::memset(field, 'x', sizeof field);
  CopyBounded(field, "ABCDEFGH", 4);
  // The expected text is built with an explicit length because a zero byte inside it would
  // otherwise end it early.
  EXPECT_EQ(std::string(field, 5), std::string("ABC\0x", 5));  // byte 4 untouched

  std::memset(field, 'x', sizeof field);
  // Two letters in a size of 6 leave four zero bytes, and the seventh byte keeps its 'x'.
  CopyBounded(field, "AB", 6);
  EXPECT_EQ(std::string(field, 7), std::string("AB\0\0\0\0x", 7));

  std::memset(field, 'x', sizeof field);
  CopyBounded(field, "whatever", 1);
  EXPECT_EQ(field[0], '\0');
  EXPECT_EQ(field[1], 'x');

  // A source field without a zero byte is read no further than the copy needs.
  const char unterminated[4] = {'W', 'X', 'Y', 'Z'};
  CopyBounded(field, unterminated, 4);
  EXPECT_STREQ(field, "WXY");
}

// A drive or a backslash in the directory selects a backslash as separator, otherwise a slash is
// used. None is added after an existing separator or to an empty directory.
TEST(Text, JoinPathDosAndPosixForms) {
  struct {
    const char *dir, *name, *out;
  } cases[] = {
      {"C:\\FILES", "X.ZIP", "C:\\FILES\\X.ZIP"},
      {"C:\\FILES\\", "X.ZIP", "C:\\FILES\\X.ZIP"},
      {"", "X.ZIP", "X.ZIP"},
      {"C:", "X.ZIP", "C:\\X.ZIP"},
      {"/srv/fido/in", "X.ZIP", "/srv/fido/in/X.ZIP"},
      {"/srv/fido/in/", "X.ZIP", "/srv/fido/in/X.ZIP"},
      {"/", "X.ZIP", "/X.ZIP"},
      {"C:\\A/B", "X", "C:\\A/B\\X"},  // a backslash makes it DOS
      {"C:\\FILES", "*.*", "C:\\FILES\\*.*"},
  };
  for (const auto& c : cases) {
    char buf[64];
    // JoinPath extends the directory already in its buffer, so that is copied in first.
    // JoinPathInto takes the directory separately, and both must give the same path.
    CopyBounded(buf, c.dir, sizeof buf);
    EXPECT_EQ(JoinPath(buf, sizeof buf, c.name), 1) << c.dir;
    EXPECT_STREQ(buf, c.out) << c.dir;
    char into[64];
    EXPECT_EQ(JoinPathInto(into, sizeof into, c.dir, c.name), 1) << c.dir;
    EXPECT_STREQ(into, c.out) << c.dir;
  }
}

TEST(Text, JoinPathNeverCuts) {
  // "C:\FILES\X.ZIP" needs 15 bytes with its zero byte.
  char exact[15] = "C:\\FILES";
  EXPECT_EQ(JoinPath(exact, sizeof exact, "X.ZIP"), 1);
  EXPECT_STREQ(exact, "C:\\FILES\\X.ZIP");

  // One byte less than needed: the join is refused with 0 and the buffer still holds the plain
  // directory.
  char shortBuf[14] = "C:\\FILES";
  EXPECT_EQ(JoinPath(shortBuf, sizeof shortBuf, "X.ZIP"), 0);
  EXPECT_STREQ(shortBuf, "C:\\FILES");

  std::string longName(5000, 'n');
  char path[4096] = "/srv";
  EXPECT_EQ(JoinPath(path, sizeof path, longName.c_str()), 0);
  EXPECT_STREQ(path, "/srv");

  // A directory that does not fit is never joined in its cut form.
  char into[10];
  // The directory has 12 characters and the field holds 9 and a zero byte. The cut directory stays
  // in the field, so a caller must look at the result before using it.
  EXPECT_EQ(JoinPathInto(into, sizeof into, "/srv/fido/in", "X"), 0);
  EXPECT_STREQ(into, "/srv/fido");
  // 4 + 1 + 5 characters and the zero byte make 11, one too many for the field; the shorter name
  // below makes exactly 10.
  EXPECT_EQ(JoinPathInto(into, sizeof into, "/srv", "X.ZIP"), 0);
  EXPECT_STREQ(into, "/srv");
  EXPECT_EQ(JoinPathInto(into, sizeof into, "/srv", "X.ZI"), 1);
  EXPECT_STREQ(into, "/srv/X.ZI");
}

namespace {
// Runs WrapText on a fixed array, so maxLines must not exceed 9. WrapText returns the lines the
// text needs, which may be more than were stored; hence the loop stops at both counts, and needed
// receives the full one.
std::vector<std::string> Wrap(const std::string& text, int w, int maxLines = 9, int* needed = nullptr) {
  char lines[9][128];
  std::memset(lines, 0, sizeof lines);
  int n = WrapText(text.c_str(), w, lines, maxLines);
  if (needed) *needed = n;
  std::vector<std::string> out;
  for (int i = 0; i < n && i < maxLines; ++i) out.push_back(lines[i]);
  return out;
}
using Lines = std::vector<std::string>;
}  // namespace

// Lines before the last hold at most w - 1 characters. A word with no blank to break at is split
// there, so width 5 turns twelve letters into three pieces of four.
TEST(Text, WrapTextBreaksAtSpacesAndLineEnds) {
  struct {
    const char* text;
    int w;
    Lines out;
  } cases[] = {
      {"alpha beta gamma", 10, {"alpha", "beta gamma"}},  // a last line may be w long
      {"abcdefghijkl", 5, {"abcd", "efgh", "ijkl"}},
      {"one\r\ntwo", 10, {"one", "two"}},
      {"", 10, {}},
      {" \r\n  ", 10, {}},
      {"  lead and  more", 8, {"lead", "and ", "more"}},  // of a double blank one stays
      {"a b", 3, {"a b"}},
      {"ab cd", 3, {"ab", "cd"}},
      {"abc", 1, {"a", "bc"}},  // too narrow: taken as 2, no endless loop
  };
  for (const auto& c : cases) EXPECT_EQ(Wrap(c.text, c.w), c.out) << c.text << " w=" << c.w;
}

TEST(Text, WrapTextCountsBeyondRoomAndNeverOverruns) {
  int needed = 0;
  // Six lines are needed and three have room: the count goes on to 6, but storing stops after the
  // third.
  Lines stored = Wrap("a b c d e f", 2, 3, &needed);
  EXPECT_EQ(needed, 6);
  EXPECT_EQ(stored, (Lines{"a", "b", "c"}));

  // A width of 500 exceeds the 128-byte rows, so lines must be held to 127 characters and a zero
  // byte. The sum then proves that splitting at that limit drops nothing.
  Lines wide = Wrap(std::string(300, 'x'), 500, 9, &needed);
  ASSERT_FALSE(wide.empty());
  for (const auto& line : wide) EXPECT_LE(line.size(), 127u);
  size_t total = 0;
  for (const auto& line : wide) total += line.size();
  EXPECT_EQ(total, 300u);  // no byte lost
}

// A number wider than w is divided by 1000 without rounding until it fits with its unit. 99999999
// at width 5 would be "99999K", six characters, so it becomes "99M"; 999 at width 2 becomes "0K".
TEST(Text, FormatSizeShortensWithUnits) {
  struct {
    uint64_t value;
    int w;
    const char* out;
  } cases[] = {
      {12345, 5, "12345"}, {123456, 5, "123K"}, {1234567, 5, "1234K"}, {99999999, 5, "99M"},
      {0, 5, "0"},         {4294967295u, 5, "4294M"}, {4294967295u, 2, "4G"}, {999, 2, "0K"},
      {4294967295u, 10, "4294967295"}, {5000000000ull, 5, "5000M"}, {12345678901234ull, 5, "12T"},
  };
  for (const auto& c : cases) {
    char out[24];
    EXPECT_STREQ(FormatSize(c.value, c.w, out), c.out) << c.value << " w=" << c.w;
  }
}

TEST(Text, RandomFollowsTheGenerator) {
  RandomSource random{0};
  const int32_t expected[] = {0, 314, 405, 629, 254, 909};
  for (int32_t e : expected) EXPECT_EQ(RandomBelow(&random, 1000), e);

  random = RandomSource{0};
  EXPECT_EQ(RandomBelow(&random, 0x7FFFFFFF), 0);  // state 0 gives 0 for any bound
  // The bound scales a draw but does not steer the state: the second draw from seed 0 is about
  // 0.3141 of its bound here and above, 314 of 1000 and 329357 of 1048575.
  EXPECT_EQ(RandomBelow(&random, 0xFFFFF), 329357);

  random = RandomSource{1234567890};  // a seed from the clock, above the modulus
  EXPECT_EQ(RandomBelow(&random, 0xFFFFFF), 7479282);
  random = RandomSource{-5};  // negative seeds give a non-negative state
  EXPECT_EQ(RandomBelow(&random, 10000), 4292);

  // Two sources draw independently of each other.
  RandomSource first{7}, second{7};
  int32_t a = RandomBelow(&first, 1000);
  // The extra draw moves first on; were the state shared, second would no longer begin with the
  // same number.
  RandomBelow(&first, 1000);
  EXPECT_EQ(RandomBelow(&second, 1000), a);

  // Results must stay from 0 to bound - 1, even for the largest 32-bit bound, where an overflow
  // would show as a negative number. A bound of 1 leaves just 0.
  random = RandomSource{987654};
  for (int i = 0; i < 10000; ++i) {
    int32_t r = RandomBelow(&random, 0xFFFFF);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 0xFFFFF);
    r = RandomBelow(&random, 0x7FFFFFFF);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 0x7FFFFFFF);
    ASSERT_EQ(RandomBelow(&random, 1), 0);
  }
}

// Leading white space and one sign are accepted, and reading stops at the first other character.
// Large values keep their low 16 bits: 70000 - 65536 is 4464, and 65535 becomes -1. A blank after
// the sign means no number, so 0.
TEST(Text, DecimalReadsLikeCAndWraps) {
  struct {
    const char* text;
    int16_t out;
  } cases[] = {
      {"123", 123},     {"  -45x", -45},         {"+7", 7},           {"abc", 0},
      {"", 0},          {"\t\v\f\r\n 12", 12},   {"70000", 4464},     {"65535", -1},
      {"32768", -32768}, {"123456789012", 6676}, {"-123456789012", -6676}, {"- 5", 0},
      {"12C", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalInt16(c.text), c.out) << c.text;
  // This is one below the smallest 32-bit number, so the result must come back in more than 32
  // bits.
  EXPECT_EQ(DecimalLong("-2147483649"), -2147483649L);
  EXPECT_EQ(DecimalLong(" 42 "), 42L);
  EXPECT_EQ(DecimalLong("x"), 0L);
}

TEST(Text, CaseOperationsAreAsciiOnly) {
  char text[] = "abc Zz1\x84";
  EXPECT_STREQ(UpperCase(text), "ABC ZZ1\x84");
  EXPECT_EQ(CompareNoCase("AREA", "area"), 0);
  // By raw bytes 'a' would come after 'B', so a negative result shows that case is folded before
  // ordering.
  EXPECT_LT(CompareNoCase("a", "B"), 0);
  EXPECT_GT(CompareNoCase("abc", "AB"), 0);
  EXPECT_NE(CompareNoCase("\x84", "\x94"), 0);
  EXPECT_EQ(CompareNoCaseN("MAILER", "mail", 4), 0);
  // The fifth character compares 'E' with the end of the shorter text; a count of 0 compares
  // nothing and is equal.
  EXPECT_NE(CompareNoCaseN("MAILER", "mail", 5), 0);
  EXPECT_EQ(CompareNoCaseN("x", "y", 0), 0);
}

TEST(Text, SplitTokensLikeTheReaders) {
  struct {
    const char* line;
    int max;
    const char* extra;
    std::vector<std::string> tokens;
  } cases[] = {
      {"AREA  C:\\F  TAG 12C ABC extra", 5, nullptr, {"AREA", "C:\\F", "TAG", "12C", "ABC"}},
      {"LINK 2:240/5", 4, nullptr, {"LINK", "2:240/5"}},
      {"  File\tX.ZIP\r\n", 4, nullptr, {"File", "X.ZIP"}},
      {"", 4, nullptr, {}},
      {"KEY=val x", 3, "=", {"KEY", "val", "x"}},
      {"a=b=c", 3, "=", {"a", "b=c"}},  // the extra byte ends only the first token
  };
  for (const auto& c : cases) {
    char tokens[5][256];
    // The filling makes sure that slots without a token are emptied by SplitTokens itself, not
    // left empty by chance.
    std::memset(tokens, 'x', sizeof tokens);
    int n = SplitTokens(c.line, tokens, c.max, c.extra);
    EXPECT_EQ(n, static_cast<int>(c.tokens.size())) << c.line;
    for (int i = 0; i < c.max; ++i) {
      std::string want = i < static_cast<int>(c.tokens.size()) ? c.tokens[i] : "";
      EXPECT_EQ(tokens[i], want) << c.line << " token " << i;
    }
  }
  // A long token is cut to 255 bytes; its rest does not become the next token.
  std::string line = "K " + std::string(400, 'v') + " next";
  char tokens[3][256];
  // Of the 400 letters, 255 and a zero byte fill the slot; the other 145 are skipped, so "next" is
  // still the third token.
  EXPECT_EQ(SplitTokens(line.c_str(), tokens, 3, nullptr), 3);
  EXPECT_EQ(std::string(tokens[1]), std::string(255, 'v'));
  EXPECT_STREQ(tokens[2], "next");
}

// Words are counted from 0. The path has 405 characters, more than a SplitTokens slot holds, and
// must arrive whole. A word number past the end gives an empty text and still returns 1, as
// nothing was cut.
TEST(Text, CopyWholeWordKeepsLongPathsWhole) {
  std::string path = "/srv/" + std::string(400, 'd');
  std::string line = "  AREA\t" + path + "  TAG 12";
  char word[4096];
  struct {
    int n;
    std::string want;
  } cases[] = {{0, "AREA"}, {1, path}, {2, "TAG"}, {3, "12"}, {4, ""}, {9, ""}};
  for (const auto& c : cases) {
    std::memset(word, 'x', sizeof word);
    EXPECT_EQ(CopyWholeWord(line.c_str(), c.n, word, sizeof word), 1) << "word " << c.n;
    EXPECT_EQ(std::string(word), c.want) << "word " << c.n;
  }
  // Cut only to the field, which stays zero-ended, and the cut is told.
  char small[8];
  EXPECT_EQ(CopyWholeWord(line.c_str(), 1, small, sizeof small), 0);
  EXPECT_STREQ(small, "/srv/dd");
  EXPECT_EQ(CopyWholeWord(line.c_str(), 3, small, sizeof small), 1);
  EXPECT_STREQ(small, "12");
  EXPECT_EQ(CopyWholeWord("", 0, small, sizeof small), 1);
  EXPECT_STREQ(small, "");
}
