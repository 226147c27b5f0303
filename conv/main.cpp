// ZovekConv: converts the area lists <NET>.NA and <NET>.NO of a file network
// into <NET>.CFG. Command line: zovekconv [-C DIR] <net> [planet]; planet mode takes
// the uplink from ZOVEKCONV_UPLINK and ZOVEKCONV_PASSWORD.
#include <cstdio>
#include <cstring>
#include <string>

#include "conv/conv.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "toolbox/cmdline.h"
#include "toolbox/exitstatus.h"
#include "toolbox/fileops.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

constexpr const char* kUsage =
    "Usage: zovekconv [-q] [-C DIR] NET [planet]\n"
    "       zovekconv FILEBONE\n       to convert FILEBONE.NA and FILEBONE.NO to FILEBONE.CFG\n\n"
    "       zovekconv OTHERNET\n       to convert OTHERNET.NA and OTHERNET.NO to OTHERNET.CFG etc.\n\n"
    "  planet               add the uplink of ZOVEKCONV_UPLINK and ZOVEKCONV_PASSWORD\n"
    "  -C, --directory DIR  run in DIR\n"
    "  -q, --quiet          only error lines, on standard error\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "Exit status: 0 done, 2 wrong command line, 3 nothing converted (no list found,\n"
    "or an error).\n";

// A refusal: on standard output as the other lines, and each of its lines
// on standard error too; the status to end with.
int Refuse(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
  std::string rest = text;
  for (size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1)) {
    if (end > 0) ConsoleErrorLine(rest.substr(0, end).c_str());
  }
  return kExitFailed;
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
  CommandLine line = ReadCommandLine(argc, argv, nullptr, 0);
  // The words matter only for a conversion (not for --help or --version).
  bool convert = line.error.empty() && !line.help && !line.version;
  if (convert && line.words.empty()) line.error = "the name of the net is missing";
  if (convert && line.words.size() > 1 && CompareNoCase(line.words[1], "planet") != 0) {
    line.error = std::string("unexpected argument '") + line.words[1] + "'";
  } else if (convert && line.words.size() > 2) {
    line.error = std::string("unexpected argument '") + line.words[2] + "'";
  }
  if (int status = StartProgram(line, "zovekconv", kUsage); status >= 0) return status;
  const char* net = line.words[0];
  char version[16];
  std::snprintf(version, sizeof version, "%d.%02d.g", kVersionMajor, kVersionMinor);
  std::printf("\nZovekConv - Zovek FILEBONE.NA to Zovek converter %s (%s %s)\n", version, __DATE__, __TIME__);
  std::printf(" %s\n %s\n\n", kCopyrightNotice, kCreditsLine);
  Uplink uplink;
  int planet = line.words.size() > 1;
  // Checked before anything is touched: without its uplink planet mode converts nothing.
  if (planet && !ReadUplinkSettings(&uplink)) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "Planet mode needs the uplink address (zone:net/node) in %s and its password\n"
                  "(1 to 15 characters, no blanks) in %s: nothing converted.\n",
                  kUplinkVariable, kPasswordVariable);
    return Refuse(text);
  }
  static char naName[kPathMax], noName[kPathMax], cfgName[kPathMax];
  char text[3 * kPathMax];
  if (!ListFileName(net, ".NA", naName) || !ListFileName(net, ".NO", noName) ||
      !ListFileName(net, ".CFG", cfgName)) {
    std::snprintf(text, sizeof text, "Name %.200s... too long: nothing converted.\n", net);
    return Refuse(text);
  }
  // ZOVEK.CFG is zovek.cfg to a case-blind lookup: the configuration is never touched.
  if (PathSameFile(cfgName, "zovek.cfg")) {
    std::snprintf(text, sizeof text, "%s is the configuration file: nothing converted.\n", cfgName);
    return Refuse(text);
  }
  if (FileSize(cfgName) != -1) {
    // Appending to an old file that stayed would mix old areas with the new.
    if (!PathDelete(cfgName)) {
      std::snprintf(text, sizeof text, "Failed to delete old %s (%s): nothing converted.\n", cfgName,
                    LastErrorText());
      return Refuse(text);
    }
    std::printf("Deleted old %s\n", cfgName);
  }
  // Many nets ship only one of the two lists: one found is enough.
  const char* lists[] = {naName, noName};
  int found = 0, failed = 0;
  for (const char* listName : lists) {
    if (FileSize(listName) == -1) {
      std::printf("File %s not found!\n", listName);
    } else {
      std::printf("Found %s\n", listName);
      ++found;
      if (!ConvertList(listName, cfgName, planet ? &uplink : nullptr)) ++failed;
    }
  }
  if (found == 0) {
    std::snprintf(text, sizeof text, "ERROR neither %s nor %s found: nothing converted.\n", naName,
                  noName);
    return Refuse(text);
  }
  std::fflush(stdout);
  return failed ? kExitFailed : kExitDone;
}
