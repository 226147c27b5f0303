// Files a mailer renamed: the inbound looked through only when a TIC file's
// file is missing, and a file taken only when its CRC-32 is the TIC file's.
#include "processor/renamed.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

bool SameLetter(char a, char b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return upper(a) == upper(b);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 1 when candidate, as long as name, is name with the characters from its
// first difference up to end (exclusive) replaced by digits, that difference
// at or after from: the last characters of that part of the name.
bool DigitsInPlace(const char* candidate, const char* name, size_t from, size_t end) {
  size_t first = 0;
  while (name[first] && SameLetter(candidate[first], name[first])) first++;
  if (first < from || first >= end) return false;
  for (size_t i = first; i < end; i++) {
    if (!IsDigit(candidate[i])) return false;
  }
  for (size_t i = end; name[i]; i++) {
    if (!SameLetter(candidate[i], name[i])) return false;
  }
  return true;
}

// 1 when a TIC file of infiles set aside as .BIC names name, or one that
// cannot be read is there: the sysop may toss it again, and its file must
// still be there. Read only when a file is missing, which is rare.
bool BicFileNames(Log* log, const char* infiles, const char* name) {
  char pattern[kPathMax];
  DirScan* scan = JoinPathInto(pattern, sizeof pattern, infiles, "*.BIC") ? DirOpen(pattern) : nullptr;
  if (!scan) return false;
  bool names = false;
  FoundFile found;
  while (!names && DirNext(scan, &found)) {
    char path[kPathMax];
    TicInfo bic{};
    names = !JoinPathInto(path, sizeof path, infiles, found.name) || !ReadTic(log, path, &bic);
    for (auto* file = static_cast<const char*>(ListFirst(bic.files)); file && !names;
         file = static_cast<const char*>(ListNext(file))) {
      names = CompareNoCase(file, name) == 0;
    }
    FreeTic(&bic);
  }
  DirClose(scan);
  return names;
}

}  // namespace

int IsRenamedForm(const char* candidate, const char* name) {
  size_t length = strlen(name);
  size_t candidateLength = strlen(candidate);
  if (candidateLength == length + 1 || candidateLength < length) return 0;
  if (candidateLength > length) {
    // name.ext.N
    if (CompareNoCaseN(candidate, name, length) != 0 || candidate[length] != '.') return 0;
    for (size_t i = length + 1; i < candidateLength; i++) {
      if (!IsDigit(candidate[i])) return 0;
    }
    return 1;
  }
  const char* dot = strrchr(name, '.');
  size_t dotAt = dot ? static_cast<size_t>(dot - name) : length;
  // The dot stays where it is; digits end the extension or the name before it.
  if (dot && candidate[dotAt] != '.') return 0;
  if (dot && DigitsInPlace(candidate, name, dotAt + 1, length)) return 1;
  return DigitsInPlace(candidate, name, 0, dotAt) ? 1 : 0;
}

int TakeRenamedFile(Log* log, InboundPass* pass, const TicInfo* tic, const char* infiles, const char* sourcePath) {
  char pattern[kPathMax];
  if (!JoinPathInto(pattern, sizeof pattern, infiles, "*")) return 0;
  std::vector<std::string> names;
  if (DirScan* scan = DirOpen(pattern)) {
    FoundFile found;
    while (DirNext(scan, &found)) {
      bool sizeFits = tic->size <= 0 || found.size == tic->size;
      if (sizeFits && !IsTicFileName(found.name) && IsRenamedForm(found.name, tic->file)) names.emplace_back(found.name);
    }
    DirClose(scan);
  }
  if (names.empty()) return 0;
  std::sort(names.begin(), names.end());
  IndexTicFiles(log, &pass->inboundTics, infiles);
  for (const std::string& name : names) {
    char path[kPathMax];
    // A file another TIC file names is that one's, whatever its CRC-32.
    if (!JoinPathInto(path, sizeof path, infiles, name.c_str()) ||
        IndexedTicNames(&pass->inboundTics, name.c_str(), tic->ticPath) || FileCrc32(path, true) != tic->crc ||
        BicFileNames(log, infiles, name.c_str())) {
      continue;
    }
    if (!PathRename(path, sourcePath)) {
      WriteLog(log, 1, "ERROR renaming '%s' to '%s': %s", path, sourcePath, LastErrorText());
      return 0;
    }
    WriteLog(log, 1, "File '%s' missing, '%s' of the same size and CRC-32 renamed to it (a mailer's renamed copy)",
             sourcePath, path);
    return 1;
  }
  return 0;
}
