// The duplicate database of DUPEDAYS: zovek.dup in the run directory, one line
// per file received in the last n days (time, CRC-32, size, area tag, file
// name). It is read once per run into a hash of its keys, so that a lookup
// costs the same with a hundred or a hundred thousand entries; each new entry
// is appended with one write, so that a run killed at any point leaves every
// entry before it (an entry cut off by a crash is dropped at the next start).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "model/config.h"
#include "model/tic.h"
#include "toolbox/log.h"

// The name of the database in the run directory, and where a damaged one goes.
constexpr const char* kDupeBaseName = "zovek.dup";
constexpr const char* kDupeBaseDamagedName = "zovek.dup.bad";

struct DupeBase {
  // By area tag, file name (both upper-cased) and CRC-32: the size recorded.
  std::unordered_map<std::string, long> keys;
  int open = 0;                          // the keys may be asked
  int handle = -1;                       // zovek.dup open for appending; -1: none (any more)
  Log* log = nullptr;                    // given by OpenDupeBase
};

// Opens the database of the run directory for a run that keeps `days` days:
// reads the entries that are not older (a missing file is an empty database),
// rewrites it without the expired ones when they are many or a last entry was
// cut off, and keeps it open for appending. A damaged database (a line that
// is no entry) is logged, renamed to kDupeBaseDamagedName (replacing an older
// one there) and started afresh. 1 when it is open; 0 with an ERROR line when
// it cannot be used, and then no TIC file is taken for a duplicate this run.
int OpenDupeBase(DupeBase* base, int days, Log* log);

// 1 when the database holds area tag, file name and CRC-32 of tic (the names
// compared ignoring ASCII case); 0 also when no database is open.
int IsDuplicate(const DupeBase* base, const AreaEntry* area, const TicInfo* tic);

// 1 when the database holds area tag, file name (ASCII case ignored), crc
// and size together: the measures of a file itself, so that a file is taken
// for the one recorded only by what it holds; 0 also when no database is open.
int IsRecordedFile(const DupeBase* base, const AreaEntry* area, const char* file, uint32_t crc, long size);

// Adds the received file of tic to the database. When the write fails (an
// ERROR line) nothing more is appended in this run, so that a part written
// stays the last line, which the next start drops; the entries still count
// for the rest of the run.
void RememberFile(DupeBase* base, const AreaEntry* area, const TicInfo* tic);

// Syncs and closes the database; accepts a base that was never opened.
void CloseDupeBase(DupeBase* base);
