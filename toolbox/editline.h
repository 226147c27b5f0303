// The single-line editor of the Toolbox: one line of text typed and edited at
// the console's cursor, drawn with backspaces and underscores only (no cursor
// addressing). Keys come from a key source (the keyboard layer by default).
#pragma once

// Longest line the editor holds; a larger width is taken as this.
constexpr int kEditLineMax = 511;

// Lets the user type and edit one line of at most width characters, starting
// with initial (none counts as empty; cut to width), until Enter, or until the
// key source reports the end of its input (KEY_END_OF_INPUT, any negative
// code), which ends the line as Enter does. When masked, every character is
// shown as '*' and every extended key but Ctrl-Home is ignored. result needs
// width + 1 bytes and receives the text with a zero byte; returns its length.
int EditLine(char* result, int width, const char* initial, int masked);

// Where EditLine takes its keys (DOS codes: 0, then the scan code of an
// extended key) and where it writes each character it draws. None restores the
// keyboard layer (ReadKey, ConsolePutChar).
void EditLineSetKeySource(int (*readKey)());
void EditLineSetOutput(void (*put)(char));
