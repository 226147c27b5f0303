// The outbound cleanup. A check of one file gives the same result and the same
// log lines as reading every TIC file and the journal for it, but every TIC
// file and journal file is read only once per run: the File values go into
// sets, and the TIC files that could not be opened are remembered so that
// each check still reports them.
#include "clean/clean.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "model/config.h"
#include "model/journal.h"
#include "model/tic.h"
#include "platform/platform.h"
#include "toolbox/busy.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// Reads the TIC files of the outbound directory that were not read yet (new
// ones, and those that could not be opened before). 0 when the TIC files
// cannot be listed: nothing is known then about what they name.
int ReadNewTics(CleanRun* run) {
  TicNames& tics = run->tics;
  tics.stamp = DirStamp(run->outbound);  // before the listing: a later change shows
  DirScan* scan = DirOpen(run->ticPattern);
  if (!scan) return 0;
  FoundFile found;
  while (DirNext(scan, &found)) {
    if (tics.read.count(found.name)) continue;
    char path[kPathMax];
    int joined = JoinPathInto(path, sizeof path, run->outbound, found.name);
    int opened = 0;
    int files = joined ? AddTicFileNames(run->log, path, &tics.named, &opened) : -1;
    auto earlier = std::find_if(tics.unreadable.begin(), tics.unreadable.end(),
                                [&](const auto& tic) { return tic.first == path; });
    if (files < 0) {
      // An opened one that failed has its own line already (read error, too large).
      std::string cause = !joined ? "File name too long" : opened ? "Not read whole" : LastErrorText();
      if (earlier == tics.unreadable.end()) tics.unreadable.emplace_back(path, cause);
      else earlier->second = cause;
      continue;
    }
    if (earlier != tics.unreadable.end()) tics.unreadable.erase(earlier);
    // One without a File line is not read again: were its writer still at
    // work, the file it is about to name would be too young to be deleted.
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
  return std::strpbrk(name, "/\\") == nullptr && !IsTicFileName(name) && !IsMailerFileName(name);
}

// The lower-cased extension of name (after its last dot), "" without one.
std::string ExtensionOf(const char* name) {
  const char* dot = std::strrchr(name, '.');
  std::string extension = dot ? dot + 1 : "";
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// What the forwards waiting in the journal send, into run->journal.
void ReadJournalNames(CleanRun* run) {
  JournalNames& journal = run->journal;
  journal.stamp = DirStamp(kJournalDir);  // before the listing: a later change shows
  journal.owed.clear();
  journal.whole = 1;
  Journal reader;  // read only: nothing of it outlasts the look
  for (const std::string& path : JournalEntryPaths()) {
    std::vector<JournalEntry> entries;
    if (!JournalRead(&reader, path.c_str(), &entries)) journal.whole = 0;  // logged
    for (const JournalEntry& entry : entries) {
      if (JournalWaiting(&entry) > 0) journal.owed.insert(UpperName(entry.fileName.c_str()));
    }
  }
  journal.read = 1;
}

// 1 when a forward waiting in the journal sends a file of that name (its
// outbound TIC file may not be written yet), or when that cannot be known
// (logged). The journal is read at the first file about to be deleted and
// again only when its directory changed: the first entry of every program
// makes a journal file of its own, and zovek, which appends more, does not
// run beside a cleanup.
int JournalNamesFile(CleanRun* run, const char* path, const char* fileName) {
  if (!run->journal.read || DirStamp(kJournalDir) != run->journal.stamp) ReadJournalNames(run);
  if (run->journal.owed.count(UpperName(fileName))) {
    WriteLog(run->log, 2, "File '%s' kept: a forward of it waits in the journal", path);
    return 1;
  }
  if (!run->journal.whole) {
    WriteLog(run->log, 2, "File '%s' kept: the journal cannot be read whole", path);
    return 1;
  }
  return 0;
}

}  // namespace

int AddTicFileNames(Log* log, const char* ticPath, std::unordered_set<std::string>* named, int* opened) {
  TicInfo tic{};
  int whole = ReadTic(log, ticPath, &tic, opened);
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

int CheckOutboundFile(CleanRun* run, const char* fileName, int64_t modified) {
  char path[kPathMax];
  if (!JoinPathInto(path, sizeof path, run->outbound, fileName)) {
    WriteLog(run->log, 1, "ERROR path of '%s' too long, file kept", fileName);
    return 1;
  }
  WriteLog(run->log, 3, "Checking '%s',%s", path, run->ticPattern);
  int named = TicNamesFile(run, fileName);
  for (const auto& [tic, cause] : run->tics.unreadable) {
    WriteLog(run->log, 1, "[GETTICDATA] ERROR opening [r] '%s': %s", tic.c_str(), cause.c_str());
  }
  if (named) return 1;
  if (IsMailerFileName(fileName)) {
    WriteLog(run->log, 1, "File '%s' belongs to the mailer, kept", path);
    return 1;
  }
  if (NowSeconds() - modified < kYoungFileSeconds) {
    WriteLog(run->log, 2, "File '%s' is named by no TIC file but changed within the hour, kept", path);
    return 1;
  }
  // A TIC file written since the names were read must still keep its file.
  // The stamp shows a new one: Linux (6.13 on) gives a change that follows a
  // stat of the directory a new time stamp, even within one clock tick.
  int listed = run->tics.built;
  if (listed && DirStamp(run->outbound) != run->tics.stamp) listed = ReadNewTics(run);
  if (!listed) {
    // Without the TIC files any file may still be waiting for its link.
    WriteLog(run->log, 1, "ERROR listing TIC files '%s': %s, file '%s' kept", run->ticPattern, LastErrorText(), path);
    return 1;
  }
  if (TicNamesFile(run, fileName)) return 1;
  if (JournalNamesFile(run, path, fileName)) return 1;
  if (run->dryRun) {
    WriteLog(run->log, 1, "File '%s' is no longer needed, would be deleted (dry run)", path);
    return 0;
  }
  WriteLog(run->log, 1, "File '%s' is no longer needed", path);
  // A file the file system keeps (read-only, say) stays until the next run.
  // Our own deletion changes the directory: only a change after it matters.
  if (IsDeletableName(fileName) && PathDelete(path)) run->tics.stamp = DirStamp(run->outbound);
  return 0;
}

int StartCleanRun(CleanRun* run, const char* outbound, Log* log) {
  run->log = log;
  CopyBounded(run->outbound, outbound, sizeof run->outbound);
  return JoinPathInto(run->ticPattern, sizeof run->ticPattern, outbound, "*.TIC");
}

long CleanOutbound(Log* log, const char* outbound, int dryRun) {
  WriteLog(log, 1, "Looking for orphaned files in %s%s", outbound, dryRun ? " (dry run)" : "");
  CleanRun run;
  run.dryRun = dryRun;
  char allPattern[kPathMax];
  long orphans = 0;
  if (!StartCleanRun(&run, outbound, log) ||
      !JoinPathInto(allPattern, sizeof allPattern, outbound, "*.*")) {
    WriteLog(log, 1, "ERROR outbound path '%s' too long", outbound);
  } else {
    DirScan* scan = DirOpen(allPattern);
    FoundFile found;
    long files = 0;
    // A stop asked for by a signal is taken between two files.
    while (!StopRequested() && DirNext(scan, &found)) {
      ++files;
      if (!IsTicFileName(found.name) && !CheckOutboundFile(&run, found.name, found.modified)) ++orphans;
    }
    DirClose(scan);
    if (files == 0) WriteLog(log, 1, "Nothing to do!");
  }
  return orphans;
}

int IsMailerFileName(const char* name) {
  std::string extension = ExtensionOf(name);
  if (extension.size() != 3) return 0;
  if (extension == "bsy" || extension == "csy" || extension == "pkt") return 1;
  if (extension.compare(1, 2, "lo") == 0 || extension.compare(1, 2, "ut") == 0) return 1;
  // Bundles: the day of the week and one digit or letter (mo0, tu3, fra, ...).
  static const char* const kDays[] = {"mo", "tu", "we", "th", "fr", "sa", "su"};
  for (const char* day : kDays) {
    if (extension.compare(0, 2, day) == 0 && std::isalnum(static_cast<unsigned char>(extension[2])))
      return 1;
  }
  return 0;
}

int OutboundMayBeCleaned(Log* log, const ConfigSettings* config) {
  const char* out = config->outfiles;
  if (!out[0]) {
    // An empty path would be the current directory.
    WriteLog(log, 1, "ERROR no usable OUTFILES path in configuration, nothing cleaned");
    return 0;
  }
  if (PathKindOf(out) != PATH_DIRECTORY) {
    WriteLog(log, 1, "ERROR OUTFILES '%s' is no directory, nothing cleaned", out);
    return 0;
  }
  if (const char* shared = OutfilesSharedWith(config)) {
    WriteLog(log, 1, "ERROR OUTFILES '%s' is the %s directory as well, nothing cleaned", out,
             std::strcmp(shared, "BSO zone") == 0 ? "BSO zone outbound" : shared);
    return 0;
  }
  char pattern[kPathMax];
  DirScan* scan = JoinPathInto(pattern, sizeof pattern, out, "*.*") ? DirOpen(pattern) : nullptr;
  if (!scan) {
    WriteLog(log, 1, "ERROR listing OUTFILES '%s': %s, nothing cleaned", out, LastErrorText());
    return 0;
  }
  FoundFile found;
  int mailer = 0;
  while (!mailer && DirNext(scan, &found)) mailer = IsMailerFileName(found.name);
  DirClose(scan);
  if (mailer) {
    WriteLog(log, 1, "ERROR OUTFILES '%s' holds the mailer file '%s', nothing cleaned", out, found.name);
    return 0;
  }
  return 1;
}

int TakeBusyForCleanup(Log* log, int waitSeconds) {
  constexpr int kPollMillis = 1000;
  bool told = false;
  for (int64_t start = NowSeconds();;) {
    BusyTakeover takeover;
    BusyResult result = TakeBusySemaphore(kBusyName, &takeover);
    if (result == kBusyTaken) {
      if (takeover.tookOver) {
        char line[80];
        BusyTakeoverText(&takeover, line, sizeof line);
        WriteLog(log, 1, "%s", line);
      }
      return 1;
    }
    if (result == kBusyFailed) {
      WriteLog(log, 1, "ERROR creating semaphore '%s': %s, nothing cleaned", kBusyName, LastErrorText());
      return 0;
    }
    if (StopRequested()) return 0;  // told by the caller
    if (NowSeconds() - start >= waitSeconds) {
      WriteLog(log, 1, "ERROR Zovek still in use by another task after %d seconds, nothing cleaned", waitSeconds);
      return 0;
    }
    if (!told) WriteLog(log, 1, "Zovek in use by another task, waiting up to %d seconds", waitSeconds);
    told = true;
    SleepMillis(kPollMillis);
  }
}
