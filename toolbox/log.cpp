// The log writer: one line "%s  %s" per message, flushed at once (or with the
// rest of its group), so that a run that dies leaves every line it wrote
// before. Never called from signal handlers.
#include "toolbox/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/platform.h"
#include "toolbox/date.h"
#include "toolbox/text.h"

namespace {

constexpr size_t kLogTextSize = 254;  // 253 characters and the zero byte

// The word ERROR before any quoted name ("ERROR: ...", "Internal ERROR #5",
// "AMGR: ERROR reading ..."), so that a file named ERRORS.ZIP makes no error.
bool IsErrorMessage(const char* message) {
  const char* quote = std::strchr(message, '\'');
  for (const char* at = std::strstr(message, "ERROR"); at && (!quote || at < quote);
       at = std::strstr(at + 1, "ERROR")) {
    char after = at[5];
    bool wordStart = at == message || at[-1] == ' ';
    if (wordStart && (after == '\0' || after == ' ' || after == ':' || after == '!')) return true;
  }
  return false;
}

void WriteLogText(Log* log, const char* text) {
  if (!log->file) return;
  TextWrite(log->file, text);
  TextFlush(log->file);
}

}  // namespace

int LogOpen(Log* log, const char* path) {
  if (log->file) TextClose(log->file);
  // The sysop's own file, read with less, tail and log tools: LF line ends.
  log->file = TextOpen(path, "al");
  return log->file ? 1 : 0;
}

void PrintLogOpenError() {
  char text[256];
  std::snprintf(text, sizeof text, "ERROR opening [w] '%s': %s", "Zovek.log", LastErrorText());
  ConsoleError(text);
}

void WriteLog(Log* log, int level, const char* fmt, ...) {
  char message[kLogTextSize];
  va_list args;
  va_start(args, fmt);
  // Both texts are cut to 253 characters by the bounded formatting.
  if (std::vsnprintf(message, sizeof message, fmt, args) < 0) message[0] = '\0';
  va_end(args);
  // Names and texts from other systems reach the log (file names, tags): a
  // line end or another control byte in them must not start a forged line.
  MaskControlBytes(message);
  // "date  message", cut to 253 characters like the message.
  char line[kLogTextSize];
  int64_t now = NowSeconds();
  if (!log) {
    FormatMsgDateOf(line, now);
  } else {
    if (now != log->dateSeconds) FormatMsgDateOf(log->dateText, now);
    log->dateSeconds = now;
    std::memcpy(line, log->dateText, kDateTextSize);
  }
  size_t used = std::strlen(line);
  std::memcpy(line + used, "  ", 2);
  used += 2;
  size_t room = kLogTextSize - 1 - used;
  size_t length = std::min(std::strlen(message), room);
  std::memcpy(line + used, message, length);
  line[used + length] = '\0';
  int onStdout = log && log->echo ? log->echo(line, message) : 0;
  if (IsErrorMessage(message)) {
    if (onStdout) {
      ConsoleErrorLine(message);
    } else {
      ConsoleErrorUnshown(message);
    }
  }
  if (!log || level > log->level || !log->file) return;
  if (log->held) {
    *log->held += line;
    *log->held += '\n';
  } else {
    TextWrite(log->file, line);
    WriteLogText(log, "\n");
  }
}

LogHold::LogHold(Log* log, std::string* text) : log(log), outer(log->held) { log->held = text; }

LogHold::~LogHold() { log->held = outer; }

void LogWriteText(Log* log, const std::string& text) {
  if (text.empty()) return;
  WriteLogText(log, text.c_str());
}

void LogBlankLine(Log* log) { WriteLogText(log, "\n"); }

int LogClose(Log* log) {
  if (!log->file) return 0;
  int ok = TextClose(log->file);
  log->file = nullptr;
  return ok;
}
