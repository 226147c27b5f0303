// The deletion of the files that a received file replaces: masks checked
// before any path is built, names gathered before the first is deleted.
#include "processor/replace.h"

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// The names in dir that mask matches, but keep.
std::vector<std::string> MatchingNames(const char* dir, const char* mask, const char* keep) {
  std::vector<std::string> names;
  char pattern[kPathMax];
  // A pattern that cannot be built gives an empty list, so nothing is deleted or logged.
  if (!JoinPathInto(pattern, sizeof pattern, dir, mask)) return names;
  if (DirScan* scan = DirOpen(pattern)) {
    FoundFile found;
    while (DirNext(scan, &found)) {
      // The new file may match the mask too: with keep TOOL2.ZIP, TOOL*.ZIP can yield TOOL1.ZIP
      // but not tool2.zip.
      if (CompareNoCase(found.name, keep) != 0) names.emplace_back(found.name);
    }
    DirClose(scan);
  }
  return names;
}

void DeleteMatches(const char* dir, const char* mask, const char* keep) {
  for (const std::string& name : MatchingNames(dir, mask, keep)) {
    char path[kPathMax];
    if (!JoinPathInto(path, sizeof path, dir, name.c_str())) continue;
    // A failed deletion is logged and the next name still gets its turn.
    if (PathDelete(path)) {
      WriteLog(1, "Replaces: '%s' deleted", path);
    } else {
      WriteLog(1, "ERROR deleting '%s': %s", path, LastErrorText());
    }
  }
}

}  // namespace

int IsSafeReplacesMask(const char* mask) {
  // Two dots are refused anywhere, so A..ZIP fails like a parent directory.
  if (std::strstr(mask, "..")) return 0;
  int anchored = 0;
  for (const char* p = mask; *p; ++p) {
    // As a plain char, a byte above 127 could be negative and be refused by the blank test below.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c == ':' || c <= ' ') return 0;
    if (c != '*' && c != '?' && c != '.') anchored = 1;
  }
  // Still 0 for an empty mask, as the loop never ran.
  return anchored;
}

void ReplaceOlderFiles(const TicInfo* tic, const AreaEntry* area) {
  if (!(area->flags & AREA_REPLACE) || (area->flags & AREA_PASSTHROUGH)) return;
  for (auto* mask = static_cast<const char*>(ListFirst(tic->replaces)); mask;
       mask = static_cast<const char*>(ListNext(mask))) {
    if (!IsSafeReplacesMask(mask)) {
      WriteLog(1, "ERROR: Replaces mask '%s' refused, nothing deleted", mask);
      // Only this mask is dropped; later ones in the list are still tried.
      continue;
    }
    DeleteMatches(area->directory, mask, tic->file);
  }
}
