// The processor's status screen: an 80x25 cell buffer drawn through the
// console of platform/, opened and closed by the driver and updated only
// through ShowStatus, ShowCount and ShowBusy. On a terminal every call shows
// the changed cells at once; otherwise the messages of the Action line are
// printed as plain lines and nothing else is done: no cell is written.
#pragma once

#include <cstdint>

#include "platform/console.h"

// The fields of the screen, each with its label and place. The value kind
// says which ShowStatus takes it: text, number, counter, progress.
enum StatusField {
  STATUS_FILE,       // text: the file of the current TIC file
  STATUS_TIC,        // text: the TIC file being handled
  STATUS_AREA,       // text: the area tag of the current TIC file
  STATUS_FROM,       // text: the sender's address
  STATUS_PATH,       // text: where the file is copied or moved to
  STATUS_WC_AREA,    // number: the Wildcat! area number
  STATUS_FILES_IN,   // number: TIC files found in the inbound
  STATUS_DONE,       // counter: files received and placed
  STATUS_OUT,        // counter: forwards to nodes
  STATUS_ACTION,     // text: every log message, while the screen is shown
  STATUS_INBOUND,    // text: the INFILES directory
  STATUS_OUTBOUND,   // text: the OUTFILES directory
  STATUS_NETMAIL,    // text: the MAIL directory
  STATUS_WILDCAT,    // text: the WILDCAT directory
  STATUS_SPARE,      // text: a field no one fills
  STATUS_AREAS,      // counter: areas read or created
  STATUS_LINKS,      // counter: node entries read or created
  STATUS_DESC,       // text: the description of the current file
  STATUS_SIZE,       // number: the size of the current file
  STATUS_PROGRESS,   // progress: percentage of the TIC files handled
  STATUS_WAITING,    // number: forwards waiting in the journal, shown once above 0
  STATUS_FIELD_COUNT
};

// Draws the whole screen with version in its title line.
void ScreenOpen(const char* version);
// Clears it; from then on the Action line is no longer shown.
void ScreenClose();
// 1 while the screen is open where it cannot be drawn: each message of the
// Action line is then printed as a plain line on standard output.
int ScreenPrintsActionLines();
// 1 while the screen is drawn (open on a terminal): a field value that costs
// work to make is worth making only then.
int ScreenDrawn();
// Text fields; a text longer than its field is cut.
void ShowStatus(StatusField field, const char* value);
// Number fields and the progress bar.
void ShowStatus(StatusField field, long value);
// Counters: one more.
void ShowStatus(StatusField counter);
// Counters: count more at once (what a reader counted).
void ShowCount(StatusField counter, long count);
// Turns the spinner at the bottom right one step on.
void ShowBusy();

// A cell of the screen buffer: code page 437 character (0 where nothing was
// ever written) and colour attribute (foreground low four bits, background high).
using ScreenCell = ConsoleCell;
// The screen buffer, row-major 25 x 80: 1-based column c and row r are at
// index (r - 1) * 80 + (c - 1). Owned by the screen, valid for the whole run.
const ScreenCell* ScreenCells();
// For tests: the screen as at program start (empty buffer, not shown,
// counters and spinner at zero); with keepCells the buffer is drawn also
// where standard output is no terminal, to be read through ScreenCells.
void ScreenReset(int keepCells = 0);
