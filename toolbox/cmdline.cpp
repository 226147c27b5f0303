// Options are read until the first word or "--"; a short option may carry
// its value in the same argument (-C/srv/fido) or in the next one.
#include "toolbox/cmdline.h"

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/platform.h"
#include "toolbox/exitstatus.h"
#include "toolbox/notice.h"

namespace {

// The value of flag i (none: the line ended before it).
void TakeValue(const ProgramFlag* flag, int i, const char* value, CommandLine* line,
               const char* shown = nullptr) {
  // An empty value counts as a missing one, so "--name=" is refused like a "--name" that ends the
  // line. The message uses the spelling in shown, or the long name when none was passed.
  if (!value || !value[0]) {
    line->error = std::string("option '") + (shown ? shown : std::string("--") + flag->longName) + "' needs " +
                  flag->valueName;
    return;
  }
  // Both vectors are indexed like the program's flag table, so flag i and its value share one
  // position.
  line->flags[static_cast<size_t>(i)] = 1;
  line->values[static_cast<size_t>(i)] = value;
}

// A long option, "--name" or "--name=value", into line; 0 when unknown.
int TakeLong(const char* arg, const char* next, int* used, const ProgramFlag* flags, int count,
             CommandLine* line) {
  const char* name = arg + 2;
  const char* equals = std::strchr(name, '=');
  size_t length = equals ? static_cast<size_t>(equals - name) : std::strlen(name);
  // The name may end at '=' instead of a zero byte, so the length is compared too. Names must
  // match whole: "--ver" is not "--version".
  auto is = [&](const char* option) {
    return std::strlen(option) == length && std::strncmp(name, option, length) == 0;
  };
  if (is("directory")) {
    if (equals) {
      // The pointer leads into argv, which must outlive the CommandLine. An empty directory passes
      // here and is refused at the end of ReadCommandLine.
      line->directory = equals + 1;
    } else if (next) {
      line->directory = next;
      *used = 2;
    } else {
      line->error = "option '--directory' needs a directory";
    }
    return 1;
  }
  if (equals) {
    if (is("help") || is("version") || is("quiet")) {
      line->error = std::string("option '--") + std::string(name, length) + "' takes no value";
      return 1;
    }
    for (int i = 0; i < count; ++i) {
      if (!is(flags[i].longName)) continue;
      if (flags[i].valueName) {
        TakeValue(&flags[i], i, equals + 1, line);
      } else {
        line->error = std::string("option '--") + flags[i].longName + "' takes no value";
      }
      return 1;
    }
    // The caller turns 0 into the unknown option error; a known option with a wrong value returns
    // 1 and has set its own error.
    return 0;
  }
  // The assigned 1 is also the result that marks the option as known. The built-in names are
  // tested first, so a program flag of the same name is not reached.
  if (is("help")) return line->help = 1;
  if (is("quiet")) return line->quiet = 1;
  if (is("version")) return line->version = 1;
  for (int i = 0; i < count; ++i) {
    if (!is(flags[i].longName)) continue;
    if (!flags[i].valueName) return line->flags[static_cast<size_t>(i)] = 1;
    // The next argument is used up even when it starts with '-', as an option's value may be any
    // text.
    if (next) *used = 2;
    TakeValue(&flags[i], i, next, line, (std::string("--") + flags[i].longName).c_str());
    return 1;
  }
  return 0;
}

// The short options of one argument ("-n", "-hn", "-C dir", "-Cdir").
void TakeShort(const char* arg, const char* next, int* used, const ProgramFlag* flags, int count,
               CommandLine* line) {
  // Letters are handled one by one until one takes a value: "-hC/srv" sets help, then takes "/srv"
  // as the directory.
  for (const char* p = arg + 1; *p && line->error.empty(); ++p) {
    if (*p == 'h') {
      line->help = 1;
    } else if (*p == 'V') {
      line->version = 1;
    } else if (*p == 'q') {
      line->quiet = 1;
    } else if (*p == 'C') {
      if (p[1]) {
        line->directory = p + 1;
      } else if (next) {
        line->directory = next;
        *used = 2;
      } else {
        line->error = "option '-C' needs a directory";
      }
      return;
    } else {
      int known = -1;
      for (int i = 0; i < count && known < 0; ++i) {
        if (flags[i].shortName == *p) known = i;
      }
      if (known < 0) {
        line->error = std::string("unknown option '-") + *p + "'";
      } else if (!flags[known].valueName) {
        line->flags[static_cast<size_t>(known)] = 1;
      } else {
        // The rest of the argument comes before the next one as the value; used becomes 2 just
        // when the next one was taken.
        const char* value = p[1] ? p + 1 : next;
        if (!p[1] && next) *used = 2;
        TakeValue(&flags[known], known, value, line, (std::string("-") + *p).c_str());
        return;
      }
    }
  }
}

}  // namespace

// Reads options up to the first word and collects what follows as words, so an option after a word
// is a word too. The first error ends the reading and leaves the words empty.
CommandLine ReadCommandLine(int argc, const char* const* argv, const ProgramFlag* flags, int count) {
  CommandLine line;
  line.flags.assign(static_cast<size_t>(count), 0);
  line.values.assign(static_cast<size_t>(count), nullptr);
  int i = 1;
  while (i < argc && line.error.empty()) {
    const char* arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(arg, "--") == 0) {
      // The "--" itself is dropped, so "-- -x" gives the word "-x".
      ++i;
      break;
    }
    // A lone "-" is a word, not an option.
    if (arg[0] != '-' || arg[1] == '\0') break;  // the first word
    int used = 1;
    if (arg[1] == '-') {
      if (!TakeLong(arg, next, &used, flags, count, &line)) {
        line.error = std::string("unknown option '") + arg + "'";
      }
    } else {
      TakeShort(arg, next, &used, flags, count, &line);
    }
    i += used;
  }
  if (line.error.empty() && line.directory && !line.directory[0]) {
    line.error = "option '-C' needs a directory";
  }
  for (; i < argc && line.error.empty(); ++i) line.words.push_back(argv[i]);
  return line;
}

// Returns -1 when the program should go on, otherwise its exit status. An error comes before help
// and version, so "-h" with an unknown option still ends as a usage error.
int StartProgram(const CommandLine& line, const char* name, const char* usage) {
  if (!line.error.empty()) {
    // Output waiting in stdout is written first, so it does not appear after the message on
    // stderr.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n%s", name, line.error.c_str(), usage);
    return kExitUsage;
  }
  if (line.help) {
    std::fputs(usage, stdout);
    std::fflush(stdout);
    return kExitDone;
  }
  if (line.version) {
    std::printf("%s %s\n%s\n", name, kVersionText, kCopyrightNotice);
    std::fflush(stdout);
    return kExitDone;
  }
  if (line.quiet) ConsoleQuiet();
  // The change holds for the whole process, so relative paths opened afterwards, including those
  // among the words, start from this directory.
  if (line.directory && !SetCurrentDir(line.directory)) {
    char text[kPathMax + 128];
    std::snprintf(text, sizeof text, "ERROR entering directory '%s': %s", line.directory,
                  LastErrorText());
    ConsoleError(text);
    return kExitFailed;
  }
  return -1;
}
