// The configuration writer: the whole model back into zovek.cfg in its
// canonical layout (written to zovek.gfc, synced, then put over zovek.cfg in
// one rename), and the creation of passthrough areas for links with "@".
#pragma once

#include "platform/platform.h"
#include "processor/config.h"
#include "processor/tic.h"

// The area whose tag equals tag (ignoring case); else, when the TIC's sender
// is a LINK with the group letter "@", a new passthrough area for the tag with
// the sender as its one node (configChanged set); else none. The area belongs
// to cfg.areas.
AreaEntry* FindOrCreateArea(const char* tag, const TicInfo* tic);

// Writes the model to "zovek.gfc" in the current directory and, when that was
// written and synced completely, replaces "zovek.cfg" by it in one step.
// Failures are logged; zovek.cfg is then left as it was. 1 when zovek.cfg
// holds the model, 0 otherwise.
int WriteConfig();

// Writes the block of one area (AREA line, AKA, REPORT, DESC, node lines and
// an empty line) to f. 1 when every write succeeded, else 0.
int WriteAreaBlock(const AreaEntry* area, TextFile* f);
