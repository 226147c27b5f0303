// TIC reader: one TIC file into a TicInfo. Only the lines the processor needs
// are read; every other line stays in the file for forwarding.
#include "model/tic.h"

#include <cstdlib>
#include <cstring>

#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

constexpr int kTicTokens = 4;
// "Desc" and one separator come before the description itself.
constexpr size_t kDescStart = 5;

// Token 2 of a Crc line, read the way "%lx" reads it (white space, an optional
// sign and 0x prefix, hex digits in either case); no digits give 0.
uint32_t HexValue(const char* text) {
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

void AddSeenby(TicInfo* tic, const char* text) {
  auto* address = static_cast<FidoAddress*>(ListAllocElement(sizeof(FidoAddress)));
  if (!address) return;  // harmless: one node less in the seen-by list
  ParseAddress(text, address);
  ListAppend(tic->seenby, address);
}

void AddFileName(TicInfo* tic, const char* name) {
  size_t size = strlen(name) + 1;
  auto* copy = static_cast<char*>(ListAllocElement(size));
  if (!copy) return;  // the File value itself is kept in tic->file
  memcpy(copy, name, size);
  ListAppend(tic->files, copy);
}

void StoreTicLine(TicInfo* tic, const char* line) {
  char tokens[kTicTokens][256];
  int count = SplitTokens(line, tokens, kTicTokens, nullptr);
  const char* keyword = tokens[0];
  const char* value = tokens[1];
  if (!CompareNoCase(keyword, "File")) {
    CopyBounded(tic->file, value, sizeof tic->file);
    AddFileName(tic, tic->file);
  } else if (!CompareNoCase(keyword, "Desc")) {
    CopyBounded(tic->desc, strlen(line) > kDescStart ? line + kDescStart : "", sizeof tic->desc);
  } else if (!CompareNoCase(keyword, "Area")) {
    CopyBounded(tic->area, value, sizeof tic->area);
  } else if (!CompareNoCase(keyword, "Size")) {
    tic->size = DecimalLong(value);
  } else if (!CompareNoCase(keyword, "Pw")) {
    CopyBounded(tic->pw, value, sizeof tic->pw);
  } else if (!CompareNoCase(keyword, "From")) {
    ParseAddress(value, &tic->from);
  } else if (!CompareNoCase(keyword, "Crc")) {
    tic->crc = HexValue(value);
  } else if (!CompareNoCase(keyword, "Seenby")) {
    if (count >= 2) AddSeenby(tic, value);
  }
}

}  // namespace

char* ReadTicLine(TextFile* f, char* buf) {
  if (!ReadTextLineCut(f, buf, kTicLineMax)) return nullptr;
  // Trim leaves the leading blanks of a long line.
  char* line = Trim(buf);
  while (*line == ' ') line++;
  return line;
}

int ReadTic(const char* path, TicInfo* tic, int* opened) {
  if (opened) *opened = 0;
  tic->seenby = ListCreate();
  tic->files = ListCreate();
  if (!tic->seenby || !tic->files) return 0;
  TextFile* in = TextOpen(path, "r");
  if (!in) return 0;
  if (opened) *opened = 1;
  char buf[kTicLineMax + 1];
  while (const char* line = ReadTicLine(in, buf)) {
    if (line[0] == '\0' || line[0] == ';') continue;
    StoreTicLine(tic, line);
  }
  int whole = !TextFailed(in);
  if (!whole) WriteLog(1, "ERROR reading '%s': %s", path, LastErrorText());
  TextClose(in);  // harmless when it fails: the file was only read
  return whole;
}

void FreeTic(TicInfo* tic) {
  ListFree(tic->seenby);
  ListFree(tic->files);
  tic->seenby = nullptr;
  tic->files = nullptr;
}
