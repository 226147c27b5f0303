// The outbound cleanup: deletes the files of the outbound directory that no
// TIC file there names any more, nor a forward waiting in the journal. What
// the TIC files name (every File line of each, read by the TIC reader every
// program uses) and what the journal still owes are each read once per run
// and brought up to date before a deletion whenever their directory changed.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/config.h"
#include "platform/platform.h"
#include "toolbox/log.h"

// What the TIC files of the outbound directory name.
struct TicNames {
  std::unordered_set<std::string> named;    // every File value, ASCII upper-cased
  std::unordered_set<std::string> read;     // names of the TIC files read
  std::vector<std::pair<std::string, std::string>> unreadable;  // TIC files not opened and why, directory order
  int64_t stamp = 0;                        // DirStamp of the outbound directory when brought up to date
  int built = 0;                            // 1 once the TIC files were read
};

// The files the forwards waiting in the journal (kJournalDir) still send.
struct JournalNames {
  std::unordered_set<std::string> owed;  // their File values, ASCII upper-cased
  int64_t stamp = 0;                     // DirStamp of kJournalDir when read
  int read = 0;                          // 1 once read
  int whole = 0;                         // 0 when a journal file could not be read
};

// One cleanup of one outbound directory.
struct CleanRun {
  char outbound[kPathMax];
  char ticPattern[kPathMax];  // outbound joined with "*.TIC"
  TicNames tics;
  JournalNames journal;
  int dryRun = 0;  // 1: what would be deleted is listed, nothing deleted
  Log* log = nullptr;  // given by StartCleanRun
};

// Sets run up for the outbound directory at outbound: its path and its
// "*.TIC" pattern and the log its failures go to, nothing read yet. 1, or 0
// when the pattern does not fit.
int StartCleanRun(CleanRun* run, const char* outbound, Log* log);

// Adds every File value of the TIC file at ticPath (ASCII upper-cased) to
// named and returns how many it holds, or -1 when the file cannot be read
// whole (logged when a read failed; an open that failed is the caller's to tell,
// and *opened, when given, says which it was).
int AddTicFileNames(Log* log, const char* ticPath, std::unordered_set<std::string>* named, int* opened = nullptr);

// 1 when a TIC file of the outbound directory names fileName, ignoring the
// case of ASCII letters. Reads the TIC files on its first call (tics.built
// stays 0 while they cannot be listed).
int TicNamesFile(CleanRun* run, const char* fileName);

// Files changed within this many seconds are never deleted: a run that wrote
// one may not have written the TIC file that names it yet.
constexpr int64_t kYoungFileSeconds = 3600;

// Checks one non-TIC file of the outbound directory, last modified at
// `modified` (NowSeconds), and deletes it when no TIC file names it, no
// forward waiting in the journal sends it and it is older than
// kYoungFileSeconds; a file is kept when the TIC files cannot be listed or a
// journal file cannot be read (logged). Returns 1 when the file is kept, 0 when it is no longer
// needed (whether or not the file system let it go).
int CheckOutboundFile(CleanRun* run, const char* fileName, int64_t modified);

// Looks for orphaned files in outbound (a non-empty directory path) and
// checks every ordinary non-TIC file in directory order (with dryRun only
// listing the files it would delete). Returns the number of files found no
// longer needed.
long CleanOutbound(Log* log, const char* outbound, int dryRun = 0);

// 1 when name is one of a mailer's own files, which only the mailer may
// delete: flow files (*.?lo), netmail waiting to be packed (*.?ut), busy
// flags (*.bsy, *.csy), packets (*.pkt) and mail bundles (*.mo0 to *.su9 and
// their letter forms), in any letter case.
int IsMailerFileName(const char* name);

// 1 when the OUTFILES directory of config may be cleaned: set, a directory,
// not shared with INFILES, MAIL, BSO or a zone outbound of BSO, and holding
// no mailer file (another program's outbound). 0 with an ERROR line saying
// why not.
int OutboundMayBeCleaned(Log* log, const ConfigSettings* config);

// How long the cleanup waits for a zovek run to end by default, in seconds;
// the environment variable ZOVEKCLEAN_WAIT sets another.
constexpr int kCleanWaitSeconds = 600;

// Takes the busy semaphore of the run directory (kBusyName) for the cleanup,
// so that no zovek run writes into the outbound while it is cleaned: while
// another task holds it, waits up to waitSeconds. 1 when taken (to be given
// back with ReleaseBusySemaphore); 0 with an ERROR line when it could not be.
int TakeBusyForCleanup(Log* log, int waitSeconds);
