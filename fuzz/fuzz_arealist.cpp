// The area list readers over any bytes: ZovekConv's as <NET>.NA in both modes,
// and an uplink's list, whose areas must hold no junk.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conv/conv.h"
#include "model/arealist.h"
#include "model/config.h"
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
  AreaListRead read;
  ReadAreaList(list.c_str(), &read);
  for (const ListedArea& area : read.areas) {
    if (area.tag.empty() || area.tag.size() >= kTagSize || area.desc.size() >= kAreaDescSize) std::abort();
    for (char c : area.tag + area.desc) {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t') std::abort();
    }
  }
  return 0;
}
