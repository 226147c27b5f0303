// The keyboard layer on a Linux terminal: raw mode through termios, escape
// sequences of xterm, VT and rxvt terminals turned into DOS key codes, and
// plain byte reading when standard input is a pipe or a file.
#include "platform/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

// How long the bytes of one escape sequence may lag behind its ESC; a lone
// ESC key is told from a sequence by nothing following within this time.
constexpr int kEscapeWaitMs = 60;
constexpr int kNoByte = -2;  // ReadByte: nothing arrived in time
constexpr int kEnded = -1;   // ReadByte: standard input ended

termios savedMode;
volatile sig_atomic_t rawActive = 0;
int exitHookInstalled = 0;
int pendingScan = -1;  // scan code owed after a KEY_EXTENDED
int pushback = -1;     // a byte read ahead while looking for a sequence

void RestoreMode() {
  if (rawActive) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    rawActive = 0;
  }
}

// Leaves the terminal usable, then lets the signal do what it would have done.
void OnEndingSignal(int sig) {
  RestoreMode();
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallExitHooks() {
  if (exitHookInstalled) return;
  exitHookInstalled = 1;
  atexit(RestoreMode);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler != SIG_DFL) continue;  // ignored or handled by the program: keep that
    struct sigaction act {};
    act.sa_handler = OnEndingSignal;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

void EnterRawMode() {
  if (rawActive || !isatty(STDIN_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
  InstallExitHooks();
  termios raw = savedMode;
  // Signals and output processing stay: Ctrl-C still ends the program and
  // '\n' still starts a new line on the screen.
  raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) rawActive = 1;
}

// The next byte of standard input; waitMs < 0 waits as long as it takes.
int ReadByte(int waitMs) {
  if (pushback >= 0) {
    int c = pushback;
    pushback = -1;
    return c;
  }
  if (waitMs >= 0) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready;
    do ready = poll(&p, 1, waitMs);
    while (ready < 0 && errno == EINTR);
    if (ready == 0) return kNoByte;
  }
  unsigned char c;
  ssize_t n;
  do n = read(STDIN_FILENO, &c, 1);
  while (n < 0 && errno == EINTR);
  return n == 1 ? c : kEnded;
}

int CtrlScan(int scan) {
  switch (scan) {
    case SCAN_HOME: return SCAN_CTRL_HOME;
    case SCAN_END: return SCAN_CTRL_END;
    case SCAN_LEFT: return SCAN_CTRL_LEFT;
    case SCAN_RIGHT: return SCAN_CTRL_RIGHT;
    default: return scan;
  }
}

int LetterScan(int final) {
  switch (final) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'H': return SCAN_HOME;
    case 'F': return SCAN_END;
    default: return 0;
  }
}

int TildeScan(int code) {
  switch (code) {
    case 1: case 7: return SCAN_HOME;
    case 4: case 8: return SCAN_END;
    case 2: return SCAN_INS;
    case 3: return SCAN_DEL;
    case 5: return SCAN_PAGE_UP;
    case 6: return SCAN_PAGE_DOWN;
    default: return 0;
  }
}

// A modifier parameter (2 shift, 3 alt, 5 ctrl, ...) holds ctrl when bit 2 of
// its value less one is set.
int HasCtrl(int modifier) { return modifier >= 2 && ((modifier - 1) & 4); }

// Called after an ESC. Returns KEY_ESC for a lone ESC, a scan code for a known
// sequence, 0 for a sequence that is swallowed.
int DecodeEscape() {
  int introducer = ReadByte(kEscapeWaitMs);
  if (introducer < 0) return KEY_ESC;
  if (introducer != '[' && introducer != 'O') {
    pushback = introducer;  // ESC then an ordinary key: both count
    return KEY_ESC;
  }
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  int final = 0;
  for (int i = 0; i < 16 && !final; i++) {
    int b = ReadByte(kEscapeWaitMs);
    if (b < 0) return 0;
    if (b >= '0' && b <= '9') {
      if (params[count] < 1000) params[count] = params[count] * 10 + (b - '0');
    } else if (b == ';') {
      if (count < 3) count++;
    } else if (b >= 0x40 && b <= 0x7e && !(i == 0 && b == '[')) {
      final = b;
    } else if (b == '[') {
      // Linux console function keys: ESC [ [ A; the letter belongs to it.
      ReadByte(kEscapeWaitMs);
      return 0;
    } else if (b < 0x20 || b > 0x7e) {
      return 0;  // not a sequence after all
    }
  }
  if (!final) return 0;
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    int scan = TildeScan(params[0]);
    if (final == '^' || HasCtrl(params[1])) scan = CtrlScan(scan);
    return scan;
  }
  // rxvt: ESC O a..d are the arrows with ctrl.
  if (introducer == 'O' && final >= 'a' && final <= 'd') return CtrlScan(LetterScan(final - 'a' + 'A'));
  int modifier = count >= 1 ? params[1] : params[0];  // ESC [ 1;5 D or ESC O 5 D
  int scan = LetterScan(final);
  return HasCtrl(modifier) ? CtrlScan(scan) : scan;
}

int IsWordSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

int ReadKey() {
  if (pendingScan >= 0) {
    int scan = pendingScan;
    pendingScan = -1;
    return scan;
  }
  EnterRawMode();
  for (;;) {
    int c = ReadByte(-1);
    if (c < 0) return KEY_END_OF_INPUT;
    if (c == 0) continue;  // a NUL byte would read as the prefix of an extended key
    if (c == KEY_ESC) {
      int decoded = DecodeEscape();
      if (decoded == KEY_ESC) return KEY_ESC;
      if (decoded > 0) {
        pendingScan = decoded;
        return KEY_EXTENDED;
      }
      continue;
    }
    if (c == '\n' || c == '\r') return KEY_ENTER;
    if (c == 127) return KEY_BACKSPACE;
    return c;
  }
}

int ReadWord(char* word, size_t max) {
  RestoreMode();
  pendingScan = -1;
  size_t len = 0;
  int c = ReadByte(-1);
  while (c >= 0 && IsWordSpace(c)) c = ReadByte(-1);
  while (c >= 0 && !IsWordSpace(c)) {
    if (len < max) word[len++] = static_cast<char>(c);
    else break;
    c = ReadByte(-1);
  }
  word[len] = '\0';
  while (c >= 0 && c != '\n') c = ReadByte(-1);
  return len > 0;
}

void DiscardPendingInput() {
  pendingScan = -1;
  pushback = -1;
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

void KeyboardRestore() { RestoreMode(); }

void ConsolePutChar(char c) {
  fputc(c, stdout);
  fflush(stdout);
}

void ConsoleFlush() { fflush(stdout); }
