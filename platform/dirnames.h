// dirnames: what platform/ knows about the names in the few large directories
// that case-insensitive lookups go to (a hub's outbound and netmail directories
// hold hundreds of thousands of entries), so that a lookup there costs a few
// probes instead of a read of the whole directory. Internal to platform/*.cpp.
#pragma once

// What KnownDirLookup can tell about a name.
enum KnownName { kNameAbsent = 0, kNameFound = 1, kNameUnknown = -1 };

// Looks name, which the caller found missing as written, up in the host
// directory dir ("." for the current one) ignoring ASCII case, without reading
// the directory, when dir is known: kNameFound with
// the lowest matching name in byte order in found (kNameMax bytes), kNameAbsent,
// or kNameUnknown when the directory must be read.
int KnownDirLookup(const char* dir, const char* name, char* found);

// 1 when dir is known and holds no entry of name in any case (the name may be
// created as written); 0 when that cannot be told without looking.
int KnownDirSurelyAbsent(const char* dir, const char* name);

// Tells that a read of dir listed `entries` entries; from a size on, dir becomes
// known (its own read of dir sees it, a change watch keeps it up to date).
void NoteDirEntries(const char* dir, long entries);

// 1 for the first few new names asked of dir in this process: those are told
// new by probing their spellings; after them dir is read (and so becomes
// known when it is large), which serves a program that makes many files there.
int ProbeNewNameIn(const char* dir);
