// The area list reader of ZovekConv over any bytes as <NET>.NA, in both modes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conv/conv.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Progress dots and counts go to the console; they are not what is tested.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string list = FuzzFile("NET.NA", data, size);
  std::string out = FuzzDir() + "/NET.CFG";
  std::remove(out.c_str());
  ConvertList(list.c_str(), out.c_str(), nullptr);
  Uplink uplink = {"2:240/1", "UPLINKPW"};
  ConvertList(list.c_str(), out.c_str(), &uplink);
  return 0;
}
