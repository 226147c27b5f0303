// The keyboard layer reading bytes and terminal escape sequences from a pipe
// put in place of standard input.
#include "platform/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Runs reader with standard input replaced by a pipe that holds bytes and
// then ends; the real standard input is put back afterwards.
template <typename Reader>
void WithInput(const std::string& bytes, Reader reader) {
  // All bytes are written before anything reads, so they must fit in the pipe's buffer. Closing
  // the write end makes the reader meet end of input after the last byte instead of blocking.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fds[1]);
  int saved = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  // Comes after the swap, yet the bytes waiting in the pipe must survive it, since the tests
  // expect them from reader.
  DiscardPendingInput();
  reader();
  // Reached even when an ASSERT fails inside reader, as that returns from reader alone.
  dup2(saved, STDIN_FILENO);
  close(saved);
}

std::vector<int> KeysOf(const std::string& bytes) {
  std::vector<int> got;
  WithInput(bytes, [&] {
    // The limit of 64 keys ends the loop even if the end of input is never reported.
    for (int k = ReadKey(); k != KEY_END_OF_INPUT && got.size() < 64; k = ReadKey()) got.push_back(k);
  });
  return got;
}

TEST(ReadKey, TurnsBytesAndSequencesIntoDosCodes) {
  struct Row {
    const char* name;
    // A std::string with its length given, because one row holds a NUL: "x\0y" as a C string would
    // end after the x.
    std::string bytes;
    // An extended key takes two codes, 0 and then its scan code, so "ab", Left, "c" gives five.
    std::vector<int> codes;
  };
  const Row rows[] = {
      {"plain letters", "aZ", {'a', 'Z'}},
      {"LF and CR are Enter", "\n\r", {13, 13}},
      {"DEL is Backspace", "\x7f\b", {8, 8}},
      {"lone Esc at the end", "\x1b", {27}},
      {"Esc then a letter", "\x1bx", {27, 'x'}},
      {"Esc Esc", "\x1b\x1b", {27, 27}},
      {"Left", "\x1b[D", {0, SCAN_LEFT}},
      {"Right", "\x1b[C", {0, SCAN_RIGHT}},
      {"Home CSI", "\x1b[H", {0, SCAN_HOME}},
      {"Home SS3", "\x1bOH", {0, SCAN_HOME}},
      {"Home tilde", "\x1b[1~", {0, SCAN_HOME}},
      {"End SS3", "\x1bOF", {0, SCAN_END}},
      {"End tilde", "\x1b[4~", {0, SCAN_END}},
      {"Ins", "\x1b[2~", {0, SCAN_INS}},
      {"Del", "\x1b[3~", {0, SCAN_DEL}},
      {"Ctrl-Left", "\x1b[1;5D", {0, SCAN_CTRL_LEFT}},
      {"Ctrl-Right", "\x1b[1;5C", {0, SCAN_CTRL_RIGHT}},
      {"Ctrl-Home", "\x1b[1;5H", {0, SCAN_CTRL_HOME}},
      {"Ctrl-End", "\x1b[1;5F", {0, SCAN_CTRL_END}},
      {"Ctrl-End tilde", "\x1b[4;5~", {0, SCAN_CTRL_END}},
      {"rxvt Ctrl-Left", "\x1bOd", {0, SCAN_CTRL_LEFT}},
      {"rxvt Ctrl-Home", "\x1b[7^", {0, SCAN_CTRL_HOME}},
      {"Shift-Left is Left", "\x1b[1;2D", {0, SCAN_LEFT}},
      {"unknown sequence swallowed", "\x1b[99~a", {'a'}},
      {"function key swallowed", "\x1b[15~b", {'b'}},
      {"Linux console F1 swallowed", "\x1b[[Ac", {'c'}},
      {"NUL byte dropped", std::string("x\0y", 3), {'x', 'y'}},
      {"sequence among text", "ab\x1b[Dc", {'a', 'b', 0, SCAN_LEFT, 'c'}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(KeysOf(r.bytes), r.codes);
  }
}

TEST(ReadWord, TakesTheFirstWordOfALineAndDropsTheRest) {
  WithInput("\n  first word here\n" + std::string(40, 'w') + "\nlast", [] {
    // Room for 32 characters and the terminating NUL.
    char word[33];
    ASSERT_EQ(ReadWord(word, 32), 1);
    EXPECT_STREQ(word, "first");
    // Of the 40 letters 32 are kept; the other 8 go with their line, so the next call starts at
    // "last".
    ASSERT_EQ(ReadWord(word, 32), 1);
    EXPECT_EQ(std::string(word), std::string(32, 'w'));
    // No newline follows this word; the end of input completes it.
    ASSERT_EQ(ReadWord(word, 32), 1);
    EXPECT_STREQ(word, "last");
    EXPECT_EQ(ReadWord(word, 32), 0);
  });
}

}  // namespace
