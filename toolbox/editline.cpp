// The line editor. The console cursor always stands at the field's start plus
// the editor's cursor position once a key has been handled; every change is
// drawn by writing characters, backspaces and underscores from there.
#include "toolbox/editline.h"

#include <cstring>

#include "platform/keyboard.h"

namespace {

int (*keySource)() = ReadKey;
void (*output)(char) = ConsolePutChar;

// Between keys 0 <= cursor <= length <= width <= kEditLineMax holds. length alone ends the text:
// bytes past it may be left over from removed characters.
struct Editor {
  char text[kEditLineMax + 1];
  int length;
  int cursor;
  int width;
  int insert;
  int masked;
};

void Put(char c) { output(c); }

void PutRepeated(char c, int times) {
  for (int i = 0; i < times; i++) Put(c);
}

void Show(const Editor& e, int pos) { Put(e.masked ? '*' : e.text[pos]); }

// Draws the text from the cursor to its end and one underscore over the place
// the text has just left, then returns the console cursor to the cursor.
void RedrawRestAfterRemoval(const Editor& e) {
  for (int i = e.cursor; i < e.length; i++) Show(e, i);
  Put('_');
  // length must already be lowered. Deleting b from "abcd" leaves length 3 and cursor 1: c, d and
  // the underscore are written, so 3 - 1 + 1 = 3 backspaces lead back.
  PutRepeated('\b', e.length - e.cursor + 1);
}

void Backspace(Editor& e) {
  if (e.cursor == 0) return;
  if (e.cursor == e.length) {
    Put('\b');
    Put('_');
    Put('\b');
    e.length--;
    e.cursor--;
    return;
  }
  memmove(e.text + e.cursor - 1, e.text + e.cursor, static_cast<size_t>(e.length - e.cursor));
  e.length--;
  e.cursor--;
  // The console has to step back too before the redraw, which starts writing where the console
  // cursor stands.
  Put('\b');
  RedrawRestAfterRemoval(e);
}

void ClearAll(Editor& e) {
  if (e.length == 0) return;
  // Brings the console to the end of the text, from where the loop wipes backwards; with length 5
  // and cursor 2 that takes 3 underscores.
  PutRepeated('_', e.length - e.cursor);
  for (int i = e.length; i > 0; i--) {
    Put('\b');
    Put('_');
    Put('\b');
  }
  e.length = 0;
  e.cursor = 0;
}

void StepRight(Editor& e) {
  Show(e, e.cursor);
  e.cursor++;
}

void StepLeft(Editor& e) {
  Put('\b');
  e.cursor--;
}

// Space, tab, CR, LF, vertical tab and form feed.
int IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Stops just behind a word, not at the start of the next: in "one two" the cursor goes from 0 to 3
// and then to 7.
void WordRight(Editor& e) {
  if (e.cursor >= e.length) return;
  StepRight(e);
  while (e.cursor < e.length && IsSpace(e.text[e.cursor])) StepRight(e);
  while (e.cursor < e.length && !IsSpace(e.text[e.cursor])) StepRight(e);
}

// Stops on the space before a word, or at 0: in "one two" the cursor goes from 7 to 3 and then to
// 0.
void WordLeft(Editor& e) {
  if (e.cursor == 0) return;
  StepLeft(e);
  while (e.cursor > 0 && IsSpace(e.text[e.cursor])) StepLeft(e);
  while (e.cursor > 0 && !IsSpace(e.text[e.cursor])) StepLeft(e);
}

void DeleteUnder(Editor& e) {
  if (e.cursor >= e.length) return;
  memmove(e.text + e.cursor, e.text + e.cursor + 1, static_cast<size_t>(e.length - e.cursor - 1));
  e.length--;
  RedrawRestAfterRemoval(e);
}

void ClearToEnd(Editor& e) {
  int removed = e.length - e.cursor;
  PutRepeated('_', removed);
  PutRepeated('\b', removed);
  e.length = e.cursor;
}

void ExtendedKey(Editor& e, int scan) {
  // Without these keys the cursor of a masked line stays at the end of its text, so typing there
  // only appends.
  if (e.masked && scan != SCAN_CTRL_HOME) return;
  switch (scan) {
    case SCAN_HOME:
      PutRepeated('\b', e.cursor);
      e.cursor = 0;
      break;
    case SCAN_LEFT:
      if (e.cursor > 0) StepLeft(e);
      break;
    case SCAN_RIGHT:
      if (e.cursor < e.length && e.cursor < e.width) StepRight(e);
      break;
    case SCAN_END:
      while (e.cursor < e.length) StepRight(e);
      break;
    case SCAN_INS:
      e.insert = !e.insert;
      break;
    case SCAN_DEL:
      DeleteUnder(e);
      break;
    case SCAN_CTRL_END:
      ClearToEnd(e);
      break;
    case SCAN_CTRL_HOME:
      while (e.cursor > 0) Backspace(e);
      break;
    case SCAN_CTRL_RIGHT:
      WordRight(e);
      break;
    case SCAN_CTRL_LEFT:
      WordLeft(e);
      break;
    default:
      break;
  }
}

void TypedChar(Editor& e, char c) {
  if (e.cursor >= e.width) return;
  if (!e.insert || e.cursor == e.length) {
    e.text[e.cursor] = c;
    if (e.cursor == e.length) e.length++;
    StepRight(e);
    return;
  }
  // A full line takes no insertion even with the cursor inside it, while overwriting above still
  // works.
  if (e.length >= e.width) return;
  memmove(e.text + e.cursor + 1, e.text + e.cursor, static_cast<size_t>(e.length - e.cursor));
  e.text[e.cursor] = c;
  e.length++;
  StepRight(e);
  // Typing b into "ac" at cursor 1 has stored "abc" and shown b; now c is drawn and one backspace
  // returns to cursor 2.
  for (int i = e.cursor; i < e.length; i++) Show(e, i);
  PutRepeated('\b', e.length - e.cursor);
}

}  // namespace

void EditLineSetKeySource(int (*readKey)()) { keySource = readKey ? readKey : ReadKey; }

void EditLineSetOutput(void (*put)(char)) { output = put ? put : ConsolePutChar; }

int EditLine(char* result, int width, const char* initial, int masked) {
  Editor e{};
  e.width = width < 0 ? 0 : (width > kEditLineMax ? kEditLineMax : width);
  e.insert = 1;
  e.masked = masked;
  if (initial) {
    size_t n = strnlen(initial, static_cast<size_t>(e.width));
    memcpy(e.text, initial, n);
    e.length = static_cast<int>(n);
  }
  // A masked initial text is drawn masked too: it is as secret as what is typed.
  for (int i = 0; i < e.length; i++) Show(e, i);
  PutRepeated('_', e.width - e.length);
  PutRepeated('\b', e.width - e.length);
  e.cursor = e.length;

  for (;;) {
    int key = keySource();
    if (key < 0 || key == KEY_ENTER) break;
    if (key == KEY_EXTENDED) {
      // An extended key comes as two codes; input that ends between them also ends the line, with
      // the text so far.
      int scan = keySource();
      if (scan < 0) break;
      ExtendedKey(e, scan);
    } else if (key == KEY_BACKSPACE) {
      Backspace(e);
    } else if (key == KEY_ESC) {
      ClearAll(e);
    } else {
      TypedChar(e, static_cast<char>(key));
    }
  }
  // result is written only here, long after initial was copied, so both may be the same buffer.
  memcpy(result, e.text, static_cast<size_t>(e.length));
  result[e.length] = '\0';
  return e.length;
}
