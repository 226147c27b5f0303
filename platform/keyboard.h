// keyboard: the console input and output of the interactive programs. It owns
// the terminal's raw mode (left on every exit and on the ending signals) and
// turns the terminal's escape sequences into DOS key codes: 0 followed by the
// scan code of an extended key on the next call.
#pragma once

#include <cstddef>

// DOS key codes as ReadKey delivers them.
constexpr int KEY_EXTENDED = 0;  // the next ReadKey gives the scan code
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int KEY_END_OF_INPUT = -1;

// Scan codes that follow KEY_EXTENDED.
constexpr int SCAN_HOME = 71;
constexpr int SCAN_UP = 72;
constexpr int SCAN_PAGE_UP = 73;
constexpr int SCAN_LEFT = 75;
constexpr int SCAN_RIGHT = 77;
constexpr int SCAN_END = 79;
constexpr int SCAN_DOWN = 80;
constexpr int SCAN_PAGE_DOWN = 81;
constexpr int SCAN_INS = 82;
constexpr int SCAN_DEL = 83;
constexpr int SCAN_CTRL_LEFT = 115;
constexpr int SCAN_CTRL_RIGHT = 116;
constexpr int SCAN_CTRL_END = 117;
constexpr int SCAN_CTRL_HOME = 119;

// Reads one key without echo. On a terminal the terminal is put into raw mode
// on the first call and stays so until KeyboardRestore or the end of the
// program. Ordinary bytes come as they are, except that LF and CR give
// KEY_ENTER and DEL (127) gives KEY_BACKSPACE; a lone ESC gives KEY_ESC; an
// extended key gives KEY_EXTENDED now and its scan code on the next call;
// unknown escape sequences are swallowed. Returns KEY_END_OF_INPUT once
// standard input has ended. When standard input is no terminal the bytes are
// read as they come.
int ReadKey();

// Reads one line of standard input in the terminal's ordinary (echoing) line
// mode and stores its first blank-delimited word, at most max bytes, into word
// (max + 1 bytes); the rest of the line is dropped. Empty lines are skipped.
// 1 with a word, 0 when standard input ended first.
int ReadWord(char* word, size_t max);

// Drops keys typed ahead (on a terminal) and any part of a key sequence not
// yet delivered. Input that arrives through a pipe or a file is kept.
void DiscardPendingInput();

// Puts the terminal back into the mode it had before ReadKey changed it;
// harmless when it was never changed.
void KeyboardRestore();

// Writes one character to the console at once, after everything printed
// through the standard output stream so far.
void ConsolePutChar(char c);
// Sends everything printed to the standard output stream to the console.
void ConsoleFlush();
