// The TIC reader over any bytes as a received TIC file.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "model/tic.h"
#include "toolbox/list.h"
#include "toolbox/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = FuzzFile("IN.TIC", data, size);
  static TicInfo tic;
  tic = TicInfo{};
  Log log;  // no file, no echo
  int read = ReadTic(&log, path.c_str(), &tic);
  if (read) {
    // Every field read from the file ends inside its width.
    if (strnlen(tic.file, sizeof tic.file) == sizeof tic.file ||
        strnlen(tic.area, sizeof tic.area) == sizeof tic.area ||
        strnlen(tic.desc, sizeof tic.desc) == sizeof tic.desc ||
        strnlen(tic.pw, sizeof tic.pw) == sizeof tic.pw) {
      std::abort();
    }
  }
  FreeTic(&tic);
  return 0;
}
