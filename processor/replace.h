// Replaces: in an area with REPLACE, the Replaces masks of a received file
// delete the older files of the area's directory once the new one is placed.
#pragma once

#include "model/config.h"
#include "model/tic.h"

// 1 when mask may delete files: a DOS wildcard name (* and ?) without a
// directory, "..", drive or blank, holding at least one character that is
// neither a wildcard nor a dot (so "*", "*.*" or "?*" never empty an area).
int IsSafeReplacesMask(const char* mask);

// For an imported area with AREA_REPLACE: deletes every file of
// area->directory that one of tic's safe Replaces masks matches (ASCII case
// ignored), but tic->file itself; each deletion and each refused mask is logged.
void ReplaceOlderFiles(const TicInfo* tic, const AreaEntry* area);
