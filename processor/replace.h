// Replaces: in an area with REPLACE, the Replaces masks of a received file
// doom the older files of the area's directory that TIC files brought into
// that area, a few per TIC file; a doomed file is deleted at the end of the
// run once no file attach, flow line or waiting forward names it, else by a
// later run. What TIC files brought and what is doomed is kept in the
// Replaces record, zovek.rpl in the run directory.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "model/config.h"
#include "model/journal.h"
#include "model/tic.h"
#include "netmail/route.h"
#include "toolbox/log.h"

constexpr const char* kReplacesRecordName = "zovek.rpl";
// The Replaces masks of one TIC file that are used (the rest are logged and
// ignored), and the most files they may doom together: a sender replaces a
// version or two of a file, never a whole area.
constexpr size_t kReplacesMasksMax = 16;
constexpr size_t kReplacesFilesMax = 4;

struct RecordedFile {
  std::string tag;      // of its area, as the record first wrote it
  std::string name;     // as the TIC file named it
  bool doomed = false;  // replaced: deleted once nothing names it
};

struct ReplacesRecord {
  // By upper-cased area tag, then upper-cased file name.
  std::unordered_map<std::string, std::unordered_map<std::string, RecordedFile>> areas;
  int handle = -1;   // zovek.rpl open for appending; -1: none (any more)
  bool open = false;  // read: Replaces may doom and delete
  Log* log = nullptr;  // given by OpenReplacesRecord
};

// None when mask may doom files: a DOS wildcard name (* and ?) without a
// directory, "..", drive or blank, holding at least one character that is
// neither a wildcard nor a dot (so "*", "*.*" or "?*" never empty an area);
// else why it is refused.
const char* ReplacesMaskFault(const char* mask);

// 1 when an area of config has REPLACE.
bool HasReplaceArea(const ConfigSettings* config);

// Reads the record (a missing one is empty), writes it anew without its
// ended entries when they are many or a line was cut or damaged (logged),
// and keeps it open for appending. 1, or 0 with an ERROR line: Replaces then
// dooms and deletes nothing in this run.
int OpenReplacesRecord(ReplacesRecord* record, Log* log);

// Notes that a TIC file placed name in area (one with REPLACE that imports):
// a later file of that area may replace it.
void RecordPlacedFile(ReplacesRecord* record, const AreaEntry* area, const char* name);

// For an imported area with AREA_REPLACE: dooms the files of area->directory
// that one of the first kReplacesMasksMax safe Replaces masks of tic matches
// (ASCII case ignored) and that a TIC file brought into the area, but
// tic->file itself; none when they are more than kReplacesFilesMax. Each
// refused mask, each file a mask matched but may not doom, and each file
// doomed is logged.
void ReplaceOlderFiles(ReplacesRecord* record, const TicInfo* tic, const AreaEntry* area);

// Deletes every doomed file that no file attach of route (to a LINK or a node
// of its area), no flow line and no waiting forward of the journal names any
// more, each logged; the others stay doomed for a later run.
void DeleteReplacedFiles(const ConfigSettings* config, const NetmailRoute* route, Journal* journal,
                         ReplacesRecord* record);

// Syncs and closes the record; accepts one that was never opened.
void CloseReplacesRecord(ReplacesRecord* record);
