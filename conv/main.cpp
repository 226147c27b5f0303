// ZovekConv: converts the area lists <NET>.NA and <NET>.NO of a file network
// into <NET>.CFG. Command line: zovekconv <net> [planet]; planet mode takes
// the uplink from ZOVEKCONV_UPLINK and ZOVEKCONV_PASSWORD.
#include <cstdio>
#include <cstring>

#include "conv/conv.h"
#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

void PrintUsage() {
  std::printf("Usage: ZovekConv FILEBONE\n       to convert FILEBONE.NA and FILEBONE.NO to FILEBONE.CFG\n\n");
  std::printf("       ZovekConv OTHERNET\n       to convert OTHERNET.NA and OTHERNET.NO to OTHERNET.CFG etc.\n\n");
}

// name = net + extension, upper-cased as a whole; 0 when it does not fit.
int ListFileName(const char* net, const char* extension, char* name) {
  CopyBounded(name, net, kPathMax);
  if (std::strlen(net) + std::strlen(extension) >= kPathMax) return 0;
  std::strcat(name, extension);
  UpperCase(name);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  IgnoreFileSizeSignal();
  char version[16];
  std::snprintf(version, sizeof version, "%d.%02d.g", kVersionMajor, kVersionMinor);
  std::printf("\nZovekConv - Zovek FILEBONE.NA to Zovek converter %s (%s %s)\n", version, __DATE__, __TIME__);
  std::printf(" %s\n %s\n\n", kCopyrightNotice, kCreditsLine);
  if (argc < 2) {
    PrintUsage();
    return 0;
  }
  Uplink uplink;
  int planet = argc > 2 && CompareNoCase(argv[2], "planet") == 0;
  // Checked before anything is touched: without its uplink planet mode converts nothing.
  if (planet && !ReadUplinkSettings(&uplink)) {
    std::printf("Planet mode needs the uplink address (zone:net/node) in %s and its password\n"
                "(1 to 15 characters, no blanks) in %s: nothing converted.\n",
                kUplinkVariable, kPasswordVariable);
    return 0;
  }
  static char naName[kPathMax], noName[kPathMax], cfgName[kPathMax];
  if (!ListFileName(argv[1], ".NA", naName) || !ListFileName(argv[1], ".NO", noName) ||
      !ListFileName(argv[1], ".CFG", cfgName)) {
    std::printf("Name %s too long: nothing converted.\n", argv[1]);
    return 0;
  }
  // ZOVEK.CFG is zovek.cfg to a case-blind lookup: the configuration is never touched.
  if (PathSameFile(cfgName, "zovek.cfg")) {
    std::printf("%s is the configuration file: nothing converted.\n", cfgName);
    return 0;
  }
  if (FileSize(cfgName) != -1) {
    // Appending to an old file that stayed would mix old areas with the new.
    if (!PathDelete(cfgName)) {
      std::printf("Failed to delete old %s: nothing converted.\n", cfgName);
      return 0;
    }
    std::printf("Deleted old %s\n", cfgName);
  }
  const char* lists[] = {naName, noName};
  for (const char* listName : lists) {
    if (FileSize(listName) == -1) {
      std::printf("File %s not found!\n", listName);
    } else {
      std::printf("Found %s\n", listName);
      ConvertList(listName, cfgName, planet ? &uplink : nullptr);
    }
  }
  return 0;
}
