// ZovekClean: deletes the files of the outbound directory that no TIC file
// there names any more. No arguments; zovek.cfg and zovek.log are in the
// current directory.
#include <cstdio>

#include <memory>

#include "clean/clean.h"
#include "platform/platform.h"
#include "model/config_read.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"

namespace {

// Every line, date text included, also goes to standard output, whatever its level.
void EchoLine(const char* line, const char*) { std::printf("%s\n", line); }

}  // namespace

int main() {
  IgnoreFileSizeSignal();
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
  // The configuration as every program reads it, so that the directory
  // cleaned is the one the processor writes into.
  auto config = std::make_unique<ConfigSettings>();
  ConfigRead read;
  if (!ReadConfig("zovek.cfg", config.get(), &read)) {
    if (!read.opened) {
      WriteLog(1, "[GETCONFIG] ERROR opening [r] '%s': %s", "zovek.cfg", LastErrorText());
    }
  } else if (!config->outfiles[0]) {
    // An empty path would be the current directory: clean nothing instead.
    WriteLog(1, "No usable OUTFILES path in configuration, nothing cleaned");
  } else {
    CleanOutbound(config->outfiles);
  }
  FreeConfigLists(config.get());
  WriteLog(1, "ZovekClean %d.%02d stopped", kVersionMajor, kVersionMinor);
  LogBlankLine();
  std::fflush(stdout);
  return LogClose() ? 0 : 1;
}
