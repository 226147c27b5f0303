// ReadConfig: every line of zovek.cfg is cleaned, split into tokens and
// matched against the keyword table below, in the table's order; the first
// row whose keyword and conditions match is applied, other lines are ignored.
#include "model/config_read.h"

#include <cstring>

#include "model/config.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

constexpr int kMaxTokens = 5;

struct ConfigLine {
  const char* text;  // the cleaned line
  char tokens[kMaxTokens][256];
  int count;
};

// The reader's state: the model it fills, what it counted, whether an entry
// could not be allocated, and the area that AKA, DESC, REPORT and node lines
// belong to (none at the start and after every LINK line).
struct ReaderState {
  ConfigSettings* config;
  ConfigRead* read;
  int failed;
  AreaEntry* area;
};

enum AreaNeed { kAnyArea, kNoArea, kInArea };

struct KeywordRow {
  const char* keyword;  // none: a node line (leading decimal number above 0)
  int tokens;
  AreaNeed area;
  void (*apply)(ReaderState* state, const ConfigLine* line);
};

// The text after the keyword (of `length` letters) and one separator; the
// blanks before the keyword that Trim leaves on a very long line are skipped.
const char* TextAfter(const ConfigLine* line, size_t length) {
  const char* p = line->text;
  while (*p == ' ' || *p == '\t') p++;
  p += length;
  return *p ? p + 1 : p;
}

// A path value: the whole word after the keyword, never cut. A path that does
// not fit is refused (the field stays empty): a cut one would name another
// directory.
void TakePath(const ConfigLine* line, char* field, const char* keyword) {
  if (CopyWholeWord(line->text, 1, field, kPathMax)) return;
  WriteLog(1, "ERROR %s path longer than %zu characters", keyword, kPathMax - 1);
  field[0] = '\0';
}

void ApplyWildcat(ReaderState* state, const ConfigLine* line) {
  TakePath(line, state->config->wildcat, "WILDCAT");
}

void ApplyWc3(ReaderState* state, const ConfigLine*) { state->config->wc3 = 1; }

void ApplyInfiles(ReaderState* state, const ConfigLine* line) {
  TakePath(line, state->config->infiles, "INFILES");
}

void ApplyOutfiles(ReaderState* state, const ConfigLine* line) {
  TakePath(line, state->config->outfiles, "OUTFILES");
}

void ApplyMainAddress(ReaderState* state, const ConfigLine* line) {
  ConfigSettings* config = state->config;
  CopyBounded(config->mainAddressText, line->tokens[1], sizeof config->mainAddressText);
  ParseAddress(line->tokens[1], &config->mainAddress);
  AddAka(config, &config->mainAddress);
}

void ApplyMail(ReaderState* state, const ConfigLine* line) {
  TakePath(line, state->config->mail, "MAIL");
}

void ApplyNewFilesList(ReaderState* state, const ConfigLine* line) {
  TakePath(line, state->config->newfileslist, "NEWFILESLIST");
}

void ApplySysop(ReaderState* state, const ConfigLine* line) {
  CopyBounded(state->config->sysop, TextAfter(line, 5), kSysopSize);
}

void ApplyReport(ReaderState* state, const ConfigLine* line) {
  TakePath(line, state->config->report, "REPORT");
}

void ApplyLogo(ReaderState* state, const ConfigLine* line) {
  TakePath(line, state->config->logo, "LOGO");
}

void ApplyBso(ReaderState* state, const ConfigLine* line) {
  TakePath(line, state->config->bso, "BSO");
}

void ApplyLink(ReaderState* state, const ConfigLine* line) {
  state->area = nullptr;
  LinkEntry* link = NewLink(state->config);
  if (!link) {
    WriteLog(1, "Internal ERROR #1");
    state->failed = 1;
    return;
  }
  ParseAddress(line->tokens[1], &link->address);
  CopyPasswordToken(link->password, line->tokens[2], sizeof link->password);
  link->groups = ParseGroupLetters(line->tokens[3]);
}

void ApplyArea(ReaderState* state, const ConfigLine* line) {
  int internalError = 0;
  AreaEntry* area = NewArea(state->config, &internalError);
  if (!area) {
    WriteLog(1, "Internal ERROR #%d", internalError ? internalError : 3);
    state->failed = 1;
    return;
  }
  state->read->areas++;
  state->area = area;
  CopyWholeWord(line->text, 1, area->directory, sizeof area->directory);
  CopyBounded(area->tag, line->tokens[2], sizeof area->tag);
  UpperCase(area->tag);
  CopyBounded(area->report, state->config->report, sizeof area->report);

  char kind[256];
  CopyBounded(kind, line->tokens[3], sizeof kind);
  UpperCase(kind);
  if (kind[0] == 'P') {
    area->flags |= AREA_PASSTHROUGH;
  } else {
    if (char* copy = std::strchr(kind, 'C')) {
      area->flags |= AREA_COPY;
      *copy = '\0';
    }
    area->number = DecimalInt16(kind);
  }
  CopyAddress(&area->aka, &state->config->mainAddress);
  area->groups = ParseGroupLetters(line->tokens[4]);
}

void ApplyAka(ReaderState* state, const ConfigLine* line) {
  ParseAddress(line->tokens[1], &state->area->aka);
  AddAka(state->config, &state->area->aka);
}

void ApplyDesc(ReaderState* state, const ConfigLine* line) {
  CopyBounded(state->area->desc, TextAfter(line, 4), sizeof state->area->desc);
}

void ApplyAreaReport(ReaderState* state, const ConfigLine* line) {
  TakePath(line, state->area->report, "REPORT");
  state->area->flags |= AREA_OWN_REPORT;
}

void ApplyNode(ReaderState* state, const ConfigLine* line) {
  AreaLink* node = NewAreaLink(state->area);
  if (!node) {
    WriteLog(1, "Internal ERROR #4");
    state->failed = 1;
    return;
  }
  state->read->nodes++;
  CopyPasswordToken(node->password, line->tokens[1], sizeof node->password);
  ParseAddress(line->tokens[0], &node->address);
  node->flags = ParseNodeFlags(line->tokens[2]);
}

const KeywordRow kKeywords[] = {
    {"WILDCAT", 2, kAnyArea, ApplyWildcat},
    {"WC3", 1, kAnyArea, ApplyWc3},
    {"INFILES", 2, kAnyArea, ApplyInfiles},
    {"OUTFILES", 2, kAnyArea, ApplyOutfiles},
    {"MAINADDRESS", 2, kAnyArea, ApplyMainAddress},
    {"MAIL", 2, kAnyArea, ApplyMail},
    {"NEWFILESLIST", 2, kAnyArea, ApplyNewFilesList},
    {"SYSOP", 2, kAnyArea, ApplySysop},
    {"REPORT", 2, kNoArea, ApplyReport},
    {"LOGO", 2, kAnyArea, ApplyLogo},
    {"BSO", 2, kAnyArea, ApplyBso},
    {"LINK", 2, kAnyArea, ApplyLink},
    {"AREA", 4, kAnyArea, ApplyArea},
    {"AKA", 2, kInArea, ApplyAka},
    {"DESC", 2, kInArea, ApplyDesc},
    {"REPORT", 2, kInArea, ApplyAreaReport},
    {nullptr, 2, kInArea, ApplyNode},
};

bool RowMatches(const KeywordRow* row, const ReaderState* state, const ConfigLine* line) {
  if (row->keyword ? CompareNoCase(line->tokens[0], row->keyword) != 0
                   : DecimalInt16(line->tokens[0]) <= 0) {
    return false;
  }
  if (line->count < row->tokens) return false;
  if (row->area == kNoArea && state->area) return false;
  if (row->area == kInArea && !state->area) return false;
  return true;
}

void ApplyConfigLine(ReaderState* state, char* text) {
  ConfigLine line;
  line.text = Trim(text);
  line.count = SplitTokens(line.text, line.tokens, kMaxTokens, nullptr);
  for (const KeywordRow& row : kKeywords) {
    if (RowMatches(&row, state, &line)) {
      row.apply(state, &line);
      return;
    }
  }
}

}  // namespace

int ReadConfig(const char* path, ConfigSettings* config, ConfigRead* read) {
  *read = ConfigRead{};
  if (!CreateConfigLists(config)) return 0;
  TextFile* f = TextOpen(path, "r");
  if (!f) return 0;
  read->opened = 1;
  ReaderState state = {config, read, 0, nullptr};
  static char text[kConfigLineMax + 1];
  while (ReadTextLineCut(f, text, kConfigLineMax)) {
    if (text[0] == '\0' || text[0] == ';') continue;
    ApplyConfigLine(&state, text);
  }
  if (TextFailed(f)) {
    WriteLog(1, "ERROR reading '%s': %s", path, LastErrorText());
    state.failed = 1;
  }
  TextClose(f);
  return state.failed ? 0 : 1;
}
