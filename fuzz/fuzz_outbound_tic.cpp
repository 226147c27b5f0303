// The cleanup's reading of an outbound TIC file over any bytes: every File
// value it keeps is a whole name of one line.
#include <cstdlib>
#include <cstring>

#include "clean/clean.h"
#include "fuzz/fuzz_support.h"
#include "toolbox/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = FuzzFile("ZV000001.TIC", data, size);
  std::unordered_set<std::string> named;
  Log log;  // no file, no echo
  int count = AddTicFileNames(&log, path.c_str(), &named);
  if (count < 0 || named.size() > static_cast<size_t>(count)) std::abort();
  for (const std::string& name : named) {
    if (name.empty() || name.size() >= kNameMax) std::abort();
  }
  return 0;
}
