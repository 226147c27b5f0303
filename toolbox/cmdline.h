// The command line of the four programs in the usual Linux form: options
// first (-h/--help, -V/--version, -q/--quiet, -C DIR/--directory DIR and the
// program's own flags), "--" ending them, then the words (modes, names, description)
// as they stand: once the first word is read, nothing is taken for an option.
#pragma once

#include <string>
#include <vector>

// A program's own option, such as zovekclean's -n/--dry-run, or, with a
// valueName, one that takes a value (zovekhatch's -t/--to ADDRESS), given in
// the same argument (-t2:240/5, --to=2:240/5) or in the next one.
struct ProgramFlag {
  char shortName;        // 0: none
  const char* longName;  // without the leading "--"
  const char* valueName = nullptr;  // the value's name in an error line; none: no value
};

struct CommandLine {
  int help = 0;
  int version = 0;
  int quiet = 0;                    // -q / --quiet
  const char* directory = nullptr;  // -C / --directory
  std::vector<int> flags;           // one per ProgramFlag: 1 when given
  std::vector<const char*> values;  // one per ProgramFlag: its value, none when not given
  std::vector<const char*> words;
  std::string error;  // what is wrong with the line; empty when it was taken
};

// Reads argv (argc entries, argv[0] the program) with the program's flags
// (count of them).
CommandLine ReadCommandLine(int argc, const char* const* argv, const ProgramFlag* flags, int count);

// What every program does alike before its work: --help (usage on standard
// output, status 0), --version ("name 1.20", status 0), a wrong line ("name:
// error" and the usage on standard error, kExitUsage), then -q taken (only
// error lines from then on, on standard error: ConsoleQuiet), then -C's
// directory entered (kExitFailed with an ERROR line when it cannot be).
// -1 when the program goes on with its work.
int StartProgram(const CommandLine& line, const char* name, const char* usage);
