// TIC reader: one TIC file into a TicInfo. Only the lines the processor needs
// are read; every other line stays in the file for forwarding.
#include "model/tic.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "toolbox/address.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

constexpr int kTicTokens = 4;
// "Desc" / "LDesc" and one separator come before the description itself.
constexpr size_t kDescStart = 5;
constexpr size_t kLongDescStart = 6;

// Token 2 of a Crc line, read the way "%lx" reads it (white space, an optional
// sign and 0x prefix, hex digits in either case); no digits give 0.
uint32_t HexValue(const char* text) {
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

// Harmless when the memory runs out: one node less in the seen-by list, one
// Path address less (the loop is then caught by the next system of the loop).
void AddAddress(NodeList* list, const char* text) {
  auto* address = static_cast<FidoAddress*>(ListAllocElement(sizeof(FidoAddress)));
  if (!address) return;
  ParseAddress(text, address);
  ListAppend(list, address);
}

// Harmless when the memory runs out: the File value itself is kept in
// tic->file, a long description line less is shown, a Replaces mask less
// deletes nothing.
void AddText(NodeList* list, const char* text) {
  size_t size = strlen(text) + 1;
  auto* copy = static_cast<char*>(ListAllocElement(size));
  if (!copy) return;
  memcpy(copy, text, size);
  ListAppend(list, copy);
}

// A TIC file without a Desc line is described by its first LDesc line.
void TakeDescFromLongDesc(TicInfo* tic) {
  auto* first = static_cast<char*>(ListFirst(tic->ldesc));
  if (tic->desc[0] || !first) return;
  CopyBounded(tic->desc, first, sizeof tic->desc);
  ListUnlink(tic->ldesc, first);
  ListFreeElement(first);
}

// Keeps the text of an LDesc line while the bounds allow, the last one kept
// cut to the bytes left; what is beyond them is counted in tic->ldescCut.
void AddLongDesc(TicInfo* tic, const char* text, size_t* bytes) {
  size_t length = strlen(text);
  size_t room = kLongDescBytesMax - *bytes;
  if (ListCount(tic->ldesc) >= kLongDescLinesMax || (room == 0 && length > 0)) {
    tic->ldescCut++;
    return;
  }
  if (length <= room) {
    AddText(tic->ldesc, text);
    *bytes += length;
    return;
  }
  std::string kept(text, room);
  AddText(tic->ldesc, kept.c_str());
  *bytes += room;
  tic->ldescCut++;
}

// The To line's address: its last word, a comma before it allowed.
void TakeTo(TicInfo* tic, const char* line) {
  const char* end = line + strlen(line);
  const char* start = end;
  while (start > line && start[-1] != ' ' && start[-1] != '\t' && start[-1] != ',') start--;
  std::string word(start, end);
  tic->toGiven = start != line && IsAddressText(word.c_str());
  if (tic->toGiven) ParseAddress(word.c_str(), &tic->to);
}

// ldescBytes: the LDesc text kept so far.
void StoreTicLine(TicInfo* tic, const char* line, size_t* ldescBytes) {
  char tokens[kTicTokens][256];
  int count = SplitTokens(line, tokens, kTicTokens, nullptr);
  // tokens[0] is the keyword by the rule of IsTicKeyword.
  const char* keyword = tokens[0];
  const char* value = tokens[1];
  if (!CompareNoCase(keyword, "File")) {
    CopyBounded(tic->file, value, sizeof tic->file);
    AddText(tic->files, tic->file);
  } else if (!CompareNoCase(keyword, "Desc")) {
    CopyBounded(tic->desc, strlen(line) > kDescStart ? line + kDescStart : "", sizeof tic->desc);
  } else if (!CompareNoCase(keyword, "LDesc")) {
    AddLongDesc(tic, strlen(line) > kLongDescStart ? line + kLongDescStart : "", ldescBytes);
  } else if (!CompareNoCase(keyword, "Replaces")) {
    if (count >= 2) AddText(tic->replaces, value);
  } else if (!CompareNoCase(keyword, "Path")) {
    if (count >= 2) AddAddress(tic->path, value);
  } else if (!CompareNoCase(keyword, "Area")) {
    CopyBounded(tic->area, value, sizeof tic->area);
  } else if (!CompareNoCase(keyword, "Size")) {
    tic->size = DecimalLong(value);
  } else if (!CompareNoCase(keyword, "Pw")) {
    tic->pwTooLong = strlen(value) >= sizeof tic->pw;
    CopyBounded(tic->pw, tic->pwTooLong ? "" : value, sizeof tic->pw);
  } else if (!CompareNoCase(keyword, "From")) {
    ParseAddress(value, &tic->from);
  } else if (!CompareNoCase(keyword, "To")) {
    TakeTo(tic, line);
  } else if (!CompareNoCase(keyword, "Origin")) {
    ParseAddress(value, &tic->origin);
  } else if (!CompareNoCase(keyword, "Crc")) {
    tic->crc = HexValue(value);
  } else if (!CompareNoCase(keyword, "Seenby")) {
    if (count >= 2) AddAddress(tic->seenby, value);
  }
}

// Closes in (opened from path) when it is larger than a TIC file may be: 1
// then, with an ERROR line.
bool RefusedAsTooLarge(Log* log, TextFile* in, const char* path) {
  long size = static_cast<long>(TextOpenedFacts(in).size);
  if (size <= kTicFileMax) return false;
  WriteLog(log, 1, "ERROR: TIC file '%s' has %ld bytes, more than a TIC file may hold (%ld)", path,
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

TextFile* OpenReceivedTic(Log* log, const char* path) {
  TextFile* in = TextOpen(path, "rr");
  return in && !RefusedAsTooLarge(log, in, path) ? in : nullptr;
}

int IsTicFileName(const char* name) {
  size_t n = strlen(name);
  return n >= 4 && CompareNoCase(name + n - 4, ".tic") == 0;
}

namespace {

// Reads the TIC file name of index->dir into the index. 0 when a TIC file
// that a notice told names no file yet: it may still be being written.
int IndexTicFile(Log* log, TicFilesIndex* index, const char* name) {
  char path[kPathMax];
  if (!JoinPathInto(path, sizeof path, index->dir.c_str(), name)) {
    index->unreadable.push_back(index->dir);  // the directory itself: none can be ruled out
    return 1;
  }
  TicInfo tic{};
  index->known.insert(UpperName(name));
  if (!ReadTic(log, path, &tic)) {
    index->unreadable.emplace_back(path);
    FreeTic(&tic);
    return 1;
  }
  int names = ListFirst(tic.files) != nullptr;
  for (auto* file = static_cast<const char*>(ListFirst(tic.files)); file;
       file = static_cast<const char*>(ListNext(file))) {
    index->byName[UpperName(file)].emplace_back(path);
  }
  FreeTic(&tic);
  return names;
}

// Reads every TIC file of index->dir, the watch opened first so that no
// change after the reading goes untold.
void IndexWholeDir(Log* log, TicFilesIndex* index) {
  index->watch = DirWatchOpen(index->dir.c_str());
  char pattern[kPathMax];
  DirScan* scan = JoinPathInto(pattern, sizeof pattern, index->dir.c_str(), "*.TIC") ? DirOpen(pattern) : nullptr;
  if (!scan) {
    index->unreadable.push_back(index->dir);
    return;
  }
  FoundFile found;
  while (DirNext(scan, &found)) IndexTicFile(log, index, found.name);
  DirClose(scan);
}

}  // namespace

void IndexTicFiles(Log* log, TicFilesIndex* index, const char* dir) {
  if (!index->read) {
    index->read = true;
    index->dir = dir;
    IndexWholeDir(log, index);
    return;
  }
  if (index->watch < 0) return;
  std::vector<DirChange> changes;
  if (!DirWatchChanges(index->watch, &changes)) {
    CloseTicFilesIndex(index);
    IndexTicFiles(log, index, dir);
    return;
  }
  // What another program (zovekhatch) wrote since; the TIC files this
  // program added itself are known already.
  std::vector<std::string> unsettled = std::move(index->unsettled);
  index->unsettled.clear();
  for (const DirChange& change : changes) {
    if (change.added && IsTicFileName(change.name.c_str()) && !index->known.count(UpperName(change.name.c_str()))) {
      unsettled.push_back(change.name);
    }
  }
  for (const std::string& name : unsettled) {
    if (!IndexTicFile(log, index, name.c_str())) index->unsettled.push_back(name);
  }
}

void AddToTicFilesIndex(TicFilesIndex* index, const char* fileName, const std::string& ticPath) {
  if (!index->read) return;
  index->byName[UpperName(fileName)].push_back(ticPath);
  size_t slash = ticPath.find_last_of('/');
  index->known.insert(UpperName(ticPath.c_str() + (slash == std::string::npos ? 0 : slash + 1)));
}

void CloseTicFilesIndex(TicFilesIndex* index) {
  if (index->watch >= 0) DirWatchClose(index->watch);
  *index = TicFilesIndex{};
}

int IndexedTicNames(const TicFilesIndex* index, const char* fileName, const char* except) {
  for (const std::string& path : index->unreadable) {
    if (path != except && PathKindOf(path.c_str()) != PATH_MISSING) return 1;
  }
  auto found = index->byName.find(UpperName(fileName));
  if (found == index->byName.end()) return 0;
  for (const std::string& path : found->second) {
    if (path != except && PathKindOf(path.c_str()) != PATH_MISSING) return 1;
  }
  return 0;
}

namespace {

// The lists of tic created; 0 when one cannot be.
int CreateTicLists(TicInfo* tic) {
  tic->seenby = ListCreate();
  tic->files = ListCreate();
  tic->path = ListCreate();
  tic->ldesc = ListCreate();
  tic->replaces = ListCreate();
  return tic->seenby && tic->files && tic->path && tic->ldesc && tic->replaces;
}

}  // namespace

int TicFromLines(const std::vector<std::string>& lines, TicInfo* tic) {
  if (!CreateTicLists(tic)) return 0;
  size_t ldescBytes = 0;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] != ';') StoreTicLine(tic, line.c_str(), &ldescBytes);
  }
  TakeDescFromLongDesc(tic);
  return 1;
}

int ReadTic(Log* log, const char* path, TicInfo* tic, int* opened, std::vector<std::string>* lines,
            int* readFailed) {
  if (opened) *opened = 0;
  if (readFailed) *readFailed = 0;
  if (!CreateTicLists(tic)) return 0;
  TextFile* in = TextOpen(path, "rr");
  if (!in) return 0;
  if (opened) *opened = 1;
  if (RefusedAsTooLarge(log, in, path)) return 0;
  tic->ticChanged = TextOpenedFacts(in).modified;
  char buf[kTicLineMax + 1];
  size_t bytes = 0;
  size_t ldescBytes = 0;
  char* line;
  // The file was measured when it was opened; one that grows beyond a TIC
  // file's size since is not held line by line.
  bool first = true;
  while ((line = ReadTicLine(in, buf)) && !(lines && bytes > static_cast<size_t>(kTicFileMax))) {
    // A byte-order mark is no part of the first line, nor of its forwards.
    if (first) line = SkipByteOrderMark(line);
    first = false;
    if (lines) {
      lines->emplace_back(line);
      bytes += lines->back().size() + 2;
    }
    if (line[0] == '\0' || line[0] == ';') continue;
    StoreTicLine(tic, line, &ldescBytes);
  }
  TakeDescFromLongDesc(tic);
  if (line) WriteLog(log, 1, "ERROR: TIC file '%s' grew beyond %ld bytes while read", path, kTicFileMax);
  int whole = !TextFailed(in) && !line;
  if (TextFailed(in)) WriteLog(log, 1, "ERROR reading '%s': %s", path, LastErrorText());
  if (readFailed) *readFailed = TextFailed(in);
  TextClose(in);  // harmless when it fails: the file was only read
  return whole;
}

void FreeTic(TicInfo* tic) {
  for (NodeList** list : {&tic->seenby, &tic->files, &tic->path, &tic->ldesc, &tic->replaces}) {
    ListFree(*list);
    *list = nullptr;
  }
}
