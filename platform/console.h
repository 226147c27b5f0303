// console: the terminal behind the processor's status screen. It shows an
// 80x25 buffer of code page 437 cells on a terminal with ANSI escape sequences
// (UTF-8 glyphs, 16 colours), sending only the cells that changed, and writes
// plain lines when standard output is no terminal; error lines also go to
// standard error then.
#pragma once

#include <cstddef>

constexpr int kConsoleCols = 80;
constexpr int kConsoleRows = 25;
constexpr int kConsoleCells = kConsoleCols * kConsoleRows;

// One screen cell: a code page 437 character (0 shows as a blank) and a text
// mode colour attribute (foreground in the low four bits, background above).
struct ConsoleCell {
  unsigned char ch;
  unsigned char attr;
};

// Room that ConsoleRender may need for a whole screen.
constexpr size_t kConsoleRenderMax = 64 * 1024;

// 1 when standard output is a terminal.
int ConsoleIsTerminal();

// Writes to out (outSize bytes, kConsoleRenderMax is always enough) the
// escape sequences and UTF-8 text that turn a terminal showing `shown` into
// `cells` (kConsoleCells each, row-major): only the cells that differ, or
// every cell after clearing the terminal when shownValid is 0. Then copies
// cells into shown. Returns the number of bytes stored; never writes past
// outSize (the output is then incomplete).
size_t ConsoleRender(const ConsoleCell* cells, ConsoleCell* shown, int shownValid, char* out,
                     size_t outSize);

// Brings the terminal on standard output up to date with cells (kConsoleCells,
// row-major); the first call after start or ConsoleClear draws every cell.
// Call only when ConsoleIsTerminal gives 1.
void ConsoleShow(const ConsoleCell* cells);

// Resets the colours, clears the terminal and puts the cursor home; the next
// ConsoleShow draws every cell.
void ConsoleClear();

// Writes text and a line end to standard output as one piece, with control
// bytes (which could steer a terminal reading the output later) shown as '?'.
// For output that is no terminal: the line may wait in stdio's buffer (flushed
// before a child program runs and at the end), in order with all other output.
void ConsoleLine(const char* text);

// An error line for whoever watches standard error: written there as
// "<program>: text" when standard output is no terminal and standard error
// is not the same file as standard output (where it would stand twice), so
// that cron mails it while a run whose output goes to /dev/null stays silent.
void ConsoleErrorLine(const char* text);
// An error line of a program itself (no log line): on standard output, and
// through ConsoleErrorLine on standard error.
void ConsoleError(const char* text);
