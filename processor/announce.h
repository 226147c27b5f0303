// Announcements of new files: the entries of the files a run imported, kept
// per area, and after the run one message per ANNOUNCE target listing them
// by area (in parts when long), as netmail or into a *.msg echomail area.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "display/report.h"
#include "model/config.h"
#include "model/tic.h"
#include "toolbox/address.h"
#include "processor/run.h"

// Most bytes of the listing in one message: a longer one is split into parts
// ("Part 1 of 2"), for the readers and tossers that take 16 KB at most.
constexpr size_t kAnnouncePartBytes = 12 * 1024;

// The recipient of target: "Name@address" (blanks written as '_'), an
// address alone (to "Sysop"), or for echomail a name ("All" when none). 0
// when a netmail target names no whole address.
int AnnounceRecipient(const AnnounceTarget* target, std::string* name, FidoAddress* address);

// 1 when the files of area are announced: there is an ANNOUNCE line, and the
// area is neither passthrough nor HIDDEN.
bool AnnouncesFilesOf(const ConfigSettings* config, const AreaEntry* area);

// 1 when every ANNOUNCE target that announces area holds a message from
// Zovek stored at or after since (seconds since 1970) whose text lists the
// entry of tic, named name: the announcement a run stored before it was stopped.
bool AnnouncedSince(const ConfigSettings* config, const TicInfo* tic, const char* name, const AreaEntry* area,
                    int64_t since);

// Notes the entry of a file imported into area, named name (as it is on
// disk), in announced for the announcements; nothing when its files are not
// announced.
void AddAnnounceEntry(const ConfigSettings* config, ReportEntries* announced, const TicInfo* tic,
                      const char* name, const AreaEntry* area);

// The listing for target: the sections of the areas it announces (of one of
// its groups, or all without ANNOUNCEGROUP) that have entries, in
// configuration order, split at entry boundaries into parts of at most
// maxBytes (one entry longer than that is split between its lines); an area
// going on in the next part repeats its heading there. Lines end in CR.
// Empty when no such area has entries.
std::vector<std::string> AnnouncementParts(const ConfigSettings* config,
                                           const ReportEntries* entries,
                                           const AnnounceTarget* target, size_t maxBytes);

// Posts the listing of announced to every target, one message per part; each
// failure is logged, counted in run->announcesFailed, and the next target
// taken.
void PostAnnouncements(const ConfigSettings* config, RunState* run, const ReportEntries* announced);
