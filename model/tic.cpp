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
  // tokens[0] is the keyword by the rule of IsTicKeyword.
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

// Closes in (opened from path) when it is larger than a TIC file may be: 1
// then, with an ERROR line.
bool RefusedAsTooLarge(TextFile* in, const char* path) {
  long size = static_cast<long>(TextFileSize(in));
  if (size <= kTicFileMax) return false;
  WriteLog(1, "ERROR: TIC file '%s' has %ld bytes, more than a TIC file may hold (%ld)", path,
           size, kTicFileMax);
  TextClose(in);
  return true;
}

}  // namespace

char* ReadTicLine(TextFile* f, char* buf) {
  if (!ReadTextLineCut(f, buf, kTicLineMax)) return nullptr;
  // Trim leaves the leading blanks of a long line, and tabs at both ends.
  char* line = Trim(buf);
  while (*line == ' ' || *line == '\t') line++;
  size_t n = strlen(line);
  while (n > 0 && line[n - 1] == '\t') line[--n] = '\0';
  MaskControlBytes(line);
  return line;
}

int IsTicKeyword(const char* line, const char* keyword) {
  char word[1][256];
  return SplitTokens(line, word, 1, nullptr) == 1 && CompareNoCase(word[0], keyword) == 0;
}

TextFile* OpenReceivedTic(const char* path) {
  TextFile* in = TextOpen(path, "rr");
  return in && !RefusedAsTooLarge(in, path) ? in : nullptr;
}

int IsTicFileName(const char* name) {
  size_t n = strlen(name);
  return n >= 4 && CompareNoCase(name + n - 4, ".tic") == 0;
}

int ReadTic(const char* path, TicInfo* tic, int* opened) {
  if (opened) *opened = 0;
  tic->seenby = ListCreate();
  tic->files = ListCreate();
  if (!tic->seenby || !tic->files) return 0;
  TextFile* in = TextOpen(path, "rr");
  if (!in) return 0;
  if (opened) *opened = 1;
  if (RefusedAsTooLarge(in, path)) return 0;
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
