// The log writer of all programs: lines "%s  %s" (date text, message) appended
// to zovek.log and flushed one by one, or a group at a time. Each program
// holds its Log, says which levels reach the file and where every message is
// echoed (status screen, console), and hands it to every call that logs.
#pragma once

#include <functional>
#include <string>

#include "toolbox/date.h"

struct TextFile;

// Receives every message (and its whole line with the date text), whatever
// its level; 1 when it wrote the message as a line to standard output, 0 when
// it did not (a screen drawn, a test's capture).
using LogEcho = std::function<int(const char* line, const char* message)>;

// A program's log: the file, the level and the echo its owner set, and the
// text of the LogHold in force.
struct Log {
  TextFile* file = nullptr;  // open from LogOpen to LogClose
  int level = 2;             // messages of a level above this are not written to the file
  LogEcho echo;              // none: no echo
  std::string* held = nullptr;  // the innermost LogHold's text, or none
  // The date text of the last line and its second: every line asks for it,
  // thousands of times a second on a hub.
  int64_t dateSeconds = -1;
  char dateText[kDateTextSize] = "";
};

// The log file of every program, in the current directory.
constexpr const char* kLogFileName = "zovek.log";

// Opens log's file for appending (closing one open before); 1/0.
int LogOpen(Log* log, const char* path);
// Tells on standard output (and standard error) that the log file could not
// be opened, in the words every program uses ("ERROR opening [w]
// 'Zovek.log': " and the cause), right after LogOpen failed.
void PrintLogOpenError();
// Formats the message (cut to 253 characters, and the line too), echoes it,
// and writes the line when level <= the log level and the log is open. A
// message with the word ERROR (before any quoted name) stands once on
// standard output and standard error: through ConsoleErrorLine when the
// echo wrote it to standard output, else through ConsoleErrorUnshown, so
// that each output holds it once whatever they are. With no log (null), an
// error message is still written to standard error, and nothing else.
void WriteLog(Log* log, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// The lines of TIC files handled as a group: while a LogHold of a log on a
// text lives, the lines that would reach its file are appended to that text
// instead; LogWriteText writes such a text to the file with one call once
// its TIC file is done, so that a kill loses only the lines of TIC files not
// done. The hold's end gives back the hold it found (none outside a group),
// whichever way its scope is left. Outside a hold every line is written at
// once.
struct LogHold {
  LogHold(Log* log, std::string* text);
  ~LogHold();
  LogHold(const LogHold&) = delete;
  LogHold& operator=(const LogHold&) = delete;
  Log* log;
  std::string* outer;  // the hold it ends into
};
void LogWriteText(Log* log, const std::string& text);
// Writes one empty line to the file.
void LogBlankLine(Log* log);
// 1 when the log was open and closed cleanly.
int LogClose(Log* log);
