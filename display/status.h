// The processor's status screen: an 80x25 cell buffer drawn through the
// console of platform/, updated only through ShowStatus and ShowBusy.
// On a terminal every call shows the changed cells at once; otherwise the
// messages of the Action line are printed as plain lines.
#pragma once

#include <cstdint>

#include "platform/console.h"

// Text and message modes (0-4, 9-14, 17).
void ShowStatus(int mode, const char* value);
// Number and progress modes (5, 6, 18, 19).
void ShowStatus(int mode, long value);
// Counter modes (7, 8, 15, 16) and modes 20 (draw) and 21 (clear).
void ShowStatus(int mode);
// Turns the spinner at the bottom right one step on.
void ShowBusy();

// A cell of the screen buffer: code page 437 character (0 where nothing was
// ever written) and colour attribute (foreground low four bits, background high).
using ScreenCell = ConsoleCell;
// The screen buffer, row-major 25 x 80: 1-based column c and row r are at
// index (r - 1) * 80 + (c - 1). Owned by the screen, valid for the whole run.
const ScreenCell* ScreenCells();
// For tests: the screen as at program start (empty buffer, not shown,
// counters and spinner at zero).
void ScreenReset();
