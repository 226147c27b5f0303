// The line editor driven by key codes, with its drawing replayed on a
// simulated console line to check what the user sees and where the cursor is.
#include "toolbox/editline.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace {

// Scripted keys go in through a queue, and three results come out: the returned length, the text
// in the caller's buffer and the characters drawn. Keys builds a code sequence, Edit loads it and
// runs EditLine with the fixture's hooks in place, and Replay turns the captured output into a
// Screen. The queue and the captured output are shared globals, because the hooks carry no context
// argument. They must be reset before a run, and afterwards they still hold that run's leftovers,
// which some tests inspect.
std::deque<int> keys;
std::string drawn;

// Once the script is used up, every further call returns KEY_END_OF_INPUT. A sequence without
// Enter therefore still ends the edit, and the tests expect the text typed so far to be returned.
int FeedKey() {
  if (keys.empty()) return KEY_END_OF_INPUT;
  int k = keys.front();
  keys.pop_front();
  return k;
}
void Capture(char c) { drawn += c; }

// Key sequences: text() types bytes, ext() is an extended key.
struct Keys {
  std::vector<int> codes;
  Keys& text(const std::string& s) {
    // Going through unsigned char keeps bytes above 127 positive; where char is signed they would
    // otherwise become negative key codes.
    for (unsigned char c : s) codes.push_back(c);
    return *this;
  }
  // One press is two codes, the prefix and then the scan code, so ext(SCAN_LEFT, 2) appends four.
  // Without the prefix the same scan value is ordinary text.
  Keys& ext(int scan, int times = 1) {
    for (int i = 0; i < times; i++) {
      codes.push_back(KEY_EXTENDED);
      codes.push_back(scan);
    }
    return *this;
  }
  Keys& key(int code) {
    codes.push_back(code);
    return *this;
  }
};

// What the console line shows after the drawing, and where its cursor stands.
struct Screen {
  std::string line;
  int cursor = 0;
  // Stays set once a backspace arrives at column 0, so later output cannot hide the overrun.
  bool wentBeforeStart = false;
  int furthest = 0;
};

// Only '\b' moves the cursor back, and it erases nothing: "ab\b" leaves the line "ab" with the
// cursor at 1. Any other byte overwrites one cell and advances, even a tab, so a move to the right
// shows up only as characters written again.
Screen Replay(const std::string& output) {
  Screen s;
  for (char c : output) {
    if (c == '\b') {
      if (s.cursor == 0) s.wentBeforeStart = true;
      else s.cursor--;
      continue;
    }
    // The cursor never passes the end of the line, so this grows it by one cell at a time.
    if (s.cursor >= static_cast<int>(s.line.size())) s.line.resize(static_cast<size_t>(s.cursor) + 1, ' ');
    s.line[static_cast<size_t>(s.cursor++)] = c;
    if (s.cursor > s.furthest) s.furthest = s.cursor;
  }
  return s;
}

struct Edited {
  int length;
  std::string text;
  Screen screen;
};

class EditLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EditLineSetKeySource(FeedKey);
    EditLineSetOutput(Capture);
  }
  void TearDown() override {
    // The hooks outlive the test object, so they are taken back here instead of staying pointed at
    // this file's queue and buffer.
    EditLineSetKeySource(nullptr);
    EditLineSetOutput(nullptr);
  }
  static Edited Edit(const Keys& k, int width, const char* initial = nullptr, int masked = 0) {
    keys.assign(k.codes.begin(), k.codes.end());
    drawn.clear();
    // One byte more than the width leaves room for the terminating zero. The '#' fill matters
    // because a zero-filled buffer would hide a missing terminator.
    std::vector<char> result(static_cast<size_t>(width) + 1, '#');
    int length = EditLine(result.data(), width, initial, masked);
    return {length, std::string(result.data()), Replay(drawn)};
  }
};

struct Case {
  const char* name;
  Keys keys;
  int width;
  std::string text;  // returned and shown
  int cursor;        // console cursor when Enter came
};

// Positions count from 0. In "Ctrl-Left twice" the cursor goes from 13 to the blank at 7, then to
// the blank at 3; the X lands there and leaves it at 4. In "Ctrl-Home" two Lefts put the cursor at
// 4, the four characters before it go, and "ef" remains with the cursor at 0.
TEST_F(EditLineTest, KeysEditTheLineAndTheFieldShowsIt) {
  const Case cases[] = {
      {"typed", Keys().text("xyz").key(KEY_ENTER), 20, "xyz", 3},
      {"insert inside", Keys().text("xyz").ext(SCAN_LEFT, 2).text("q").key(KEY_ENTER), 20, "xqyz", 2},
      {"overwrite after Ins", Keys().text("xyz").ext(SCAN_LEFT, 2).ext(SCAN_INS).text("q").key(KEY_ENTER), 20,
       "xqz", 2},
      {"Ins twice inserts again", Keys().text("xyz").ext(SCAN_LEFT, 2).ext(SCAN_INS, 2).text("q"), 20, "xqyz", 2},
      {"Esc clears", Keys().text("xyz").key(KEY_ESC), 20, "", 0},
      {"Esc inside clears", Keys().text("xyz").ext(SCAN_LEFT, 2).key(KEY_ESC).text("a"), 20, "a", 1},
      {"Esc on empty", Keys().key(KEY_ESC).key(KEY_ESC), 20, "", 0},
      {"sixth char at width 5", Keys().text("abcdef"), 5, "abcde", 5},
      {"insert into full field", Keys().text("abcde").ext(SCAN_LEFT).text("X"), 5, "abcde", 4},
      {"overwrite in full field", Keys().text("abcde").ext(SCAN_LEFT).ext(SCAN_INS).text("X"), 5, "abcdX", 5},
      {"Right stops at width", Keys().text("abcde").ext(SCAN_HOME).ext(SCAN_RIGHT, 7), 5, "abcde", 5},
      {"Backspace at start", Keys().text("ab").ext(SCAN_HOME).key(KEY_BACKSPACE), 20, "ab", 0},
      {"Backspace at end", Keys().text("abc").key(KEY_BACKSPACE), 20, "ab", 2},
      {"Backspace inside", Keys().text("abc").ext(SCAN_LEFT).key(KEY_BACKSPACE), 20, "ac", 1},
      {"Del at end", Keys().text("ab").ext(SCAN_DEL), 20, "ab", 2},
      {"Del inside", Keys().text("abc").ext(SCAN_HOME).ext(SCAN_DEL), 20, "bc", 0},
      {"letters of scan codes are text", Keys().text("GKMORSstuw"), 20, "GKMORSstuw", 10},
      {"G after zero is Home", Keys().text("abc").key(0).key('G').text("x"), 20, "xabc", 1},
      {"End then type", Keys().text("abc").ext(SCAN_HOME).ext(SCAN_END).text("d"), 20, "abcd", 4},
      {"Right then type", Keys().text("abc").ext(SCAN_HOME).ext(SCAN_RIGHT, 2).text("X"), 20, "abXc", 3},
      {"Right at end", Keys().text("abc").ext(SCAN_RIGHT).text("d"), 20, "abcd", 4},
      {"Left at start", Keys().ext(SCAN_LEFT).text("a"), 20, "a", 1},
      {"Ctrl-End", Keys().text("abcdef").ext(SCAN_LEFT, 3).ext(SCAN_CTRL_END).text("x"), 20, "abcx", 4},
      {"Ctrl-Home", Keys().text("abcdef").ext(SCAN_LEFT, 2).ext(SCAN_CTRL_HOME), 20, "ef", 0},
      {"Ctrl-Left to the blank before a word", Keys().text("one two three").ext(SCAN_CTRL_LEFT).text("X"), 20,
       "one twoX three", 8},
      {"Ctrl-Left twice", Keys().text("one two three").ext(SCAN_CTRL_LEFT, 2).text("X"), 20, "oneX two three", 4},
      {"Ctrl-Left over blanks to start", Keys().text("ab  cd").ext(SCAN_CTRL_LEFT, 2).text("X"), 20, "Xab  cd", 1},
      {"Ctrl-Right to the blank after a word",
       Keys().text("one two three").ext(SCAN_HOME).ext(SCAN_CTRL_RIGHT).text("X"), 20, "oneX two three", 4},
      {"Ctrl-Right to the end",
       Keys().text("one two three").ext(SCAN_HOME).ext(SCAN_CTRL_RIGHT, 3).text("X"), 20, "one two threeX", 14},
      {"other extended keys ignored", Keys().text("ab").ext(SCAN_UP).ext(59).text("c"), 20, "abc", 3},
      {"tab is a typed character", Keys().text("a\tb"), 20, "a\tb", 3},
      {"Enter inside returns the whole text", Keys().text("abc").ext(SCAN_LEFT).key(KEY_ENTER).text("z"), 20, "abc",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edited e = Edit(c.keys, c.width);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.length, static_cast<int>(c.text.size()));
    // The unused part of the field must show as '_', so "xyz" at width 20 needs 17 of them; this
    // also catches characters left behind by a deletion. A case's text must not be longer than its
    // width, or the unsigned subtraction wraps.
    EXPECT_EQ(e.screen.line, c.text + std::string(static_cast<size_t>(c.width) - c.text.size(), '_'));
    EXPECT_EQ(e.screen.cursor, c.cursor);
    EXPECT_FALSE(e.screen.wentBeforeStart);
    // Equal to the width is allowed, since after filling the last cell the cursor stands just
    // behind it.
    EXPECT_LE(e.screen.furthest, c.width);
  }
}

TEST_F(EditLineTest, EnterStopsReadingKeys) {
  Edited e = Edit(Keys().text("ab").key(KEY_ENTER).text("cd"), 10);
  EXPECT_EQ(e.text, "ab");
  EXPECT_EQ(keys.size(), 2u);  // the keys after Enter stay for the next reader
}

TEST_F(EditLineTest, InitialTextIsDrawnAndEditable) {
  Edited e = Edit(Keys().key(KEY_BACKSPACE).text("X"), 6, "abc");
  // Backspace takes the 'c', which shows that editing starts at the end of the initial text.
  EXPECT_EQ(e.text, "abX");
  EXPECT_EQ(e.screen.line, "abX___");
  EXPECT_EQ(e.screen.cursor, 3);
  // An initial text longer than the field is cut to it.
  Edited cut = Edit(Keys(), 4, "abcdefgh");
  EXPECT_EQ(cut.text, "abcd");
  EXPECT_EQ(cut.screen.line, "abcd");
}

// If movement worked, Home and Del would remove the 'p' and the result would be "wx". Backspace
// and Ctrl-Home do still act: "secret" becomes "secre", is then cleared, and "ok" starts afresh.
TEST_F(EditLineTest, MaskedFieldShowsStarsAndIgnoresMovement) {
  Edited e = Edit(Keys().text("pw").ext(SCAN_LEFT).ext(SCAN_HOME).ext(SCAN_DEL).ext(SCAN_END).text("x"), 8,
                  nullptr, 1);
  EXPECT_EQ(e.text, "pwx");
  EXPECT_EQ(e.screen.line, "***_____");
  EXPECT_EQ(e.screen.cursor, 3);
  // The raw output is searched because a letter drawn and then covered by a star would be gone
  // from the replayed screen. This must come before the next Edit, which clears it.
  EXPECT_EQ(drawn.find_first_of("pwx"), std::string::npos);

  Edited home = Edit(Keys().text("secret").key(KEY_BACKSPACE).ext(SCAN_CTRL_HOME).text("ok"), 8, nullptr, 1);
  EXPECT_EQ(home.text, "ok");
  EXPECT_EQ(home.screen.line, "**______");

  Edited initial = Edit(Keys(), 8, "hidden", 1);
  EXPECT_EQ(initial.text, "hidden");
  EXPECT_EQ(initial.screen.line, "******__");
}

// Calls EditLine directly with a buffer for the full 600 characters requested. The surplus keys
// must be dropped, and the expectation can hold only while kEditLineMax is at most 600.
TEST_F(EditLineTest, WidthAboveTheLimitIsTakenAsTheLimit) {
  std::string many(600, 'a');
  keys.assign(many.begin(), many.end());
  drawn.clear();
  std::vector<char> result(601, '#');
  EXPECT_EQ(EditLine(result.data(), 600, nullptr, 0), kEditLineMax);
  EXPECT_EQ(std::string(result.data()), std::string(kEditLineMax, 'a'));
}

}  // namespace
