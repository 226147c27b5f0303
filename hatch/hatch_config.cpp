// ZovekHatch's configuration reading. Unlike the processor it keeps the raw
// line (blanks included, so DESC and SYSOP are taken from fixed offsets of it),
// stores area tags as written and knows only the "P" mark of an area's kind.
#include "hatch/hatch_config.h"

#include <cstring>

#include "platform/platform.h"
#include "processor/config.h"
#include "processor/config_read.h"
#include "toolbox/address.h"
#include "toolbox/fileops.h"
#include "toolbox/list.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

constexpr int kMaxTokens = 5;
// DESC and SYSOP values begin after the keyword and one separator.
constexpr size_t kDescOffset = 5;
constexpr size_t kSysopOffset = 6;

typedef char Tokens[kMaxTokens][256];

// The rest of the raw line from offset on, or empty when it is shorter.
const char* RestFrom(const char* line, size_t offset) {
  return strlen(line) > offset ? line + offset : "";
}

void TakeLink(const Tokens& t) {
  LinkEntry* link = NewLink();
  if (!link) return;  // skipped without a message, as the program always did
  ParseAddress(t[1], &link->address);
  CopyPasswordToken(link->password, t[2], sizeof link->password);
  link->groups = ParseGroupLetters(t[3]);
}

AreaEntry* TakeArea(const char* line, const Tokens& t) {
  AreaEntry* area = NewArea();
  if (!area) {
    WriteLog(1, "WARNING! Low memory");
    return nullptr;
  }
  CopyWholeWord(line, 1, area->directory, sizeof area->directory);
  CopyBounded(area->tag, t[2], sizeof area->tag);
  if (t[3][0] == 'P' || t[3][0] == 'p') area->flags |= AREA_PASSTHROUGH;
  else area->number = DecimalInt16(t[3]);
  CopyAddress(&area->aka, &cfg.mainAddress);
  area->groups = ParseGroupLetters(t[4]);
  return area;
}

void TakeNode(AreaEntry* area, const Tokens& t) {
  AreaLink* node = NewAreaLink(area);
  if (!node) {
    WriteLog(1, "WARNING! Low memory");
    return;
  }
  ParseAddress(t[0], &node->address);
  CopyPasswordToken(node->password, t[1], sizeof node->password);
  node->flags = ParseNodeFlags(t[2]);
}

int IsKeyword(const Tokens& t, const char* keyword) { return CompareNoCase(t[0], keyword) == 0; }

// One line without its line end; current is the area that AKA, DESC and node
// lines belong to.
void TakeLine(const char* line, AreaEntry*& current) {
  Tokens t;
  int count = SplitTokens(line, t, kMaxTokens, nullptr);
  if (count < 2) return;
  if (IsKeyword(t, "WILDCAT")) {
    CopyWholeWord(line, 1, cfg.wildcat, sizeof cfg.wildcat);
  } else if (IsKeyword(t, "INFILES")) {
    CopyWholeWord(line, 1, cfg.infiles, sizeof cfg.infiles);
  } else if (IsKeyword(t, "OUTFILES")) {
    CopyWholeWord(line, 1, cfg.outfiles, sizeof cfg.outfiles);
  } else if (IsKeyword(t, "MAINADDRESS")) {
    CopyBounded(cfg.mainAddressText, t[1], sizeof cfg.mainAddressText);
    ParseAddress(t[1], &cfg.mainAddress);
    AddAka(&cfg.mainAddress);
  } else if (IsKeyword(t, "MAIL")) {
    CopyWholeWord(line, 1, cfg.mail, sizeof cfg.mail);
  } else if (IsKeyword(t, "BSO")) {
    CopyWholeWord(line, 1, cfg.bso, sizeof cfg.bso);
  } else if (IsKeyword(t, "SYSOP")) {
    CopyBounded(cfg.sysop, RestFrom(line, kSysopOffset), sizeof cfg.sysop);
  } else if (IsKeyword(t, "LINK")) {
    current = nullptr;
    TakeLink(t);
  } else if (IsKeyword(t, "AREA")) {
    if (count < 4) return;
    AreaEntry* area = TakeArea(line, t);
    if (area) current = area;
  } else if (IsKeyword(t, "AKA")) {
    if (!current) return;
    ParseAddress(t[1], &current->aka);
    AddAka(&current->aka);
  } else if (IsKeyword(t, "DESC")) {
    if (current) CopyBounded(current->desc, RestFrom(line, kDescOffset), sizeof current->desc);
  } else if (DecimalLong(t[0]) > 0) {
    if (current) TakeNode(current, t);
  }
}

}  // namespace

int ReadHatchConfig(const char* path) {
  if (!CreateConfigLists()) return 0;
  TextFile* f = TextOpen(path, "r");
  if (!f) {
    WriteLog(1, "ERROR opening [r] '%s'", path);
    return 0;
  }
  AreaEntry* current = nullptr;
  // As long as the processor takes a line: an AREA line holds a whole path.
  static char line[kConfigLineMax + 1];
  while (ReadTextLineCut(f, line, kConfigLineMax)) {
    size_t len = strlen(line);
    while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == '\n')) line[--len] = '\0';
    if (len == 0 || line[0] == ';') continue;
    TakeLine(line, current);
  }
  TextClose(f);
  return 1;
}
