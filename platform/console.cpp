// The status screen's terminal on Linux: code page 437 cells turned into UTF-8
// glyphs and ANSI colour and cursor sequences, written through the standard
// output stream so that they stay in order with the programs' own lines.
#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Unicode forms of code page 437 characters 128 to 255.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// ANSI colour number of each of the eight text mode colours (the text mode
// order is black, blue, green, cyan, red, magenta, brown, light grey).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Default colours, cursor home, whole screen cleared.
constexpr const char* kClearTerminal = "\x1b[0m\x1b[H\x1b[2J";
// The alternate screen taken with the cursor hidden, and given back.
constexpr char kTakeTerminal[] = "\x1b[?1049h\x1b[?25l";
constexpr char kGiveBackTerminal[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

ConsoleCell shownCells[kConsoleCells];
int shownCellsValid = 0;
char renderBuffer[kConsoleRenderMax];
ConsoleKind openKind = CONSOLE_PLAIN;
int openColour = 1;  // colours drawn: NO_COLOR unset or empty
std::vector<std::string> heldErrors;  // ConsoleErrorUnshown's while the screen is open
bool signalsTaken[sizeof kEndingSignals / sizeof kEndingSignals[0]] = {};

// Gives the terminal back (write(2) alone: it runs in a signal handler), then
// lets the signal end the program as it would have.
void OnEndingSignal(int sig) {
  ssize_t written = write(STDOUT_FILENO, kGiveBackTerminal, sizeof kGiveBackTerminal - 1);
  (void)written;
  signal(sig, SIG_DFL);
  raise(sig);
}

// An output buffer that takes a piece only when it fits whole, so that a
// short buffer never ends in half an escape sequence.
struct Output {
  char* buf;
  size_t size;
  size_t used;
  int full;
};

void Put(Output* out, const char* text, size_t n) {
  if (out->full || out->used + n > out->size) {
    out->full = 1;
    return;
  }
  std::memcpy(out->buf + out->used, text, n);
  out->used += n;
}

void PutText(Output* out, const char* text) { Put(out, text, std::strlen(text)); }

// Control bytes are shown as '?': taken as they are they would steer the
// terminal, and the fields show texts from other systems.
uint32_t GlyphOf(unsigned char ch) {
  if (ch == 0) return ' ';
  if (ch < 32 || ch == 127) return '?';
  if (ch < 128) return ch;
  return kCp437High[ch - 128];
}

// The ASCII stand-in of a glyph above 127.
char AsciiOf(uint32_t cp) {
  if (cp == 0x2550) return '=';
  if (cp == 0x2500) return '-';
  if (cp == 0x2502 || cp == 0x2551) return '|';
  if (cp >= 0x2500 && cp <= 0x257F) return '+';
  if (cp == 0x2591) return '.';
  if (cp == 0x2592) return ':';
  if (cp >= 0x2580 && cp <= 0x2593) return '#';
  return '?';
}

void PutGlyph(Output* out, unsigned char ch, int asUtf8) {
  uint32_t cp = GlyphOf(ch);
  if (!asUtf8 && cp >= 0x80) {
    char ascii = AsciiOf(cp);
    Put(out, &ascii, 1);
    return;
  }
  char utf8[3];
  size_t n;
  if (cp < 0x80) {
    utf8[0] = static_cast<char>(cp), n = 1;
  } else if (cp < 0x800) {
    utf8[0] = static_cast<char>(0xC0 | (cp >> 6));
    utf8[1] = static_cast<char>(0x80 | (cp & 0x3F)), n = 2;
  } else {
    utf8[0] = static_cast<char>(0xE0 | (cp >> 12));
    utf8[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | (cp & 0x3F)), n = 3;
  }
  Put(out, utf8, n);
}

void PutColour(Output* out, unsigned char attr) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x0F;
  char seq[24];
  int n = std::snprintf(seq, sizeof seq, "\x1b[%d;%dm", (fg & 8 ? 90 : 30) + kAnsiColour[fg & 7],
                        (bg & 8 ? 100 : 40) + kAnsiColour[bg & 7]);
  Put(out, seq, static_cast<size_t>(n));
}

void PutCursor(Output* out, int row, int col) {
  char seq[24];
  int n = std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row + 1, col + 1);
  Put(out, seq, static_cast<size_t>(n));
}

// text with control bytes as '?' and a line end.
std::string Masked(const char* text) {
  std::string line(text);
  for (char& c : line) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  line += '\n';
  return line;
}

bool StderrIsStdout() {
  struct stat out, err;
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace

size_t ConsoleRender(const ConsoleCell* cells, ConsoleCell* shown, int shownValid, char* out,
                     size_t outSize, int utf8, int colour) {
  Output o{out, outSize, 0, 0};
  if (!shownValid) PutText(&o, kClearTerminal);
  // Where the terminal's cursor stands and which colour it writes in, as far
  // as this output has set them; -1 for not known.
  int row = -1, col = -1, attr = -1;
  for (int i = 0; i < kConsoleCells; ++i) {
    const ConsoleCell& cell = cells[i];
    if (shownValid && cell.ch == shown[i].ch && cell.attr == shown[i].attr) continue;
    int r = i / kConsoleCols, c = i % kConsoleCols;
    if (r != row || c != col) PutCursor(&o, r, c);
    if (colour && cell.attr != attr) PutColour(&o, cell.attr);
    PutGlyph(&o, cell.ch, utf8);
    // After the last column the terminal's cursor waits to wrap: col then
    // matches no cell, so the next cell moves the cursor explicitly.
    row = r, col = c + 1, attr = cell.attr;
  }
  std::memcpy(shown, cells, sizeof(ConsoleCell) * kConsoleCells);
  return o.used;
}

ConsoleKind ConsoleKindOf() {
  if (!isatty(STDOUT_FILENO)) return CONSOLE_PLAIN;
  const char* term = getenv("TERM");
  if (!term || !term[0] || std::strcmp(term, "dumb") == 0) return CONSOLE_PLAIN;
  struct winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < kConsoleCols ||
      size.ws_row < kConsoleRows) {
    return CONSOLE_PLAIN;
  }
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = getenv(name);
    if (locale && locale[0]) break;
  }
  std::string charset = locale ? locale : "";
  for (char& c : charset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool utf8 = charset.find("utf-8") != std::string::npos || charset.find("utf8") != std::string::npos;
  return utf8 ? CONSOLE_UTF8 : CONSOLE_ASCII;
}

void ConsoleOpen(ConsoleKind kind) {
  openKind = kind;
  // The common convention of terminal programs: NO_COLOR set and not empty.
  const char* noColour = getenv("NO_COLOR");
  openColour = !(noColour && noColour[0]);
  shownCellsValid = 0;
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    struct sigaction old{};
    sigaction(kEndingSignals[i], nullptr, &old);
    // A signal the program ignores or handles itself keeps that.
    signalsTaken[i] = old.sa_handler == SIG_DFL;
    if (!signalsTaken[i]) continue;
    struct sigaction act{};
    act.sa_handler = OnEndingSignal;
    sigemptyset(&act.sa_mask);
    sigaction(kEndingSignals[i], &act, nullptr);
  }
  std::fputs(kTakeTerminal, stdout);
  std::fflush(stdout);
}

void ConsoleShow(const ConsoleCell* cells) {
  size_t n = ConsoleRender(cells, shownCells, shownCellsValid, renderBuffer, sizeof renderBuffer,
                           openKind == CONSOLE_UTF8, openColour);
  shownCellsValid = 1;
  if (n == 0) return;
  std::fwrite(renderBuffer, 1, n, stdout);
  std::fflush(stdout);
}

void ConsoleClose() {
  std::fputs(kGiveBackTerminal, stdout);
  std::fflush(stdout);
  shownCellsValid = 0;
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    if (!signalsTaken[i]) continue;
    // Only a handler of ours goes: the run may have ignored the signal since.
    struct sigaction old{};
    sigaction(kEndingSignals[i], nullptr, &old);
    if (old.sa_handler == OnEndingSignal) signal(kEndingSignals[i], SIG_DFL);
    signalsTaken[i] = false;
  }
  openKind = CONSOLE_PLAIN;
  for (const std::string& text : heldErrors) ConsoleErrorUnshown(text.c_str());
  heldErrors.clear();
}

void ConsoleLine(const char* text) {
  std::string line = Masked(text);
  // Left in stdio's buffer: a hub's run writes hundreds of thousands of lines.
  // Whatever is buffered goes out before a child program runs (RunProgram
  // flushes every stream first), before each flushed write, and at the end.
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void ConsoleErrorLine(const char* text) {
  if (isatty(STDOUT_FILENO) || StderrIsStdout()) return;
  std::string line = std::string(program_invocation_short_name) + ": " + Masked(text);
  // Written as one piece; stderr is not buffered.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void ConsoleErrorUnshown(const char* text) {
  if (openKind != CONSOLE_PLAIN) {
    heldErrors.emplace_back(text);
    return;
  }
  ConsoleLine(text);
  ConsoleErrorLine(text);
}

void ConsoleError(const char* text) {
  std::fputs(Masked(text).c_str(), stdout);
  std::fflush(stdout);
  ConsoleErrorLine(text);
}

int ConsoleQuiet() {
  std::fflush(stdout);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return 0;
  int ok = dup2(null, STDOUT_FILENO) >= 0;
  close(null);
  return ok;
}
