// The outbound cleanup. A check of one file gives the same result and the same
// log lines as reading every TIC file for it, but every TIC file is read only
// once per run: the File values go into a set, and the TIC files that could
// not be opened are remembered so that each check still reports them.
#include "clean/clean.h"

#include <algorithm>
#include <cstring>

#include "model/tic.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

std::string UpperName(const char* name) {
  std::string upper(name);
  UpperCase(upper.data());
  return upper;
}

// Reads the TIC files of the outbound directory that were not read yet (new
// ones, and those that could not be opened before). 0 when the TIC files
// cannot be listed: nothing is known then about what they name.
int ReadNewTics(CleanRun* run) {
  TicNames& tics = run->tics;
  tics.stamp = DirStamp(run->outbound);  // before the listing: a later change shows
  DirScan* scan = DirOpen(run->ticPattern);
  if (!scan) return 0;
  tics.unnamed = 0;
  FoundFile found;
  while (DirNext(scan, &found)) {
    if (tics.read.count(found.name)) continue;
    char path[kPathMax];
    int files = JoinPathInto(path, sizeof path, run->outbound, found.name)
                    ? AddTicFileNames(path, &tics.named)
                    : -1;
    if (files < 0) {
      if (std::find(tics.unreadable.begin(), tics.unreadable.end(), path) == tics.unreadable.end()) {
        tics.unreadable.push_back(path);
      }
      continue;
    }
    std::erase(tics.unreadable, std::string(path));
    if (files == 0) {
      // Its writer may not have reached the File line yet: read it again.
      ++tics.unnamed;
      continue;
    }
    tics.read.insert(found.name);
  }
  DirClose(scan);
  tics.built = 1;
  return 1;
}

// A name from the directory listing cannot leave the directory, but a '\'
// would become a '/' on the way to Linux: such a name, a TIC file and the
// directory entries "." and ".." are never deleted.
int IsDeletableName(const char* name) {
  if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
  return std::strpbrk(name, "/\\") == nullptr && !IsTicFileName(name);
}

}  // namespace

int AddTicFileNames(const char* ticPath, std::unordered_set<std::string>* named) {
  TicInfo tic{};
  int whole = ReadTic(ticPath, &tic);
  int count = 0;
  for (auto* name = static_cast<const char*>(ListFirst(tic.files)); whole && name;
       name = static_cast<const char*>(ListNext(name))) {
    if (!name[0]) continue;
    named->insert(UpperName(name));
    ++count;
  }
  FreeTic(&tic);
  return whole ? count : -1;
}

int TicNamesFile(CleanRun* run, const char* fileName) {
  if (!run->tics.built) ReadNewTics(run);
  return run->tics.named.count(UpperName(fileName)) ? 1 : 0;
}

int CheckOutboundFile(CleanRun* run, const char* fileName) {
  char path[kPathMax];
  if (!JoinPathInto(path, sizeof path, run->outbound, fileName)) {
    WriteLog(1, "ERROR path of '%s' too long, file kept", fileName);
    return 1;
  }
  WriteLog(3, "Checking '%s',%s", path, run->ticPattern);
  int named = TicNamesFile(run, fileName);
  for (const std::string& tic : run->tics.unreadable) {
    WriteLog(1, "[GETTICDATA] ERROR opening [r] '%s'", tic.c_str());
  }
  if (named) return 1;
  // A TIC file written since the names were read must still keep its file.
  // The stamp shows a new one: Linux (6.13 on) gives a change that follows a
  // stat of the directory a new time stamp, even within one clock tick. One
  // that was still being written when it was read had no File value yet.
  int listed = run->tics.built;
  if (listed && (DirStamp(run->outbound) != run->tics.stamp || run->tics.unnamed > 0)) {
    listed = ReadNewTics(run);
  }
  if (!listed) {
    // Without the TIC files any file may still be waiting for its link.
    WriteLog(1, "ERROR listing TIC files '%s', file '%s' kept", run->ticPattern, path);
    return 1;
  }
  if (TicNamesFile(run, fileName)) return 1;
  WriteLog(1, "File '%s' is no longer needed", path);
  // A file the file system keeps (read-only, say) stays until the next run.
  // Our own deletion changes the directory: only a change after it matters.
  if (IsDeletableName(fileName) && PathDelete(path)) run->tics.stamp = DirStamp(run->outbound);
  return 0;
}

int StartCleanRun(CleanRun* run, const char* outbound) {
  CopyBounded(run->outbound, outbound, sizeof run->outbound);
  return JoinPathInto(run->ticPattern, sizeof run->ticPattern, outbound, "*.TIC");
}

long CleanOutbound(const char* outbound) {
  WriteLog(1, "Looking for orphaned files in %s", outbound);
  CleanRun run;
  char allPattern[kPathMax];
  long orphans = 0;
  if (!StartCleanRun(&run, outbound) ||
      !JoinPathInto(allPattern, sizeof allPattern, outbound, "*.*")) {
    WriteLog(1, "ERROR outbound path '%s' too long", outbound);
  } else {
    DirScan* scan = DirOpen(allPattern);
    FoundFile found;
    long files = 0;
    while (DirNext(scan, &found)) {
      ++files;
      if (!IsTicFileName(found.name) && !CheckOutboundFile(&run, found.name)) ++orphans;
    }
    DirClose(scan);
    if (files == 0) WriteLog(1, "Nothing to do!");
  }
  return orphans;
}
