// The processor's status screen: an 80x25 cell buffer drawn through the
// console of platform/, updated only through ShowStatus and ShowBusy.
#pragma once

#include <cstdint>

// Text and message modes (0-4, 9-14, 17).
void ShowStatus(int mode, const char* value);
// Number and progress modes (5, 6, 18, 19).
void ShowStatus(int mode, long value);
// Counter modes (7, 8, 15, 16) and modes 20 (draw) and 21 (clear).
void ShowStatus(int mode);
void ShowBusy();
