// ZovekClean: deletes the files of the outbound directory that no TIC file
// there names any more. Options only (-n, -C DIR); zovek.cfg and zovek.log
// are in the current directory.
#include <cstdio>
#include <memory>
#include <string>

#include "clean/clean.h"
#include "model/config_read.h"
#include "platform/platform.h"
#include "toolbox/busy.h"
#include "toolbox/cmdline.h"
#include "toolbox/exitstatus.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

// Every line, date text included, also goes to standard output, whatever its level.
int EchoLine(const char* line, const char*) {
  std::printf("%s\n", line);
  return 1;
}

constexpr const char* kConfigFile = "zovek.cfg";

constexpr const char* kUsage =
    "Usage: zovekclean [-n] [-q] [-C DIR]\n"
    "Deletes the files of the OUTFILES directory that no TIC file there names.\n"
    "  -n, --dry-run        list what would be deleted, delete nothing\n"
    "  -C, --directory DIR  run in DIR, the directory that holds zovek.cfg\n"
    "  -q, --quiet          only error lines, on standard error (for cron)\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "Exit status: 0 done, 2 wrong command line, 3 could not work (nothing deleted).\n";

constexpr ProgramFlag kFlags[] = {{'n', "dry-run"}};

// ZOVEKCLEAN_WAIT seconds, else kCleanWaitSeconds.
int WaitSeconds() {
  const char* text = GetEnv("ZOVEKCLEAN_WAIT");
  return text && text[0] ? static_cast<int>(DecimalLong(text)) : kCleanWaitSeconds;
}

}  // namespace

int main(int argc, char** argv) {
  IgnoreFileSizeSignal();
  // A wrong command line deletes nothing: it is refused before anything else.
  CommandLine line = ReadCommandLine(argc, argv, kFlags, 1);
  if (line.error.empty() && !line.words.empty()) {
    line.error = std::string("unexpected argument '") + line.words[0] + "'";
  }
  if (int status = StartProgram(line, "zovekclean", kUsage); status >= 0) return status;
  int dryRun = line.flags[0];
  std::printf("ZovekClean - Outbound cleanup for the Zovek Wildcat! TIC processor %d.%02d (%s %s)\n",
              kVersionMajor, kVersionMinor, __DATE__, __TIME__);
  std::printf("%s\n\n", kCopyrightNotice);
  if (!ConfigFileOpens(kConfigFile)) return kExitFailed;
  Log log;
  if (!LogOpen(&log, kLogFileName)) {
    PrintLogOpenError();
    return kExitFailed;
  }
  log.level = 2;
  log.echo = EchoLine;
  // SIGINT, SIGTERM and SIGHUP stop the cleanup between two files; it then
  // ends as usual, zovek.bsy released, and by the same signal.
  CatchStopSignals();
  WriteLog(&log, 1, "ZovekClean %d.%02d started", kVersionMajor, kVersionMinor);
  WriteLog(&log, 3, "Reading configuration");
  // The configuration as every program reads it, so that the directory
  // cleaned is the one the processor writes into.
  auto config = std::make_unique<ConfigSettings>();
  ConfigRead read;
  ConfigCheck check;
  check.notesLines = false;  // only problems are told
  int worked = 0;
  if (!ReadConfig(&log, kConfigFile, config.get(), &read, &check)) {
    if (!read.opened) {
      WriteLog(&log, 1, "[GETCONFIG] ERROR opening [r] '%s': %s", kConfigFile, LastErrorText());
    }
  } else if (!MainAddressUsable(&log, config.get()) || !OutboundMayBeCleaned(&log, config.get())) {
    LogConfigProblems(&log, kConfigFile, &check);
  } else {
    // A zovek run may be placing a file whose TIC file it has not written
    // yet: the outbound is cleaned only while no run works. A dry run
    // deletes nothing and keeps no run waiting.
    if (dryRun || TakeBusyForCleanup(&log, WaitSeconds())) {
      CleanOutbound(&log, config->outfiles, dryRun);
      worked = 1;
      if (!dryRun) ReleaseBusySemaphore(kBusyName);
    }
  }
  FreeConfigLists(config.get());
  int sig = StopRequested();
  if (sig != 0) WriteLog(&log, 1, "Stopped by %s", StopSignalName(sig));
  WriteLog(&log, 1, "ZovekClean %d.%02d stopped", kVersionMajor, kVersionMinor);
  LogBlankLine(&log);
  std::fflush(stdout);
  int closed = LogClose(&log);
  if (sig != 0) EndBySignal(sig);
  return closed && worked ? kExitDone : kExitFailed;
}
