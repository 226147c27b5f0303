// ReadConfig: every line of zovek.cfg is cleaned, split into tokens and
// matched against the keyword table below, in the table's order; the first
// row whose keyword and conditions match is applied, other lines are ignored.
#include "processor/config_read.h"

#include <cstring>

#include "display/status.h"
#include "processor/config.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// Turns the text of the configuration into the global cfg and its lists. ReadConfig hands each
// line to ApplyConfigLine, which splits it and calls the handler of the first matching row in
// kKeywords. Handlers for area lines work on the area held in ReaderState, which ApplyArea sets
// and ApplyLink clears, so the order of lines in the file carries meaning. MAINADDRESS and the
// global REPORT have to come before the AREA lines that inherit them, since ApplyArea copies both
// on the spot.
constexpr int kMaxTokens = 5;

// Keeps the cleaned line beside its tokens: paths and free text are taken from the line itself,
// because a token holds at most 255 characters and ends at a blank.
struct ConfigLine {
  const char* text;  // the cleaned line
  char tokens[kMaxTokens][256];
  int count;
};

// The reader's one piece of state: the area that AKA, DESC, REPORT and node
// lines belong to. None at the start and after every LINK line.
struct ReaderState {
  AreaEntry* area;
};

// The area condition is what tells the two REPORT rows apart: kNoArea sets the global report,
// kInArea that of the current area.
enum AreaNeed { kAnyArea, kNoArea, kInArea };

struct KeywordRow {
  const char* keyword;  // none: a node line (leading decimal number above 0)
  // The least number of tokens, with the keyword counted; further tokens do not prevent a match.
  int tokens;
  AreaNeed area;
  void (*apply)(ReaderState* state, const ConfigLine* line);
};

// The text after the keyword (of `length` letters) and one separator; the
// blanks before the keyword that Trim leaves on a very long line are skipped.
const char* TextAfter(const ConfigLine* line, size_t length) {
  const char* p = line->text;
  while (*p == ' ' || *p == '\t') p++;
  // For "DESC New tools" and length 4, p stops at the blank and the result is "New tools". A line
  // that ends with the keyword gives an empty string instead of stepping past the terminator.
  p += length;
  return *p ? p + 1 : p;
}

void ApplyWildcat(ReaderState*, const ConfigLine* line) {
  CopyWholeWord(line->text, 1, cfg.wildcat, sizeof cfg.wildcat);
  ShowStatus(STATUS_WILDCAT, cfg.wildcat);
}

void ApplyWc3(ReaderState*, const ConfigLine*) { cfg.wc3 = 1; }

void ApplyInfiles(ReaderState*, const ConfigLine* line) {
  CopyWholeWord(line->text, 1, cfg.infiles, sizeof cfg.infiles);
  ShowStatus(STATUS_INBOUND, cfg.infiles);
}

void ApplyOutfiles(ReaderState*, const ConfigLine* line) {
  CopyWholeWord(line->text, 1, cfg.outfiles, sizeof cfg.outfiles);
  ShowStatus(STATUS_OUTBOUND, cfg.outfiles);
}

void ApplyMainAddress(ReaderState*, const ConfigLine* line) {
  // The address is kept as written as well as parsed, since WriteGlobals puts this text back into
  // the file.
  CopyBounded(cfg.mainAddressText, line->tokens[1], sizeof cfg.mainAddressText);
  ParseAddress(line->tokens[1], &cfg.mainAddress);
  AddAka(&cfg.mainAddress);
}

void ApplyMail(ReaderState*, const ConfigLine* line) {
  CopyWholeWord(line->text, 1, cfg.mail, sizeof cfg.mail);
  ShowStatus(STATUS_NETMAIL, cfg.mail);
}

void ApplyNewFilesList(ReaderState*, const ConfigLine* line) {
  CopyWholeWord(line->text, 1, cfg.newfileslist, sizeof cfg.newfileslist);
}

void ApplySysop(ReaderState*, const ConfigLine* line) {
  CopyBounded(cfg.sysop, TextAfter(line, 5), sizeof cfg.sysop);
}

void ApplyReport(ReaderState*, const ConfigLine* line) {
  CopyWholeWord(line->text, 1, cfg.report, sizeof cfg.report);
}

void ApplyLogo(ReaderState*, const ConfigLine* line) {
  CopyWholeWord(line->text, 1, cfg.logo, sizeof cfg.logo);
}

void ApplyBso(ReaderState*, const ConfigLine* line) {
  CopyWholeWord(line->text, 1, cfg.bso, sizeof cfg.bso);
}

void ApplyLink(ReaderState* state, const ConfigLine* line) {
  // Cleared before anything can fail, so that a line starting with a number after a LINK is never
  // taken as a node of the area above it.
  state->area = nullptr;
  LinkEntry* link = NewLink();
  if (!link) {
    WriteLog(1, "Internal ERROR #1");
    // Reading goes on after a failed entry; the flag makes ReadConfig return 0 at the end.
    cfg.configError = 1;
    return;
  }
  ParseAddress(line->tokens[1], &link->address);
  CopyPasswordToken(link->password, line->tokens[2], sizeof link->password);
  link->groups = ParseGroupLetters(line->tokens[3]);
}

void ApplyArea(ReaderState* state, const ConfigLine* line) {
  int internalError = 0;
  AreaEntry* area = NewArea(&internalError);
  if (!area) {
    WriteLog(1, "Internal ERROR #%d", internalError ? internalError : 3);
    cfg.configError = 1;
    return;
  }
  ShowStatus(STATUS_AREAS);
  state->area = area;
  CopyWholeWord(line->text, 1, area->directory, sizeof area->directory);
  CopyBounded(area->tag, line->tokens[2], sizeof area->tag);
  UpperCase(area->tag);
  // The global report is the default. A REPORT line inside the area replaces it and sets
  // AREA_OWN_REPORT, which lets the writer tell the two apart.
  CopyBounded(area->report, cfg.report, sizeof area->report);

  char kind[256];
  CopyBounded(kind, line->tokens[3], sizeof kind);
  UpperCase(kind);
  if (kind[0] == 'P') {
    area->flags |= AREA_PASSTHROUGH;
  } else {
    // "12c" is upper-cased to "12C", sets AREA_COPY, is cut to "12" and gives number 12. A kind
    // starting with P never gets here, so its number stays 0.
    if (char* copy = std::strchr(kind, 'C')) {
      area->flags |= AREA_COPY;
      *copy = '\0';
    }
    area->number = DecimalInt16(kind);
  }
  // Holds unless an AKA line follows in this area.
  CopyAddress(&area->aka, &cfg.mainAddress);
  area->groups = ParseGroupLetters(line->tokens[4]);
}

void ApplyAka(ReaderState* state, const ConfigLine* line) {
  ParseAddress(line->tokens[1], &state->area->aka);
  AddAka(&state->area->aka);
}

void ApplyDesc(ReaderState* state, const ConfigLine* line) {
  CopyBounded(state->area->desc, TextAfter(line, 4), sizeof state->area->desc);
}

void ApplyAreaReport(ReaderState* state, const ConfigLine* line) {
  CopyWholeWord(line->text, 1, state->area->report, sizeof state->area->report);
  state->area->flags |= AREA_OWN_REPORT;
}

void ApplyNode(ReaderState* state, const ConfigLine* line) {
  AreaLink* node = NewAreaLink(state->area);
  if (!node) {
    WriteLog(1, "Internal ERROR #4");
    cfg.configError = 1;
    return;
  }
  ShowStatus(STATUS_LINKS);
  CopyPasswordToken(node->password, line->tokens[1], sizeof node->password);
  ParseAddress(line->tokens[0], &node->address);
  node->flags = ParseNodeFlags(line->tokens[2]);
}

// AREA asks for four tokens because its group letters may be left out. The last row has no keyword
// and is tried when no row above it matched.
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
  // A line "2:100/1 SECRET *" matches no keyword, but its first token starts with the number 2, so
  // inside an area it is a node line.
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

// Only the lists are made anew here. A configError set before the call is not cleared and would
// turn a good read into 0, so the caller must start with it at 0.
int ReadConfig(const char* path) {
  if (!CreateConfigLists()) return 0;
  TextFile* f = TextOpen(path, "r");
  if (!f) {
    WriteLog(1, "ERROR opening [r] '%s'", path);
    WriteLog(1, "Internal ERROR #5");
    cfg.configError = 1;
    return 0;
  }
  ReaderState state = {nullptr};
  // Static, so two reads must not run at the same time. The extra byte is for the terminator.
  static char text[kConfigLineMax + 1];
  while (ReadTextLineCut(f, text, kConfigLineMax)) {
    // Only a semicolon in the first column is skipped here; an indented one goes through the table
    // and finds no row.
    if (text[0] == '\0' || text[0] == ';') continue;
    ApplyConfigLine(&state, text);
  }
  TextClose(f);
  return cfg.configError ? 0 : 1;
}
