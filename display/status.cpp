// The status screen: the field table, the drawing of the whole screen, the
// progress bar and the spinner, written into the screen buffer the way a text
// mode console writes (cursor, current colour), then passed to the console.
#include "display/status.h"

#include <cstdio>
#include <cstring>

#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

struct FieldPlace {
  int16_t col;
  int16_t row;
  int16_t width;
  const char* label;
};

// One entry per StatusField, then the two labels of the blank cell that
// every drawing of the screen writes, then the all-zero entry that ends it.
constexpr FieldPlace kFields[] = {
    {3, 7, 13, "File:"},        {22, 7, 13, "TIC:"},        {3, 8, 32, "Area:"},
    {3, 10, 23, "From:"},       {3, 11, 51, "Path:"},       {41, 10, 5, "WC! Area:"},
    {63, 7, 5, "Files in :"},   {63, 8, 5, "    done :"},   {63, 9, 5, "     out :"},
    {3, 22, 66, "Action  :"},   {3, 14, 45, " Inbound:"},   {3, 15, 45, "Outbound:"},
    {3, 16, 45, " Netmail:"},   {3, 17, 45, "Wildcat!:"},   {3, 18, 45, "         "},
    {63, 11, 5, "Areas    :"},  {63, 12, 5, "Links    :"},  {3, 9, 51, "Desc:"},
    {41, 8, 9, "Size:"},        {3, 23, 1, "Progress:"},    {63, 13, 5, "Waiting  :"},
    {2, 7, 1, " "},
    {2, 7, 1, " "},             {0, 0, 0, nullptr},
};
static_assert(sizeof kFields / sizeof kFields[0] == STATUS_FIELD_COUNT + 3);
constexpr int kActionMax = 65;  // characters of a message on the Action line

// Text mode colours.
constexpr unsigned char BLACK = 0, BLUE = 1, GREEN = 2, CYAN = 3, DARK_GREY = 8, YELLOW = 14,
                        WHITE = 15;
constexpr unsigned char LIGHT_SHADE = 176, DARK_SHADE = 178, VERTICAL = 186, TOP_RIGHT = 187,
                        BOTTOM_RIGHT = 188, BOTTOM_LEFT = 200, TOP_LEFT = 201, HORIZONTAL = 205;

constexpr int kBarCol = 13, kBarRow = 23, kBarCells = 62;
constexpr int kSpinnerCol = 76, kSpinnerRow = 23;
constexpr char kSpinner[] = "|/-\\";

ScreenCell cells[kConsoleCells];
int cursorCol = 1, cursorRow = 1;
unsigned char textAttr = 0x07;  // light grey on black, as a console starts
int screenShown = 0;
// The counter fields' values, indexed by field; only for display. They are 32
// bits wide so that a hub's day does not turn them negative.
int counters[STATUS_FIELD_COUNT];
int spinnerStep = 0;
int terminal = -1;  // ConsoleKindOf, asked once
int consoleOpen = 0;  // the terminal taken by ConsoleOpen
int cellsWithoutTerminal = 0;  // for tests: the buffer kept where nobody sees it

int OnTerminal() {
  if (terminal < 0) terminal = ConsoleKindOf();
  return terminal != CONSOLE_PLAIN;
}

// 1 while the screen is shown on a terminal: only then is the buffer written,
// so that a run without one does no screen work beyond its plain lines.
int Drawn() { return screenShown && (OnTerminal() || cellsWithoutTerminal); }

// ------------------------------------------------------------ console primitives

void GotoXY(int col, int row) { cursorCol = col, cursorRow = row; }

void SetColours(unsigned char fg, unsigned char bg) {
  textAttr = static_cast<unsigned char>(fg | (bg << 4));
}

void SetTextColour(unsigned char fg) {
  textAttr = static_cast<unsigned char>((textAttr & 0xF0) | fg);
}

// Writes at the cursor and advances it; what runs past column 80 is cut off
// rather than wrapped into the next row's frame.
void PutChar(unsigned char ch) {
  if (cursorCol >= 1 && cursorCol <= kConsoleCols && cursorRow >= 1 && cursorRow <= kConsoleRows)
    cells[(cursorRow - 1) * kConsoleCols + (cursorCol - 1)] = ScreenCell{ch, textAttr};
  ++cursorCol;
}

void PutString(const char* text) {
  for (const char* p = text; *p; ++p) PutChar(static_cast<unsigned char>(*p));
}

void PutCharAt(int col, int row, unsigned char ch) {
  GotoXY(col, row);
  PutChar(ch);
}

void ClearScreen(unsigned char ch) {
  for (ScreenCell& cell : cells) cell = ScreenCell{ch, textAttr};
  GotoXY(1, 1);
}

// Passes the changed cells to the terminal while the screen is shown there.
void Refresh() {
  if (screenShown && OnTerminal()) ConsoleShow(cells);
}

// ------------------------------------------------------------ drawing

int ValueCol(StatusField field) {
  return kFields[field].col + static_cast<int>(std::strlen(kFields[field].label)) + 1;
}

// Blanks the field in the current colour and leaves the cursor at its start,
// writing in yellow.
void BlankField(StatusField field) {
  const FieldPlace& place = kFields[field];
  GotoXY(ValueCol(field), place.row);
  for (int i = 0; i < place.width; ++i) PutChar(' ');
  GotoXY(ValueCol(field), place.row);
  SetTextColour(YELLOW);
}

void DrawFrame(int x, int y, int w, int h) {
  for (int row = y + 1; row <= y + h - 2; ++row) {
    GotoXY(x + 1, row);
    for (int col = x + 1; col <= x + w - 2; ++col) PutChar(' ');
  }
  PutCharAt(x, y, TOP_LEFT);
  PutCharAt(x + w - 1, y, TOP_RIGHT);
  PutCharAt(x, y + h - 1, BOTTOM_LEFT);
  PutCharAt(x + w - 1, y + h - 1, BOTTOM_RIGHT);
  for (int col = x + 1; col <= x + w - 2; ++col) {
    PutCharAt(col, y, HORIZONTAL);
    PutCharAt(col, y + h - 1, HORIZONTAL);
  }
  for (int row = y + 1; row <= y + h - 2; ++row) {
    PutCharAt(x, row, VERTICAL);
    PutCharAt(x + w - 1, row, VERTICAL);
  }
}

void DrawProgressBar(long percent) {
  // 64-bit so that no percentage overflows; for 0 to 100 the same as 32 bits.
  long long dark = static_cast<long long>(percent) * kBarCells / 100;
  for (int i = 0; i < kBarCells; ++i) PutCharAt(kBarCol + i, kBarRow, i < dark ? DARK_SHADE : LIGHT_SHADE);
}

void DrawScreen(const char* version) {
  SetColours(DARK_GREY, BLACK);
  ClearScreen(LIGHT_SHADE);

  SetColours(BLUE, CYAN);
  DrawFrame(1, 1, 80, 3);
  char title[kConsoleCols + 1];
  std::snprintf(title, sizeof title, "Zovek %-20s    %s", version, kCopyrightNotice);
  GotoXY(3, 2);
  PutString(title);

  SetColours(GREEN, BLUE);
  DrawFrame(1, 5, 60, 15);
  DrawFrame(61, 5, 20, 15);
  DrawFrame(1, 21, 80, 4);

  SetColours(BLUE, GREEN);
  GotoXY(3, 5);
  PutString("Information");
  GotoXY(63, 5);
  PutString("Summary");
  GotoXY(3, 21);
  PutString("Status");

  SetColours(WHITE, BLUE);
  for (const FieldPlace* field = kFields; field->label; ++field) {
    if (field == &kFields[STATUS_WAITING]) continue;  // only once something waits
    GotoXY(field->col, field->row);
    PutString(field->label);
  }

  SetTextColour(YELLOW);
  DrawProgressBar(0);
}

void CloseScreen() {
  if (Drawn()) {
    SetColours(WHITE, BLACK);
    ClearScreen(' ');
  }
  screenShown = 0;
  if (consoleOpen) ConsoleClose();
  consoleOpen = 0;
}

int IsTextField(StatusField field) {
  return field <= STATUS_PATH || (field >= STATUS_INBOUND && field <= STATUS_SPARE) ||
         field == STATUS_DESC;
}

}  // namespace

void ScreenOpen(const char* version) {
  screenShown = 1;
  if (!Drawn()) return;
  DrawScreen(version);
  if (OnTerminal() && !consoleOpen) {
    ConsoleOpen(static_cast<ConsoleKind>(terminal));
    consoleOpen = 1;
  }
  Refresh();
}

void ScreenClose() { CloseScreen(); }

int ScreenPrintsActionLines() { return screenShown && !OnTerminal(); }

int ScreenDrawn() { return Drawn(); }

void ShowStatus(StatusField field, const char* value) {
  if (field != STATUS_ACTION && !IsTextField(field)) return;
  if (!value) value = "";
  if (field == STATUS_ACTION && ScreenPrintsActionLines()) ConsoleLine(value);
  if (!Drawn()) return;
  BlankField(field);
  // Longer texts are cut to what the field holds (a text field keeps its last
  // column free).
  char text[kConsoleCols];
  CopyBounded(text, value, field == STATUS_ACTION ? kActionMax + 1 : kFields[field].width);
  PutString(text);
  Refresh();
}

void ShowStatus(StatusField field, long value) {
  if (field != STATUS_WC_AREA && field != STATUS_FILES_IN && field != STATUS_SIZE &&
      field != STATUS_PROGRESS && field != STATUS_WAITING) {
    return;
  }
  if (!Drawn()) return;
  if (field == STATUS_WAITING) {
    if (value <= 0) return;
    SetColours(WHITE, BLUE);
    GotoXY(kFields[field].col, kFields[field].row);
    PutString(kFields[field].label);
  }
  BlankField(field);
  if (field == STATUS_PROGRESS) {
    DrawProgressBar(value);
  } else {
    char number[24];
    std::snprintf(number, sizeof number, "%ld", value);
    PutString(number);
  }
  Refresh();
}

void ShowStatus(StatusField counter) { ShowCount(counter, 1); }

void ShowCount(StatusField counter, long count) {
  if (counter != STATUS_DONE && counter != STATUS_OUT && counter != STATUS_AREAS &&
      counter != STATUS_LINKS) {
    return;
  }
  // Counted also unseen: a screen drawn later shows the counts of the run.
  counters[counter] += static_cast<int>(count);
  if (!Drawn()) return;
  BlankField(counter);
  char number[24];
  std::snprintf(number, sizeof number, "%-5d", counters[counter]);
  PutString(number);
  Refresh();
}

void ShowBusy() {
  if (!Drawn()) return;
  if (spinnerStep > 3) spinnerStep = 0;
  char text[4] = {'[', kSpinner[spinnerStep], ']', '\0'};
  GotoXY(kSpinnerCol, kSpinnerRow);
  PutString(text);
  ++spinnerStep;
  Refresh();
}

const ScreenCell* ScreenCells() { return cells; }

void ScreenReset(int keepCells) {
  std::memset(cells, 0, sizeof cells);
  GotoXY(1, 1);
  textAttr = 0x07;
  screenShown = 0;
  std::memset(counters, 0, sizeof counters);
  spinnerStep = 0;
  terminal = -1;
  consoleOpen = 0;
  cellsWithoutTerminal = keepCells;
}
