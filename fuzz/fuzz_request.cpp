// The area manager over any bytes as a request in the netmail directory: the
// body parser on its own, then the whole handling of the message (header
// checks, reply, commands on the areas).
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "model/config.h"
#include "model/config_read.h"
#include "processor/areamgr.h"
#include "processor/areamgr_request.h"
#include "processor/run.h"
#include "processor/runparts.h"

namespace {

// Set once at start-up and read again for every input; the file lies above mail, so clearing that
// directory leaves it in place.
std::string configPath;

// The path must lie below FuzzDir(): that prefix and its slash are cut off here because FuzzFile
// puts them back.
void WriteText(const std::string& path, const std::string& text) {
  FuzzFile(path.substr(FuzzDir().size() + 1).c_str(), reinterpret_cast<const uint8_t*>(text.data()),
           text.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& dir = FuzzDir();
  // FuzzFile creates no directories, so mail must exist before the first input is written as
  // mail/2.msg.
  if (mkdir((dir + "/mail").c_str(), 0777) != 0) std::abort();
  configPath = dir + "/zovek.cfg";
  WriteText(configPath,
            "MAINADDRESS 2:240/1\r\nAKA 2:240/100\r\nINFILES " + dir + "/in\r\nOUTFILES " + dir +
                "/out\r\nMAIL " + dir + "/mail\r\nWILDCAT " + dir + "\r\nSYSOP John Doe\r\n"
                "LINK 2:240/5 LINKPW @AB\r\nLINK 2:240/6.1 SIXPW A\r\n"
                "AREA C:\\FILES\\ONE ONEAREA 3 A\r\nDESC The first area\r\n\t2:240/5 SECRET *\r\n"
                "AREA C:\\FILES\\TWO TWOAREA 4 B\r\n\t2:240/6.1 SIX H\r\n"
                "AREA C:\\NOT\\USED PASSAREA P C\r\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Reset and read afresh for each input, so area changes made in memory by one request don't
  // reach the next.
  static ConfigSettings config;
  config = ConfigSettings{};
  ConfigRead read;
  Log log;  // no file, no echo
  if (!ReadConfig(&log, configPath.c_str(), &config, &read)) std::abort();
  RunParts parts;
  RunState run;
  PointRunAt(&parts, &run);
  run.log = &log;
  parts.route.log = &log;
  AreaManagerRun amgr;
  std::string path = FuzzFile("mail/2.msg", data, size);

  // Matches the LINK 2:240/5 written at start-up. Passing it directly lets the parser see the body
  // whatever sender the input's header names.
  FidoAddress sender = {2, 240, 5, 0};
  AmgrReply reply;
  ParseRequestBody(&config, &run, &amgr.uplinks, path.c_str(), &reply, &sender);

  ProcessAreaRequest(&config, &run, &amgr, "2.msg");
  DeleteAnsweredRequests(&log, &amgr, 1);
  FreeConfigLists(&config);
  // Leftover messages would otherwise be there for the next input.
  FuzzClear("mail");
  return 0;
}
