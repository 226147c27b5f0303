// ZovekClean: deletes the files of the outbound directory that no TIC file
// there names any more. No arguments; zovek.cfg and zovek.log are in the
// current directory.
#include <cstdio>

#include "clean/clean.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"

namespace {

// Every line, date text included, also goes to standard output, whatever its level.
void EchoLine(const char* line, const char*) { std::printf("%s\n", line); }

}  // namespace

int main() {
  std::printf("ZovekClean - Outbound cleanup for the Zovek Wildcat! TIC processor %d.%02d (%s %s)\n",
              kVersionMajor, kVersionMinor, __DATE__, __TIME__);
  std::printf("%s\n\n", kCopyrightNotice);
  if (!LogOpen(kLogFileName)) {
    PrintLogOpenError();
    return 0;
  }
  LogSetLevel(2);
  LogSetEcho(EchoLine);
  WriteLog(1, "ZovekClean %d.%02d started", kVersionMajor, kVersionMinor);
  WriteLog(3, "Reading configuration");
  char outbound[kPathMax];
  if (ReadOutfilesSetting("zovek.cfg", outbound)) {
    // An empty path would be the current directory: clean nothing instead.
    if (outbound[0]) {
      CleanOutbound(outbound);
    } else {
      WriteLog(1, "No usable OUTFILES path in configuration, nothing cleaned");
    }
  }
  WriteLog(1, "ZovekClean %d.%02d stopped", kVersionMajor, kVersionMinor);
  LogBlankLine();
  std::fflush(stdout);
  return LogClose() ? 0 : 1;
}
