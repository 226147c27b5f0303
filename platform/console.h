// console: the terminal behind the processor's status screen. It shows an
// 80x25 buffer of code page 437 cells on a terminal with ANSI escape sequences
// (16 colours unless NO_COLOR says none; UTF-8 glyphs in a UTF-8 locale, ASCII otherwise), sending only
// the cells that changed, on the terminal's alternate screen, which is left
// again at the end and when a signal ends the run. Where it cannot draw it
// writes plain lines; error lines also go to standard error then.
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

// How standard output can show the screen: CONSOLE_PLAIN (lines only) when it
// is no terminal, TERM is unset or "dumb", or the terminal is smaller than
// 80x25 (or tells no size); else with UTF-8 glyphs when the locale's character
// set is UTF-8 (the first of LC_ALL, LC_CTYPE, LANG that is set), with ASCII
// ones otherwise.
enum ConsoleKind { CONSOLE_PLAIN, CONSOLE_ASCII, CONSOLE_UTF8 };
ConsoleKind ConsoleKindOf();

// Writes to out (outSize bytes, kConsoleRenderMax is always enough) the
// escape sequences and text that turn a terminal showing `shown` into `cells`
// (kConsoleCells each, row-major): only the cells that differ, or every cell
// after clearing the terminal when shownValid is 0. The glyphs are UTF-8, or
// with utf8 0 ASCII (lines as - = | +, shades as . : #, other characters
// above 127 as ?); with colour 0 no colour is set (the terminal's own
// colours show every cell). Then copies cells into shown. Returns the number
// of bytes stored; never writes past outSize (the output is then incomplete).
size_t ConsoleRender(const ConsoleCell* cells, ConsoleCell* shown, int shownValid, char* out,
                     size_t outSize, int utf8 = 1, int colour = 1);

// Takes the terminal for the screen (kind CONSOLE_ASCII or CONSOLE_UTF8):
// the alternate screen, the cursor hidden, drawn without colours when
// NO_COLOR is set and not empty; until ConsoleClose, SIGINT,
// SIGTERM and SIGHUP (where they have no handler of the program's) first give
// the terminal back, then end the program as they would have.
void ConsoleOpen(ConsoleKind kind);

// Brings the terminal on standard output up to date with cells (kConsoleCells,
// row-major); the first call after ConsoleOpen draws every cell. Call only
// between ConsoleOpen and ConsoleClose.
void ConsoleShow(const ConsoleCell* cells);

// Gives the terminal back as it was: colours reset, the cursor shown, the
// alternate screen left (the lines from before the run come back).
void ConsoleClose();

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
// An error line that standard output did not show as a line (the screen is
// drawn there or closed, or the message was not echoed at all): written as
// ConsoleLine and ConsoleErrorLine write it, so that it stands on standard
// output as every other error line does; while the screen holds the
// terminal it is kept and written once the terminal is given back, so that
// no line lands in the screen and none is lost with it.
void ConsoleErrorUnshown(const char* text);
// An error line of a program itself (no log line): on standard output, and
// through ConsoleErrorLine on standard error.
void ConsoleError(const char* text);

// Quiet from now on (-q, for cron): standard output goes to /dev/null, as
// `>/dev/null` would send it, so that only the error lines reach the console,
// on standard error, once each; no screen is drawn. Programs started later
// inherit it. 0 (and nothing changed) when /dev/null cannot be opened.
int ConsoleQuiet();
