// The processor's driver: the start of a run, the choice of mode, the TIC
// loop and the end of the run, in the order a sysop's scripts rely on.
#include "processor/driver.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/report.h"
#include "display/status.h"
#include "model/config.h"
#include "model/config_read.h"
#include "model/config_write.h"
#include "netmail/sendfile.h"
#include "platform/platform.h"
#include "platform/console.h"
#include "processor/announce.h"
#include "processor/areamgr.h"
#include "processor/check.h"
#include "processor/inbound.h"
#include "processor/run.h"
#include "processor/selfcheck.h"
#include "processor/wildcat.h"
#include "toolbox/busy.h"
#include "toolbox/date.h"
#include "toolbox/exitstatus.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

constexpr const char* kConfigFile = "zovek.cfg";

enum RunMode { kModeTic, kModeAreaManager, kModeCheck, kModeNone };

RunMode ChooseMode(int argc, const char* const* argv) {
  if (argc < 2) return kModeTic;
  if (CompareNoCase(argv[1], "check") == 0) return kModeCheck;
  return CompareNoCase(argv[1], "amgr") == 0 ? kModeAreaManager : kModeNone;
}

// zovek check: every problem of zovek.cfg with its line, on standard output
// (and standard error when that is no terminal); touches nothing.
int RunCheck() {
  std::vector<ConfigProblem> problems = FindConfigProblems(kConfigFile);
  for (const ConfigProblem& problem : problems) {
    char text[1024];
    if (problem.line > 0) {
      std::snprintf(text, sizeof text, "%s:%ld: %s", kConfigFile, problem.line, problem.text.c_str());
    } else {
      std::snprintf(text, sizeof text, "%s: %s", kConfigFile, problem.text.c_str());
    }
    ConsoleLine(text);
    ConsoleErrorLine(text);
  }
  if (problems.empty()) {
    std::printf("%s: no problems found\n", kConfigFile);
  } else {
    std::printf("%s: %zu problem%s found\n", kConfigFile, problems.size(),
                problems.size() == 1 ? "" : "s");
  }
  std::fflush(stdout);
  return problems.empty() ? kExitDone : kExitFailed;
}

void EchoToScreen(const char*, const char* message) { ShowStatus(STATUS_ACTION, message); }

void PrintConsole(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// dir joined with "*.TIC" into pattern (kPathMax bytes); 0 when it does not fit.
int TicPattern(const char* dir, char* pattern) {
  return JoinPathInto(pattern, kPathMax, dir, "*.TIC");
}

// The names of the *.TIC files, gathered before the first is handled: the
// handling renames and deletes files of the same directory.
std::vector<std::string> FindTicFiles(const char* pattern) {
  std::vector<std::string> names;
  if (DirScan* scan = DirOpen(pattern)) {
    FoundFile found;
    while (DirNext(scan, &found)) names.emplace_back(found.name);
    DirClose(scan);
  }
  return names;
}

void ProcessInbound(ConfigSettings* config, RunState* run) {
  run->ticCount = CountTicFiles(config->infiles);
  ShowStatus(STATUS_FILES_IN, static_cast<long>(run->ticCount));
  int joined = JoinPathInto(run->filesBbs, sizeof run->filesBbs, config->wildcat, "files.bbs");
  ParseAddress(config->mainAddressText, &config->mainAddress);
  run->filesBbsFile = joined ? TextOpen(run->filesBbs, "w") : nullptr;
  if (!run->filesBbsFile) {
    WriteLog(1, "ERROR opening [w] '%s': %s", run->filesBbs, LastErrorText());
    return;
  }
  if (config->dupeDays > 0) OpenDupeBase(&run->dupes, config->dupeDays);
  char pattern[kPathMax];
  if (TicPattern(config->infiles, pattern)) {
    WriteLog(3, "Looking for .TIC files: %s", pattern);
    for (const std::string& name : FindTicFiles(pattern)) ProcessTic(config, run, name.c_str());
  }
  CloseDupeBase(&run->dupes);
  if (!TextClose(run->filesBbsFile)) {
    WriteLog(1, "ERROR writing '%s': %s", run->filesBbs, LastErrorText());
  }
  run->filesBbsFile = nullptr;
}

// Reads zovek.cfg and shows what it holds. 1 when the run may work on it.
int LoadConfig(ConfigSettings* config) {
  ConfigRead read;
  int ok = ReadConfig(kConfigFile, config, &read);
  if (!read.opened) {
    WriteLog(1, "ERROR opening [r] '%s': %s", kConfigFile, LastErrorText());
    WriteLog(1, "Internal ERROR #5");
  }
  ShowStatus(STATUS_WILDCAT, config->wildcat);
  ShowStatus(STATUS_INBOUND, config->infiles);
  ShowStatus(STATUS_OUTBOUND, config->outfiles);
  ShowStatus(STATUS_NETMAIL, config->mail);
  ShowCount(STATUS_AREAS, read.areas);
  ShowCount(STATUS_LINKS, read.nodes);
  return ok;
}

void LogStartLines() {
  char os[32];
  char compiler[80];
  WriteLog(1, ">>> Zovek %s started", kVersionText);
  WriteLog(1, "Target OS: %s", GetOsName(os));
  WriteLog(1, "Compiler : %s", GetCompilerName(compiler));
}

// The end of the run: from here on it goes to its end whatever the signals say.
void EndRun(RunMode mode, ConfigSettings* config, RunState* run) {
  IgnoreTerminateSignals();
  WriteReports(config, &run->report, kVersionText);
  IgnoreInterruptSignals();
  FreeConfigLists(config);
  ScreenClose();
  if (mode == kModeTic) {
    if (run->ticCount == 0) {
      PrintConsole("Nothing to do!\n\n");
    } else {
      std::printf("TIC files processed: %ld\n\n", static_cast<long>(run->ticCount));
      std::fflush(stdout);
      UpdateWildcat(config, run);
    }
  }
  WriteLog(1, "<<< Zovek %s stopped", kVersionText);
  LogBlankLine();
  LogClose();
  ReleaseBusySemaphore(kBusyName);
}

}  // namespace

int32_t CountTicFiles(const char* dir) {
  char pattern[kPathMax];
  return TicPattern(dir, pattern) ? static_cast<int32_t>(FindTicFiles(pattern).size()) : 0;
}

int RunZovek(int argc, const char* const* argv) {
  IgnoreFileSizeSignal();
  RandomSeed(static_cast<int32_t>(NowSeconds()));
  LogSetLevel(2);
  LogSetEcho(EchoToScreen);
  RunMode mode = ChooseMode(argc, argv);

  if (!CheckSelfIntegrity()) {
    std::fputs("ERROR - the program file of Zovek is damaged (integrity check failed)\n",
               stderr);
    return 1;
  }
  if (mode == kModeCheck) return RunCheck();
  ScreenOpen(kVersionText);

  BusyTakeover takeover;
  switch (TakeBusySemaphore(kBusyName, &takeover)) {
    case kBusyTaken:
      break;
    case kBusyOther:
      ScreenClose();
      PrintConsole("ERROR - Zovek in use by another task\n");
      return 0;
    case kBusyFailed:
      ScreenClose();
      PrintConsole("ERROR creating semaphore!\n");
      return 0;
  }
  if (!LogOpen(kLogFileName)) {
    ScreenClose();
    PrintLogOpenError();
    ReleaseBusySemaphore(kBusyName);
    return 0;
  }
  LogStartLines();
  if (takeover.tookOver) {
    char recovery[80];
    BusyTakeoverText(&takeover, recovery, sizeof recovery);
    WriteLog(1, "%s", recovery);
  }

  // The model and the run's state live here and are handed down.
  auto config = std::make_unique<ConfigSettings>();
  auto run = std::make_unique<RunState>();
  if (!LoadConfig(config.get())) {
    WriteLog(1, "ERROR reading configuration");
  } else {
    run->route = RouteOf(config.get());
    if (mode == kModeAreaManager) RunAreaManager(config.get(), run.get());
    if (mode == kModeTic) {
      ProcessInbound(config.get(), run.get());
      PostAnnouncements(config.get(), run.get());
    }
    int configStored = run->configChanged ? WriteConfig(config.get()) : 1;
    if (mode == kModeAreaManager) DeleteAnsweredRequests(run.get(), configStored);
  }
  EndRun(mode, config.get(), run.get());
  return 0;
}
