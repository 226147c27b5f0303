// ZovekHatch: puts a file that lies in a file area's directory into
// distribution. The area, the file and the description come from the command
// line (AUTOHATCH) or from a dialogue on the console; HatchFile sends the file.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hatch/hatch.h"
#include "model/config.h"
#include "model/config_read.h"
#include "model/journal.h"
#include "model/tic.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "toolbox/address.h"
#include "toolbox/cmdline.h"
#include "toolbox/editline.h"
#include "toolbox/exitstatus.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

constexpr size_t kTypedWordMax = 32;
constexpr int kDescMax = 77;

constexpr const char* kConfigFile = "zovek.cfg";

constexpr const char* kUsage =
    "Usage: zovekhatch [-q] [-C DIR] [-t ADDRESS] [FILE AREA [DESCRIPTION...]]\n"
    "Sends FILE, which lies in the directory of file area AREA, to the nodes of\n"
    "the area; without FILE and AREA it asks for file, area and description.\n"
    "  -C, --directory DIR  run in DIR, the directory that holds zovek.cfg\n"
    "  -q, --quiet          only error lines, on standard error (with FILE and AREA)\n"
    "  -t, --to ADDRESS     send it to that one node of the area, its TIC file\n"
    "                       naming it in the To line\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "Exit status: 0 done, 2 wrong command line, 3 could not work (nothing or not\n"
    "every node hatched).\n";

// How the collection of the three inputs ended.
enum Collected {
  COLLECTED,     // tic is ready for HatchFile
  NOTHING,       // nothing to hatch; the run ends with its "stopped" line
  ENDED_AT_ONCE  // an AUTOHATCH error: the run ends without the "stopped" line
};

// Every message of the program is shown on the console as well.
int EchoToConsole(const char*, const char* message) {
  printf("%s\n", message);
  return 1;
}

// The collected values into tic, and the file's path into filePath (kPathMax bytes).
void FillTic(TicInfo* tic, char* filePath, const char* file, const char* tag, const char* path,
             const char* desc) {
  CopyBounded(tic->file, file, sizeof tic->file);
  CopyBounded(tic->area, tag, sizeof tic->area);
  CopyBounded(filePath, path, kPathMax);
  CopyBounded(tic->desc, desc, sizeof tic->desc);
}

// ---------------------------------------------------------------- AUTOHATCH

// A refused AUTOHATCH: logged and shown like every message, and on standard
// error too, since nothing is hatched.
void Refuse(Log* log, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Refuse(Log* log, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  if (vsnprintf(text, sizeof text, fmt, args) < 0) text[0] = '\0';
  va_end(args);
  WriteLog(log, 1, "%s", text);
  ConsoleErrorLine(text);
}

// Arguments: file name, area tag, description words. Over-long values are
// refused rather than cut, so that nothing is sent under a wrong name.
Collected CollectFromCommandLine(Log* log, const ConfigSettings* config, int argc,
                                 const char* const* argv, TicInfo* tic, char* filePath) {
  const char* file = argv[1];
  WriteLog(log, 1, "AUTOHATCH: hatching file %s in area %s", file, argv[2]);
  char tag[kTicAreaSize];
  CopyBounded(tag, argv[2], sizeof tag);
  AreaEntry* area = FindAreaByTag(config, tag);
  if (!area) {
    Refuse(log, "AUTOHATCH: file area %s does not exist", tag);
    return ENDED_AT_ONCE;
  }
  if (strlen(file) >= kNameMax) {
    Refuse(log, "AUTOHATCH: file name too long (at most %zu characters)", kNameMax - 1);
    return ENDED_AT_ONCE;
  }
  if (!IsPlainFileName(file)) {
    Refuse(log, "AUTOHATCH: file name %s must not hold a path", file);
    return ENDED_AT_ONCE;
  }
  // A line end would start a line of its own in every TIC file written.
  if (strpbrk(file, "\r\n")) {
    Refuse(log, "AUTOHATCH: file name must not hold a line end");
    return ENDED_AT_ONCE;
  }
  char path[kPathMax];
  if (!JoinPathInto(path, sizeof path, area->directory, file)) {
    Refuse(log, "AUTOHATCH: path of file %s too long (at most %zu characters)", file, kPathMax - 1);
    return ENDED_AT_ONCE;
  }
  if (FileSize(path) == -1) {
    Refuse(log, "AUTOHATCH: file %s does not exist", path);
    return ENDED_AT_ONCE;
  }
  char desc[kDescMax + 1] = "no description";
  if (argc > 3) {
    size_t length = 0;
    for (int i = 3; i < argc; i++) length += strlen(argv[i]) + 1;
    if (length > static_cast<size_t>(kDescMax)) {
      Refuse(log, "AUTOHATCH: description too long (at most %d characters)", kDescMax);
      return ENDED_AT_ONCE;
    }
    for (int i = 3; i < argc; i++) {
      if (strpbrk(argv[i], "\r\n")) {
        Refuse(log, "AUTOHATCH: description must not hold a line end");
        return ENDED_AT_ONCE;
      }
    }
    desc[0] = '\0';
    for (int i = 3; i < argc; i++) {
      strcat(desc, argv[i]);
      strcat(desc, " ");
    }
  }
  FillTic(tic, filePath, file, tag, path, desc);
  return COLLECTED;
}

// ---------------------------------------------------------------- dialogue

// Set when the description's key source reached the end of the input.
int inputEnded = 0;

int ReadKeyNotingEnd() {
  int key = ReadKey();
  if (key == KEY_END_OF_INPUT) inputEnded = 1;
  return key;
}

void Ask(const char* question) {
  fputs(question, stdout);
  DiscardPendingInput();
  ConsoleFlush();
}

// Asks until the answers name an existing area and file; NOTHING when the
// keyboard input ends first.
Collected CollectFromDialogue(const ConfigSettings* config, TicInfo* tic, char* filePath) {
  char word[kTypedWordMax + 1];
  char tag[kTicAreaSize];
  AreaEntry* area;
  for (;;) {
    Ask("Please enter area: ");
    if (!ReadWord(word, kTypedWordMax)) return NOTHING;
    CopyBounded(tag, word, sizeof tag);
    area = FindAreaByTag(config, tag);
    if (area) break;
    printf("File area does not exist!\n\n");
  }
  printf("Area: %s\nDesc: %s\n\n", area->tag, area->desc);

  char question[kPathMax + 40];
  snprintf(question, sizeof question, "Please enter filename in %s: ", area->directory);
  char path[kPathMax];
  for (;;) {
    Ask(question);
    if (!ReadWord(word, kTypedWordMax)) return NOTHING;
    if (!IsPlainFileName(word)) {
      printf("File name must not hold a path!\n\n");
      continue;
    }
    if (JoinPathInto(path, sizeof path, area->directory, word) && FileSize(path) != -1) break;
    printf("File does not exist!\n\n");
  }

  Ask("Please enter file description:\n");
  char desc[kDescMax + 1];
  inputEnded = 0;
  EditLineSetKeySource(ReadKeyNotingEnd);
  EditLine(desc, kDescMax, nullptr, 0);
  EditLineSetKeySource(nullptr);
  KeyboardRestore();
  // The editor ends at the end of the input as at Enter: a description that
  // was never confirmed (a closed pipe, a dropped session) hatches nothing.
  if (inputEnded) return NOTHING;
  FillTic(tic, filePath, word, tag, path, desc);
  return COLLECTED;
}

// The configuration, read whole by the reader every program uses; 1 when it
// could be read.
int LoadConfig(Log* log, ConfigSettings* config, ConfigCheck* check) {
  ConfigRead read;
  if (ReadConfig(log, kConfigFile, config, &read, check)) return 1;
  if (!read.opened) WriteLog(log, 1, "ERROR opening [r] '%s': %s", kConfigFile, LastErrorText());
  return 0;
}

const ProgramFlag kFlags[] = {{'t', "to", "an address (zone:net/node[.point])"}};

}  // namespace

int main(int argc, char** argv) {
  IgnoreFileSizeSignal();
  CommandLine line = ReadCommandLine(argc, argv, kFlags, 1);
  const char* toText = line.values[0];
  if (line.error.empty() && toText && !IsAddressText(toText)) {
    line.error = std::string("option '--to' needs an address (zone:net/node[.point]), not '") + toText + "'";
  }
  // The dialogue's questions are written to standard output: quiet, it would
  // wait for answers to questions no one sees.
  if (line.error.empty() && line.quiet && !line.help && !line.version && line.words.size() < 2) {
    line.error = "option '-q' needs FILE and AREA";
  }
  if (int status = StartProgram(line, "zovekhatch", kUsage); status >= 0) return status;
  // The words as an argument vector of their own: file, area, description.
  std::vector<const char*> words = {argv[0]};
  words.insert(words.end(), line.words.begin(), line.words.end());
  int count = static_cast<int>(words.size());

  if (!ConfigFileOpens(kConfigFile)) return kExitFailed;
  TicInfo tic{};
  char filePath[kPathMax] = "";  // the file of tic
  Log log;
  Journal journal;  // the forwards a hatch leaves to the next zovek run
  journal.log = &log;
  if (!LogOpen(&log, kLogFileName)) {
    PrintLogOpenError();
    return kExitFailed;
  }
  log.level = 3;
  log.echo = EchoToConsole;

  WriteLog(&log, 1, "ZovekHatch %d.%02d started", kVersionMajor, kVersionMinor);
  WriteLog(&log, 3, "Reading configuration");
  printf("ZovekHatch - WildCat! Hatch V%d.%02d (%s %s)\n", kVersionMajor, kVersionMinor,
         __DATE__, __TIME__);
  printf(" %s\n %s\n\n", kCopyrightNotice, kCreditsLine);

  auto config = std::make_unique<ConfigSettings>();
  int status = kExitFailed;
  ConfigCheck check;
  check.notesLines = false;  // only problems are told
  int usable = LoadConfig(&log, config.get(), &check);
  if (usable && (!MainAddressUsable(&log, config.get()) ||
                 !RunDirectoriesUsable(&log, config.get(), NEED_OUTFILES | NEED_MAIL_UNLESS_BSO | NEED_BSO))) {
    LogConfigProblems(&log, kConfigFile, &check);
    usable = 0;
  }
  if (usable) {
    // One argument alone is ignored: the dialogue asks for everything.
    Collected collected = count > 2
                              ? CollectFromCommandLine(&log, config.get(), count, words.data(), &tic, filePath)
                              : CollectFromDialogue(config.get(), &tic, filePath);
    if (collected == ENDED_AT_ONCE) {
      FreeConfigLists(config.get());
      LogClose(&log);
      return kExitFailed;
    }
    status = kExitDone;
    if (collected == COLLECTED) {
      printf("\nProcessing...\n\n");
      FidoAddress to{};
      if (toText) ParseAddress(toText, &to);
      if (HatchFile(&log, config.get(), &journal, &tic, filePath, toText ? &to : nullptr) > 0) status = kExitFailed;
    } else {
      printf("\n");
    }
  }
  JournalClose(&journal);
  WriteLog(&log, 1, "ZovekHatch %d.%02d stopped", kVersionMajor, kVersionMinor);
  FreeConfigLists(config.get());
  LogClose(&log);
  return status;
}
