// The status screen as the cell buffer shows it, with standard output sent to
// a file so that the plain-line output can be read back (the buffer kept
// for the tests, as no terminal sees it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "display/status.h"
#include "tests/support/testsupport.h"
#include "toolbox/notice.h"

namespace {

// Drives the status screen through ShowStatus, ShowCount and ShowBusy and reads the result in two
// places: the buffer of 80 by 25 cells, and a file that stands in for standard output. Cell and
// Text look into the buffer, Output reads the file. SetUp resets the screen with its buffer
// switched on, which also puts counters and spinner back to their start. Fields are drawn after
// ScreenOpen, and TearDown must restore the real standard output or the test runner's own lines
// would be lost.
class StatusScreen : public ::testing::Test {
 protected:
  TempDir dir;
  int savedStdout = -1;

  void SetUp() override {
    // Text still waiting in the stdio buffer belongs to the real output; without the flush it
    // would land in the file.
    std::fflush(stdout);
    savedStdout = dup(STDOUT_FILENO);
    int out = open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    // Descriptor 1 now refers to the file as well, so the extra one can go.
    close(out);
    ScreenReset(1);
  }
  void TearDown() override {
    // Flushes while descriptor 1 still points to the file, so that leftovers of the test do not
    // appear on the real output.
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
  }
  std::string Output() {
    // Output to a file is held back in the stdio buffer, so a read without the flush could miss
    // the latest lines.
    std::fflush(stdout);
    return ReadFile(dir / "stdout");
  }
};

// Columns and rows count from 1: column 9 of row 7 is index 6 * 80 + 8 = 488, and column 80 of row
// 25 is the last one, 1999.
const ScreenCell& Cell(int col, int row) { return ScreenCells()[(row - 1) * 80 + (col - 1)]; }

// The characters of row from col on, len cells; cells never written read as blanks.
std::string Text(int col, int row, int len) {
  std::string text;
  for (int i = 0; i < len; ++i) {
    unsigned char ch = Cell(col + i, row).ch;
    // Because 0 reads as a blank here, Text cannot tell an unwritten cell from a cleared one;
    // tests that care look at ScreenCells directly.
    text += ch ? static_cast<char>(ch) : ' ';
  }
  return text;
}

TEST_F(StatusScreen, TextFieldsAreCutToTheirWidthLessOne) {
  ScreenOpen(kVersionText);
  struct Case {
    const char* name;
    StatusField field;
    std::string value;
    int col, row, width;
    std::string shown;
  } cases[] = {
      {"file name of 16", STATUS_FILE, "ABCDEFGHIJKL.ZIP", 9, 7, 13, "ABCDEFGHIJKL"},
      {"single blank", STATUS_AREA, " ", 9, 8, 32, ""},
      {"tic name", STATUS_TIC, "0123456789ABCDEF.TIC", 27, 7, 13, "0123456789AB"},
      {"path of 60", STATUS_PATH, std::string(60, 'p'), 9, 11, 51, std::string(50, 'p')},
      {"inbound", STATUS_INBOUND, "/srv/fido/in", 13, 14, 45, "/srv/fido/in"},
      {"description", STATUS_DESC, std::string(200, 'd'), 9, 9, 51, std::string(50, 'd')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fills the field first, so the value that follows must also wipe what it does not cover. Of a
    // width of 13, 12 characters are shown and the last cell stays blank.
    ShowStatus(c.field, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
    ShowStatus(c.field, c.value.c_str());
    std::string expected = c.shown + std::string(c.width - c.shown.size(), ' ');
    EXPECT_EQ(Text(c.col, c.row, c.width), expected);
    EXPECT_EQ(Cell(c.col, c.row).attr, 0x1E) << "yellow on blue";
    // The cell after the field is the frame or another field, untouched.
    EXPECT_NE(Text(c.col + c.width, c.row, 1), "X");
  }
}

TEST_F(StatusScreen, ActionLineShowsSixtyFiveCharactersAndPrintsTheWholeLine) {
  ScreenOpen(kVersionText);
  std::string message;
  for (int i = 0; i < 100; ++i) message += static_cast<char>('A' + i % 26);
  ShowStatus(STATUS_ACTION, message.c_str());
  // The text fills columns 13 to 77 and leaves column 78 blank, while the printed line keeps all
  // 100 characters.
  EXPECT_EQ(Text(13, 22, 65), message.substr(0, 65));
  EXPECT_EQ(Text(78, 22, 1), " ");
  EXPECT_EQ(Output(), message + "\n");
}

TEST_F(StatusScreen, ActionLineIgnoredWhileTheScreenIsNotShown) {
  ShowStatus(STATUS_ACTION, "before the screen");
  // Outside ScreenOpen and ScreenClose an action line is dropped altogether: it is neither drawn
  // nor printed later, as the output below shows.
  EXPECT_EQ(Text(13, 22, 17), std::string(17, ' '));
  ScreenOpen(kVersionText);
  ShowStatus(STATUS_ACTION, "while shown");
  ScreenClose();
  ShowStatus(STATUS_ACTION, "after the screen");
  EXPECT_EQ(Text(13, 22, 20), std::string(20, ' '));
  EXPECT_EQ(Output(), "while shown\n");
}

TEST_F(StatusScreen, NoEscapeSequenceWhenOutputIsNoTerminal) {
  ScreenOpen(kVersionText);
  ShowStatus(STATUS_FILE, "FILE.ZIP");
  ShowStatus(STATUS_ACTION, "ERROR \x1b[2Jin a message");
  ShowStatus(STATUS_PROGRESS, 50L);
  ShowBusy();
  ScreenClose();
  // The escape byte of the message itself is masked as a question mark, and the other fields leave
  // no trace in the output.
  EXPECT_EQ(Output(), "ERROR ?[2Jin a message\n");
}

// Where nobody sees the screen its buffer is never written: each call costs
// no more than the plain lines need.
TEST_F(StatusScreen, WithoutATerminalOnlyTheActionLinesArePrintedAndNoCellIsWritten) {
  // Replaces the reset done in SetUp and has to come before ScreenOpen.
  ScreenReset(0);
  ScreenOpen(kVersionText);
  EXPECT_EQ(ScreenDrawn(), 0);
  EXPECT_EQ(ScreenPrintsActionLines(), 1);
  ShowStatus(STATUS_FILE, "FILE.ZIP");
  ShowStatus(STATUS_ACTION, "Processing the inbound");
  ShowStatus(STATUS_SIZE, 1234L);
  ShowStatus(STATUS_PROGRESS, 50L);
  ShowStatus(STATUS_WAITING, 3L);
  ShowStatus(STATUS_DONE);
  ShowCount(STATUS_LINKS, 20);
  ShowBusy();
  ShowStatus(STATUS_ACTION, "Done");
  ScreenClose();
  for (int i = 0; i < 80 * 25; ++i) {
    // Compares with 0 and not with a blank: even ScreenClose, which otherwise fills the buffer
    // with blanks, must leave it alone here.
    ASSERT_EQ(ScreenCells()[i].ch, 0) << i;
    ASSERT_EQ(ScreenCells()[i].attr, 0) << i;
  }
  EXPECT_EQ(Output(), "Processing the inbound\nDone\n");
}

TEST_F(StatusScreen, ProgressBarShowsDarkCellsForThePercentage) {
  ScreenOpen(kVersionText);
  struct Case {
    long percent;
    // The share of 62 cells is rounded down: 1 percent is 0.62 and gives none, 99 percent is 61.38
    // and gives 61. Values outside 0 to 100 are clamped. The falling step from 150 to -20 shows
    // that dark cells turn light again.
    int dark;
  } cases[] = {{0, 0}, {1, 0}, {50, 31}, {99, 61}, {100, 62}, {150, 62}, {-20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    ShowStatus(STATUS_PROGRESS, c.percent);
    for (int i = 0; i < 62; ++i) {
      ASSERT_EQ(Cell(13 + i, 23).ch, i < c.dark ? 178 : 176) << "column " << 13 + i;
      ASSERT_EQ(Cell(13 + i, 23).attr, 0x1E);
    }
    // Column 75 stays blank between the bar, which ends at column 74, and the spinner at column
    // 76.
    EXPECT_EQ(Cell(75, 23).ch, ' ');
  }
}

TEST_F(StatusScreen, SpinnerTurnsThroughFourSteps) {
  ScreenOpen(kVersionText);
  // The fifth call shows the first sign again, so the cycle has a length of four.
  for (const char* expected : {"[|]", "[/]", "[-]", "[\\]", "[|]", "[/]"}) {
    ShowBusy();
    EXPECT_EQ(Text(76, 23, 3), expected);
  }
}

TEST_F(StatusScreen, CountersCountUpLeftAlignedAndApart) {
  ScreenOpen(kVersionText);
  for (const char* expected : {"1    ", "2    ", "3    "}) {
    ShowStatus(STATUS_DONE);
    EXPECT_EQ(Text(74, 8, 5), expected);
  }
  ShowStatus(STATUS_OUT);
  EXPECT_EQ(Text(74, 9, 5), "1    ");
  for (int i = 0; i < 12; ++i) ShowStatus(STATUS_AREAS);
  EXPECT_EQ(Text(74, 11, 5), "12   ");
  // Closing and redrawing the screen keeps the counts of the run.
  ScreenClose();
  ScreenOpen(kVersionText);
  ShowStatus(STATUS_DONE);
  // Three were counted before the screen was closed, so this one is the fourth.
  EXPECT_EQ(Text(74, 8, 5), "4    ");
}

TEST_F(StatusScreen, NumbersAreWrittenWhole) {
  ScreenOpen(kVersionText);
  ShowStatus(STATUS_SIZE, 123456789L);
  EXPECT_EQ(Text(47, 8, 9), "123456789");
  ShowStatus(STATUS_SIZE, 0L);
  // A single digit must clear all nine left by the number before it.
  EXPECT_EQ(Text(47, 8, 9), "0        ");
  ShowStatus(STATUS_WC_AREA, -3L);
  EXPECT_EQ(Text(51, 10, 5), "-3   ");
  ShowStatus(STATUS_FILES_IN, 1234567L);
  // Seven digits from column 74 reach column 80, where the frame stands: a long number is written
  // over the frame and not cut to the five columns of a counter.
  EXPECT_EQ(Text(74, 7, 7), "1234567");
}

// The forwards waiting in the journal show only once there are any.
TEST_F(StatusScreen, WaitingForwardsAppearOnlyAboveZero) {
  ScreenOpen(kVersionText);
  // Taken from the fresh screen, so the test does not depend on what the empty place looks like.
  const std::string blank = Text(63, 13, 16);
  ShowStatus(STATUS_WAITING, 0L);
  EXPECT_EQ(Text(63, 13, 16), blank);
  ShowStatus(STATUS_WAITING, 12L);
  EXPECT_EQ(Text(63, 13, 16), "Waiting  : 12   ");
  ShowStatus(STATUS_WAITING, 3L);
  // Eleven characters of label and five of number; the blanks after the 3 wipe the second digit of
  // 12.
  EXPECT_EQ(Text(63, 13, 16), "Waiting  : 3    ");
}

TEST_F(StatusScreen, DrawnScreenHasFramesHeadingsAndLabels) {
  ScreenOpen(kVersionText);
  struct Corner {
    int col, row;
    unsigned char ch, attr;
  } corners[] = {
      {1, 1, 201, 0x31},  {80, 1, 187, 0x31},  {1, 3, 200, 0x31},  {80, 3, 188, 0x31},
      {1, 5, 201, 0x12},  {60, 5, 187, 0x12},  {1, 19, 200, 0x12}, {60, 19, 188, 0x12},
      {61, 5, 201, 0x12}, {80, 5, 187, 0x12},  {61, 19, 200, 0x12}, {80, 19, 188, 0x12},
      {1, 21, 201, 0x12}, {80, 21, 187, 0x12}, {1, 24, 200, 0x12}, {80, 24, 188, 0x12},
      {2, 1, 205, 0x31},  {1, 2, 186, 0x31},   {30, 19, 205, 0x12}, {60, 10, 186, 0x12},
      {10, 4, 176, 0x08}, {80, 25, 176, 0x08}, {1, 20, 176, 0x08},  {30, 12, ' ', 0x12},
  };
  for (const Corner& c : corners) {
    EXPECT_EQ(Cell(c.col, c.row).ch, c.ch) << c.col << "," << c.row;
    EXPECT_EQ(Cell(c.col, c.row).attr, c.attr) << c.col << "," << c.row;
  }
  std::string title = "Zovek " + std::string(kVersionText) + std::string(16, ' ') + "    (c)";
  EXPECT_EQ(Text(3, 2, title.size()), title);
  EXPECT_EQ(Cell(3, 2).attr, 0x31);
  struct Label {
    int col, row;
    const char* text;
    unsigned char attr;
  } labels[] = {
      {3, 5, "Information", 0x21}, {63, 5, "Summary", 0x21},  {3, 21, "Status", 0x21},
      {3, 7, "File:", 0x1F},       {22, 7, "TIC:", 0x1F},     {41, 10, "WC! Area:", 0x1F},
      {63, 9, "     out :", 0x1F}, {3, 22, "Action  :", 0x1F}, {3, 16, " Netmail:", 0x1F},
      {63, 12, "Links    :", 0x1F}, {41, 8, "Size:", 0x1F},   {3, 23, "Progress:", 0x1F},
  };
  for (const Label& l : labels) {
    EXPECT_EQ(Text(l.col, l.row, strlen(l.text)), l.text);
    EXPECT_EQ(Cell(l.col, l.row).attr, l.attr) << l.text;
  }
  // The bar is drawn light from the start, before the first progress value arrives.
  for (int i = 0; i < 62; ++i) ASSERT_EQ(Cell(13 + i, 23).ch, 176);
}

TEST_F(StatusScreen, ClosingClearsTheScreenWhiteOnBlack) {
  ScreenOpen(kVersionText);
  ShowStatus(STATUS_FILE, "FILE.ZIP");
  ScreenClose();
  for (int i = 0; i < 80 * 25; ++i) {
    // Closing writes real blanks into each cell, including those never used, so 0 would be wrong
    // here.
    ASSERT_EQ(ScreenCells()[i].ch, ' ') << i;
    ASSERT_EQ(ScreenCells()[i].attr, 0x0F) << i;
  }
}

}  // namespace
