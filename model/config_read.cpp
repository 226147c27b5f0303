// ReadConfig: every line of zovek.cfg is cleaned, split into tokens and
// matched against the keyword table below, in the table's order; the first
// row whose keyword and conditions match is applied, other lines are ignored
// (a careful reading notes why). A new keyword needs its row here and nothing
// else to be known to zovek check.
#include "model/config_read.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "model/config.h"
#include "platform/console.h"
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
// could not be allocated, the area that AKA, DESC, REPORT and node lines
// belong to (none at the start and after every LINK line) and the LINK that
// UPLINK, AKA and FILEBOX lines under it belong to (none at the start and
// after every AREA line); for a careful
// reading also where it notes lines, the number of the line being read and
// the node entry it made.
struct ReaderState {
  ConfigSettings* config;
  ConfigRead* read;
  int failed;
  AreaEntry* area;
  LinkEntry* link;
  ConfigCheck* check;
  long line;
  const AreaLink* node;
  Log* log;
};

// Where a row's line may stand: anywhere, before the first AREA line, in an
// AREA block, or under a LINK line.
enum AreaNeed { kAnyArea, kNoArea, kInArea, kInLink };

struct KeywordRow {
  const char* keyword;  // none: a node line (leading decimal number above 0)
  int tokens;
  AreaNeed area;
  void (*apply)(ReaderState* state, const ConfigLine* line);
};

// Notes a problem of the line being read (careful readings only).
void Problem(ReaderState* state, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Problem(ReaderState* state, const char* fmt, ...) {
  if (!state->check) return;
  char text[512];
  va_list args;
  va_start(args, fmt);
  if (std::vsnprintf(text, sizeof text, fmt, args) < 0) text[0] = '\0';
  va_end(args);
  state->check->problems.push_back(ConfigProblem{state->line, text});
}

// An address token: read as ParseAddress reads any text, noted when it is no
// whole address (a careful reading tells "2:240" from "2:240/1").
void TakeAddress(ReaderState* state, const char* token, FidoAddress* address, const char* what) {
  ParseAddress(token, address);
  if (!IsAddressText(token)) Problem(state, "%s '%s' is no address (zone:net/node[.point])", what, token);
}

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
void TakePath(ReaderState* state, const ConfigLine* line, char* field, const char* keyword) {
  if (CopyWholeWord(line->text, 1, field, kPathMax)) return;
  WriteLog(state->log, 1, "ERROR %s path longer than %zu characters", keyword, kPathMax - 1);
  Problem(state, "%s path longer than %zu characters", keyword, kPathMax - 1);
  field[0] = '\0';
}

void ApplyWildcat(ReaderState* state, const ConfigLine* line) {
  TakePath(state, line, state->config->wildcat, "WILDCAT");
}

void ApplyWc3(ReaderState* state, const ConfigLine*) { state->config->wc3 = 1; }

void ApplyInfiles(ReaderState* state, const ConfigLine* line) {
  TakePath(state, line, state->config->infiles, "INFILES");
}

void ApplyOutfiles(ReaderState* state, const ConfigLine* line) {
  TakePath(state, line, state->config->outfiles, "OUTFILES");
}

void ApplyMainAddress(ReaderState* state, const ConfigLine* line) {
  ConfigSettings* config = state->config;
  CopyBounded(config->mainAddressText, line->tokens[1], sizeof config->mainAddressText);
  TakeAddress(state, line->tokens[1], &config->mainAddress, "MAINADDRESS");
  AddAka(config, &config->mainAddress);
}

void ApplyMail(ReaderState* state, const ConfigLine* line) {
  TakePath(state, line, state->config->mail, "MAIL");
}

void ApplyNewFilesList(ReaderState* state, const ConfigLine* line) {
  TakePath(state, line, state->config->newfileslist, "NEWFILESLIST");
}

void ApplySysop(ReaderState* state, const ConfigLine* line) {
  CopyBounded(state->config->sysop, TextAfter(line, 5), kSysopSize);
}

void ApplyReport(ReaderState* state, const ConfigLine* line) {
  TakePath(state, line, state->config->report, "REPORT");
}

void ApplyLogo(ReaderState* state, const ConfigLine* line) {
  TakePath(state, line, state->config->logo, "LOGO");
}

void ApplyBso(ReaderState* state, const ConfigLine* line) {
  TakePath(state, line, state->config->bso, "BSO");
}

void ApplyFileboxes(ReaderState* state, const ConfigLine* line) {
  TakePath(state, line, state->config->fileboxes, "FILEBOXES");
}

// A count of days or seconds from 1 to a million; 0 (noted) for anything else.
int PositiveNumber(ReaderState* state, const char* keyword, const char* token) {
  const char* p = token;
  while (*p >= '0' && *p <= '9') p++;
  long value = DecimalLong(token);
  if (p != token && *p == '\0' && value > 0 && value <= 1000000) return static_cast<int>(value);
  Problem(state, "%s value '%s' is no number from 1 to 1000000", keyword, token);
  return 0;
}

void ApplyDupeDays(ReaderState* state, const ConfigLine* line) {
  state->config->dupeDays = PositiveNumber(state, "DUPEDAYS", line->tokens[1]);
  state->config->dupeDelete = line->count > 2 && CompareNoCase(line->tokens[2], "DELETE") == 0;
  if (line->count > 2 && !state->config->dupeDelete) {
    Problem(state, "DUPEDAYS takes DELETE after the days, not '%s'", line->tokens[2]);
  }
}

// Only OFF turns it off: a mistyped value keeps the safe side.
void ApplyLoopCheck(ReaderState* state, const ConfigLine* line) {
  state->config->loopCheck = CompareNoCase(line->tokens[1], "OFF") != 0;
  if (state->config->loopCheck && CompareNoCase(line->tokens[1], "ON") != 0) {
    Problem(state, "LOOPCHECK value '%s' is neither ON nor OFF (the check stays on)", line->tokens[1]);
  }
}

void ApplyLongDesc(ReaderState* state, const ConfigLine*) { state->config->longDesc = 1; }

void ApplyLongDescMark(ReaderState* state, const ConfigLine* line) {
  CopyBounded(state->config->longDescMark, line->tokens[1], sizeof state->config->longDescMark);
  if (std::strlen(line->tokens[1]) >= sizeof state->config->longDescMark) {
    Problem(state, "LONGDESCMARK longer than %zu characters", sizeof state->config->longDescMark - 1);
  }
}

void ApplyExecTimeout(ReaderState* state, const ConfigLine* line) {
  int seconds = PositiveNumber(state, "EXECTIMEOUT", line->tokens[1]);
  state->config->execTimeout = seconds ? seconds : kDefaultExecTimeout;
}

void ApplyResendLimit(ReaderState* state, const ConfigLine* line) {
  const char* value = line->tokens[1];
  long limit = DecimalLong(value);
  if (value[strspn(value, "0123456789")] != '\0' || limit > 1000) {
    WriteLog(state->log, 1, "ERROR RESENDLIMIT %s is not a number from 0 to 1000, %d taken", value,
             kDefaultResendLimit);
    Problem(state, "RESENDLIMIT '%s' is not a number from 0 to 1000", value);
    limit = kDefaultResendLimit;
  }
  state->config->resendLimit = static_cast<int32_t>(limit);
}

void ApplyAnnounce(ReaderState* state, const ConfigLine* line) {
  AnnounceTarget target{};
  TakePath(state, line, target.directory, "ANNOUNCE");
  CopyBounded(target.to, line->tokens[2], sizeof target.to);
  CopyBounded(target.areaTag, line->tokens[3], sizeof target.areaTag);
  UpperCase(target.areaTag);
  // A target without its directory would post into the current directory.
  if (target.directory[0]) state->config->announces.push_back(target);
}

void ApplyAnnounceGroup(ReaderState* state, const ConfigLine* line) {
  if (state->config->announces.empty()) {
    WriteLog(state->log, 1, "ERROR ANNOUNCEGROUP before any ANNOUNCE line, ignored");
    Problem(state, "ANNOUNCEGROUP before any ANNOUNCE line (it limits the ANNOUNCE line above it)");
    return;
  }
  state->config->announces.back().groups = ParseGroupLetters(line->tokens[1]);
}

// A password value: word n of the line, whole. One too long for the field
// stops the reading (a cut one would be another password, and a rewrite
// would destroy it).
void TakePassword(ReaderState* state, const ConfigLine* line, int n, char* field) {
  char word[kPasswordSize];
  if (CopyWholeWord(line->text, n, word, sizeof word) && CopyPasswordWord(field, word)) return;
  const char* owner = line->tokens[n == 1 ? 0 : 1];
  WriteLog(state->log, 1, "ERROR password of %s longer than %zu characters", owner, kPasswordSize - 1);
  Problem(state, "password of %s longer than %zu characters", owner, kPasswordSize - 1);
  field[0] = '\0';
  state->failed = 1;
}

// A whole number of 0 or more; a value that is none keeps the default.
void TakeCount(ReaderState* state, const ConfigLine* line, int32_t* field, const char* keyword) {
  const char* value = line->tokens[1];
  size_t digits = strspn(value, "0123456789");
  if (digits == 0 || value[digits] != '\0' || digits > 6) {
    WriteLog(state->log, 1, "ERROR %s value '%s' is no number of 0 or more, %ld kept", keyword, value,
             static_cast<long>(*field));
    Problem(state, "%s value '%s' is no number from 0 to 999999", keyword, value);
    return;
  }
  *field = static_cast<int32_t>(DecimalLong(value));
}

void ApplyWaitFile(ReaderState* state, const ConfigLine* line) {
  TakeCount(state, line, &state->config->waitFileHours, "WAITFILE");
}

void ApplyRetryDays(ReaderState* state, const ConfigLine* line) {
  TakeCount(state, line, &state->config->retryDays, "RETRYDAYS");
}

void ApplyLink(ReaderState* state, const ConfigLine* line) {
  state->area = nullptr;
  LinkEntry* link = NewLink(state->config);
  state->link = link;
  if (!link) {
    WriteLog(state->log, 1, "Internal ERROR #1");
    state->failed = 1;
    return;
  }
  TakeAddress(state, line->tokens[1], &link->address, "LINK");
  TakePassword(state, line, 2, link->password);
  link->groups = ParseGroupLetters(line->tokens[3]);
  if (line->count < 3) {
    Problem(state,
            "LINK %s without password and groups (a request with an empty password is taken, and "
            "no area is open to it)",
            line->tokens[1]);
  }
}

// Our address for the LINK above: one of our own addresses from now on.
void ApplyLinkAka(ReaderState* state, const ConfigLine* line) {
  LinkEntry* link = state->link;
  TakeAddress(state, line->tokens[1], &link->aka, "AKA");
  link->akaSet = 1;
  AddAka(state->config, &link->aka);
}

void ApplyFilebox(ReaderState* state, const ConfigLine* line) {
  char path[kPathMax];
  TakePath(state, line, path, "FILEBOX");
  if (!path[0]) return;
  if (!SetLinkFilebox(state->link, path)) {
    WriteLog(state->log, 1, "Internal ERROR #1");
    state->failed = 1;
  }
}

// P (passthrough) or the digits of a BBS file area number, maybe followed by C.
int IsAreaKind(const char* kind) {
  if (kind[0] == 'P' || kind[0] == 'p') return 1;
  const char* p = kind;
  while (*p >= '0' && *p <= '9') p++;
  if (p == kind || p - kind > 5 || DecimalLong(kind) > 32767) return 0;
  return p[0] == '\0' || ((p[0] == 'C' || p[0] == 'c') && p[1] == '\0');
}

// The LINK whose block the line is in, or none (logged and noted): an
// uplink line elsewhere would mark no link, and its requests would go nowhere.
LinkEntry* BlockLink(ReaderState* state, const char* keyword) {
  if (state->link) return state->link;
  WriteLog(state->log, 1, "ERROR %s without a LINK line above it, ignored", keyword);
  Problem(state, "%s without a LINK line above it (it belongs under the LINK line of the uplink)", keyword);
  return nullptr;
}

// UPLINK <robot> <password> <area list> [groups]. A value that does not fit leaves
// the link no uplink: a cut name or password would reach another robot or
// be refused by it. The password is never named in a line of ours.
void ApplyUplink(ReaderState* state, const ConfigLine* line) {
  const LinkEntry* link = BlockLink(state, "UPLINK");
  if (!link) return;
  char address[kAddressTextSize];
  FormatAddress(&link->address, address);
  if (FindUplink(state->config, &link->address)) {
    Problem(state, "a second UPLINK line for LINK %s (the first is taken)", address);
    return;
  }
  UplinkEntry uplink{};
  CopyAddress(&uplink.address, &link->address);
  char password[kPasswordSize];
  const char* wrong = nullptr;
  if (std::strlen(line->tokens[1]) >= sizeof uplink.robot) {
    wrong = "its robot name is longer than 35 characters";
  } else if (!CopyWholeWord(line->text, 2, password, sizeof password) ||
             !CopyPasswordWord(uplink.password, password) ||
             std::strlen(password) >= sizeof uplink.password) {
    wrong = "its robot password is longer than 71 characters";
  } else if (!uplink.password[0]) {
    wrong = "its robot password is empty";
  } else if (!CopyWholeWord(line->text, 3, uplink.list, sizeof uplink.list)) {
    wrong = "its area list path is too long";
  }
  if (wrong) {
    WriteLog(state->log, 1, "ERROR UPLINK of LINK %s ignored: %s", address, wrong);
    Problem(state, "UPLINK of LINK %s ignored: %s", address, wrong);
    return;
  }
  CopyBounded(uplink.robot, line->tokens[1], sizeof uplink.robot);
  uplink.groups = line->count > 4 ? ParseGroupLetters(line->tokens[4]) : link->groups;
  state->config->uplinks.push_back(uplink);
  // Read only when a link asks for an area we do not carry: a careful
  // reading tells now that it cannot be.
  if (state->check && (PathKindOf(uplink.list) != PATH_FILE || !PathReadable(uplink.list))) {
    Problem(state, "UPLINK list '%s' cannot be read (%s)", uplink.list, LastErrorText());
  }
}

void ApplyUplinkLeave(ReaderState* state, const ConfigLine*) {
  const LinkEntry* link = BlockLink(state, "UPLINKLEAVE");
  if (!link) return;
  for (UplinkEntry& uplink : state->config->uplinks) {
    if (CompareAddress(&uplink.address, &link->address) != 0) continue;
    uplink.leave = 1;
    return;
  }
  Problem(state, "UPLINKLEAVE without an UPLINK line of its LINK above it");
}

void ApplyArea(ReaderState* state, const ConfigLine* line) {
  state->link = nullptr;
  int internalError = 0;
  AreaEntry* area = NewArea(state->config, &internalError);
  if (!area) {
    WriteLog(state->log, 1, "Internal ERROR #%d", internalError ? internalError : 3);
    state->failed = 1;
    return;
  }
  state->read->areas++;
  state->area = area;
  char directory[kPathMax];
  CopyWholeWord(line->text, 1, directory, sizeof directory);
  CopyBounded(area->tag, line->tokens[2], sizeof area->tag);
  UpperCase(area->tag);
  if (std::strlen(line->tokens[2]) >= sizeof area->tag) {
    Problem(state, "AREA tag '%s' longer than %zu characters", line->tokens[2], sizeof area->tag - 1);
  }
  if (!IsAreaKind(line->tokens[3])) {
    Problem(state, "AREA kind '%s' is neither P nor a file area number (12 or 12C)",
            line->tokens[3]);
  }
  if (!SetAreaText(&area->directory, directory) ||
      !SetAreaText(&area->report, state->config->report)) {
    WriteLog(state->log, 1, "Internal ERROR #%d", 3);
    state->failed = 1;
    return;
  }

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
  TakeAddress(state, line->tokens[1], &state->area->aka, "AKA");
  AddAka(state->config, &state->area->aka);
}

void ApplyDesc(ReaderState* state, const ConfigLine* line) {
  CopyBounded(state->area->desc, TextAfter(line, 4), sizeof state->area->desc);
}

void ApplyAreaReport(ReaderState* state, const ConfigLine* line) {
  char report[kPathMax];
  TakePath(state, line, report, "REPORT");
  if (!SetAreaText(&state->area->report, report)) {
    WriteLog(state->log, 1, "Internal ERROR #%d", 3);
    state->failed = 1;
  }
  state->area->flags |= AREA_OWN_REPORT;
}

void ApplyReplace(ReaderState* state, const ConfigLine*) { state->area->flags |= AREA_REPLACE; }

// The whole rest of the line: the program and its arguments are split only
// when it runs.
void ApplyExec(ReaderState* state, const ConfigLine* line) {
  const char* command = TextAfter(line, 4);
  size_t size = strlen(command) + 1;
  char* copy = new (std::nothrow) char[size];
  if (!copy) {
    WriteLog(state->log, 1, "ERROR: no memory for the EXEC line of area %s", state->area->tag);
    state->failed = 1;
    return;
  }
  std::memcpy(copy, command, size);
  delete[] state->area->exec;
  state->area->exec = copy;
}

void ApplyHidden(ReaderState* state, const ConfigLine*) { state->area->flags |= AREA_HIDDEN; }

void ApplyNode(ReaderState* state, const ConfigLine* line) {
  AreaLink* node = NewAreaLink(state->area);
  if (!node) {
    WriteLog(state->log, 1, "Internal ERROR #4");
    state->failed = 1;
    return;
  }
  state->read->nodes++;
  char password[kPasswordSize];
  TakePassword(state, line, 1, password);
  if (!SetNodePassword(state->config, node, password)) state->failed = 1;
  TakeAddress(state, line->tokens[0], &node->address, "Node");
  node->flags = ParseNodeFlags(line->tokens[2]);
  std::string unknown = UnknownNodeFlags(line->tokens[2]);
  if (!unknown.empty()) {
    Problem(state, "node %s flag letters '%s' unknown (the flags are * & C H T P)", line->tokens[0],
            unknown.c_str());
  }
  state->node = node;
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
    {"FILEBOXES", 2, kAnyArea, ApplyFileboxes},
    {"DUPEDAYS", 2, kAnyArea, ApplyDupeDays},
    {"LOOPCHECK", 2, kAnyArea, ApplyLoopCheck},
    {"LONGDESC", 1, kAnyArea, ApplyLongDesc},
    {"LONGDESCMARK", 2, kAnyArea, ApplyLongDescMark},
    {"EXECTIMEOUT", 2, kAnyArea, ApplyExecTimeout},
    {"RESENDLIMIT", 2, kAnyArea, ApplyResendLimit},
    {"ANNOUNCE", 3, kAnyArea, ApplyAnnounce},
    {"ANNOUNCEGROUP", 2, kAnyArea, ApplyAnnounceGroup},
    {"WAITFILE", 2, kAnyArea, ApplyWaitFile},
    {"RETRYDAYS", 2, kAnyArea, ApplyRetryDays},
    {"LINK", 2, kAnyArea, ApplyLink},
    {"UPLINK", 4, kNoArea, ApplyUplink},
    {"UPLINKLEAVE", 1, kNoArea, ApplyUplinkLeave},
    {"AREA", 4, kAnyArea, ApplyArea},
    {"AKA", 2, kInArea, ApplyAka},
    {"AKA", 2, kInLink, ApplyLinkAka},
    {"FILEBOX", 2, kInLink, ApplyFilebox},
    {"DESC", 2, kInArea, ApplyDesc},
    {"REPORT", 2, kInArea, ApplyAreaReport},
    {"REPLACE", 1, kInArea, ApplyReplace},
    {"EXEC", 2, kInArea, ApplyExec},
    {"HIDDEN", 1, kInArea, ApplyHidden},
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
  if (row->area == kInLink && !state->link) return false;
  return true;
}

bool SameKeyword(const KeywordRow* row, const ConfigLine* line) {
  return row->keyword ? CompareNoCase(line->tokens[0], row->keyword) == 0
                      : DecimalInt16(line->tokens[0]) > 0;
}

// Why no row took the line: its keyword has no row, or every row of it wants
// more values or another place.
void NoteUnmatched(ReaderState* state, const ConfigLine* line) {
  const KeywordRow* known = nullptr;
  int values = 0;  // the fewest tokens a row of this keyword takes
  unsigned places = 0;  // bit 1 << AreaNeed of each of its rows
  for (const KeywordRow& row : kKeywords) {
    if (!SameKeyword(&row, line)) continue;
    if (!known || row.tokens < values) values = row.tokens;
    known = &row;
    places |= 1u << row.area;
  }
  const char* name = known && known->keyword ? known->keyword : "node line";
  if (!known) {
    Problem(state, "unknown keyword '%s'", line->tokens[0]);
  } else if (!known->keyword && line->count < values) {
    Problem(state, "node line without a password (it is ignored)");
  } else if (line->count < values) {
    Problem(state, values == 2 ? "%s without its value" : "%s needs %d values", name, values - 1);
  } else if (places == ((1u << kInArea) | (1u << kInLink))) {
    Problem(state, "%s under neither an AREA nor a LINK line (it belongs under one of them)", name);
  } else if (known->area == kInArea) {
    Problem(state, "%s outside an AREA block (it belongs under an AREA line)", name);
  } else if (known->area == kInLink) {
    Problem(state, "%s not under a LINK line (it belongs after a LINK line, before the next AREA line)",
            name);
  } else {
    Problem(state, "%s inside an AREA block (it belongs before the first AREA line)", name);
  }
}

void ApplyConfigLine(ReaderState* state, char* text) {
  ConfigLine line;
  line.text = Trim(text);
  line.count = SplitTokens(line.text, line.tokens, kMaxTokens, nullptr);
  for (const KeywordRow& row : kKeywords) {
    if (RowMatches(&row, state, &line)) {
      state->node = nullptr;
      row.apply(state, &line);
      if (state->check && state->check->notesLines) {
        state->check->lines.push_back(
            ConfigLineNote{state->line, row.keyword ? row.keyword : "", state->area, state->node});
      }
      return;
    }
  }
  if (line.count > 0) NoteUnmatched(state, &line);
}

}  // namespace

int ReadConfig(Log* log, const char* path, ConfigSettings* config, ConfigRead* read, ConfigCheck* check) {
  *read = ConfigRead{};
  config->announces.clear();
  config->uplinks.clear();
  config->resendLimit = kDefaultResendLimit;
  if (!CreateConfigLists(config)) return 0;
  TextFile* f = TextOpen(path, "r");
  if (!f) return 0;
  read->opened = 1;
  ReaderState state = {config, read, 0, nullptr, nullptr, check, 0, nullptr, log};
  char text[kConfigLineMax + 1];
  while (ReadTextLineCut(f, text, kConfigLineMax)) {
    state.line++;
    // A mark an editor wrote would hide the keyword of the first line.
    char* line = state.line == 1 ? SkipByteOrderMark(text) : text;
    if (line[0] == '\0' || line[0] == ';') continue;
    ApplyConfigLine(&state, line);
  }
  if (TextFailed(f)) {
    WriteLog(log, 1, "ERROR reading '%s': %s", path, LastErrorText());
    state.failed = 1;
  }
  TextClose(f);
  return state.failed ? 0 : 1;
}

long ConfigKeywordLine(const ConfigCheck* check, const char* keyword) {
  long line = 0;
  for (const ConfigLineNote& note : check->lines)
    if (CompareNoCase(note.keyword, keyword) == 0) line = note.line;
  return line;
}

int ConfigFileOpens(const char* path) {
  if (TextFile* f = TextOpen(path, "r")) {
    TextClose(f);
    return 1;
  }
  // Started in the wrong directory (a cron line without -C) is the usual
  // cause: the message names where it looked and how to name the right one.
  int saved = SavedLastError();
  bool missing = PathKindOf(path) == PATH_MISSING;
  char here[kPathMax];
  if (!GetCurrentDir(here, sizeof here)) CopyBounded(here, "the current directory", sizeof here);
  RestoreLastError(saved);
  char text[3 * kPathMax];
  std::snprintf(text, sizeof text, "ERROR opening [r] '%s': %s (looked for in '%s'%s)", path,
                LastErrorText(), here,
                missing ? "; give the directory that holds it with -C DIR" : "");
  ConsoleError(text);
  return 0;
}

void LogConfigProblems(Log* log, const char* path, const ConfigCheck* check) {
  for (const ConfigProblem& problem : check->problems)
    WriteLog(log, 1, "ERROR %s:%ld: %s", path, problem.line, problem.text.c_str());
}
