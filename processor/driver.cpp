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
#include "model/journal.h"
#include "netmail/bso.h"
#include "netmail/msg_store.h"
#include "netmail/sendfile.h"
#include "platform/platform.h"
#include "platform/console.h"
#include "processor/accept.h"
#include "processor/announce.h"
#include "processor/areamgr.h"
#include "processor/areamgr_notify.h"
#include "processor/aside.h"
#include "processor/check.h"
#include "processor/inbound.h"
#include "processor/placed.h"
#include "processor/replay.h"
#include "processor/run.h"
#include "processor/runparts.h"
#include "processor/selfcheck.h"
#include "processor/why.h"
#include "processor/wildcat.h"
#include "toolbox/address.h"
#include "toolbox/busy.h"
#include "toolbox/cmdline.h"
#include "toolbox/date.h"
#include "toolbox/exitstatus.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

constexpr const char* kConfigFile = "zovek.cfg";

constexpr const char* kUsage =
    "Usage: zovek [-q] [-C DIR] [amgr | notify [NODE] | check | retoss | why FILE [NODE]]\n"
    "  (no mode)          process the TIC files of the inbound directory\n"
    "  amgr               answer the area manager requests of the netmail directory\n"
    "  notify [NODE]      send each link (or the LINK NODE) the list of its areas\n"
    "  check              report every mistake of zovek.cfg and exit\n"
    "  retoss             rename the .BIC files of the inbound back to .TIC\n"
    "  why FILE [NODE]    tell from the log and the forward journal where FILE went\n"
    "                     (only to NODE); exit status 1 when they hold nothing of it\n"
    "  -C, --directory DIR  run in DIR, the directory that holds zovek.cfg\n"
    "  -q, --quiet        only error lines, on standard error (for cron)\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "Exit status: 0 done (also nothing to do, or another task at work), 1 program\n"
    "file damaged, 2 wrong command line, 3 could not work, 4 part of the work failed.\n";

enum RunMode { kModeTic, kModeAreaManager, kModeNotify, kModeCheck, kModeRetoss, kModeWhy };

// "why FILE [NODE]": 1 with the node read into *node (when given), 0 with
// the error of the command line.
int ReadWhyWords(CommandLine* line, FidoAddress* node) {
  if (line->words.size() < 2 || line->words.size() > 3) {
    line->error = "why takes a file name and at most one node";
    return 0;
  }
  if (line->words.size() == 3) {
    if (!IsAddressText(line->words[2])) {
      line->error = std::string("'") + line->words[2] + "' is no node address";
      return 0;
    }
    ParseAddress(line->words[2], node);
  }
  return 1;
}

// The mode of the words after the options (any letter case), with the node
// that why or notify names read into *node; a wrong word is an error of the
// command line.
RunMode ChooseMode(CommandLine* line, FidoAddress* node) {
  if (line->words.empty()) return kModeTic;
  const char* word = line->words[0];
  if (CompareNoCase(word, "why") == 0) return ReadWhyWords(line, node) ? kModeWhy : kModeTic;
  if (CompareNoCase(word, "notify") == 0 && line->words.size() == 2) {
    if (IsAddressText(line->words[1])) {
      ParseAddress(line->words[1], node);
      return kModeNotify;
    }
    line->error = std::string("'") + line->words[1] + "' is no node address";
  } else if (line->words.size() > 1) {
    line->error = std::string("unexpected argument '") + line->words[1] + "'";
  } else if (CompareNoCase(word, "check") == 0) {
    return kModeCheck;
  } else if (CompareNoCase(word, "amgr") == 0) {
    return kModeAreaManager;
  } else if (CompareNoCase(word, "notify") == 0) {
    return kModeNotify;
  } else if (CompareNoCase(word, "retoss") == 0) {
    return kModeRetoss;
  } else {
    line->error = std::string("unknown mode '") + word + "'";
  }
  return kModeTic;
}


// zovek check: every problem of zovek.cfg with its line, on standard output
// (and standard error when that is no terminal); touches nothing.
int RunCheck() {
  std::vector<std::string> notes;
  Log unopened;  // no file, no echo: the problems are printed below
  std::vector<ConfigProblem> problems = FindConfigProblems(&unopened, kConfigFile, &notes);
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
  // Notes are no mistakes: standard output only, cron mails nothing for them.
  for (const std::string& note : notes) std::printf("%s: %s\n", kConfigFile, note.c_str());
  if (problems.empty()) {
    std::printf("%s: no problems found\n", kConfigFile);
  } else {
    std::printf("%s: %zu problem%s found\n", kConfigFile, problems.size(),
                problems.size() == 1 ? "" : "s");
  }
  std::fflush(stdout);
  return problems.empty() ? kExitDone : kExitFailed;
}

int EchoToScreen(const char*, const char* message) {
  ShowStatus(STATUS_ACTION, message);
  return ScreenPrintsActionLines();
}

void PrintConsole(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// The exit status of a run that went to its end.
int RunStatus(int worked, const RunState* run) {
  if (!worked) return kExitFailed;
  if (run->forwardsFailed > 0 || run->wcfileFailed > 0 || run->announcesFailed > 0 ||
      run->execFailed > 0 || run->localFailed > 0) {
    return kExitPartly;
  }
  return kExitDone;
}

// 0 when the run could not work: the area file list cannot be written.
int ProcessInbound(ConfigSettings* config, RunState* run, InboundPass* pass) {
  ParseAddress(config->mainAddressText, &config->mainAddress);
  // Open for the replay too: a file an interrupted run placed may still
  // owe its Replaces.
  if (HasReplaceArea(config) || PathFileSize(kReplacesRecordName) >= 0) OpenReplacesRecord(&pass->replaces, run->log);
  if (!OpenFilesBbs(run->log, config, &pass->filesBbs)) {
    CloseReplacesRecord(&pass->replaces);
    return 0;
  }
  if (config->dupeDays > 0) OpenDupeBase(&pass->dupes, config->dupeDays, run->log);
  // What earlier runs left in the journal is done before new files come:
  // the files they placed are listed and reported by this run.
  ReplayJournal(config, run, pass);
  // The TIC files are gathered before the first is handled: handling
  // renames and deletes files of the same directory.
  std::vector<std::string> ticNames = LookAtInbound(run->log, config, pass);
  run->ticCount = static_cast<int32_t>(ticNames.size());
  ShowStatus(STATUS_FILES_IN, static_cast<long>(run->ticCount));
  char pattern[kPathMax];
  if (JoinPathInto(pattern, sizeof pattern, config->infiles, "*.TIC")) {
    WriteLog(run->log, 3, "Looking for .TIC files: %s", pattern);
  }
  ProcessTicFiles(config, run, pass, ticNames);
  CloseDupeBase(&pass->dupes);
  // After every forward of the run, so that what they attached is known.
  DeleteReplacedFiles(config, run->route, &run->journal, &pass->replaces);
  CloseReplacesRecord(&pass->replaces);
  if (!CloseFilesBbs(run->log, &pass->filesBbs)) run->localFailed++;
  return 1;
}

// Reads zovek.cfg and shows what it holds. 1 when the run may work on it.
int LoadConfig(Log* log, ConfigSettings* config, ConfigCheck* check) {
  ConfigRead read;
  int ok = ReadConfig(log, kConfigFile, config, &read, check);
  if (!read.opened) {
    WriteLog(log, 1, "ERROR opening [r] '%s': %s", kConfigFile, LastErrorText());
    WriteLog(log, 1, "Internal ERROR #5");
  }
  ShowStatus(STATUS_WILDCAT, config->wildcat);
  ShowStatus(STATUS_INBOUND, config->infiles);
  ShowStatus(STATUS_OUTBOUND, config->outfiles);
  ShowStatus(STATUS_NETMAIL, config->mail);
  ShowCount(STATUS_AREAS, read.areas);
  ShowCount(STATUS_LINKS, read.nodes);
  return ok;
}

void LogStartLines(Log* log) {
  char os[32];
  char compiler[80];
  WriteLog(log, 1, ">>> Zovek %s started", kVersionText);
  WriteLog(log, 1, "Target OS: %s", GetOsName(os));
  WriteLog(log, 1, "Compiler : %s", GetCompilerName(compiler));
}

// A stop asked for by a signal, told once with what waits for the next run;
// the summary then counts the TIC files handled.
void LogStop(RunMode mode, RunState* run) {
  int sig = StopRequested();
  if (sig == 0) return;
  if (mode == kModeTic && run->ticDone < run->ticCount) {
    WriteLog(run->log, 1, "Stopped by %s: %ld of %ld TIC files left for the next run", StopSignalName(sig),
             static_cast<long>(run->ticCount - run->ticDone), static_cast<long>(run->ticCount));
    run->ticCount = run->ticDone;
  } else {
    WriteLog(run->log, 1, "Stopped by %s", StopSignalName(sig));
  }
}

// 1 when what was written into dirs is on disk (one sync of each file
// system they are on); 0 with an ERROR line.
int SyncWritten(Log* log, const std::vector<std::string>& dirs) {
  if (SyncFileSystems(dirs)) return 1;
  WriteLog(log, 1, "ERROR syncing '%s': %s", dirs.empty() ? "" : dirs[0].c_str(), LastErrorText());
  return 0;
}

// The directories of the ANNOUNCE targets.
std::vector<std::string> AnnounceDirs(const ConfigSettings* config) {
  std::vector<std::string> dirs;
  for (const AnnounceTarget& target : config->announces) dirs.emplace_back(target.directory);
  return dirs;
}

// The end of the run: from here on it goes to its end whatever the signals say.
// Its console summary only after work: a run stopped by an error has none.
void EndRun(RunMode mode, int worked, ConfigSettings* config, RunState* run, InboundPass* pass) {
  LogStop(mode, run);
  ReleaseBusyFlags(run->log, run->route->held);
  IgnoreTerminateSignals();
  NoteReportSizes(config, run, pass);
  WriteReports(run->log, config, run->report, kVersionText);
  MarkOwedDone(run, pass, DUTY_REPORT);
  IgnoreInterruptSignals();
  FreeConfigLists(config);
  ScreenClose();
  if (mode == kModeTic && worked) {
    if (run->forwardsWaiting > 0) {
      WriteLog(run->log, 1, "Forwards waiting in the journal: %ld", static_cast<long>(run->forwardsWaiting));
      std::printf("Forwards waiting: %ld\n", static_cast<long>(run->forwardsWaiting));
    }
    if (run->ticCount == 0 && !StopRequested()) {
      PrintConsole("Nothing to do!\n\n");
    } else {
      std::printf("TIC files processed: %ld\nTIC files failed: %ld\nForwards failed: %ld\n\n",
                  static_cast<long>(run->ticCount), static_cast<long>(run->ticFailed),
                  static_cast<long>(run->forwardsFailed));
      std::fflush(stdout);
    }
    // A hub without a BBS has no database to update: files.bbs, the
    // new-files list and the reports are all it gets. The files an earlier
    // run placed and did not list are listed too.
    if (config->wildcat[0] && (run->ticCount > 0 || OwesDuty(pass, DUTY_LIST))) {
      run->wcfileFailed += UpdateWildcat(config, run, pass);
    }
    MarkOwedDone(run, pass, DUTY_LIST);
  }
  EndOwing(run, pass);
  WriteLog(run->log, 1, "<<< Zovek %s stopped", kVersionText);
  LogBlankLine(run->log);
  JournalClose(&run->journal);
  LogClose(run->log);
  ReleaseBusySemaphore(kBusyName);
}

}  // namespace

int RunZovek(int argc, const char* const* argv) {
  IgnoreFileSizeSignal();
  if (!CheckSelfIntegrity()) {
    std::fputs("ERROR - the program file of Zovek is damaged (integrity check failed)\n",
               stderr);
    return kExitDamaged;
  }
  CommandLine line = ReadCommandLine(argc, argv, nullptr, 0);
  FidoAddress modeNode{};
  RunMode mode = ChooseMode(&line, &modeNode);
  if (int status = StartProgram(line, "zovek", kUsage); status >= 0) return status;
  if (mode == kModeCheck) return RunCheck();
  if (mode == kModeWhy) return RunWhy(line.words[1], line.words.size() == 3 ? &modeNode : nullptr);
  if (!ConfigFileOpens(kConfigFile)) return kExitFailed;

  // From here on a signal stops the run at its next safe point (between two
  // TIC files, journal entries or requests), which then ends as usual:
  // semaphore and busy flags removed, the terminal given back.
  CatchStopSignals();
  Log log;
  log.level = 2;
  log.echo = EchoToScreen;
  ScreenOpen(kVersionText);

  BusyTakeover takeover;
  switch (TakeBusySemaphore(kBusyName, &takeover)) {
    case kBusyTaken:
      break;
    case kBusyOther:
      // An overlapping run from cron is normal: not a failure.
      ScreenClose();
      PrintConsole("ERROR - Zovek in use by another task\n");
      return kExitDone;
    case kBusyFailed: {
      ScreenClose();
      char text[256];
      std::snprintf(text, sizeof text, "ERROR creating semaphore '%s': %s", kBusyName,
                    LastErrorText());
      ConsoleError(text);
      return kExitFailed;
    }
  }
  if (!LogOpen(&log, kLogFileName)) {
    ScreenClose();
    PrintLogOpenError();
    ReleaseBusySemaphore(kBusyName);
    return kExitFailed;
  }
  LogStartLines(&log);
  if (takeover.tookOver) {
    char recovery[80];
    BusyTakeoverText(&takeover, recovery, sizeof recovery);
    WriteLog(&log, 1, "%s", recovery);
  }

  // The model, the run's state and the state of its steps live here and
  // are handed down.
  auto config = std::make_unique<ConfigSettings>();
  auto run = std::make_unique<RunState>();
  auto parts = std::make_unique<RunParts>();
  PointRunAt(parts.get(), run.get());
  run->log = &log;
  run->journal.log = &log;
  auto pass = std::make_unique<InboundPass>();
  AreaManagerRun amgr;
  int worked = 0;
  ConfigCheck check;
  check.notesLines = false;  // only problems are told
  if (!LoadConfig(&log, config.get(), &check)) {
    WriteLog(&log, 1, "ERROR reading configuration");
  } else if (!MainAddressUsable(&log, config.get())) {
    LogConfigProblems(&log, kConfigFile, &check);
  } else if (!RunDirectoriesUsable(&log, config.get(), mode == kModeTic
                                                     ? NEED_INFILES | NEED_OUTFILES | NEED_MAIL_UNLESS_BSO | NEED_BSO
                                                     : mode == kModeRetoss ? NEED_INFILES : NEED_MAIL | NEED_BSO)) {
    LogConfigProblems(&log, kConfigFile, &check);
  } else {
    worked = 1;
    parts->route = RouteOf(&log, config.get(), &parts->msgIds, &parts->messages);
    parts->route.held = &parts->busyFlags;
    JournalForwardDirs(&run->journal, ForwardDirs(config.get()));
    // What a power loss left in the netmail directory and the outbound.
    if (mode == kModeTic || mode == kModeAreaManager) {
      RemoveEmptyMessages(&log, run->route->messages, config->mail);
      RemoveStaleBusyFlags(&log, run->route->bso);
    }
    if (mode == kModeNotify) {
      worked = NotifyLinks(config.get(), run.get(), line.words.size() == 2 ? &modeNode : nullptr);
    }
    if (mode == kModeAreaManager) RunAreaManager(config.get(), run.get(), &amgr);
    if (mode == kModeTic) {
      worked = ProcessInbound(config.get(), run.get(), pass.get());
      ReleaseBusyFlags(&log, run->route->held);
      PostAnnouncements(config.get(), run.get(), &pass->announced);
      // Marked done only once a power loss can no longer take them.
      if (SyncWritten(&log, AnnounceDirs(config.get()))) MarkOwedDone(run.get(), pass.get(), DUTY_ANNOUNCE);
    }
    if (mode == kModeRetoss) RetossInbound(&log, config.get());
    int configStored =
        ConfigEdited(&run->configEdits) ? RewriteConfig(&log, config.get(), &run->configEdits) : 1;
    // A request goes only once its reply is on disk.
    if (mode == kModeAreaManager && !amgr.answeredRequests.empty() && !SyncWritten(&log, {config->mail})) {
      WriteLog(&log, 1, "AMGR: Replies not on disk, requests kept for the next run");
      amgr.answeredRequests.clear();
    }
    if (mode == kModeAreaManager) DeleteAnsweredRequests(&log, &amgr, configStored);
  }
  EndRun(mode, worked, config.get(), run.get(), pass.get());
  if (int sig = StopRequested()) EndBySignal(sig);
  return RunStatus(worked, run.get());
}
