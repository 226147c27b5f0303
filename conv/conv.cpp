// The area list converter: reading the list lines, writing the AREA blocks and
// taking the planet uplink from the environment.
#include "conv/conv.h"

#include <cstdio>
#include <cstring>

#include "model/arealist.h"
#include "platform/platform.h"
#include "toolbox/text.h"

namespace {

// List lines are taken in pieces of 254 bytes, each piece counting as a line.
constexpr size_t kListLineMax = 254;
constexpr int kDotEvery = 64;

// Reads a decimal number of 1 to 5 digits at *text up to 32767 and moves past
// it; -1 when there is none or it is larger.
long TakeNumber(const char** text) {
  long value = 0;
  int digits = 0;
  while (**text >= '0' && **text <= '9' && digits < 6) {
    value = value * 10 + (**text - '0');
    ++*text, ++digits;
  }
  return digits == 0 || digits > 5 || value > 32767 ? -1 : value;
}

// 1 when text is zone:net/node, with the form written into address (32 bytes).
int ParseUplinkAddress(const char* text, char* address) {
  long zone = TakeNumber(&text);
  if (zone <= 0 || *text++ != ':') return 0;
  long net = TakeNumber(&text);
  if (net < 0 || *text++ != '/') return 0;
  long node = TakeNumber(&text);
  if (node < 0 || *text) return 0;
  std::snprintf(address, 32, "%hd:%hd/%hd", static_cast<short>(zone), static_cast<short>(net),
                static_cast<short>(node));
  return 1;
}

// A password goes into a node line as one word.
int IsPasswordWord(const char* text) {
  size_t n = std::strlen(text);
  if (n == 0 || n >= kUplinkPasswordSize) return 0;
  for (const char* p = text; *p; ++p) {
    if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7f) return 0;
  }
  return 1;
}

// The AREA block of one converted area: a passthrough area with a dummy
// directory, its description and, in planet mode, the uplink's node line.
// Write errors go unnoticed here, as for the whole .CFG file.
void WritePassthroughBlock(TextFile* cfgFile, const char* tag, const char* desc,
                           const Uplink* uplink) {
  TextPrintf(cfgFile, "AREA C:\\NOT\\IMPORTANT %s P\n", tag);
  TextPrintf(cfgFile, "DESC %s\n", desc);
  if (uplink) TextPrintf(cfgFile, "\t%s %s *&\n", uplink->address, uplink->password);
  TextWrite(cfgFile, "\n");
}

}  // namespace

int ReadUplinkSettings(Uplink* uplink) {
  const char* address = GetEnv(kUplinkVariable);
  const char* password = GetEnv(kPasswordVariable);
  if (!address || !password || !ParseUplinkAddress(address, uplink->address) ||
      !IsPasswordWord(password)) {
    return 0;
  }
  CopyBounded(uplink->password, password, sizeof uplink->password);
  return 1;
}

int ConvertList(const char* listName, const char* cfgName, const Uplink* uplink) {
  TextFile* list = TextOpen(listName, "r");
  if (!list) {
    std::printf("Failed to open file %s!\n", listName);
    return 0;
  }
  TextFile* cfgFile = TextOpen(cfgName, "a");
  if (!cfgFile) {
    std::printf("Failed to open file %s!\n", cfgName);
    TextClose(list);
    return 0;
  }
  int count = 0;
  int progress = 0;
  char line[kListLineMax + 1];
  while (TextReadLine(list, line, kListLineMax)) {
    char tag[256];
    const char* desc;
    if (!ParseAreaListEntry(line, tag, &desc)) continue;
    WritePassthroughBlock(cfgFile, tag, desc, uplink);
    ++count;
    if (++progress == kDotEvery) {
      std::printf(".");
      std::fflush(stdout);
      progress = 0;
    }
  }
  TextClose(cfgFile);  // write errors on the .CFG file go unnoticed, as ever
  std::printf("\rAreas converted: %d%54s\n", count, "");
  TextClose(list);
  return 1;
}
