// WCFILE runs at the end of a TIC run. Each word of the command line is one
// argument of the child, so a path or name never passes through a shell.
#include "processor/wildcat.h"

#include <cstdio>
#include <cstring>

#include "model/config.h"
#include "platform/platform.h"
#include "processor/inbound.h"
#include "processor/placed.h"
#include "processor/run.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// WCFILE reads areas 0..2047 only, although marks exist for 4096 numbers.
constexpr int kWildcatAreas = 2048;

// One wcfile run for a BBS file area; 0 when it could not be started or did
// not end well (an ERROR line with the area and the status), 1 otherwise.
int RunWcfile(Log* log, int wc3, int number, const char* home, const char* listPath,
              const char* sysopWord) {
  char listArg[kPathMax + 8];
  char areaArg[16];
  char sysopArg[kSysopSize + 8];
  snprintf(listArg, sizeof listArg, "/d:%s", listPath);
  snprintf(areaArg, sizeof areaArg, wc3 ? "/a:%d" : "/f:%d", number);
  snprintf(sysopArg, sizeof sysopArg, wc3 ? "/u:%s" : "/n:%s", sysopWord);
  const char* wc3Form[] = {"wcfile", listArg, areaArg, "/t", sysopArg, "/p:1,12,14,93", nullptr};
  const char* oldForm[] = {"wcfile", listArg, areaArg, "/g", "/t", sysopArg, "/p:1,12,14,93", nullptr};
  // Whatever it gives, the next area follows.
  ProgramEnd end = RunProgramEnd(wc3 ? wc3Form : oldForm, home);
  if (!end.started) {
    WriteLog(log, 1, "ERROR: wcfile for area %d could not be started: %s", number, LastErrorText());
  } else if (end.signal) {
    WriteLog(log, 1, "ERROR: wcfile for area %d ended by signal %d", number, end.signal);
  } else if (end.status != 0) {
    WriteLog(log, 1, "ERROR: wcfile for area %d ended with status %d", number, end.status);
  } else {
    return 1;
  }
  return 0;
}

// The number of wcfile runs that failed.
int RescanMarkedAreas(const ConfigSettings* config, RunState* run, InboundPass* pass, const char* home,
                      const char* listPath) {
  // The sysop name as one word; config->sysop itself keeps its blanks (and any
  // underscore it was written with).
  char sysopWord[kSysopSize];
  CopyBounded(sysopWord, config->sysop, sizeof sysopWord);
  ReplaceChar(sysopWord, ' ', '_');
  int failed = 0;
  for (int number = 0; number < kWildcatAreas; ++number) {
    if (!pass->filesBbs.rescanMarks[number]) continue;
    WriteLog(run->log, 2, "Rescanning area %d", number);
    if (!RunWcfile(run->log, config->wc3, number, home, listPath, sysopWord)) failed++;
    // Marked before anything else is written: listed once, not again by the next run.
    MarkOwedDone(run, pass, DUTY_LIST, number);
  }
  return failed;
}

}  // namespace

int UpdateWildcat(const ConfigSettings* config, RunState* run, InboundPass* pass) {
  char home[kPathMax];
  CopyBounded(home, config->wildcat, sizeof home);
  size_t length = strlen(home);
  if (length > 1 && (home[length - 1] == '\\' || home[length - 1] == '/')) home[length - 1] = '\0';

  char here[kPathMax];
  if (!GetCurrentDir(here, sizeof here)) {
    WriteLog(run->log, 1, "ERROR: Failed to get current directory information: %s", LastErrorText());
    return 1;
  }
  // WCFILE runs in the home directory, so a Linux path relative to ours would
  // name another file there; a DOS path is left for WCFILE to take as it stands.
  char listPath[kPathMax];
  bool relative = pass->filesBbs.path[0] != '/' && !strchr(pass->filesBbs.path, '\\');
  if (!relative) CopyBounded(listPath, pass->filesBbs.path, sizeof listPath);
  if (relative && !JoinPathInto(listPath, sizeof listPath, here, pass->filesBbs.path)) {
    WriteLog(run->log, 1, "ERROR: Path too long for WCFILE '%s'", pass->filesBbs.path);
    return 1;
  }
  // Only WCFILE works in the home directory, so a home that is not there
  // would fail every start: that is told once.
  if (DirStamp(home) == 0) {
    WriteLog(run->log, 1, "ERROR: Failed to cd to %s: %s", home, LastErrorText());
    return 1;
  }
  return RescanMarkedAreas(config, run, pass, home, listPath);
}
