// The readers of ZovekClean over any bytes: the File line of an outbound TIC
// file, and the OUTFILES line of zovek.cfg.
#include <cstdlib>
#include <cstring>

#include "clean/clean.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = FuzzFile("ZV000001.TIC", data, size);
  char name[kNameMax];
  if (!ReadTicFileLine(path.c_str(), name) || strnlen(name, sizeof name) == sizeof name) std::abort();
  static char outbound[kPathMax];
  if (!ReadOutfilesSetting(path.c_str(), outbound) || strnlen(outbound, kPathMax) == kPathMax) std::abort();
  return 0;
}
